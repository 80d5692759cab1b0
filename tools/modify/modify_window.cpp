/*
 * Builds the image modification window as a view over ModifyModel. Widget signals call the model's
 * handlers, and the model's onChanged callback runs refreshFromModel, which copies the five slider
 * values and the preview back into the widgets. While that copy runs, syncing_ is raised so that
 * setting a slider does not send a TrackBarChange back into the model. Two ModelTimers drive the
 * model's timer handlers and are resynchronised after each refresh. Handlers that can throw run
 * through guarded, which reports the error and clears the busy state.
 */
#include "tools/modify/modify_window.h"

#include <QCloseEvent>
#include <QConicalGradient>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "languages/text_table.h"
#include "languages/translation.h"
#include "panel/model_timer.h"
#include "panel/widgets.h"

namespace tools {

namespace {

// The vibrancy button's picture: a ring of saturated hues around a lighter centre.
QIcon vibranceIcon() {
    // The pixmap starts transparent and is 40 x 40, the same as the icon size set on the button;
    // antialiasing keeps the circle edges smooth.
    QPixmap pm(40, 40);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The conical gradient turns around (20, 20) from 90 degrees. The six hues sit at sixths of
    // the turn, and repeating the first hue at 1.0 closes the ring without a seam.
    QConicalGradient ring(20, 20, 90);
    const QColor hues[] = {QColor(230, 40, 40), QColor(240, 200, 30), QColor(60, 190, 70),
                           QColor(40, 170, 230), QColor(120, 70, 220), QColor(230, 40, 160)};
    for (int k = 0; k < 6; ++k) ring.setColorAt(k / 6.0, hues[k]);
    ring.setColorAt(1.0, hues[0]);
    p.setPen(Qt::NoPen);
    p.setBrush(ring);
    p.drawEllipse(QRectF(3, 3, 34, 34));
    // A white fade, nearly opaque at the centre and transparent at radius 11, is drawn over the
    // inner 22 x 22 circle to lighten it.
    QRadialGradient centre(20, 20, 11);
    centre.setColorAt(0, QColor(255, 255, 255, 240));
    centre.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(centre);
    p.drawEllipse(QRectF(9, 9, 22, 22));
    return QIcon(pm);
}

}  // namespace

// A tool window that stays on top and has only a title and a close button; model_ is built on
// *host_, so host_ must already hold the host when model_ is constructed.
ModifyForm::ModifyForm(toolkit::StyleContext& ctx, std::unique_ptr<ModifyHost> host)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      ctx_(ctx),
      host_(std::move(host)),
      model_(ctx, *host_) {
    setObjectName(QStringLiteral("Form11"));
    buildWidgets();
    // English texts go in first; the callback bound next calls applyTexts again with the table of
    // another language.
    applyTexts(languages::EnglishText());
    languages::Translations().bind(this, languages::TranslationStep::Modification,
                                   [this](const languages::TextTable& t, const QString&) { applyTexts(t); });
    // The timer-1 tick runs under guarded, so an exception from the model is reported instead of
    // escaping the event loop. The timer-2 tick is not guarded, and it resynchronises timer 1
    // after running.
    timer1_ = std::make_unique<panel::ModelTimer>(model_.Timer1Interval, [this] { guarded([this] { model_.Timer1Timer(); }); }, this);
    timer2_ = std::make_unique<panel::ModelTimer>(model_.Timer2Interval, [this] {
        model_.Timer2Timer();
        timer1_->sync();
    }, this);
    // The callbacks are set only after both timers exist, because refreshFromModel calls sync on
    // them. The first refresh below fills the widgets from the model's initial state.
    model_.onChanged = [this] { refreshFromModel(); };
    model_.requestClose = [this] { close(); };
    refreshFromModel();
}

ModifyForm::~ModifyForm() {
    // The callbacks capture this, so they are cleared before the widget is torn down and nothing
    // the model calls later reaches it.
    model_.onChanged = nullptr;
    model_.requestClose = nullptr;
}

template <typename Fn>
void ModifyForm::guarded(Fn fn) {
    // Only std::exception is caught; other exceptions propagate. On failure the Busy flag is
    // cleared and the cursor is reset, so an operation that throws midway does not leave the
    // program looking busy. The message is then shown through the host.
    try {
        fn();
    } catch (const std::exception& e) {
        ctx_.main.Busy = false;
        ctx_.views.setCursor(toolkit::CursorShape::Default);
        host_->showMessage(QString::fromUtf8(e.what()));
    }
}

void ModifyForm::buildWidgets() {
    // The top row holds the preview with the vibrancy button under it and, to the right, the
    // slider grid that takes the spare width. The buttons row goes below.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(14);

    auto* left = new QVBoxLayout;
    Image1 = new panel::PictureView(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(ModifyModel::kPreviewSide, ModifyModel::kPreviewSide);
    // The open-hand cursor marks the preview as draggable; its mouse positions go to the model
    // unchanged, in the preview's own pixel coordinates.
    Image1->setCursor(Qt::OpenHandCursor);
    left->addWidget(Image1);
    Vibrance = new QToolButton(this);
    Vibrance->setObjectName(QStringLiteral("Vibrance"));
    Vibrance->setIcon(vibranceIcon());
    Vibrance->setIconSize(QSize(40, 40));
    Vibrance->setAutoRaise(true);
    Vibrance->setFocusPolicy(Qt::NoFocus);
    left->addWidget(Vibrance, 0, Qt::AlignHCenter);
    left->addStretch(1);
    top->addLayout(left);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    // Slider k (1..5) is stored at index k of each array, leaving index 0 null. Its caption is
    // named Label(k+6), so Label7..Label11, and its value label is named Label(k).
    for (int k = 1; k <= 5; ++k) {
        auto* caption = new QLabel(this);
        caption->setObjectName(QStringLiteral("Label%1").arg(k + 6));
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QStringLiteral("TrackBar%1").arg(k));
        // Each slider's range comes from the model for its index. Sliders 1-3 tick and page in
        // steps of 5, sliders 4 and 5 in steps of 1.
        slider->setRange(ModifyModel::minimum(k), ModifyModel::maximum(k));
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setTickInterval(k <= 3 ? 5 : 1);
        slider->setPageStep(k <= 3 ? 5 : 1);
        slider->setMinimumWidth(220);
        // Sliders never keep the focus: Enter then applies the settings.
        slider->setFocusPolicy(Qt::NoFocus);
        // With this filter, eventFilter moves the focus to OK on a press or release over the
        // slider.
        slider->installEventFilter(this);
        auto* value = new QLabel(QStringLiteral("0"), this);
        value->setObjectName(QStringLiteral("Label%1").arg(k));
        value->setMinimumWidth(34);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(caption, k - 1, 0);
        grid->addWidget(slider, k - 1, 1);
        grid->addWidget(value, k - 1, 2);
        CaptionLabel[size_t(k)] = caption;
        TrackBar[size_t(k)] = slider;
        ValueLabel[size_t(k)] = value;
        // k is captured by value so each slider reports its own index. syncing_ suppresses the
        // call while refreshFromModel sets values, so the model never gets its own values back as
        // a change.
        connect(slider, &QSlider::valueChanged, this, [this, k](int v) {
            if (!syncing_) model_.TrackBarChange(k, v);
        });
    }
    grid->setColumnStretch(1, 1);
    top->addLayout(grid, 1);
    outer->addLayout(top);

    auto* buttons = new QHBoxLayout;
    Button3 = new QPushButton(this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // Reset values stands alone on the left; the stretch pushes Cancel and OK to the right.
    for (QPushButton* b : {Button3, Button1, Button2}) b->setMinimumSize(110, 30);
    buttons->addWidget(Button3);
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    outer->addLayout(buttons);

    connect(Image1, &panel::PictureView::pressed, this, [this](QPoint p, Qt::MouseButton b) {
        // Only a left press starts the model's mouse-down handling; every move is forwarded, and
        // the model decides whether it pans.
        if (b == Qt::LeftButton) model_.Image1MouseDown(p.x(), p.y());
    });
    connect(Image1, &panel::PictureView::moved, this, [this](QPoint p) { model_.Image1MouseMove(p.x(), p.y()); });
    connect(Image1, &panel::PictureView::released, this, [this](QPoint, Qt::MouseButton) {
        // A release is ignored unless the model is panning. After the model ends the drag, timer 1
        // is resynchronised.
        if (!model_.Panning) return;
        model_.Image1MouseUp();
        timer1_->sync();
    });
    // Vibrancy and OK run under guarded; Reset values and Cancel call the model directly, so an
    // exception from them is not caught here.
    connect(Vibrance, &QToolButton::clicked, this, [this] { guarded([this] { model_.VibranceClick(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { model_.Button3Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { model_.Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { model_.Button2Click(); }); });
}

void ModifyForm::applyTexts(const languages::TextTable& t) {
    setWindowTitle(t.line(158));
    for (int k = 1; k <= 5; ++k) CaptionLabel[size_t(k)]->setText(t.line(158 + k));
    Vibrance->setToolTip(t.line(242));
    Button3->setText(t.line(164));
    Button1->setText(t.line(137));
    Button2->setText(t.line(165));
}

void ModifyForm::refreshFromModel() {
    // A slider's setValue is called only when its value differs, which avoids needless
    // valueChanged signals; the number label is rewritten every time.
    syncing_ = true;
    for (int k = 1; k <= 5; ++k) {
        const int v = model_.TrackBar[size_t(k)];
        if (TrackBar[size_t(k)]->value() != v) TrackBar[size_t(k)]->setValue(v);
        ValueLabel[size_t(k)]->setText(QString::number(v));
    }
    // The preview is converted to a QImage and handed over on each refresh.
    Image1->setPicture(model_.Preview.toImage());
    syncing_ = false;
    // The timers are resynchronised after every refresh, once syncing_ is down again.
    timer1_->sync();
    timer2_->sync();
}

void ModifyForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Spontaneous show events come from the window system, such as a restore from minimised; only
    // a show from the program runs the model's FormShow.
    if (e->spontaneous()) return;
    guarded([this] { model_.FormShow(); });
}

void ModifyForm::closeEvent(QCloseEvent* e) {
    // The close is always accepted after the model has handled it; the model's requestClose also
    // arrives here through close().
    model_.FormClose();
    e->accept();
}

void ModifyForm::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Each time the window becomes active, the model is told and the focus moves to Reset values.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
        model_.FormActivate();
        Button3->setFocus();
    }
}

void ModifyForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Return or Enter clicks the push button of this window that holds the focus. Because the
        // sliders never take the focus, that is normally one of the three buttons. Any other key
        // goes to QWidget's default handling.
        if (auto* b = qobject_cast<QPushButton*>(focusWidget()); b && b->window() == this) {
            b->click();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

bool ModifyForm::eventFilter(QObject* watched, QEvent* e) {
    // Pressing a slider or releasing the mouse on it hands the focus to OK.
    if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease) &&
        std::find(TrackBar.begin() + 1, TrackBar.end(), watched) != TrackBar.end())
        Button2->setFocus();
    return QWidget::eventFilter(watched, e);
}

}  // namespace tools
