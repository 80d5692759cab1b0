/*
 * A tool window that shows ResizeModel and passes user input to it. Widget events write into the
 * model and run its handlers, after which refreshFromModel copies every model field back into the
 * widgets under the syncing_ guard, so that writing them back does not reach the model again. The
 * application's focus changes keep model_.Focused current, which the scroll bar handlers check,
 * and each activation of the window runs FormActivate. An event filter on the boxes and bars reads
 * each key release into the model and turns Enter into OK.
 */
#include "tools/resize/resize_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "languages/text_table.h"
#include "languages/translation.h"

namespace tools {

ResizeForm::ResizeForm(toolkit::StyleContext& ctx, std::unique_ptr<ResizeHost> host)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      host_(std::move(host)),
      model_(ctx, *host_) {
    setObjectName(QStringLiteral("Form10"));
    buildWidgets();
    applyTexts(languages::EnglishText());
    // The OK caption is set from the language name in this callback, not from the table.
    languages::Translations().bind(this, languages::TranslationStep::Resize,
                                   [this](const languages::TextTable& t, const QString& language) {
                                       applyTexts(t);
                                       Button1->setText(language == QLatin1String("Hangul") ? QStringLiteral("확인")
                                                                                           : QStringLiteral("OK"));
                                   });
    // The model drives the window through these two callbacks: a refresh after each handler and
    // close for OK and Cancel.
    model_.onChanged = [this] { refreshFromModel(); };
    model_.requestClose = [this] { close(); };
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
    refreshFromModel();
}

ResizeForm::~ResizeForm() {
    // The callbacks capture this, so they are cleared before the form's members go.
    model_.onChanged = nullptr;
    model_.requestClose = nullptr;
}

void ResizeForm::buildWidgets() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 12, 14, 12);
    outer->setSpacing(10);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setFixedWidth(70);
        e->setAlignment(Qt::AlignRight);
        // The form filters the boxes' key events; eventFilter is where typing reaches the model.
        e->installEventFilter(this);
        return e;
    };
    auto bar = [this](const char* name) {
        auto* b = new QScrollBar(Qt::Horizontal, this);
        b->setObjectName(QLatin1String(name));
        b->setMinimumWidth(200);
        // Strong focus lets a bar take focus by click or Tab, and only a focused bar runs its
        // change handler in the model.
        b->setFocusPolicy(Qt::StrongFocus);
        b->installEventFilter(this);
        return b;
    };
    Label1 = new QLabel(this);
    Label2 = new QLabel(this);
    Edit1 = edit("Edit1");
    Edit2 = edit("Edit2");
    Edit3 = edit("Edit3");
    Edit4 = edit("Edit4");
    Edit3->setFixedWidth(50);
    Edit4->setFixedWidth(50);
    Label3 = new QLabel(QStringLiteral("%  "), this);
    Label4 = new QLabel(QStringLiteral("%  "), this);
    ScrollBar1 = bar("ScrollBar1");
    ScrollBar2 = bar("ScrollBar2");
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Edit3, 0, 2);
    grid->addWidget(Label3, 0, 3);
    grid->addWidget(ScrollBar1, 0, 4);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(Edit4, 1, 2);
    grid->addWidget(Label4, 1, 3);
    grid->addWidget(ScrollBar2, 1, 4);
    grid->setColumnStretch(4, 1);
    outer->addLayout(grid);

    auto* boxes = new QHBoxLayout;
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    boxes->addWidget(CheckBox1);
    boxes->addSpacing(16);
    boxes->addWidget(CheckBox2);
    boxes->addStretch(1);
    outer->addLayout(boxes);

    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(this);
    Button2->setObjectName(QStringLiteral("Button2"));
    for (QPushButton* b : {Button1, Button2}) b->setMinimumSize(100, 30);
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    outer->addLayout(buttons);

    connect(ScrollBar1, &QScrollBar::valueChanged, this, [this](int v) {
        // refreshFromModel's own setRange and setValue raise valueChanged; the guard keeps them
        // out of the model.
        if (syncing_) return;
        model_.setScrollBar1(v);
        refreshFromModel();
    });
    connect(ScrollBar2, &QScrollBar::valueChanged, this, [this](int v) {
        if (syncing_) return;
        model_.setScrollBar2(v);
        refreshFromModel();
    });
    // clicked fires only for the user's click, not for setChecked in refreshFromModel.
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) {
        model_.setCheckBox1(on);
        refreshFromModel();
    });
    connect(CheckBox2, &QCheckBox::clicked, this, [this](bool on) {
        model_.setCheckBox2(on);
        refreshFromModel();
    });
    connect(Button1, &QPushButton::clicked, this, [this] { model_.Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { model_.Button2Click(); });
}

void ResizeForm::applyTexts(const languages::TextTable& t) {
    setWindowTitle(t.line(153));
    Label1->setText(t.line(154));
    Label2->setText(t.line(155));
    CheckBox1->setText(t.line(156));
    CheckBox2->setText(t.line(157));
    // Button1 takes its caption in the translation callback instead.
    Button2->setText(t.line(137));
}

void ResizeForm::refreshFromModel() {
    syncing_ = true;
    auto text = [](QLineEdit* e, const QString& t) {
        // Only a changed text is written back, since setText would reset the cursor and selection
        // of a box being typed into.
        if (e->text() != t) e->setText(t);
    };
    text(Edit1, model_.Edit1);
    text(Edit2, model_.Edit2);
    text(Edit3, model_.Edit3);
    text(Edit4, model_.Edit4);
    // The range is set before the value so the new position is not held within the old range.
    ScrollBar1->setRange(1, std::max(1, model_.ScrollBar1Max));
    ScrollBar2->setRange(1, std::max(1, model_.ScrollBar2Max));
    ScrollBar1->setValue(model_.ScrollBar1);
    ScrollBar2->setValue(model_.ScrollBar2);
    CheckBox1->setChecked(model_.CheckBox1);
    CheckBox2->setChecked(model_.CheckBox2);
    // The focus the handlers moved.
    QWidget* wanted = nullptr;
    switch (model_.Focused) {
        case ResizeModel::Focus::Edit1: wanted = Edit1; break;
        case ResizeModel::Focus::Edit2: wanted = Edit2; break;
        case ResizeModel::Focus::Edit3: wanted = Edit3; break;
        case ResizeModel::Focus::Edit4: wanted = Edit4; break;
        case ResizeModel::Focus::ScrollBar1: wanted = ScrollBar1; break;
        case ResizeModel::Focus::ScrollBar2: wanted = ScrollBar2; break;
        case ResizeModel::Focus::Other: break;
    }
    // The focus is moved only in a visible window and only when it is elsewhere; selecting the
    // box's text lets the next keys replace it.
    if (wanted && isVisible() && focusWidget() != wanted) {
        wanted->setFocus();
        if (auto* e = qobject_cast<QLineEdit*>(wanted)) e->selectAll();
    }
    syncing_ = false;
}

void ResizeForm::focusMoved(QWidget* now) {
    // Focus that leaves for another window, or for none, keeps the model's last focus.
    if (!now || now->window() != this) return;
    using F = ResizeModel::Focus;
    model_.Focused = now == Edit1        ? F::Edit1
                     : now == Edit2      ? F::Edit2
                     : now == Edit3      ? F::Edit3
                     : now == Edit4      ? F::Edit4
                     : now == ScrollBar1 ? F::ScrollBar1
                     : now == ScrollBar2 ? F::ScrollBar2
                                         : F::Other;
}

void ResizeForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A show from the window system, such as a restore, does not hide the panel again.
    if (e->spontaneous()) return;
    model_.FormShow();
}

void ResizeForm::closeEvent(QCloseEvent* e) {
    // Every close, by button, Enter or the title bar, shows the panel again.
    model_.FormClose();
    e->accept();
}

void ResizeForm::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Each activation resets the boxes to the source size, including a return from another window.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) model_.FormActivate();
}

void ResizeForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        model_.Button1Click();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool ResizeForm::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter in any box applies the resize.
            model_.Button1Click();
            return true;
        }
    }
    if (e->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // The release of Enter is consumed so that no key-up handler runs after the resize has
        // been applied.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
        // Every other key release in a box, arrows and modifiers included, copies the box's text
        // into the model and runs that box's handler.
        if (watched == Edit1 || watched == Edit2 || watched == Edit3 || watched == Edit4) {
            auto* edit = static_cast<QLineEdit*>(watched);
            if (edit == Edit1) {
                model_.Edit1 = edit->text();
                model_.Edit1KeyUp();
            } else if (edit == Edit2) {
                model_.Edit2 = edit->text();
                model_.Edit2KeyUp();
            } else if (edit == Edit3) {
                model_.Edit3 = edit->text();
                model_.Edit3KeyUp();
            } else {
                model_.Edit4 = edit->text();
                model_.Edit4KeyUp();
            }
            refreshFromModel();
        }
    }
    // Other events pass on, so the boxes still see their own keys.
    return QWidget::eventFilter(watched, e);
}

}  // namespace tools
