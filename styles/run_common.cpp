/*
 * Gives the shared start and end of a full-size style run, plus helpers that make 24-bit work
 * pictures from the source. BeginRun raises Busy and EndRun clears it after the finishing step, so
 * a run calls them as a pair around its drawing.
 */
#include "styles/run_common.h"

#include "toolkit/resample.h"
#include "toolkit/texture.h"

namespace styles {

void BeginRun(StyleContext& ctx, RunHost& host, RunStart start) {
    ctx.main.Busy = true;
    host.prepareNaturalSize();
    // With sourceToResult false, as the colour-ink run passes, the result keeps its old picture
    // until the style writes it.
    if (start.sourceToResult) ctx.main.Image2.assign(ctx.main.Image1);
    if (start.center) host.centerImages();
}

Bitmap SourceCopy(const StyleContext& ctx) {
    Bitmap b;
    b.assign(ctx.main.Image1);
    b.setPixelFormat(toolkit::PixelFormat::pf24bit);
    return b;
}

Bitmap SourceBlank(const StyleContext& ctx, toolkit::Rgb fill) {
    return Bitmap(ctx.main.Image1.width(), ctx.main.Image1.height(), toolkit::PixelFormat::pf24bit, fill);
}

void FitToSize(Bitmap& dst, int W, int H, bool discard) {
    dst.setPixelFormat(toolkit::PixelFormat::pf24bit);
    if (dst.width() == W && dst.height() == H) return;
    // An empty picture or a zero size gives resampling nothing to read or nowhere to write, so the
    // picture is only sized.
    if (discard || dst.isEmpty() || W == 0 || H == 0) {
        dst.setSize(W, H);
        return;
    }
    Bitmap resized(W, H);
    toolkit::SmoothResize(dst, resized);
    dst.assign(resized);
}

void EndRun(StyleContext& ctx, RunHost& host, const Bitmap* output) {
    if (output) toolkit::ApplySoftenAndTexture(ctx, *output, ctx.main.Image2);
    host.finalize();
    ctx.main.Busy = false;
}

}  // namespace styles
