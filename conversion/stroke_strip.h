// One strip of the brush-stroke frame (frame kind 5): painted by the stroke painter from the picture
// under it and merged back so that the strokes fade into the picture. The finishing step paints four
// of them around the result; the frames window's preview paints the top and left ones.
#pragma once

#include "styles/registry.h"
#include "toolkit/context.h"

namespace conversion {

enum class StripSide { Top, Bottom, Left, Right };

// Copies the strip of depth m along `side` out of `target` (rows 0..m-1 over the full width for the
// top, columns W-m..W-1 over the full height for the right, and so on), has `painter` paint it on the
// fill colour with the brush arguments of that side, raises Busy and the hourglass again, then merges
// it back: with h = m div 2, strip rows (or columns) from the outer edge to h + 1 take the strokes, the
// next ones up to d = 20 blend (picture x 5d + strokes x (100 - 5d)) div 100, the rest stay. The
// merge never leaves the strip nor the target, so a strip deeper than the target is cut at its edge.
void PaintStrokeStrip(toolkit::StyleContext& ctx, toolkit::Bitmap& target, StripSide side, int m,
                      styles::StrokePainter painter);

}  // namespace conversion
