// The live preview: its render, the first activation, dragging the crop and the zoom slider.
#include <QCheckBox>
#include <QColorDialog>
#include <QCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolTip>
#include <exception>

#include "panel/english.h"
#include "panel/model_timer.h"
#include "panel/parameter_panel.h"
#include "panel/preview.h"
#include "panel/spinner.h"
#include "panel/thumbnails.h"
#include "panel/widgets.h"
#include "styles/registry.h"
#include "toolkit/canvas.h"
#include "toolkit/resample.h"
#include "toolkit/texture.h"

namespace panel {

using toolkit::Bitmap;
using toolkit::Slider;
using toolkit::TrackBar1;
using toolkit::TrackBar2;

namespace {

// Clears a flag when the scope ends, also when a style procedure throws.
struct FlagScope {
    bool& flag;
    explicit FlagScope(bool& f) : flag(f) { flag = true; }
    ~FlagScope() { flag = false; }
};

bool sameSize(const Bitmap& a, const Bitmap& b) { return a.width() == b.width() && a.height() == b.height(); }

}  // namespace

// Preview timer handler. It is one-shot and disarmed first. It gives up while a mouse button is
// down, the main window is busy, the panel is hidden or an abort was requested; otherwise it
// renders the current style on a crop of the source into the preview.
void ParameterPanel::Timer1Timer() {
    toolkit::PanelState& p = ctx_.panel;
    toolkit::MainState& m = ctx_.main;
    timer1_->arm(0);
    if ((leftButtonDown && leftButtonDown()) || m.Busy || !p.Visible || ctx_.flags.AbortRequested) return;
    m.DrawingFrame = false;
    if (p.PreviewStyle != 0) return;  // a render runs further up the call stack
    // A render of style 0 leaves PreviewStyle at 0, so the running render is also remembered here;
    // a trigger refused meanwhile is tried again when it ends.
    if (rendering_) {
        renderRefused_ = true;
        return;
    }
    // A style thumbnail being made pumps events too; the preview waits until it is done, so the
    // two never draw with one random generator at once.
    if (thumbnails_->making()) {
        // The timer is re-armed for 200 ms, so the render is retried rather than lost.
        armPreview(200);
        return;
    }
    // rendering_ stays set through the render and the event pumping below, and is cleared even if
    // RenderStyle throws.
    FlagScope running(rendering_);
    // A nonzero PreviewStyle sends a nested trigger back at the check above.
    p.PreviewStyle = p.StyleIndex;
    p.PreviewImage.setBrushColor(toolkit::kWhite);

    // The crop side follows the zoom, and the stretched source is shown at once, so the preview
    // has a picture while the style renders.
    p.CropWidth = p.CropHeight = CropSide(p.PreviewZoom);
    Bitmap crop = TakeCrop(p, m.Image1);
    ShowStretched(p, crop);
    showPreviewImage();

    // Events are pumped around the allocation of the result bitmap; a tick arriving meanwhile is
    // turned away by one of the checks above.
    ctx_.processMessages();
    p.PreviewBitmap = Bitmap(p.CropWidth, p.CropHeight);
    ctx_.processMessages();

    // Style 13 is swapped for style 14 when the source and the result differ in size.
    if (p.StyleIndex == 13 && !sameSize(m.Image1, m.Image2)) p.StyleIndex = 14;
    setClientWidth(p.StyleIndex);
    captions_[TrackBar1]->show();
    captions_[TrackBar2]->show();
    image4_->hide();
    values_[TrackBar2]->unsetCursor();
    values_[toolkit::TrackBar5]->unsetCursor();
    spinner_->start();

    showStyleControls(p.StyleIndex);
    // Each of the five sliders takes the value stored for this style, but only when the style
    // index lies inside the parameter table.
    if (p.StyleIndex >= 0 && p.StyleIndex < toolkit::kParamTable) {
        const auto stored = p.ParamValues[size_t(p.StyleIndex)];
        for (Slider s : {TrackBar1, TrackBar2, toolkit::TrackBar5, toolkit::TrackBar4, toolkit::TrackBar3})
            setSliderWithinRender(s, stored[size_t(s)]);
    }
    const styles::StyleRow* row = styles::FindStyle(p.StyleIndex);
    // For flagged styles the first slider may not exceed the second: positions 40 and 30 bring the
    // first down to 30.
    if (row && row->panel.p1AtMostP2 && p.position(TrackBar1) > p.position(TrackBar2))
        setSliderWithinRender(TrackBar1, p.position(TrackBar2));

    bool rendered = true;
    // A failing style procedure is reported as a message. Busy and PreviewStyle are reset so later
    // triggers are not refused, and the unchanged preview image is shown instead of a new bitmap.
    try {
        RenderStyle(ctx_, crop);
    } catch (const std::exception& e) {
        rendered = false;
        m.Busy = false;
        p.PreviewStyle = 0;
        ctx_.views.showMessage(QString::fromLocal8Bit(e.what()));
    }

    if (rendered) ShowPreviewBitmap(p);
    showPreviewImage();
    spinner_->stop();

    // A trigger turned away during this render is scheduled again here.
    if (renderRefused_) {
        renderRefused_ = false;
        growPreviewDelay(100, 500);
    }
}

// Shows what the style's registry row lists: each slider with its caption and value by
// slidersShown, and the check boxes and brush buttons by bits of panel.controls. An unknown style
// hides all of them.
void ParameterPanel::showStyleControls(int style) {
    const styles::StyleRow* row = styles::FindStyle(style);
    const unsigned controls = row ? row->panel.controls : 0u;
    for (int c = 0; c < toolkit::kSliderCount; ++c) {
        const bool shown = row && row->slidersShown[size_t(c)];
        sliders_[size_t(c)]->setVisible(shown);
        captions_[size_t(c)]->setVisible(shown);
        values_[size_t(c)]->setVisible(shown);
    }
    checkBox6_->setVisible(controls & styles::DoubleBrushBox15);
    checkBox8_->setVisible(controls & styles::DoubleBrushBox28);
    button6_->setVisible(controls & styles::BrushSheetButtons);
    button7_->setVisible(controls & styles::BrushSheetButtons);
    spSkinButton1_->setVisible(controls & styles::SingleBrushButtons);
    spSkinButton2_->setVisible(controls & styles::SingleBrushButtons);
    if (controls & styles::EraseBackgroundBox) {
        eraseBk_->show();
        // While the result is still the source there is no background to keep.
        if (toolkit::BitmapsEqual(ctx_.main.Image1, ctx_.main.Image2)) {
            ctx_.panel.EraseBkCheckBox = false;
            refreshOptions();
        }
    } else {
        eraseBk_->hide();
    }
    if (row && row->panel.maxMarkerSlider >= 0) placeMaxMarker(Slider(row->panel.maxMarkerSlider));
}

// Styles with brush buttons on the right get a wider panel.
void ParameterPanel::setClientWidth(int style) {
    if (shrunk()) return;  // the thumbnail keeps its size
    const styles::StyleRow* row = styles::FindStyle(style);
    const bool brushes = row && (row->panel.controls & (styles::BrushSheetButtons | styles::SingleBrushButtons));
    // A 60-pixel brush button gives 524 pixels; styles without brush buttons get 527.
    const int w = brushes ? spSkinButton1_->width() + 464 : 527;
    client_->resize(w, client_->height());
    resize(w, height());
}

void ParameterPanel::showPreviewImage() { image2_->setPicture(ctx_.panel.PreviewImage.toImage()); }

// The preview image receives the 220 x 220 rectangle of the source at the crop's corner.
void ParameterPanel::showSourceAtCrop() {
    toolkit::PanelState& p = ctx_.panel;
    Bitmap& img = p.PreviewImage;
    // The image is resized only when it is not already 220 square.
    if (img.width() != kPreviewSide || img.height() != kPreviewSide) img.setSize(kPreviewSide, kPreviewSide);
    toolkit::Canvas(img).copyRect(toolkit::Rect{0, 0, kPreviewSide, kPreviewSide}, ctx_.main.Image1,
                                  toolkit::Rect{p.CropLeft, p.CropTop, p.CropLeft + kPreviewSide,
                                                p.CropTop + kPreviewSide});
    showPreviewImage();
}

// Each activation clamps the texture tile to 0..9 and the strength to 0..2, with negatives
// becoming 0, and shows the strength's row. The first activation also copies the tile, centres the
// crop, loads the texture tables and makes the panel opaque.
void ParameterPanel::FormActivate() {
    toolkit::PanelState& p = ctx_.panel;
    upDown1Position_ = p.TextureTile < 0 ? 0 : std::clamp(p.TextureTile, 0, 9);
    p.TextureTile = upDown1Position_;
    const int strength = p.TextureStrength < 0 ? 0 : std::clamp(p.TextureStrength, 0, 2);
    p.TextureListIndex = strength;
    p.TextureStrength = strength;
    textureEdit_->setText(textureRows_[size_t(strength)]);
    checkBox3_->setText(textureCaptionText());

    if (firstActivation_) {
        firstActivation_ = false;
        copyTextureTile();
        // For a source 1000 wide the crop starts at 1000/2 - 110 = 390, so its 220 pixels span
        // 390..610; a source no wider than 220 starts at 0.
        p.CropLeft = ctx_.main.Image1.width() > kPreviewSide ? ctx_.main.Image1.width() / 2 - 110 : 0;
        showSourceAtCrop();
        toolkit::LoadTextureTables(ctx_);
        setWindowOpacity(1.0);
    }
    raise();
}

// Dragging the crop on the preview.
void ParameterPanel::Image2MouseDown(QPoint pos, Qt::MouseButton) {
    // While the button is down the timer is disabled and a running render is asked to abort; the
    // mouse-up handler enables the timer again.
    timer1_->setEnabled(false);
    ctx_.flags.AbortRequested = true;
    previewPanning_ = true;
    ctx_.panel.PanMouseX = pos.x();
    ctx_.panel.PanMouseY = pos.y();
    // The zoom is read back from the slider as 125 minus its position.
    ctx_.panel.PreviewZoom = 125 - trackBar6_->value();
}

void ParameterPanel::Image2MouseMove(QPoint pos) {
    if (!previewPanning_) return;
    panStep(pos);
}

// Moves the crop against the pointer, scaled by the zoom, so the picture follows the pointer: at
// zoom 50 a 10-pixel drag moves the crop 20 source pixels.
void ParameterPanel::panStep(QPoint pos) {
    toolkit::PanelState& p = ctx_.panel;
    const int zoom = p.PreviewZoom > 0 ? p.PreviewZoom : 100;
    const int dx = (pos.x() - p.PanMouseX) * 100 / zoom;
    const int dy = (pos.y() - p.PanMouseY) * 100 / zoom;
    p.CropLeft -= dx;
    p.CropTop -= dy;
    if (p.CropLeft < 0) p.CropLeft = 0;
    if (p.CropTop < 0) p.CropTop = 0;
    p.CropWidth = p.CropHeight = CropSide(zoom);
    const int sw = ctx_.main.Image1.width(), sh = ctx_.main.Image1.height();
    if (p.CropLeft > sw - p.CropWidth) p.CropLeft = sw - p.CropWidth;
    if (p.CropTop > sh - p.CropHeight) p.CropTop = sh - p.CropHeight;
    // These checks come last because sw - CropWidth is negative for a source smaller than the
    // crop, and the line above would have set that.
    if (sw < p.CropWidth) p.CropLeft = 0;
    if (sh < p.CropHeight) p.CropTop = 0;
    ShowStretched(p, TakeCrop(p, ctx_.main.Image1));
    showPreviewImage();
    p.PanMouseX = pos.x();
    p.PanMouseY = pos.y();
    growPreviewDelay(100, 500);
}

void ParameterPanel::Image2MouseUp(QPoint, Qt::MouseButton button) {
    toolkit::PanelState& p = ctx_.panel;
    const styles::StyleRow* row = styles::FindStyle(p.StyleIndex);
    // chooseColour defaults to the Qt colour dialog unless it was set beforehand. A cancel leaves
    // the colour unchanged.
    if (button == Qt::RightButton && row && (row->panel.controls & styles::BackgroundColour)) {
        if (!chooseColour)
            chooseColour = [this](toolkit::Rgb c) -> std::optional<toolkit::Rgb> {
                const QColor chosen = QColorDialog::getColor(QColor(c.r, c.g, c.b), this);
                if (!chosen.isValid()) return std::nullopt;
                return toolkit::Rgb{uint8_t(chosen.red()), uint8_t(chosen.green()), uint8_t(chosen.blue())};
            };
        if (auto c = chooseColour(p.ColorDialog1Color)) p.ColorDialog1Color = *c;
    }
    // The timer is re-enabled whichever button was released.
    timer1_->setEnabled(true);
    previewPanning_ = false;
    growPreviewDelay(200, 700);
}

// The zoom slider: the crop keeps its centre.
void ParameterPanel::TrackBar6Change(int position) {
    toolkit::PanelState& p = ctx_.panel;
    p.PreviewZoom = 125 - position;
    const int side = CropSide(p.PreviewZoom);
    // With an old side of 200 and a new one of 160 the corner moves by 20, so the centre stays in
    // place.
    p.CropLeft += (p.CropWidth - side) / 2;
    p.CropTop += (p.CropHeight - side) / 2;
    // Calling panStep at the same point it has stored gives no movement, so it only applies the
    // new side, clamps the crop and redraws. previewPanning_ is set for the call and then
    // restored.
    p.PanMouseX = p.PanMouseY = 100;
    const QString hint = QString::number(p.PreviewZoom) + QLatin1Char('%');
    trackBar6_->setToolTip(hint);
    if (isVisible())
        QToolTip::showText(QPoint(client_->mapToGlobal(QPoint(437, 500)).x(), QCursor::pos().y() - 5), hint,
                           trackBar6_);
    const bool panning = previewPanning_;
    previewPanning_ = true;
    panStep(QPoint(100, 100));
    previewPanning_ = panning;
    growPreviewDelay(100, 700);
}

void ParameterPanel::TrackBar6Enter() {
    // Focus goes to the Go button, a running render is asked to abort, and events are pumped so
    // the render sees the request.
    goButton_->setFocus();
    ctx_.flags.AbortRequested = true;
    ctx_.processMessages();
}

}  // namespace panel
