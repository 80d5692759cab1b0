/*
 * Turns five slider settings into a chain of filters on a bitmap, and runs the modify window's
 * state. Slider moves restart Timer2, which waits for the mouse button to be released and then
 * arms Timer1. Timer1 calls Proceed, which renders the settings either on the 150 x 150 preview
 * cut from the source or, during OK, on the whole source. Proceed guards itself with proceeding_
 * and the main Busy flag, and it clears both even when a filter throws.
 */
#include "tools/modify/modify.h"

#include <algorithm>

#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/median.h"

namespace tools {

void ApplyModifications(toolkit::StyleContext& ctx, toolkit::Bitmap& B, const ModifySettings& s,
                        toolkit::Bitmap* work) {
    // The median window is simplification + 2, so 1 gives 3 and 9 gives 11. When work is given,
    // the input is first copied into it, and B takes the result.
    if (s.simplification > 0) {
        if (work) {
            work->assign(B);
            B = toolkit::MedianFilter(ctx, *work, s.simplification + 2);
        } else {
            B = toolkit::MedianFilter(ctx, B, s.simplification + 2);
        }
    }
    toolkit::AdjustBrightness(B, s.brightness);
    // A negative contrast pulls toward 127. Zero or a positive value runs local contrast at twice
    // the value, so 50 runs at 100.
    if (s.contrast < 0)
        toolkit::AdjustContrast(B, 127, s.contrast);
    else
        toolkit::EnhanceLocalContrast(ctx, B, 2 * s.contrast);
    toolkit::AdjustSaturation(ctx, B, s.saturation);
    if (s.blurSharpen > 0) {
        for (int k = 0; k < s.blurSharpen; ++k) toolkit::Sharpen3x3(B);
    } else {
        // Runs one pass for each value from blurSharpen up to -1. For example, -5 gives box blurs
        // at -5 and -4, then softenings at -3, -2 and -1. A value of 0 makes no pass.
        for (int i = s.blurSharpen; i <= -1; ++i) {
            if (i < -3)
                toolkit::BoxBlur3x3(B);
            else
                toolkit::SoftenBitmap(B);
        }
    }
}

ModifyModel::ModifyModel(toolkit::StyleContext& ctx, ModifyHost& host) : ctx_(ctx), host_(host) {}

// Slider 4 runs from -5 to 5 and slider 5 from 0 to 9. Every other slider runs from -100 to 100.
int ModifyModel::minimum(int slider) { return slider == 4 ? -5 : slider == 5 ? 0 : -100; }
int ModifyModel::maximum(int slider) { return slider == 4 ? 5 : slider == 5 ? 9 : 100; }

ModifySettings ModifyModel::settings() const {
    return {TrackBar[1], TrackBar[2], TrackBar[3], TrackBar[4], TrackBar[5]};
}

void ModifyModel::changed() {
    if (onChanged) onChanged();
}

// Draws two nested squares, one on the preview's outer pixels (0 to 149) and one just inside it (1
// to 148).
void ModifyModel::drawFrame() {
    toolkit::Canvas c(Preview);
    c.moveTo(0, 0);
    c.lineTo(149, 0);
    c.lineTo(149, 149);
    c.lineTo(0, 149);
    c.lineTo(0, 0);
    c.moveTo(1, 1);
    c.lineTo(148, 1);
    c.lineTo(148, 148);
    c.lineTo(1, 148);
    c.lineTo(1, 1);
}

void ModifyModel::showSourceWindow() {
    Preview = toolkit::Bitmap(kPreviewSide, kPreviewSide);
    toolkit::Canvas c(Preview);
    c.copyRect({0, 0, kPreviewSide, kPreviewSide}, ctx_.main.Image1,
               {PreviewLeft, PreviewTop, PreviewLeft + kPreviewSide, PreviewTop + kPreviewSide});
    drawFrame();
}

// Clamps first, then pins to 0 any axis shorter than the preview. When the source is only 100
// pixels wide, w - 150 is negative, and the last two steps bring the corner back to 0.
void ModifyModel::clampPreviewCorner() {
    const int w = ctx_.main.Image1.width(), h = ctx_.main.Image1.height();
    PreviewLeft = std::min(std::max(PreviewLeft, 0), w - kPreviewSide);
    PreviewTop = std::min(std::max(PreviewTop, 0), h - kPreviewSide);
    if (w < kPreviewSide) PreviewLeft = 0;
    if (h < kPreviewSide) PreviewTop = 0;
}

void ModifyModel::Proceed() {
    toolkit::MainState& m = ctx_.main;
    proceeding_ = true;
    m.Busy = true;
    try {
        if (CheckBox1 && ChangedSlider > 0) {
            // The median and the saturation end early on a stop request and leave part of the
            // picture done and part not (or white). A request already pending was meant for the
            // panel's preview and is held aside meanwhile; one raised during the work abandons it.
            // Either way the source takes only a finished result.
            const bool pending = ctx_.flags.AbortRequested;
            ctx_.flags.AbortRequested = false;
            // The work runs on a copy, so the source changes only when the result is finished.
            toolkit::Bitmap B;
            B.assign(m.Image1);
            ApplyModifications(ctx_, B, settings());
            const bool stopped = ctx_.flags.AbortRequested;
            ctx_.flags.AbortRequested = pending || stopped;
            if (!stopped) {
                if (B.pixelFormat() != toolkit::PixelFormat::pf24bit) B.setPixelFormat(toolkit::PixelFormat::pf24bit);
                m.Image1 = std::move(B);
            }
            host_.refreshSource();
            showSourceWindow();
            // ChangedSlider goes back to -1, so the next Proceed does not apply the same settings
            // to the source again.
            ChangedSlider = -1;
            ctx_.panel.Timer1Interval = 100;
        } else {
            // The preview is cut fresh from the source before each render, so settings never stack
            // on an earlier render. The frame is drawn again because the filters change its
            // pixels.
            showSourceWindow();
            ApplyModifications(ctx_, Preview, settings(), &WorkBitmap);
            drawFrame();
        }
    } catch (...) {
        m.Busy = false;
        proceeding_ = false;
        changed();
        throw;
    }
    m.Busy = false;
    proceeding_ = false;
    changed();
}

void ModifyModel::FormShow() {
    host_.hidePanel();
    ChangedSlider = -1;
    OkPressed = false;
    WorkBitmap.assign(ctx_.main.Image1);
    if (WorkBitmap.pixelFormat() != toolkit::PixelFormat::pf24bit) WorkBitmap.setPixelFormat(toolkit::PixelFormat::pf24bit);
    // The corner starts at (110, 0) and is then clamped to the source. Reset values follows, and
    // it starts the timers only for sliders that are not already 0.
    PreviewLeft = 110;
    PreviewTop = 0;
    clampPreviewCorner();
    showSourceWindow();
    Button3Click();
    changed();
}

void ModifyModel::FormActivate() {
    host_.hidePanel();
    ctx_.flags.AbortRequested = true;
}

void ModifyModel::FormClose() {
    ctx_.views.setCursor(toolkit::CursorShape::Default);
    ctx_.main.DrawingFrame = false;
    host_.showBusyOverlay(false);
    host_.showPanel();
}

// A slider number outside 1 to 5 is ignored. Values are clamped, so slider 4 set to 9 keeps 5.
void ModifyModel::TrackBarChange(int slider, int value) {
    if (slider < 1 || slider > 5) return;
    TrackBar[size_t(slider)] = std::clamp(value, minimum(slider), maximum(slider));
    ChangedSlider = slider;
    Timer2Interval = 200;
    changed();
}

void ModifyModel::Timer2Timer() {
    // The wait goes on while the left button is held on a slider. Once it is released, the preview
    // renders after 200.
    if (host_.leftButtonDown()) return;
    Timer2Interval = 0;
    Timer1Interval = 200;
}

void ModifyModel::Timer1Timer() {
    // A render that is still running (it pumps events) finishes first; this one follows.
    if (proceeding_) return;
    ctx_.main.Busy = true;
    Timer1Interval = 0;
    Proceed();
}

void ModifyModel::Image1MouseDown(int x, int y) {
    Panning = true;
    PanStartX = x;
    PanStartY = y;
}

void ModifyModel::Image1MouseMove(int x, int y) {
    if (!Panning) return;
    // The picture follows the pointer. A move of 10 pixels to the right shifts the corner 10 left.
    // The start point is then reset, so each move adds only its own step.
    PreviewLeft -= x - PanStartX;
    PreviewTop -= y - PanStartY;
    clampPreviewCorner();
    showSourceWindow();
    PanStartX = x;
    PanStartY = y;
    changed();
}

void ModifyModel::Image1MouseUp() {
    Panning = false;
    Timer1Interval = 200;
}

void ModifyModel::Button1Click() {
    if (requestClose) requestClose();
}

void ModifyModel::Button3Click() {
    for (int k = 1; k <= 5; ++k)
        if (TrackBar[size_t(k)] != 0) TrackBarChange(k, 0);
    TrackBar6 = 127;
    changed();
}

void ModifyModel::Button2Click() {
    OkPressed = true;
    // The full-image path is taken only while a slider change is pending. With ChangedSlider at
    // -1, this Proceed renders just the preview. CheckBox1 is cleared again even on failure.
    CheckBox1 = true;
    host_.centerImages();
    host_.showBusyOverlay(true);
    ctx_.views.setCursor(toolkit::CursorShape::HourGlass);
    try {
        Proceed();
    } catch (...) {
        CheckBox1 = false;
        throw;
    }
    CheckBox1 = false;
    host_.saveSourceSnapshot();
    if (requestClose) requestClose();
}

void ModifyModel::VibranceClick() {
    toolkit::Bitmap& source = ctx_.main.Image1;
    // Applies vibrancy at a strength of 55 to the source in place, then has a preview render
    // follow after 500.
    toolkit::ApplyVibrance(source, source, 55);
    host_.refreshSource();
    host_.saveSourceSnapshot();
    Timer1Interval = 500;
    changed();
}

}  // namespace tools
