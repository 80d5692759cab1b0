/*
 * Makes the style list's thumbnails. Each style runs once on the central square of a start
 * picture, in copied panel and main states, and its preview is scaled to the thumbnail side and
 * cached per list row. Indices from kCount up to kImageListCount get a placeholder made from the
 * picture alone, and so does a row requested while making() holds. running_ points at the current
 * run's flags so that abort can stop it.
 */
#include "panel/thumbnails.h"

#include <algorithm>

#include "panel/preview.h"
#include "styles/registry.h"
#include "toolkit/canvas.h"
#include "toolkit/random.h"
#include "toolkit/resample.h"

namespace panel {

using toolkit::Bitmap;

namespace {

// The picture both views show at start.
constexpr const char* kBuiltInPicture = "Form1.Image1";

// The central square of the picture, resampled to the preview's crop side.
Bitmap SquareOf(const Bitmap& picture) {
    Bitmap out(kPreviewSide, kPreviewSide);
    // An empty picture returns out without anything drawn into it.
    if (picture.isEmpty()) return out;
    // For 640 x 480 the square is 480 wide, taken from x = 80.
    const int side = std::min(picture.width(), picture.height());
    Bitmap square(side, side);
    toolkit::Canvas(square).copyRect(toolkit::Rect{0, 0, side, side}, picture,
                                     toolkit::Rect{(picture.width() - side) / 2, (picture.height() - side) / 2,
                                                   (picture.width() - side) / 2 + side,
                                                   (picture.height() - side) / 2 + side});
    toolkit::SmoothResize(square, out);
    return out;
}

}  // namespace

const Bitmap& ThumbnailPicture(toolkit::StyleContext& ctx) {
    // The built-in asset is preferred; the main picture is used only when that asset is missing or
    // empty.
    if (const Bitmap* b = ctx.assets.find(kBuiltInPicture); b && !b->isEmpty()) return *b;
    return ctx.main.Image1;
}

namespace {

// Events are pumped through the program's sink; progress and the cancel command stay out of it.
class PumpOnly : public toolkit::ProgressSink {
public:
    explicit PumpOnly(toolkit::ProgressSink& to) : to_(to) {}
    void processMessages() override { to_.processMessages(); }

private:
    toolkit::ProgressSink& to_;
};

}  // namespace

void StyleThumbnails::abort() {
    if (running_) running_->AbortRequested = true;
}

const QImage& StyleThumbnails::placeholder() {
    if (placeholder_.isNull()) {
        Bitmap thumb(kSide, kSide);
        toolkit::SmoothResize(SquareOf(ThumbnailPicture(ctx_)), thumb);
        placeholder_ = thumb.toImage().copy();
    }
    return placeholder_;
}

const QImage& StyleThumbnails::image(int k) {
    if (k >= kCount && k < kImageListCount) return placeholder();
    if (k < 0 || k >= kCount) return none_;
    QImage& slot = cache_[size_t(k)];
    if (slot.isNull()) {
        // While making() holds, no second make starts and the placeholder is returned without
        // being cached.
        if (making()) return placeholder();
        // The k-th non-negative entry of ListRowStyles gives the style; when there are fewer
        // entries, style 14 is used.
        int n = 0, style = 14;
        for (int s : styles::ListRowStyles()) {
            if (s < 0) continue;
            if (n++ == k) {
                style = s;
                break;
            }
        }
        QImage made = make(style);
        // A null result, as an aborted run gives, is not cached, so the row is made again on the
        // next request.
        if (made.isNull()) return placeholder();
        slot = made;
    }
    return slot;
}

// The style runs in a context of its own, in preview mode at its defaults with no options, so
// making a thumbnail touches neither the panel nor the main window.
QImage StyleThumbnails::make(int styleIndex) {
    // A local copy, so the style's changes stay out of the real panel; the callbacks are cleared
    // so nothing reaches its controls.
    toolkit::PanelState panel = ctx_.panel;
    panel.onSliderChanged = nullptr;
    panel.onIconsChanged = nullptr;
    panel.Visible = true;
    panel.StyleIndex = styleIndex;
    panel.PreviewStyle = 0;
    panel.PreviewZoom = 100;
    panel.CropLeft = panel.CropTop = 0;
    panel.CropWidth = panel.CropHeight = kPreviewSide;
    panel.CheckBox2 = panel.CheckBox3 = panel.CheckBox5 = panel.CheckBox6 = panel.CheckBox8 = false;
    panel.EraseBkCheckBox = false;
    panel.Timer1Interval = panel.Timer3Interval = 0;
    if (const styles::StyleRow* row = styles::FindStyle(styleIndex)) {
        panel.sliders[toolkit::TrackBar2].min = row->panel.p2Min;
        panel.sliders[toolkit::TrackBar2].max = row->panel.p2Max;
        for (int c = 0; c < toolkit::kSliderCount; ++c) {
            toolkit::SliderState& s = panel.sliders[size_t(c)];
            // Each default is clamped into its slider's range, with TrackBar2's range taken from
            // the row first.
            s.position = std::clamp(row->defaults[size_t(c)], s.min, s.max);
            s.caption = QString::number(s.position);
        }
    }

    toolkit::MainState main = ctx_.main;
    const Bitmap picture = SquareOf(ThumbnailPicture(ctx_));
    main.Image1.assign(picture);
    main.Image2.assign(picture);
    main.Busy = false;
    main.ManualBrushActive = false;
    main.DrawingFrame = false;
    main.EraseBackground = true;
    main.SVGMemo.clear();
    main.StrokeRecords.clear();

    toolkit::RunFlags flags;
    PumpOnly sink(ctx_.sink);
    toolkit::Views views;
    toolkit::StyleContext ctx(panel, main, flags, ctx_.assets, sink, views);

    // The random seed is saved and restored, so making a thumbnail leaves the program's random
    // sequence where it was.
    const uint32_t seed = toolkit::RandSeed;
    running_ = &flags;
    Bitmap crop = TakeCrop(panel, main.Image1);
    panel.PreviewBitmap = Bitmap(crop.width(), crop.height());
    try {
        RenderStyle(ctx, crop);
    } catch (...) {
        // Any exception from the style leaves the thumbnail showing the unstyled square.
        panel.PreviewBitmap.assign(picture);  // a style that fails shows the picture
    }
    running_ = nullptr;
    toolkit::RandSeed = seed;
    if (flags.AbortRequested) return {};
    ShowPreviewBitmap(panel);

    Bitmap thumb(kSide, kSide);
    toolkit::SmoothResize(panel.PreviewImage, thumb);
    return thumb.toImage().copy();
}

}  // namespace panel
