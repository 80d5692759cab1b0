// The common frame of a full-size run method, shared by every style's row.
//
// A run method, unless its style says otherwise: raises Busy; shows both views at natural size with
// the view zoom at 100; replaces the result by a copy of the source and lays out the views (when the
// style's row says so); calls the style procedure on its work pictures; passes the output through the
// soften-and-texture step into the result (when the row says so); runs the finishing step; clears Busy.
#pragma once

#include "styles/registry.h"

namespace styles {

struct RunStart {
    bool sourceToResult = true;  // the result starts as a copy of the source
    bool center = true;          // lay out both views afterwards
};

// Steps 1 to 4 of a run method.
void BeginRun(StyleContext& ctx, RunHost& host, RunStart start = {});
// A 24-bit copy of the source picture.
Bitmap SourceCopy(const StyleContext& ctx);
// A new 24-bit white picture of the source's size.
Bitmap SourceBlank(const StyleContext& ctx, toolkit::Rgb fill = toolkit::kWhite);
// Makes dst a 24-bit picture of W x H: the picture it holds is resampled to that size, unless it is
// about to be filled (`discard`), when it is only sized.
void FitToSize(Bitmap& dst, int W, int H, bool discard);
// The end of a run method: the output (when given) goes through the soften-and-texture step into the
// result; then the finishing step; then Busy is cleared. Pass nullptr for styles without that step
// (their output must already be in the result).
void EndRun(StyleContext& ctx, RunHost& host, const Bitmap* output);

}  // namespace styles
