#include "styles/run_common.h"

#include "toolkit/texture.h"

namespace styles {

void BeginRun(StyleContext& ctx, RunHost& host, RunStart start) {
    ctx.main.Busy = true;
    host.prepareNaturalSize();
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

void EndRun(StyleContext& ctx, RunHost& host, const Bitmap* output) {
    if (output) toolkit::ApplySoftenAndTexture(ctx, *output, ctx.main.Image2);
    host.finalize();
    ctx.main.Busy = false;
}

}  // namespace styles
