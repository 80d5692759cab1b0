/*
 * Builds a fixed-size dialog of hand-placed widgets and keeps it in step with a FramesModel. Each
 * widget event calls the model's handler, and the model's changed callback redraws the widgets
 * through refreshFromModel. The model reaches back through callbacks set in the constructor to
 * hide, show or raise the window and to ask the user for a colour. The refreshing_ flag is set for
 * the length of a redraw, so a slider set from the model does not report its own change back.
 * showModal runs a local event loop until the hidden signal, which hideEvent emits after telling
 * the model.
 */
#include "tools/frames/frames_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QCursor>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QToolTip>

#include "languages/translation.h"
#include "panel/widgets.h"
#include "tools/frames/frame_widgets.h"

namespace tools {

namespace {

// A 43 x 43 colour sample with a one-pixel black outline; the rectangle from 0 to 42 lies exactly
// on the picture's outer pixels.
QImage swatch(toolkit::Rgb c) {
    QImage img(43, 43, QImage::Format_RGB32);
    img.fill(QColor(c.r, c.g, c.b));
    QPainter p(&img);
    p.setPen(QColor(0, 0, 0));
    p.drawRect(0, 0, 42, 42);
    return img;
}

QImage square16(const QColor& c) {
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Gives a null image when the asset is not found, so callers can test isNull and use a fallback.
QImage pictureOf(const toolkit::AssetSource& assets, const char* name) {
    const toolkit::Bitmap* b = assets.find(name);
    return b ? b->toImage() : QImage();
}

}  // namespace

// host_ is declared before model_, so the host has already been moved in when model_ is built from
// *host_. The model callbacks are set only after buildWidgets, because refreshFromModel writes to
// every widget.
FramesWindow::FramesWindow(QWidget* parent, toolkit::StyleContext& ctx, std::unique_ptr<FramesHost> host)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ctx_(ctx),
      host_(std::move(host)),
      model_(ctx, *host_) {
    setObjectName(QStringLiteral("Form5"));
    setFixedSize(345, 316);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(7.5);  // Tahoma 8 point
    setFont(f);
    buildWidgets();
    model_.owner = this;
    model_.changed = [this] { refreshFromModel(); };
    model_.hideWindow = [this] { hide(); };
    model_.showWindow = [this] {
        show();
        raise();
        activateWindow();
    };
    // QColorDialog returns an invalid colour when the user cancels, and that becomes nullopt so
    // the model can keep its colour.
    model_.chooseColour = [this](toolkit::Rgb c) -> std::optional<toolkit::Rgb> {
        const QColor chosen = QColorDialog::getColor(QColor(c.r, c.g, c.b), this);
        if (!chosen.isValid()) return std::nullopt;
        return toolkit::Rgb{uint8_t(chosen.red()), uint8_t(chosen.green()), uint8_t(chosen.blue())};
    };
    applyWindowStyle(host_->skinNumber());
    refreshFromModel();
    // On each language change the model takes the new texts first, with a flag for Hangul, and
    // then each of the five labels is fitted to its width.
    languages::Translations().bind(this, languages::TranslationStep::Frames,
                                   [this](const languages::TextTable& t, const QString& language) {
                                       model_.ApplyTexts(t, language == QLatin1String("Hangul"));
                                       for (QWidget* label : {static_cast<QWidget*>(label1_), static_cast<QWidget*>(label2_),
                                                              static_cast<QWidget*>(label3_), static_cast<QWidget*>(label4_),
                                                              static_cast<QWidget*>(label5_)})
                                           panel::FitTextToWidth(label);
                                   });
}

// Stops the model's timer and drops the changed callback, so no model notification made during
// destruction can reach refreshFromModel.
FramesWindow::~FramesWindow() {
    model_.Timer1.setInterval(0);
    model_.changed = nullptr;
}

void FramesWindow::buildWidgets() {
    label1_ = new QLabel(this);
    label1_->setGeometry(10, 12, 72, 17);

    // The kind box is read-only and takes no focus. Its mouse presses are caught in eventFilter
    // and open the kind list through the model.
    frameTypeEdit_ = new QLineEdit(this);
    frameTypeEdit_->setReadOnly(true);
    frameTypeEdit_->setFocusPolicy(Qt::NoFocus);
    frameTypeEdit_->setGeometry(82, 10, 150, 19);
    frameTypeEdit_->setCursor(Qt::ArrowCursor);
    frameTypeEdit_->installEventFilter(this);

    downArrow_ = new panel::ClickLabel(this);
    downArrow_->setGeometry(232, 10, 17, 19);
    downArrow_->setCursor(Qt::PointingHandCursor);
    connect(downArrow_, &panel::ClickLabel::clicked, this, [this] { model_.DownArrowClick(); });

    // UpDown2 and UpDown3 share one place. refreshFromModel shows each one according to the
    // model's controls flags.
    upDown2_ = new UpDown(1, 12, model_.frame().PictureNumber, this);
    upDown2_->setObjectName(QStringLiteral("UpDown2"));
    upDown2_->setGeometry(256, 10, 40, 19);
    upDown2_->onChanging = [this](int v) { model_.UpDown2Changing(v); };
    upDown2_->onReleased = [this] { model_.UpDown2MouseUp(); };
    upDown3_ = new UpDown(1, 5, model_.frame().ColourFrameNumber, this);
    upDown3_->setObjectName(QStringLiteral("UpDown3"));
    upDown3_->setGeometry(256, 10, 40, 19);
    upDown3_->onChanging = [this](int v) { model_.UpDown3Changing(v); };
    upDown3_->onReleased = [this] { model_.UpDown3MouseUp(); };

    image1_ = new panel::PictureView(this);
    image1_->setGeometry(10, 42, 200, 200);

    label3_ = new QLabel(this);
    label3_->setGeometry(222, 40, 115, 16);
    shape1_ = new PressLabel(this);
    shape1_->setObjectName(QStringLiteral("Shape1"));
    shape1_->setGeometry(222, 57, 43, 43);
    shape1_->setCursor(Qt::PointingHandCursor);
    shape1_->onPress = [this](Qt::MouseButton) { model_.Shape1MouseDown(); };

    image2_ = new PressLabel(this);
    image2_->setObjectName(QStringLiteral("Image2"));
    image2_->setGeometry(282, 62, 35, 79);
    image2_->setPixmap(QPixmap::fromImage(pictureOf(ctx_.assets, "Form5.Image2")));
    image2_->setCursor(Qt::PointingHandCursor);
    image2_->onPress = [this](Qt::MouseButton) { model_.Image2Click(); };

    label4_ = new QLabel(this);
    label4_->setObjectName(QStringLiteral("Label4"));
    label4_->setGeometry(222, 104, 115, 16);
    shape2_ = new PressLabel(this);
    shape2_->setObjectName(QStringLiteral("Shape2"));
    shape2_->setGeometry(222, 121, 43, 43);
    shape2_->setCursor(Qt::PointingHandCursor);
    shape2_->onPress = [this](Qt::MouseButton) { model_.Shape2MouseDown(); };

    // The coloured frame's offsets, each with its colour marker.
    const QColor markers[3] = {QColor(255, 0, 0), QColor(0, 0xD9, 0), QColor(0x37, 0x37, 0xFF)};
    const char* names[3] = {"TrackBar1", "TrackBar2", "TrackBar3"};
    for (int i = 0; i < 3; ++i) {
        auto* marker = new QLabel(this);
        // The rows are 22 pixels apart. Markers sit at y 108, 130 and 152, and their sliders sit 2
        // pixels higher, at 106, 128 and 150.
        marker->setGeometry(222, 108 + 22 * i, 16, 16);
        marker->setPixmap(QPixmap::fromImage(square16(markers[i])));
        markers_[size_t(i)] = marker;
        auto* bar = new QSlider(Qt::Horizontal, this);
        bar->setObjectName(QLatin1String(names[i]));
        bar->setGeometry(242, 106, 96, 20);
        bar->move(242, 106 + 22 * i);
        bar->setRange(-255, 255);
        bar->setPageStep(1);
        bar->setTickPosition(QSlider::NoTicks);
        bar->setFocusPolicy(Qt::NoFocus);
        // Values set by refreshFromModel are ignored, so that only user moves reach TrackBarChange
        // and show the model's hint as a tooltip at the pointer.
        connect(bar, &QSlider::valueChanged, this, [this, i, bar](int v) {
            if (refreshing_) return;
            model_.TrackBarChange(i, v);
            bar->setToolTip(model_.TrackBarHint);
            QToolTip::showText(QCursor::pos(), model_.TrackBarHint, bar);
        });
        trackBars_[size_t(i)] = bar;
    }

    customFramePicto_ = new PressLabel(this);
    customFramePicto_->setObjectName(QStringLiteral("CustomFramePicto"));
    customFramePicto_->setGeometry(222, 112, 42, 37);
    customFramePicto_->setPixmap(QPixmap::fromImage(pictureOf(ctx_.assets, "Form5.CustomFramePicto")));
    customFramePicto_->setToolTip(QStringLiteral("Right-click for default frame"));
    customFramePicto_->setCursor(Qt::PointingHandCursor);
    customFramePicto_->onPress = [this](Qt::MouseButton button) { model_.CustomFramePictoMouseDown(button); };
    autoFit_ = new QCheckBox(QStringLiteral("Autofit"), this);
    autoFit_->setObjectName(QStringLiteral("AutoFitCheckBox"));
    autoFit_->setGeometry(222, 154, 110, 20);
    autoFit_->setFocusPolicy(Qt::NoFocus);
    connect(autoFit_, &QCheckBox::clicked, this, [this](bool checked) { model_.AutoFitCheckBoxMouseUp(checked); });

    // The size boxes: five digits at most, each tied to its up-down.
    auto digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), this);
    label2_ = new QLabel(this);
    label2_->setGeometry(222, 178, 115, 16);
    edit1_ = new QLineEdit(this);
    edit1_->setObjectName(QStringLiteral("Edit1"));
    edit1_->setGeometry(222, 195, 50, 21);
    edit1_->setMaxLength(5);
    edit1_->setValidator(digits);
    edit1_->installEventFilter(this);
    // The model reads the typed text, then the up-down follows the Margin the model kept rather
    // than the raw text.
    connect(edit1_, &QLineEdit::textEdited, this, [this](const QString& t) {
        model_.Edit1Change(t);
        upDown1_->setPosition(model_.frame().Margin);
    });
    // The range runs from 0 to conversion::kMaxMargin, and it starts at the current Margin.
    upDown1_ = new UpDown(0, conversion::kMaxMargin, model_.frame().Margin, this);
    upDown1_->setObjectName(QStringLiteral("UpDown1"));
    upDown1_->setGeometry(274, 195, 40, 21);
    upDown1_->onChanging = [this](int v) { model_.UpDown1Changing(v); };
    upDown1_->onReleased = [this] { model_.UpDown1MouseUp(); };

    label5_ = new QLabel(this);
    label5_->setObjectName(QStringLiteral("Label5"));
    label5_->setGeometry(222, 222, 115, 16);
    edit2_ = new QLineEdit(this);
    edit2_->setObjectName(QStringLiteral("Edit2"));
    edit2_->setGeometry(222, 239, 50, 21);
    edit2_->setMaxLength(5);
    edit2_->setValidator(digits);
    edit2_->installEventFilter(this);
    connect(edit2_, &QLineEdit::textEdited, this, [this](const QString& t) {
        model_.Edit2Change(t);
        upDown5_->setPosition(model_.frame().Spacing);
    });
    upDown5_ = new UpDown(0, conversion::kMaxSpacing, model_.frame().Spacing, this);
    upDown5_->setObjectName(QStringLiteral("UpDown5"));
    upDown5_->setGeometry(274, 239, 40, 21);
    upDown5_->onChanging = [this](int v) { model_.UpDown5Changing(v); };

    button1_ = new QPushButton(this);
    button1_->setGeometry(10, 262, 200, 43);
    // OK only closes the window. closeEvent then tells the model, and the hide that follows emits
    // hidden.
    connect(button1_, &QPushButton::clicked, this, [this] { close(); });

    // The kind list opens over the controls below the kind box.
    list_ = new panel::OwnerDrawnList(13, this);
    // The list is placed at y 29, just under the kind box, which ends at 10 + 19. It stays hidden
    // until the model's ListVisible shows it and raises it above the controls it covers.
    list_->setGeometry(82, 29, 165, 95);
    list_->rowCount = [] { return conversion::kFrameKinds; };
    list_->drawRow = [this](QPainter& p, int row, const QRect& r) { drawRow(p, row, r); };
    connect(list_, &panel::OwnerDrawnList::hovered, this, [this](int row) { model_.ListOfFramesMouseMove(row); });
    connect(list_, &panel::OwnerDrawnList::clicked, this, [this](int row) { model_.ListOfFramesClick(row); });
    connect(list_, &panel::OwnerDrawnList::left, this, [this] { model_.ListOfFramesMouseLeave(); });
    list_->hide();
}

// Looks only among direct children with the given object name, and returns null when none matches.
QWidget* FramesWindow::control(const char* name) const {
    return findChild<QWidget*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

void FramesWindow::drawRow(QPainter& p, int row, const QRect& r) {
    // The highlight follows the pointer while the list is open; the chosen row otherwise.
    const int highlighted = model_.HotRow >= 0 ? model_.HotRow : model_.ItemIndex;
    const panel::RowColours colours = panel::ListRowColours(host_->skinNumber(), row == highlighted);
    p.fillRect(r, colours.background);
    p.setPen(colours.text);
    p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, model_.ListOfFrames.value(row));
}

// Every assignment below runs with refreshing_ set, because setValue on a slider emits
// valueChanged.
void FramesWindow::refreshFromModel() {
    refreshing_ = true;
    const FramesModel& m = model_;
    const toolkit::FrameState& f = m.frame();
    setWindowTitle(m.Caption);
    label1_->setText(m.Label1);
    label2_->setText(m.Label2);
    label3_->setText(m.Label3);
    label4_->setText(m.Label4);
    label5_->setText(m.Label5);
    button1_->setText(m.Button1);
    // The text is set only when it differs, and the cursor goes to 0 so the start of a long kind
    // name shows.
    if (frameTypeEdit_->text() != m.FrameTypeEdit()) frameTypeEdit_->setText(m.FrameTypeEdit());
    frameTypeEdit_->setCursorPosition(0);

    const FrameControls& c = m.controls;
    upDown2_->setVisible(c.UpDown2);
    upDown3_->setVisible(c.UpDown3);
    // The three sliders and their markers show and hide together with UpDown3.
    for (int i = 0; i < 3; ++i) {
        trackBars_[size_t(i)]->setVisible(c.UpDown3);
        markers_[size_t(i)]->setVisible(c.UpDown3);
    }
    shape2_->setVisible(c.Shape2);
    label4_->setVisible(c.Shape2);
    image2_->setVisible(c.Image2);
    label5_->setVisible(c.Spacing);
    edit2_->setVisible(c.Spacing);
    upDown5_->setVisible(c.Spacing);
    customFramePicto_->setVisible(c.CustomFramePicto);
    autoFit_->setVisible(c.AutoFitCheckBox);

    shape1_->setPixmap(QPixmap::fromImage(swatch(ctx_.panel.FrameFillColor)));
    shape2_->setPixmap(QPixmap::fromImage(swatch(f.FrameLineColor)));
    upDown1_->setPosition(f.Margin);
    upDown2_->setPosition(f.PictureNumber);
    upDown3_->setPosition(f.ColourFrameNumber);
    upDown5_->setPosition(f.Spacing);
    // A size box the user is typing in keeps its text, unless it has been emptied. This way the
    // model's formatting does not overwrite input in progress.
    if (!edit1_->hasFocus() || edit1_->text().isEmpty()) {
        if (edit1_->text() != m.Edit1Text()) edit1_->setText(m.Edit1Text());
    }
    if (!edit2_->hasFocus() || edit2_->text().isEmpty()) {
        if (edit2_->text() != m.Edit2Text()) edit2_->setText(m.Edit2Text());
    }
    const int offsets[3] = {f.RedOffset, f.GreenOffset, f.BlueOffset};
    for (int i = 0; i < 3; ++i) trackBars_[size_t(i)]->setValue(offsets[i]);
    autoFit_->setChecked(f.AutoFit);

    list_->setVisible(m.ListVisible);
    if (m.ListVisible) list_->raise();
    list_->update();
    // copy() gives the view its own pixels, apart from the model's picture.
    image1_->setPicture(m.Image1.toImage().copy());
    refreshing_ = false;
}

void FramesWindow::applyWindowStyle(int skin) {
    // Skin 1 takes Form4.Image5, skin 3 takes Form4.Image9, and any other skin takes Form4.Image3.
    // When the picture is missing, a text glyph stands in for it.
    const char* arrow = skin == 1 ? "Form4.Image5" : skin == 3 ? "Form4.Image9" : "Form4.Image3";
    const QImage picture = pictureOf(ctx_.assets, arrow);
    if (!picture.isNull())
        downArrow_->setPixmap(QPixmap::fromImage(picture));
    else
        downArrow_->setText(QStringLiteral("\u25BC"));
    downArrow_->show();
    list_->update();
}

// Centres the window on the main widget's frame. For example, with a centre of (500, 400) and the
// window's fixed 345 x 316, the window moves to (328, 242). Nothing moves when the host has no
// main widget.
void FramesWindow::placeOverMain() {
    if (QWidget* main = host_->mainWidget()) {
        const QRect r = main->frameGeometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
}

void FramesWindow::showModal() {
    setWindowModality(Qt::ApplicationModal);
    placeOverMain();
    if (!(windowFlags() & Qt::WindowStaysOnTopHint)) setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
    raise();
    activateWindow();
    // hidden is connected only after show. If the window was already hidden during show, for
    // example by a model handler, the loop would never get its quit, so it runs only while the
    // window is visible.
    QEventLoop loop;
    connect(this, &FramesWindow::hidden, &loop, &QEventLoop::quit);
    if (isVisible()) loop.exec();
    setWindowModality(Qt::NonModal);
}

void FramesWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    model_.FormShow();
    // The window activates as it is shown; a window manager that does not say so must not leave the
    // kind box stale.
    model_.FormActivate();
}

// The model learns of the hide before hidden ends any modal loop in showModal.
void FramesWindow::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    model_.FormHide();
    emit hidden();
}

// The model is told first, and then the close is accepted. Qt then hides the window, which runs
// hideEvent.
void FramesWindow::closeEvent(QCloseEvent* e) {
    model_.FormClose();
    e->accept();
}

void FramesWindow::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) model_.FormActivate();
}

bool FramesWindow::eventFilter(QObject* watched, QEvent* e) {
    // A press on the kind box is handled by the model and consumed, so the read-only edit never
    // gets it.
    if (watched == frameTypeEdit_ && e->type() == QEvent::MouseButtonPress) {
        model_.FrameTypeEditMouseDown();
        return true;
    }
    // Both size boxes pass their keys to Edit1KeyPress. When it returns true, the window closes
    // and the key goes no further.
    if ((watched == edit1_ || watched == edit2_) && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (model_.Edit1KeyPress(key)) {
            close();
            return true;  // Enter is swallowed
        }
    }
    return QWidget::eventFilter(watched, e);
}

}  // namespace tools
