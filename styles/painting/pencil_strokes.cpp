#include "styles/painting/pencil_strokes.h"

#include "styles/painting/random_strokes.h"
#include "styles/run_common.h"
#include "toolkit/texture.h"

namespace styles {

void PaintPencilStrokes(StyleContext& ctx, Bitmap& Source, Bitmap& Destination) {
    // P1 and P4 are read from the panel where they are used.
    detail::PaintStampStrokes(ctx, Source, Destination, detail::StampKind::Pencil, 0, ctx.P(2), ctx.P(3), 0,
                              ctx.P(5));
}

namespace {

void previewPencilStrokes(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    Bitmap A = crop, B = crop;
    A.setPixelFormat(toolkit::PixelFormat::pf24bit);
    B.setPixelFormat(toolkit::PixelFormat::pf24bit);
    PaintPencilStrokes(ctx, A, B);
    toolkit::ApplySoftenAndTexture(ctx, B, dst);
}

void retouchPencilStrokes(StyleContext& ctx, Bitmap& patch, Bitmap& dst) {
    PaintPencilStrokes(ctx, patch, dst);
    patch.assign(dst);
    toolkit::ApplySoftenAndTexture(ctx, patch, dst);
}

}  // namespace

void ProcessPencilStrokes(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host);
    detail::SizeResultAsSource(ctx);
    // The procedure raises its source's contrast: it works on a copy, so the user's picture is kept.
    Bitmap source = SourceCopy(ctx);
    PaintPencilStrokes(ctx, source, ctx.main.Image2);
    EndRun(ctx, host, &ctx.main.Image2);
}

void FillPencilStrokesRows(StyleRow& row) {
    if (row.index != 16) return;
    row.fullRun = ProcessPencilStrokes;
    row.preview = previewPencilStrokes;
    row.retouch = retouchPencilStrokes;
}

}  // namespace styles
