/*
 * Takes the crop of the source picture named by the panel's crop fields and renders the current
 * style from it into PreviewBitmap. It then moves that bitmap into the fixed-side PreviewImage,
 * copied as it is at zoom 100 and resampled and sharpened at any other zoom. The calls go in that
 * order: TakeCrop, then RenderStyle on a PreviewBitmap sized to the crop, then ShowPreviewBitmap.
 * ShowStretched is a separate path that puts any picture straight into the preview image.
 */
#include "panel/preview.h"

#include "styles/registry.h"
#include "toolkit/canvas.h"
#include "toolkit/filters.h"
#include "toolkit/resample.h"
#include "toolkit/texture.h"
#include "toolkit/vector_state.h"

namespace panel {

using toolkit::Bitmap;
using toolkit::Canvas;
using toolkit::Rect;

namespace {
// "Frame, texture and text only": its preview is the crop with the finishing options.
constexpr int kNoEffectStyle = 14;
}  // namespace

// A zoom of zero or below falls back to the preview side, so the division never runs on zero; at
// 50 % the crop side is 22000 / 50 = 440.
int CropSide(int previewZoom) { return previewZoom > 0 ? 22000 / previewZoom : kPreviewSide; }

Bitmap TakeCrop(const toolkit::PanelState& panel, const Bitmap& source) {
    Bitmap crop(panel.CropWidth, panel.CropHeight);
    Canvas(crop).copyRect(Rect{0, 0, panel.CropWidth, panel.CropHeight}, source,
                          Rect{panel.CropLeft, panel.CropTop, panel.CropLeft + panel.CropWidth,
                               panel.CropTop + panel.CropHeight});
    return crop;
}

void ShowStretched(toolkit::PanelState& panel, const Bitmap& picture) {
    Bitmap& img = panel.PreviewImage;
    if (img.width() != kPreviewSide || img.height() != kPreviewSide) img.setSize(kPreviewSide, kPreviewSide);
    Canvas(img).stretchDraw(Rect{0, 0, kPreviewSide, kPreviewSide}, picture);
}

void RenderStyle(toolkit::StyleContext& ctx, Bitmap& crop) {
    Bitmap& pb = ctx.panel.PreviewBitmap;
    const styles::StyleRow* row = styles::FindStyle(ctx.panel.StyleIndex);
    if (!row) {
        pb.fill(toolkit::kWhite);
    } else if (row->preview) {
        toolkit::CleanVectorState();  // the events handled before may have left them in use
        row->preview(ctx, crop, pb);
    } else if (row->index == kNoEffectStyle) {
        pb.fill(toolkit::kWhite);
        toolkit::ApplySoftenAndTexture(ctx, crop, pb);
    } else {
        pb.assign(crop);  // not built yet: the crop as it is
    }
    // Both lines run after every branch, so after any render the main window is no longer busy and
    // PreviewStyle is back to 0.
    ctx.main.Busy = false;
    ctx.panel.PreviewStyle = 0;
}

void ShowPreviewBitmap(toolkit::PanelState& panel) {
    Bitmap& img = panel.PreviewImage;
    img.setBrushColor(toolkit::kWhite);
    if (img.width() != kPreviewSide || img.height() != kPreviewSide) img.setSize(kPreviewSide, kPreviewSide);
    const Bitmap& pb = panel.PreviewBitmap;
    // An empty rendered bitmap leaves the preview image with only its brush colour set and its
    // size made 220 x 220.
    if (pb.isEmpty()) return;
    // At zoom 100 the crop side is 220 (CropSide), so the rendered bitmap maps one to one onto the
    // preview.
    if (panel.PreviewZoom == 100) {
        Canvas(img).copyRect(Rect{0, 0, kPreviewSide, kPreviewSide}, pb, Rect{0, 0, kPreviewSide, kPreviewSide});
        return;
    }
    Bitmap source;
    source.assign(pb);
    // The format change is made on the local source, not on PreviewBitmap, which is const here.
    source.setPixelFormat(toolkit::PixelFormat::pf24bit);
    Bitmap resized(kPreviewSide, kPreviewSide);
    // At 25 % an 880-pixel crop (22000 / 25) becomes 220 x 220 here.
    toolkit::SmoothResize(source, resized);
    toolkit::Sharpen3x3(resized);
    Canvas(img).copyRect(Rect{0, 0, kPreviewSide, kPreviewSide}, resized, Rect{0, 0, kPreviewSide, kPreviewSide});
}

}  // namespace panel
