// Creation of the panel, the catalogue (making a style current) and the sliders and options.
#include "panel/parameter_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QToolButton>

#include "languages/text_table.h"
#include "panel/english.h"
#include "panel/model_timer.h"
#include "panel/preview.h"
#include "panel/spinner.h"
#include "panel/thumbnails.h"
#include "panel/widgets.h"
#include "styles/registry.h"
#include "styles/start_state.h"
#include "toolkit/resample.h"

namespace panel {

using toolkit::Slider;
using toolkit::TrackBar1;
using toolkit::TrackBar2;
using toolkit::TrackBar3;
using toolkit::TrackBar4;
using toolkit::TrackBar5;

namespace {

// The client area's fixed size; FormCreate sizes the window to it plus the menu bar's height.
constexpr int kClientWidth = 527;
constexpr int kClientHeight = 533;
// Top edges of the five slider rows. Each caption sits 4 pixels higher and each value label 4
// pixels lower.
constexpr std::array<int, 5> kSliderTops = {57, 97, 137, 176, 217};
constexpr int kTextureRows = 3;

// A small picture drawn for an icon of the panel.
QPixmap iconPixmap(int side, const QColor& fill, const QString& text) {
    // Draws a rounded square with a darker border and centred bold white text sized to a third of
    // the side, never under 8 pixels: a side of 28 gives 9 and a side of 48 gives 16.
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fill);
    p.setPen(QPen(fill.darker(150), 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, side - 1, side - 1), 4, 4);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(std::max(8, side / 3));
    p.setFont(f);
    p.drawText(QRect(0, 0, side, side), Qt::AlignCenter, text);
    return pm;
}

}  // namespace

ParameterPanel::ParameterPanel(QWidget* parent, toolkit::StyleContext& ctx, MainWindowLink& link)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ctx_(ctx),
      link_(link) {
    // The mouse state is read live through leftButtonDown, which Timer3Timer uses to wait out a
    // drag.
    leftButtonDown = [] { return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0; };
    timer1_ = std::make_unique<ModelTimer>(ctx_.panel.Timer1Interval, [this] { Timer1Timer(); }, this);
    timer2_ = std::make_unique<ModelTimer>(timer2Interval_, [this] { Timer2Timer(); }, this);
    timer3_ = std::make_unique<ModelTimer>(ctx_.panel.Timer3Interval, [this] { Timer3Timer(); }, this);
    spinner_ = std::make_unique<BusySpinner>(ctx_, this);
    thumbnails_ = std::make_unique<StyleThumbnails>(ctx_);

    // The handler already in the model is kept and called after the panel's own update; the
    // destructor puts it back.
    chainedSliderChanged_ = ctx_.panel.onSliderChanged;
    ctx_.panel.onSliderChanged = [this](Slider s) {
        sliderChanged(s);
        if (chainedSliderChanged_) chainedSliderChanged_(s);
    };
    // Icon visibility changes in the model reach refreshIcons.
    ctx_.panel.onIconsChanged = [this] { refreshIcons(); };

    setWindowTitle(EnglishLine(42).isEmpty() ? QStringLiteral("Drawing parameters") : EnglishLine(42));
    // Closing only hides the panel; the object lives on.
    setAttribute(Qt::WA_DeleteOnClose, false);
    for (int row = 0; row < kTextureRows; ++row) textureRows_[size_t(row)] = EnglishLine(108 + row);
    ParameterFileFilter = EnglishLine(114);
    // The widgets must exist before FormCreate fills them from the model; translations are bound
    // last.
    buildWidgets();
    FormCreate();
    bindTranslations();
}

ParameterPanel::~ParameterPanel() {
    hide();  // while the timers and thumbnails the hide handler reaches still exist
    // The lambdas left in the model capture this. The chained handler goes back, the icon hook is
    // cleared and Visible drops.
    ctx_.panel.onSliderChanged = chainedSliderChanged_;
    ctx_.panel.onIconsChanged = nullptr;
    ctx_.panel.Visible = false;
}

void ParameterPanel::buildWidgets() {
    menuBar_ = new QMenuBar(this);
    // Load and Save only call callbacks set from outside, while Reset is handled here. The object
    // names let the actions be found by name.
    menuBar_->addAction(EnglishLine(111), this, [this] {
        if (onLoadParameters) onLoadParameters();
    })->setObjectName(QStringLiteral("Loadparameters1"));
    menuBar_->addAction(EnglishLine(112), this, [this] {
        if (onSaveParameters) onSaveParameters();
    })->setObjectName(QStringLiteral("Saveparameters1"));
    menuBar_->addAction(EnglishLine(113), this, [this] { Resetparameters1Click(); })
        ->setObjectName(QStringLiteral("Resetparameters1"));

    client_ = new ClientArea(this);
    client_->setMouseTracking(true);
    // Mouse moves over empty client space reach FormMouseMove.
    connect(client_, &ClientArea::backgroundMouseMove, this, [this] { FormMouseMove(); });

    // Style box and its arrow.
    edit1_ = new QLineEdit(client_);
    // The style box cannot be typed in or focused. The event filter turns a press on it into
    // Edit1Click, as the arrow beside it does.
    edit1_->setReadOnly(true);
    edit1_->setFocusPolicy(Qt::NoFocus);
    edit1_->setGeometry(187, 11, 253, 21);
    edit1_->setStyleSheet(QStringLiteral("QLineEdit { background: rgb(81, 81, 81); color: white; }"));
    edit1_->installEventFilter(this);
    arrow_ = new ClickLabel(client_);
    arrow_->setGeometry(439, 12, 19, 19);
    arrow_->setAlignment(Qt::AlignCenter);
    arrow_->setText(QStringLiteral("\u25BC"));
    connect(arrow_, &ClickLabel::clicked, this, [this] { Edit1Click(); });

    // Sliders with their caption and value labels.
    for (int c = 0; c < toolkit::kSliderCount; ++c) {
        const Slider s = Slider(c);
        auto* slider = new QSlider(Qt::Horizontal, client_);
        slider->setGeometry(183, kSliderTops[size_t(c)], 281, 26);
        slider->setFocusPolicy(Qt::NoFocus);
        // Each slider moves one step per page or arrow, within the model's range. valueChanged
        // goes through sliderMoved, which drops changes the panel makes itself. The tick interval
        // of 5 is later reset per style by showSliderRange.
        slider->setPageStep(1);
        slider->setSingleStep(1);
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setTickInterval(5);
        slider->setRange(ctx_.panel.sliders[size_t(c)].min, ctx_.panel.sliders[size_t(c)].max);
        slider->installEventFilter(this);
        connect(slider, &QSlider::valueChanged, this, [this, s](int v) { sliderMoved(s, v); });
        sliders_[size_t(c)] = slider;

        auto* caption = new ClickLabel(client_);
        // Two lines for a caption too long for one (translations run longer than the English).
        caption->setGeometry(16, kSliderTops[size_t(c)] - 4, 165, 33);
        caption->setWordWrap(true);
        connect(caption, &ClickLabel::clicked, this, [this, s] { captionClick(s); });
        connect(caption, &ClickLabel::doubleClicked, this, [this, s] { captionDoubleClick(s); });
        captions_[size_t(c)] = caption;

        auto* value = new ClickLabel(client_);
        value->setGeometry(460, kSliderTops[size_t(c)] + 4, 30, 17);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        values_[size_t(c)] = value;
    }
    // The value labels of P2 and P5 double as MAX buttons, for single and double clicks alike.
    // Label6Click and Label7Click ignore them unless the current style names that slider for its
    // marker.
    connect(values_[TrackBar2], &ClickLabel::clicked, this, [this] { Label6Click(); });
    connect(values_[TrackBar2], &ClickLabel::doubleClicked, this, [this] { Label6Click(); });
    connect(values_[TrackBar5], &ClickLabel::clicked, this, [this] { Label7Click(); });
    connect(values_[TrackBar5], &ClickLabel::doubleClicked, this, [this] { Label7Click(); });

    // The MAX marker stays hidden until placeMaxMarker shows it.
    image4_ = new ClickLabel(client_);
    image4_->setPixmap(iconPixmap(30, QColor(214, 120, 0), QStringLiteral("MAX")));
    image4_->resize(30, 30);
    image4_->setCursor(Qt::PointingHandCursor);
    image4_->hide();
    connect(image4_, &ClickLabel::clicked, this, [this] { Image4Click(); });

    // Options.
    auto option = [this](int y, const QString& text) {
        // Each option box gets 150×20 and no focus; several boxes are narrowed afterwards.
        auto* box = new QCheckBox(text, client_);
        box->setGeometry(16, y, 150, 20);
        box->setFocusPolicy(Qt::NoFocus);
        return box;
    };
    checkBox2_ = option(262, EnglishLine(76));
    connect(checkBox2_, &QCheckBox::clicked, this, [this](bool on) {
        ctx_.panel.CheckBox2 = on;
        CheckBox2Click();
    });
    checkBox3_ = option(286, textureCaptionText());
    // Narrowed to 110 so the two arrow buttons at x 128 and 148 sit beside it on the same row.
    checkBox3_->setGeometry(16, 286, 110, 20);
    connect(checkBox3_, &QCheckBox::clicked, this, [this](bool on) {
        ctx_.panel.CheckBox3 = on;
        CheckBox3Click();
    });
    upDownLeft_ = new QToolButton(client_);
    upDownLeft_->setArrowType(Qt::LeftArrow);
    upDownLeft_->setGeometry(128, 286, 20, 20);
    upDownRight_ = new QToolButton(client_);
    upDownRight_->setArrowType(Qt::RightArrow);
    upDownRight_->setGeometry(148, 286, 20, 20);
    // Held arrows repeat. Each press steps the tile position by one, and UpDown1Click clamps it to
    // 0–9; release commits it through UpDown1MouseUp.
    for (QToolButton* b : {upDownLeft_, upDownRight_}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        const int step = b == upDownLeft_ ? -1 : 1;
        connect(b, &QToolButton::pressed, this, [this, step] { UpDown1Click(upDown1Position_ + step); });
        connect(b, &QToolButton::released, this, [this] { UpDown1MouseUp(); });
    }
    textureEdit_ = new QLineEdit(client_);
    textureEdit_->setReadOnly(true);
    textureEdit_->setFocusPolicy(Qt::NoFocus);
    textureEdit_->setGeometry(34, 310, 116, 20);
    textureEdit_->installEventFilter(this);
    downArrow_ = new ClickLabel(client_);
    downArrow_->setGeometry(150, 310, 18, 20);
    downArrow_->setAlignment(Qt::AlignCenter);
    downArrow_->setText(QStringLiteral("\u25BC"));
    connect(downArrow_, &ClickLabel::clicked, this, [this] { TextureEditClick(); });
    checkBox1_ = option(334, EnglishLine(78));
    checkBox1_->setGeometry(16, 334, 120, 20);
    // toggled also fires when refreshOptions calls setChecked, writing back the value just read
    // from the model. Boxes 2, 3 and 6 use clicked, which setChecked does not emit, so their Click
    // handlers never run on a refresh.
    connect(checkBox1_, &QCheckBox::toggled, this, [this](bool on) { ctx_.panel.CheckBox1 = on; });
    checkBox4_ = option(358, EnglishLine(79));
    checkBox4_->setGeometry(16, 358, 120, 20);
    connect(checkBox4_, &QCheckBox::toggled, this, [this](bool on) { ctx_.panel.CheckBox4 = on; });
    button2_ = new QToolButton(client_);
    button2_->setText(QStringLiteral("..."));
    button2_->setGeometry(140, 334, 28, 20);
    button2_->setFocusPolicy(Qt::NoFocus);
    connect(button2_, &QToolButton::clicked, this, [this] { Button2Click(); });
    button3_ = new QToolButton(client_);
    button3_->setText(QStringLiteral("..."));
    button3_->setGeometry(140, 358, 28, 20);
    button3_->setFocusPolicy(Qt::NoFocus);
    connect(button3_, &QToolButton::clicked, this, [this] { Button3Click(); });

    // eraseBk_, checkBox6_ and checkBox8_ share one spot at 16, 384. Edit1Change hides all three
    // before a style is made current.
    eraseBk_ = option(384, EnglishLine(241));
    eraseBk_->setGeometry(16, 384, 190, 20);
    connect(eraseBk_, &QCheckBox::toggled, this, [this](bool on) { ctx_.panel.EraseBkCheckBox = on; });
    checkBox6_ = new QCheckBox(QStringLiteral("X 2"), client_);
    checkBox6_->setGeometry(16, 384, 60, 20);
    checkBox6_->setFocusPolicy(Qt::NoFocus);
    connect(checkBox6_, &QCheckBox::clicked, this, [this](bool on) {
        ctx_.panel.CheckBox6 = on;
        CheckBox6Click();
    });
    checkBox8_ = new QCheckBox(QStringLiteral("X 2"), client_);
    checkBox8_->setGeometry(16, 384, 60, 20);
    checkBox8_->setFocusPolicy(Qt::NoFocus);
    // The filter sees checkBox8_'s mouse release, which is where its preview gets armed.
    checkBox8_->installEventFilter(this);
    connect(checkBox8_, &QCheckBox::toggled, this, [this](bool on) { ctx_.panel.CheckBox8 = on; });

    auto brushButton = [this](int y, int line) {
        // Each brush button is hidden, takes no focus and uses 85 % of the font size. The two
        // pairs share the positions 142, 413 and 142, 449, and button6_/button7_ and the two skin
        // buttons call different callbacks.
        auto* b = new QPushButton(client_);
        b->setGeometry(142, y, 84, 32);
        b->setFocusPolicy(Qt::NoFocus);
        QFont f = b->font();
        f.setPointSizeF(f.pointSizeF() * 0.85);
        b->setFont(f);
        setBrushCaption(b, EnglishLine(line));
        b->hide();
        return b;
    };
    button6_ = brushButton(413, 176);
    button7_ = brushButton(449, 177);
    spSkinButton1_ = brushButton(413, 176);
    spSkinButton2_ = brushButton(449, 177);
    connect(button6_, &QPushButton::clicked, this, [this] { if (onLoadCustomBrush) onLoadCustomBrush(); });
    connect(button7_, &QPushButton::clicked, this, [this] { if (onResetBrush) onResetBrush(); });
    connect(spSkinButton1_, &QPushButton::clicked, this, [this] { if (onLoadSingleBrush) onLoadSingleBrush(); });
    connect(spSkinButton2_, &QPushButton::clicked, this, [this] { if (onResetSingleBrush) onResetSingleBrush(); });

    // Draw!
    speedButton1_ = new ReleaseButton(client_);
    speedButton1_->setGeometry(14, 415, 122, 64);
    // The caption is indented by seven spaces and drawn bold at 1.3 times the size.
    speedButton1_->setText(QString(7, QLatin1Char(' ')) + EnglishLine(80));
    QFont bold = speedButton1_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    speedButton1_->setFont(bold);
    speedButton1_->setFocusPolicy(Qt::NoFocus);
    speedButton1_->setMouseTracking(true);
    connect(speedButton1_, &ReleaseButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(speedButton1_, &ReleaseButton::released, this, [this](Qt::MouseButton) { SpeedButton1MouseUp(); });
    // The hover frame appears only with skin 4; SpeedButton1Click hides it again.
    connect(speedButton1_, &ReleaseButton::hovered, this, [this] {
        if (link_.skinNumber() == 4) highlight_->show();
    });
    highlight_ = new QLabel(client_);
    highlight_->setGeometry(12, 413, 126, 68);
    highlight_->setStyleSheet(QStringLiteral("QLabel { border: 2px solid rgb(0, 120, 215); border-radius: 4px; }"));
    // The frame lets mouse events through, so presses still reach Draw! beneath it.
    highlight_->setAttribute(Qt::WA_TransparentForMouseEvents);
    highlight_->hide();

    // "Manual brush": the retouch brush on the result, in the free corner beside the style box.
    button4_ = new QPushButton(EnglishLine(203), client_);
    button4_->setObjectName(QStringLiteral("Button4"));
    button4_->setGeometry(16, 9, 150, 25);
    button4_->setFocusPolicy(Qt::NoFocus);
    connect(button4_, &QPushButton::clicked, this, [this] { Button4Click(); });

    // Go_Button: below the visible client area, it holds the keyboard focus.
    goButton_ = new QPushButton(client_);
    // Placed at y = 533 + 40 = 573, below the 533-pixel client area, so it is not seen but can
    // hold the focus.
    goButton_->setGeometry(0, kClientHeight + 40, 10, 10);
    goButton_->setFocusPolicy(Qt::StrongFocus);
    connect(goButton_, &QPushButton::clicked, this, [this] { GoButtonClick(); });

    // The preview and its zoom slider.
    image2_ = new PictureView(client_);
    image2_->setGeometry(230, 258, kPreviewSide, kPreviewSide);
    image2_->setCursor(Qt::OpenHandCursor);
    // Press, move and release on the preview drive the panning handlers.
    connect(image2_, &PictureView::pressed, this, [this](QPoint p, Qt::MouseButton b) { Image2MouseDown(p, b); });
    connect(image2_, &PictureView::moved, this, [this](QPoint p) { Image2MouseMove(p); });
    connect(image2_, &PictureView::released, this, [this](QPoint p, Qt::MouseButton b) { Image2MouseUp(p, b); });
    trackBar6_ = new QSlider(Qt::Vertical, client_);
    trackBar6_->setGeometry(452, 258, 22, kPreviewSide);
    // The zoom runs from 25 to 100, starts at 25 and is drawn with 100 at the top. Values set
    // while syncingWidgets_ is raised do not reach TrackBar6Change.
    trackBar6_->setRange(25, 100);
    trackBar6_->setTickInterval(10);
    trackBar6_->setTickPosition(QSlider::TicksRight);
    trackBar6_->setInvertedAppearance(true);  // 100 % at the top
    trackBar6_->setFocusPolicy(Qt::NoFocus);
    trackBar6_->setValue(25);
    trackBar6_->setToolTip(QStringLiteral("100%"));
    trackBar6_->installEventFilter(this);
    connect(trackBar6_, &QSlider::valueChanged, this, [this](int v) {
        if (!syncingWidgets_) TrackBar6Change(v);
    });

    // Icons.
    image12_ = new ClickLabel(client_);
    // refreshIcons shows or hides the HD and SVG icons from the model.
    image12_->setPixmap(iconPixmap(48, QColor(40, 110, 190), QStringLiteral("HD")));
    image12_->setGeometry(478, 372, 48, 48);
    image12_->setCursor(Qt::PointingHandCursor);
    connect(image12_, &ClickLabel::clicked, this, [this] { Image12Click(); });
    image13_ = new ClickLabel(client_);
    image13_->setPixmap(iconPixmap(48, QColor(40, 150, 80), QStringLiteral("SVG")));
    image13_->setGeometry(478, 428, 48, 48);
    image13_->setCursor(Qt::PointingHandCursor);
    connect(image13_, &ClickLabel::clicked, this, [this] { Image13Click(); });
    image6_ = new ClickLabel(client_);
    image6_->setPixmap(iconPixmap(28, QColor(90, 90, 90), QStringLiteral("\u25E2")));
    image6_->resize(28, 28);
    image6_->setCursor(Qt::PointingHandCursor);
    image6_->setToolTip(QStringLiteral("Collapse"));
    // image6_ collapses the panel through Image7Click, and entering or leaving it redraws it in
    // blue or grey. resizeEvent keeps it in the client's lower right corner.
    connect(image6_, &ClickLabel::clicked, this, [this] { Image7Click(); });
    connect(image6_, &ClickLabel::entered, this, [this] {
        image6_->setPixmap(iconPixmap(28, QColor(0, 120, 215), QStringLiteral("\u25E2")));
    });
    connect(image6_, &ClickLabel::left, this, [this] {
        image6_->setPixmap(iconPixmap(28, QColor(90, 90, 90), QStringLiteral("\u25E2")));
    });
    image11_ = new ClickLabel(client_);
    image11_->setPixmap(iconPixmap(28, QColor(90, 90, 90), QStringLiteral("S")));
    image11_->resize(28, 28);
    image11_->setToolTip(EnglishLine(208));
    image11_->setCursor(Qt::PointingHandCursor);
    // image11_ opens the script window through Image10Click and recolours on hover like image6_.
    connect(image11_, &ClickLabel::clicked, this, [this] { Image10Click(); });
    connect(image11_, &ClickLabel::entered, this, [this] {
        image11_->setPixmap(iconPixmap(28, QColor(0, 120, 215), QStringLiteral("S")));
    });
    connect(image11_, &ClickLabel::left, this, [this] {
        image11_->setPixmap(iconPixmap(28, QColor(90, 90, 90), QStringLiteral("S")));
    });
    label3_ = new ClickLabel(client_);
    label3_->setText(EnglishLine(40));
    label3_->setToolTip(EnglishLine(41));
    label3_->setCursor(Qt::PointingHandCursor);
    // Sized to its text; resizeEvent places it at the foot of the client area.
    label3_->adjustSize();
    connect(label3_, &ClickLabel::clicked, this, [this] { Label3Click(); });

    // The texture strength list and the style list drop down over the other controls.
    textureList_ = new OwnerDrawnList(16, client_);
    // Three rows of 16 pixels. Hovering a row makes it TextureListIndex and repaints, clicking a
    // row picks it, and leaving the list hides it.
    textureList_->setGeometry(34, 330, 134, 16 * kTextureRows);
    textureList_->rowCount = [] { return kTextureRows; };
    textureList_->drawRow = [this](QPainter& p, int row, const QRect& r) { drawTextureRow(p, row, r); };
    connect(textureList_, &OwnerDrawnList::hovered, this, [this](int row) {
        ctx_.panel.TextureListIndex = row;
        textureList_->update();
    });
    connect(textureList_, &OwnerDrawnList::clicked, this, [this](int row) { TextureListClick(row); });
    connect(textureList_, &OwnerDrawnList::left, this, [this] { textureList_->hide(); });
    textureList_->hide();

    list_ = new OwnerDrawnList(13, client_);
    list_->setGeometry(187, 30, 269, 485);
    list_->rowCount = [] { return styles::kListRows; };
    list_->drawRow = [this](QPainter& p, int row, const QRect& r) { drawListRow(p, row, r); };
    connect(list_, &OwnerDrawnList::hovered, this, [this](int row) { ListBox1MouseMove(row); });
    connect(list_, &OwnerDrawnList::clicked, this, [this](int row) {
        if (isHeaderRow(row)) return;  // a header chooses nothing and leaves the list open
        // A click on a real row selects it before ListBox1Click runs.
        itemIndex_ = row;
        ListBox1Click();
    });
    connect(list_, &OwnerDrawnList::left, this, [this] { ListBox1MouseLeave(); });
    list_->hide();
    popup_ = new ThumbnailPopup(this);
    popup_->hide();

    // The panel's picture while collapsed.
    image8_ = new PictureView(this);
    image8_->hide();
    connect(image8_, &PictureView::entered, this, [this] { Image8MouseEnter(); });

    // Key preview: the panel sees every key before its controls.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

// Creation.
void ParameterPanel::FormCreate() {
    toolkit::PanelState& p = ctx_.panel;
    // PreparePanelStartState runs first, then the panel's own start values. The preview image is
    // made white and is resized to kPreviewSide only when its size differs.
    styles::PreparePanelStartState(p);
    lastTrackBar_ = TrackBar1;
    panelSnapshot_ = toolkit::Bitmap();
    p.PanelCollapsed = false;
    p.PreviewImage.setBrushColor(toolkit::kWhite);
    if (p.PreviewImage.width() != kPreviewSide || p.PreviewImage.height() != kPreviewSide)
        p.PreviewImage.setSize(kPreviewSide, kPreviewSide);
    closePending_ = false;
    p.PreviewBitmap = toolkit::Bitmap(200, 200);
    p.PanMouseX = p.PanMouseY = 0;
    p.CropLeft = p.CropTop = 0;
    previewPanning_ = false;
    // The English captions are filled only when the list does not already hold kListRows entries.
    bool captionsFilled = p.ListBox1Items.size() == styles::kListRows;
    if (!captionsFilled) FillEnglishCaptions(p);

    // Row 1 is selected. Resetparameters1Click then copies every style's defaults and makes row
    // 1's style current through Edit1Change.
    itemIndex_ = 1;
    edit1_->setText(rowText(1));
    Resetparameters1Click();

    // Centring is skipped when the first argument is -silent. For a 1920×1080 screen and the
    // 527-wide panel the left edge is 960 − 263 = 697.
    if (QCoreApplication::arguments().value(1) != QStringLiteral("-silent")) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect desk = screen->geometry();
            move(desk.width() / 2 - width() / 2, desk.height() / 2 - height() / 2);
        }
    }
    button4_->setVisible(true);
    firstActivation_ = true;
    list_->move(187, 30);

    // The menu bar's preferred height sets the window height: a 21-pixel bar gives a 527×554
    // window.
    const int menuHeight = menuBar_->sizeHint().height();
    menuBar_->setGeometry(0, 0, kClientWidth, menuHeight);
    client_->setGeometry(0, menuHeight, kClientWidth, kClientHeight);
    resize(kClientWidth, menuHeight + kClientHeight);
    setWindowOpacity(1.0 / 255.0);  // almost transparent until the first activation
    textureEdit_->setText(EnglishLine(108));
    // Sliders, options, icons, preview and list are all brought in line with the model.
    refreshFromModel();
}

void ParameterPanel::Resetparameters1Click() {
    // Every style's values go back to the defaults, and the current row is then applied again.
    ctx_.panel.ParamValues = ctx_.panel.DefaultParamValues;
    Edit1Change();
}

void ParameterPanel::setItemIndex(int row) {
    // Any row outside the list means no selection (-1). The style is not made current here.
    itemIndex_ = (row >= 0 && row < styles::kListRows) ? row : -1;
    list_->update();
}

QString ParameterPanel::Edit1Text() const { return edit1_->text(); }

void ParameterPanel::setEdit1Text(const QString& text) {
    // Equal text returns early, so Edit1Change runs only for a real change. The text is fitted to
    // the box and shown from its start.
    if (edit1_->text() == text) return;
    edit1_->setText(text);
    FitTextToWidth(edit1_);
    edit1_->setCursorPosition(0);
    Edit1Change();
}

// Making a style current.
void ParameterPanel::Edit1Change() {
    toolkit::PanelState& p = ctx_.panel;
    // The five style-specific controls are hidden first, so with no selected row they all stay
    // hidden.
    for (QWidget* w : {static_cast<QWidget*>(checkBox6_), static_cast<QWidget*>(checkBox8_),
                       static_cast<QWidget*>(button6_), static_cast<QWidget*>(button7_),
                       static_cast<QWidget*>(eraseBk_)})
        w->hide();
    if (itemIndex_ < 0) return;

    ctx_.flags.AbortRequested = true;  // stops a running preview or conversion
    // Pending events are processed before the style changes.
    ctx_.processMessages();
    image2_->update();

    // The list row maps to a style index, and the captions come from that style's entries in
    // ParamCaptions.
    const int style = styles::StyleOfListRow(itemIndex_);
    p.StyleIndex = style;
    for (int c = 0; c < toolkit::kSliderCount; ++c) captions_[size_t(c)]->setText(p.ParamCaptions[size_t(style)][size_t(c)]);

    const styles::StyleRow* row = styles::FindStyle(style);
    // ApplyStyleRanges sets the model's ranges. P1 always ticks every 5, and P2 uses the style's
    // p2Tick, or 5 when the style is not found. A tick of 1 is followed by an extra round of event
    // processing.
    styles::ApplyStyleRanges(p, style);
    showSliderRange(TrackBar1, 5);
    showSliderRange(TrackBar2, row ? row->panel.p2Tick : 5);
    if (row && row->panel.p2Tick == 1) ctx_.processMessages();

    // The sliders take the style's stored values.
    styles::SetSlidersFromTable(p, ctx_.flags, style);

    // The preview is armed only while the panel is visible. During a busy conversion it gets
    // another abort and is armed after 800 ms; otherwise it is armed after 400 ms.
    if (p.Visible) {
        if (ctx_.main.Busy) {
            ctx_.flags.AbortRequested = true;
            armPreview(800);
        } else {
            armPreview(400);
        }
    }
}

void ParameterPanel::showSliderRange(Slider s, int tick) {
    const toolkit::SliderState& st = ctx_.panel.sliders[size_t(s)];
    // syncingWidgets_ keeps the widget's range and value changes from flowing back into the model
    // through sliderMoved.
    syncingWidgets_ = true;
    sliders_[size_t(s)]->setRange(st.min, st.max);
    sliders_[size_t(s)]->setTickInterval(tick);
    sliders_[size_t(s)]->setValue(st.position);
    syncingWidgets_ = false;
    showValue(s);
}

void ParameterPanel::setSliderWithinRender(Slider s, int value) {
    // The abort flag and the debounce interval are saved and put back, so whatever
    // SetSliderPosition does to them is undone. timer3 is then synced with the restored interval.
    const bool aborted = ctx_.flags.AbortRequested;
    const int debounce = ctx_.panel.Timer3Interval;
    toolkit::SetSliderPosition(ctx_.panel, ctx_.flags, s, value);
    ctx_.flags.AbortRequested = aborted;
    ctx_.panel.Timer3Interval = debounce;
    timer3_->sync();
}

// A slider moved on screen.
void ParameterPanel::sliderMoved(Slider s, int value) {
    // The guard drops valueChanged signals caused by the panel's own setRange and setValue.
    if (syncingWidgets_) return;
    toolkit::SetSliderPosition(ctx_.panel, ctx_.flags, s, value);
    // The change logic may hold the position elsewhere (the P4 <= P5 rule); show the model.
    if (sliders_[size_t(s)]->value() != ctx_.panel.sliders[size_t(s)].position) sliderChanged(s);
}

// The model's slider changed (by the user, a style, the script runner or the catalogue).
void ParameterPanel::sliderChanged(Slider s) {
    const toolkit::SliderState& st = ctx_.panel.sliders[size_t(s)];
    syncingWidgets_ = true;
    QSlider* w = sliders_[size_t(s)];
    // The range is set only when it differs, while the value is always set. The MAX marker follows
    // its slider, at 466 for a position of 100 or more and 469 below. Icons then refresh and
    // timers 3 and 1 resync.
    if (w->minimum() != st.min || w->maximum() != st.max) w->setRange(st.min, st.max);
    w->setValue(st.position);
    syncingWidgets_ = false;
    showValue(s);
    if ((s == TrackBar2 || s == TrackBar5) && maxMarkerRow_ == s) {
        maxMarkerLeft_ = st.position >= 100 ? 466 : 469;
        image4_->move(maxMarkerLeft_, values_[size_t(s)]->y() - 8);
    }
    refreshIcons();
    timer3_->sync();
    timer1_->sync();
}

void ParameterPanel::showValue(Slider s) {
    const toolkit::SliderState& st = ctx_.panel.sliders[size_t(s)];
    // A non-empty caption such as "MAX" replaces the number.
    values_[size_t(s)]->setText(st.caption.isEmpty() ? QString::number(st.position) : st.caption);
}

void ParameterPanel::Timer3Timer() {
    if (leftButtonDown && leftButtonDown()) return;  // still dragging: wait for the next tick
    // Once the button is up, the debounce timer is re-armed with 0 and the preview is armed for
    // 200 ms.
    timer3_->arm(0);
    armPreview(200);
}

void ParameterPanel::TrackBarEnter(Slider s) {
    // The touched slider becomes the one Left and Right move, and focus returns to the Go button.
    lastTrackBar_ = s;
    goButton_->setFocus();
}

void ParameterPanel::TBMouseUp() { goButton_->setFocus(); }

void ParameterPanel::captionClick(Slider s) { lastTrackBar_ = s; }

void ParameterPanel::captionDoubleClick(Slider s) {
    toolkit::PanelState& p = ctx_.panel;
    // Restores one value of the current style to its default and moves the slider there.
    // Edit1Change then applies the whole style again, which also arms the preview; a style outside
    // kParamTable gets only that second step.
    if (p.StyleIndex >= 0 && p.StyleIndex < toolkit::kParamTable) {
        const int v = p.DefaultParamValues[size_t(p.StyleIndex)][size_t(s)];
        p.ParamValues[size_t(p.StyleIndex)][size_t(s)] = v;
        toolkit::SetSliderPosition(p, ctx_.flags, s, v);
    }
    Edit1Change();
    lastTrackBar_ = s;
}

void ParameterPanel::placeMaxMarker(Slider s) {
    // The marker sits 8 pixels above the value label, at 466 or 469 as in sliderChanged, and the
    // label takes a hand cursor.
    maxMarkerRow_ = s;
    maxMarkerLeft_ = ctx_.panel.sliders[size_t(s)].position >= 100 ? 466 : 469;
    image4_->move(maxMarkerLeft_, values_[size_t(s)]->y() - 8);
    image4_->show();
    image4_->raise();
    values_[size_t(s)]->setCursor(Qt::PointingHandCursor);
}

namespace {
int maxMarkerSliderOf(int style) {
    // Returns -1 when the style is not found, which makes both MAX handlers do nothing.
    const styles::StyleRow* row = styles::FindStyle(style);
    return row ? row->panel.maxMarkerSlider : -1;
}
}  // namespace

void ParameterPanel::Label6Click() {
    // Sets P2 to its maximum and labels it "MAX"; the preview follows after 200 ms. Label7Click
    // does the same for P5.
    if (maxMarkerSliderOf(ctx_.panel.StyleIndex) != TrackBar2) return;
    ctx_.flags.AbortRequested = true;
    toolkit::SetSliderPosition(ctx_.panel, ctx_.flags, TrackBar2, ctx_.panel.sliders[TrackBar2].max);
    ctx_.panel.sliders[TrackBar2].caption = QStringLiteral("MAX");
    showValue(TrackBar2);
    armPreview(200);
}

void ParameterPanel::Label7Click() {
    if (maxMarkerSliderOf(ctx_.panel.StyleIndex) != TrackBar5) return;
    ctx_.flags.AbortRequested = true;
    toolkit::SetSliderPosition(ctx_.panel, ctx_.flags, TrackBar5, ctx_.panel.sliders[TrackBar5].max);
    ctx_.panel.sliders[TrackBar5].caption = QStringLiteral("MAX");
    showValue(TrackBar5);
    armPreview(200);
}

void ParameterPanel::Image4Click() {
    // Any marker row other than P2 goes to Label7Click, which still checks the style.
    if (maxMarkerRow_ == TrackBar2)
        Label6Click();
    else
        Label7Click();
}

// growPreviewDelay(100, 500): with Timer1Interval at 300 the preview fires after 400 ms, and at
// 450 it fires after 500 ms.
void ParameterPanel::CheckBox2Click() { growPreviewDelay(100, 500); }
void ParameterPanel::CheckBox3Click() { growPreviewDelay(100, 500); }

void ParameterPanel::CheckBox6Click() {
    // P1 becomes the arrow-key slider before the preview is armed.
    TrackBarEnter(TrackBar1);
    armPreview(500);
}

// Runs from the queued call in eventFilter, after the box has toggled.
void ParameterPanel::CheckBox8MouseUp() { armPreview(500); }

void ParameterPanel::TextureEditClick() {
    // The list opens above the other controls, and leaving it hides it again.
    textureList_->show();
    textureList_->raise();
}

void ParameterPanel::TextureListClick(int row) {
    // Out-of-range rows are ignored. Picking a strength also ticks the texture option, which
    // refreshOptions shows at once.
    if (row < 0 || row >= kTextureRows) return;
    textureEdit_->setText(textureRows_[size_t(row)]);
    textureList_->hide();
    ctx_.panel.CheckBox3 = true;
    ctx_.panel.TextureStrength = row;
    ctx_.panel.TextureListIndex = row;
    refreshOptions();
    growPreviewDelay(100, 500);
}

QString ParameterPanel::textureCaptionText() const {
    // The translated word; before the first language is applied, the English one.
    const QString& word = languages::Texts().CaptionTexture;
    // The position 0–9 is shown counting from 1: position 2 gives the word, " 3" and two trailing
    // spaces.
    return (word.isEmpty() ? EnglishLine(77) : word) + QLatin1Char(' ') + QString::number(upDown1Position_ + 1) +
           QStringLiteral("  ");
}

void ParameterPanel::copyTextureTile() {
    // Tiles are 256×256 on a sheet five tiles wide, so position 7 is column 2, row 1. Nothing is
    // copied when the sheet is missing or empty, and Image4 is made 256×256 the first time.
    const toolkit::Bitmap* sheet = ctx_.assets.find("Form4ImageList1");
    if (!sheet || sheet->isEmpty()) return;
    toolkit::Bitmap& tile = ctx_.main.Image4;
    if (tile.isEmpty()) tile = toolkit::Bitmap(256, 256);
    toolkit::CopyImageTile(*sheet, tile, 256, 256, upDown1Position_ % 5, upDown1Position_ / 5);
}

void ParameterPanel::UpDown1Click(int position) {
    // The position is clamped to 0–9, and the tile and caption change at once. TextureTile is
    // stored only on release, in UpDown1MouseUp. While the arrow repeats, each step lengthens the
    // preview delay by 500 ms, up to 1500 ms.
    upDown1Position_ = std::clamp(position, 0, 9);
    ctx_.panel.CheckBox3 = true;
    copyTextureTile();
    checkBox3_->setText(textureCaptionText());
    refreshOptions();
    growPreviewDelay(500, 1500);
}

void ParameterPanel::UpDown1MouseUp() {
    // Release commits the tile to the model and arms a shorter delay of at most 700 ms.
    ctx_.panel.TextureTile = upDown1Position_;
    copyTextureTile();
    checkBox3_->setText(textureCaptionText());
    growPreviewDelay(100, 700);
}

void ParameterPanel::armPreview(int milliseconds) { timer1_->arm(milliseconds); }

void ParameterPanel::growPreviewDelay(int add, int atMost) {
    // The next delay is the current interval plus add, capped at atMost.
    timer1_->arm(std::min(ctx_.panel.Timer1Interval + add, atMost));
}

void ParameterPanel::refreshOptions() {
    const toolkit::PanelState& p = ctx_.panel;
    // The flag is raised around the writes, so the sliders and zoom see no feedback; the toggled
    // handlers of boxes 1, 4, 8 and the erase box still write back the same values.
    syncingWidgets_ = true;
    checkBox1_->setChecked(p.CheckBox1);
    checkBox2_->setChecked(p.CheckBox2);
    checkBox3_->setChecked(p.CheckBox3);
    checkBox4_->setChecked(p.CheckBox4);
    checkBox6_->setChecked(p.CheckBox6);
    checkBox8_->setChecked(p.CheckBox8);
    eraseBk_->setChecked(p.EraseBkCheckBox);
    syncingWidgets_ = false;
}

void ParameterPanel::refreshIcons() {
    image12_->setVisible(ctx_.panel.Image12Visible);
    image13_->setVisible(ctx_.panel.Image13Visible);
}

void ParameterPanel::refreshFromModel() {
    // Every slider goes through sliderChanged, which also resyncs the timers; options, icons,
    // preview and list follow.
    for (int c = 0; c < toolkit::kSliderCount; ++c) sliderChanged(Slider(c));
    refreshOptions();
    refreshIcons();
    showPreviewImage();
    list_->update();
}

QLabel* ParameterPanel::valueLabel(Slider s) const { return values_[size_t(s)]; }
QLabel* ParameterPanel::captionLabel(Slider s) const { return captions_[size_t(s)]; }
QWidget* ParameterPanel::maxMarker() const { return image4_; }
QWidget* ParameterPanel::hdIcon() const { return image12_; }
QWidget* ParameterPanel::svgIcon() const { return image13_; }
QLabel* ParameterPanel::webLink() const { return label3_; }
QWidget* ParameterPanel::drawButton() const { return speedButton1_; }
QWidget* ParameterPanel::goButton() const { return goButton_; }
QWidget* ParameterPanel::previewView() const { return image2_; }
QWidget* ParameterPanel::clientArea() const { return client_; }

// Numbers 1, 2, 3, 4, 6 and 8 have boxes; any other number, 5 and 7 included, gives nullptr.
QCheckBox* ParameterPanel::optionBox(int number) const {
    switch (number) {
        case 1: return checkBox1_;
        case 2: return checkBox2_;
        case 3: return checkBox3_;
        case 4: return checkBox4_;
        case 6: return checkBox6_;
        case 8: return checkBox8_;
        default: return nullptr;
    }
}

QWidget* ParameterPanel::controlWidget(unsigned control) const {
    // For each pair of brush buttons only the first is returned; an unknown control gives nullptr.
    switch (control) {
        case styles::BrushSheetButtons: return button6_;
        case styles::SingleBrushButtons: return spSkinButton1_;
        case styles::EraseBackgroundBox: return eraseBk_;
        case styles::DoubleBrushBox15: return checkBox6_;
        case styles::DoubleBrushBox28: return checkBox8_;
        default: return nullptr;
    }
}

}  // namespace panel
