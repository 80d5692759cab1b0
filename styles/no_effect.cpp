#include "styles/no_effect.h"

#include "styles/run_common.h"
#include "toolkit/texture.h"

namespace styles {

namespace {

// The result is rebuilt from the source, then softened, textured and finished.
void ProcessNoFilter(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host, RunStart{false, false});
    const Bitmap source = SourceCopy(ctx);
    EndRun(ctx, host, &source);
}

// The retouch brush: the source part softened and textured only.
void RetouchNoFilter(StyleContext& ctx, Bitmap& region, Bitmap& target) { toolkit::ApplySoftenAndTexture(ctx, region, target); }

}  // namespace

void FillNoEffectRows(StyleRow& row) {
    if (row.index != 14) return;
    row.fullRun = ProcessNoFilter;
    row.retouch = RetouchNoFilter;
}

}  // namespace styles
