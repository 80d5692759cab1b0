#include "styles/no_effect.h"

#include "styles/run_common.h"

namespace styles {

namespace {

// The result is rebuilt from the source, then softened, textured and finished.
void ProcessNoFilter(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host, RunStart{false, false});
    const Bitmap source = SourceCopy(ctx);
    EndRun(ctx, host, &source);
}

}  // namespace

void FillNoEffectRows(StyleRow& row) {
    if (row.index == 14) row.fullRun = ProcessNoFilter;
}

}  // namespace styles
