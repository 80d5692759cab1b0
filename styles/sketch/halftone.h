// Style 26 "Linear halftoning": a screen of parallel one-pixel lines whose lengths follow the darkness of
// square cells, with softened ends. The procedure draws vertical lines only; its callers turn the
// picture by the "Angle" slider before and back after.
#pragma once

#include "styles/registry.h"
#include "toolkit/bitmap.h"
#include "toolkit/context.h"

namespace styles {

// Draws the line screen of `source` onto `destination` (same size; the callers pass it white and it is
// not cleared). Reads P1 (cell side P1 div 2 + 4) and P3 (share of the source colour in percent) from
// the panel. Draws no random numbers and has no stop test. A source narrower than one cell and a half
// gets no lines.
void DrawHalftoneLines(toolkit::StyleContext& ctx, const toolkit::Bitmap& source, toolkit::Bitmap& destination);

// A 24-bit copy of `picture` with a 25-pixel margin on every side, each margin filled from the band of
// the picture next to it, so the screen runs on to the picture's edges after the turns.
toolkit::Bitmap PadForHalftone(const toolkit::Bitmap& picture);

// Registry slots of style 26. The full-size run catches every error of its work, closes the progress
// display and shows the memory message instead of finishing.
void RunHalftoneLines(StyleContext& ctx, RunHost& host);
void PreviewHalftoneLines(StyleContext& ctx, Bitmap& crop, Bitmap& dst);
void RetouchHalftoneLines(StyleContext& ctx, Bitmap& region, Bitmap& target);
// The full run's largest pictures, the result and the drawing, are the padded source turned by the
// angle (P2).
qint64 LargestHalftonePicture(const StyleContext& ctx, int width, int height);

}  // namespace styles
