/*
 * Lays out the print preview window over PrintPreviewModel. A column of controls sits on the left,
 * and the thumbnail and its shadow are placed at positions the model computes. Control signals
 * call the model's handlers, and the model's onChanged runs refreshFromModel, which copies every
 * field back into the widgets under syncing_. fitWindow sizes the window from the controls' size
 * hint and reports the client size to the model, which centres the thumbnail in it. UpDownArrows
 * is a pair of auto-repeating arrows holding a clamped position; PaintedBox paints either a colour
 * or a picture.
 */
#include "tools/print/print_window.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "languages/text_table.h"
#include "languages/translation.h"
#include "panel/widgets.h"

namespace tools {

namespace {

// This matches the 180 the model subtracts when it centres the thumbnail.
constexpr int kControlsColumn = 180;  // the column the thumbnail's placement leaves to the controls
constexpr int kWidestThumbnail = 230;  // a lying thumbnail of the longest usual paper (legal)
// With two gaps and the 7-pixel shadow, the tallest thumbnail sets the smallest window height.
constexpr int kTallestThumbnail = 220;
constexpr int kGap = 12;
const QColor kShadow(100, 100, 100);  // colour 6579300

}  // namespace

UpDownArrows::UpDownArrows(int minimum, int maximum, int position, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), position_(std::clamp(position, minimum, maximum)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto arrow = [this](Qt::ArrowType type, int delta) {
        auto* b = new QToolButton(this);
        b->setArrowType(type);
        // Auto-repeat makes a held arrow keep stepping, and each step reports the new position.
        b->setAutoRepeat(true);
        b->setFixedSize(18, 12);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, [this, delta] { step(delta); });
        return b;
    };
    up = arrow(Qt::UpArrow, 1);
    down = arrow(Qt::DownArrow, -1);
    column->addWidget(up);
    column->addWidget(down);
    setFixedSize(18, 24);
}

// The position is clamped and onClick is not called, so a refresh from the model does not loop
// back into it.
void UpDownArrows::setPosition(int position) { position_ = std::clamp(position, minimum_, maximum_); }

void UpDownArrows::step(int delta) {
    // At a limit the position stays the same, but onClick is still called with that value.
    position_ = std::clamp(position_ + delta, minimum_, maximum_);
    if (onClick) onClick(position_);
}

void PaintedBox::setColour(const QColor& c) {
    colour_ = c;
    update();
}

void PaintedBox::setPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void PaintedBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // With no picture, the box shows its colour. A picture is drawn at its own size from the
    // top-left and is not scaled to the box.
    if (picture_.isNull())
        p.fillRect(rect(), colour_);
    else
        p.drawImage(QPoint(0, 0), picture_);
}

PrintPreviewForm::PrintPreviewForm(toolkit::StyleContext& ctx, std::unique_ptr<PrintHost> host,
                                   std::unique_ptr<platform::Printer> printer)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      host_(std::move(host)),
      model_(ctx, *host_, std::move(printer)) {
    setObjectName(QStringLiteral("Form6"));
    buildWidgets();
    applyTexts(languages::EnglishText());
    // The screen resolution is read again in each program show.
    model_.ScreenDpiX = logicalDpiX();
    model_.ScreenDpiY = logicalDpiY();
    model_.onChanged = [this] { refreshFromModel(); };
    model_.requestShow = [this] {
        show();
        raise();
        activateWindow();
    };
    model_.requestClose = [this] { close(); };
    model_.dialogOwner = [this] { return static_cast<QWidget*>(this); };
    refreshFromModel();
    // The OK button's text is not taken from the table: it gets a fixed text for Hangul and "OK"
    // otherwise, and is set before the table's texts are applied.
    languages::Translations().bind(this, languages::TranslationStep::PrintPreview,
                                   [this](const languages::TextTable& t, const QString& language) {
                                       Button2->setText(language == QLatin1String("Hangul")
                                                            ? QString::fromUtf8("확인")
                                                            : QStringLiteral("OK"));
                                       applyTexts(t);
                                   });
}

PrintPreviewForm::~PrintPreviewForm() {
    // The model's callbacks capture this and are cleared before the window goes.
    model_.onChanged = nullptr;
    model_.requestShow = nullptr;
    model_.requestClose = nullptr;
    model_.dialogOwner = nullptr;
}

void PrintPreviewForm::buildWidgets() {
    // The shadow first, so the thumbnail stands above it.
    Shape1 = new PaintedBox(this);
    // Shape1, Image1 and controls_ have no layout on the window; refreshFromModel and fitWindow
    // place them by geometry.
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setColour(kShadow);
    Image1 = new PaintedBox(this);
    Image1->setObjectName(QStringLiteral("Image1"));

    controls_ = new QWidget(this);
    auto* column = new QVBoxLayout(controls_);
    column->setContentsMargins(kGap, kGap, 0, kGap);
    column->setSpacing(8);

    Label6 = new QLabel(controls_);
    column->addWidget(Label6);
    auto* printerRow = new QHBoxLayout;
    printerRow->setSpacing(4);
    Memo1 = new QLineEdit(controls_);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setMinimumWidth(130);
    // The filter turns clicks and keystrokes on the read-only printer box into opening the printer
    // set-up.
    Memo1->installEventFilter(this);
    BitBtn1 = new QPushButton(QStringLiteral("..."), controls_);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFixedWidth(30);
    printerRow->addWidget(Memo1, 1);
    printerRow->addWidget(BitBtn1);
    column->addLayout(printerRow);

    RadioGroup1 = new QGroupBox(controls_);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto* orientation = new QVBoxLayout(RadioGroup1);
    RadioButton4 = new QRadioButton(RadioGroup1);
    RadioButton4->setObjectName(QStringLiteral("RadioButton4"));
    RadioButton5 = new QRadioButton(RadioGroup1);
    RadioButton5->setObjectName(QStringLiteral("RadioButton5"));
    orientation->addWidget(RadioButton4);
    orientation->addWidget(RadioButton5);
    column->addWidget(RadioGroup1);

    GroupBox1 = new QGroupBox(controls_);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* placement = new QVBoxLayout(GroupBox1);
    placement->setSpacing(4);
    RadioButton1 = new QRadioButton(GroupBox1);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(GroupBox1);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton3 = new QRadioButton(GroupBox1);
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    placement->addWidget(RadioButton1);
    placement->addWidget(RadioButton2);
    placement->addWidget(RadioButton3);
    auto* offsets = new QGridLayout;
    offsets->setContentsMargins(18, 0, 0, 0);
    offsets->setHorizontalSpacing(6);
    Label2 = new QLabel(QStringLiteral("X :    "), GroupBox1);
    Label3 = new QLabel(GroupBox1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setMinimumWidth(34);
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The arrow ranges match the model's clamps: offsets from -200 to 200, and the scale from 5 to
    // 1000 starting at 100.
    UpDown2 = new UpDownArrows(-200, 200, 0, GroupBox1);
    UpDown2->setObjectName(QStringLiteral("UpDown2"));
    Label5 = new QLabel(QStringLiteral("Y :     "), GroupBox1);
    Label4 = new QLabel(GroupBox1);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setMinimumWidth(34);
    Label4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    UpDown3 = new UpDownArrows(-200, 200, 0, GroupBox1);
    UpDown3->setObjectName(QStringLiteral("UpDown3"));
    offsets->addWidget(Label2, 0, 0);
    offsets->addWidget(Label3, 0, 1);
    offsets->addWidget(UpDown2, 0, 2);
    offsets->addWidget(Label5, 1, 0);
    offsets->addWidget(Label4, 1, 1);
    offsets->addWidget(UpDown3, 1, 2);
    offsets->setColumnStretch(3, 1);
    placement->addLayout(offsets);
    auto* scaleRow = new QHBoxLayout;
    scaleRow->setSpacing(4);
    Label1 = new QLabel(GroupBox1);
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFixedWidth(58);
    Edit1->setAlignment(Qt::AlignRight);
    UpDown1 = new UpDownArrows(5, 1000, 100, GroupBox1);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    scaleRow->addWidget(Label1);
    scaleRow->addStretch(1);
    scaleRow->addWidget(Edit1);
    scaleRow->addWidget(UpDown1);
    placement->addLayout(scaleRow);
    column->addWidget(GroupBox1);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    Button2 = new QPushButton(QStringLiteral("OK"), controls_);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3 = new QPushButton(controls_);
    Button3->setObjectName(QStringLiteral("Button3"));
    for (QPushButton* b : {Button2, Button3}) b->setMinimumSize(80, 28);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    column->addLayout(buttons);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { model_.BitBtn1Click(); });
    connect(RadioButton4, &QRadioButton::clicked, this, [this] { model_.RadioButton4Click(); });
    connect(RadioButton5, &QRadioButton::clicked, this, [this] { model_.RadioButton5Click(); });
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { model_.RadioButton1Click(); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { model_.RadioButton2Click(); });
    // Choosing the user-defined position only sets the model's flags: it does not call changed(),
    // and the offsets and scale stay as they are.
    connect(RadioButton3, &QRadioButton::clicked, this, [this] {
        model_.RadioButton1 = model_.RadioButton2 = false;
        model_.RadioButton3 = true;
    });
    UpDown1->onClick = [this](int p) { model_.UpDown1Click(p); };
    UpDown2->onClick = [this](int p) { model_.UpDown2Click(p); };
    UpDown3->onClick = [this](int p) { model_.UpDown3Click(p); };
    // textEdited fires only for user edits, so the setText in refreshFromModel does not come back
    // here; syncing_ guards this as well.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (!syncing_) model_.Edit1Change(t);
    });
    connect(Button2, &QPushButton::clicked, this, [this] { model_.Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { model_.Button3Click(); });
}

void PrintPreviewForm::applyTexts(const languages::TextTable& t) {
    setWindowTitle(t.line(126));
    Label6->setText(t.line(127));
    Label1->setText(t.line(128));
    RadioGroup1->setTitle(t.line(190));
    RadioButton4->setText(t.line(129));
    RadioButton5->setText(t.line(130));
    GroupBox1->setTitle(t.line(131));
    RadioButton1->setText(t.line(132));
    RadioButton2->setText(t.line(133));
    RadioButton3->setText(t.line(134));
    Button3->setText(t.line(137));
    // The window is refitted because the new texts change the controls' widths.
    fitWindow();
}

void PrintPreviewForm::fitWindow() {
    panel::FitTextToWidth(BitBtn1);
    // The printer box is at least as wide as the name it shows when the window is laid out (16: its
    // frame, blanks and inner margins); a longer name chosen later scrolls in it.
    Memo1->setMinimumWidth(std::clamp(Memo1->fontMetrics().horizontalAdvance(Memo1->text()) + 16, 130, 260));
    controls_->adjustSize();
    const QSize column = controls_->sizeHint();
    // The thumbnail's left is (width - 180 - thumbnail) / 2 + 180: wide enough that the widest one
    // starts right of the column.
    const int width = std::max(400, 2 * (column.width() + kGap) - kControlsColumn + kWidestThumbnail);
    // The height is at least 330, the column's height, and 251 for the tallest thumbnail with its
    // gaps and shadow.
    const int height = std::max({330, column.height(), kTallestThumbnail + 2 * kGap + 7});
    // The controls take the full window height, so the column's stretch pushes the buttons to the
    // bottom.
    controls_->setGeometry(0, 0, column.width(), height);
    setFixedSize(width, height);
    // The client size goes to the model, which centres the thumbnail in it; resizeEvent keeps it
    // in step as well.
    model_.ClientWidth = width;
    model_.ClientHeight = height;
}

void PrintPreviewForm::refreshFromModel() {
    syncing_ = true;
    const PrintPreviewModel& m = model_;
    // The name is set only when it changed, and the cursor goes back to the start so the beginning
    // of a long name shows.
    if (Memo1->text() != m.Memo1) {
        Memo1->setText(m.Memo1);
        Memo1->setCursorPosition(0);
    }
    RadioButton4->setChecked(m.RadioButton4);
    RadioButton5->setChecked(m.RadioButton5);
    // Auto-exclusive buttons cannot all be cleared; the model keeps one of each set checked.
    RadioButton1->setChecked(m.RadioButton1);
    RadioButton2->setChecked(m.RadioButton2);
    RadioButton3->setChecked(m.RadioButton3);
    Label3->setText(m.Label3);
    Label4->setText(m.Label4);
    UpDown1->setPosition(m.UpDown1);
    UpDown2->setPosition(m.UpDown2);
    UpDown3->setPosition(m.UpDown3);
    // Rewriting equal text is skipped, which keeps the cursor where it is while the user types.
    if (Edit1->text() != m.Edit1) Edit1->setText(m.Edit1);
    Image1->setGeometry(m.Image1Rect);
    Image1->setPicture(m.Image1.image());
    Shape1->setGeometry(m.Shape1Rect);
    syncing_ = false;
}

void PrintPreviewForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Only a program show refits, reads the resolution and runs the model's FormShow.
    if (e->spontaneous()) return;
    // Shown the first time, the controls have just taken the style sheet: their sizes are known now.
    fitWindow();
    model_.ScreenDpiX = logicalDpiX();
    model_.ScreenDpiY = logicalDpiY();
    model_.FormShow();
}

// A window style changes the room the controls need (their borders and blanks): the window is laid
// out again once every control has taken the new style.
void PrintPreviewForm::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Each control's style change sends an event, but refitQueued_ lets only one refit be queued.
    // The queued call runs after the pending events, once every control has its new style.
    if (e->type() == QEvent::StyleChange && !refitQueued_) {
        refitQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                refitQueued_ = false;
                fitWindow();
            },
            Qt::QueuedConnection);
    }
}

void PrintPreviewForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The model's client size follows every resize.
    model_.ClientWidth = width();
    model_.ClientHeight = height();
}

bool PrintPreviewForm::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Memo1) {
        // A press on the printer box is consumed and opens the printer set-up.
        if (e->type() == QEvent::MouseButtonPress) {
            model_.Memo1Click();
            return true;
        }
        if (e->type() == QEvent::KeyPress) {
            // Any key but the ones that move the focus on.
            const int key = static_cast<QKeyEvent*>(e)->key();
            // Tab and Backtab go on so the focus can leave the box; every other key is consumed
            // and opens the set-up.
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return false;
            model_.Memo1KeyDown();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

}  // namespace tools
