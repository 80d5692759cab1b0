/*
 * Steps a frame index 0..7 on a 200 ms timer and copies that frame's 111 x 111 slice of a 32-bit
 * strip asset into the panel's SpinnerFrame. start and advance both check mustClose first, and
 * when it holds the timer stops. start still copies the current frame before its check.
 */
#include "panel/spinner.h"

#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace panel {

namespace {
constexpr int kSide = 111;
constexpr int kFrames = 8;
}  // namespace

BusySpinner::BusySpinner(toolkit::StyleContext& ctx, QObject* parent)
    : QObject(parent), ctx_(ctx), panel_(qobject_cast<QWidget*>(parent)) {
    timer_.setInterval(200);
    connect(&timer_, &QTimer::timeout, this, &BusySpinner::advance);
}

bool BusySpinner::mustClose() const {
    // Opacity is scaled to 0..255 and rounded, so 0.04 gives 10 and counts as faded; when there is
    // no panel widget this test is skipped.
    if (panel_ && (!panel_->isVisible() || std::lround(panel_->windowOpacity() * 255.0) <= 10)) return true;
    return otherWindowShown && otherWindowShown();
}

void BusySpinner::start() {
    copyFrame();
    if (mustClose()) {
        stop();
        return;
    }
    timer_.start();
}

void BusySpinner::stop() { timer_.stop(); }

void BusySpinner::advance() {
    if (mustClose()) {
        stop();
        return;
    }
    frame_ = (frame_ + 1) % kFrames;
    copyFrame();
}

// Each frame is taken one pixel to the right of its 111-pixel slot; what lies past the strip's end
// stays transparent.
void BusySpinner::copyFrame() {
    const toolkit::Bitmap* strip = ctx_.assets.find("LoaderForm.Strip");
    // A missing, empty or non-32-bit strip leaves SpinnerFrame untouched.
    if (!strip || strip->isEmpty() || strip->pixelFormat() != toolkit::PixelFormat::pf32bit) return;
    toolkit::Bitmap& f = ctx_.panel.SpinnerFrame;
    if (f.width() != kSide || f.height() != kSide || f.pixelFormat() != toolkit::PixelFormat::pf32bit) {
        f = toolkit::Bitmap(kSide, kSide, toolkit::PixelFormat::pf32bit);
    }
    const int x0 = frame_ * kSide + 1;
    // Frame 7 starts at x0 = 778; a strip 800 wide gives w = 22, and the rest of each row stays
    // zero.
    const int w = std::clamp(strip->width() - x0, 0, kSide);
    const int h = std::min(strip->height(), kSide);
    for (int y = 0; y < kSide; ++y) {
        uint8_t* row = f.scanLine(y);
        std::memset(row, 0, size_t(kSide) * 4);
        if (y < h && w > 0) std::memcpy(row, strip->scanLine(y) + size_t(x0) * 4, size_t(w) * 4);
    }
}

}  // namespace panel
