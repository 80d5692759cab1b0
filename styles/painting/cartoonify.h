// "Cartoon 1", style 17: flat areas of colour with dark outlines. Regions grown around random seeds
// are painted in their plain mean colour, posterised to steps of 12, merged in 2 x 2 blocks over 36
// sweeps, brightened or darkened, darkened along the blurred source's edges, refilled from the source
// where still white, and finished with a tile-wise contrast stretch and a saturation change.
#pragma once

#include <cstdint>

#include "styles/registry.h"
#include "toolkit/bitmap.h"
#include "toolkit/context.h"

namespace styles {

// Reads its five values from the panel; continues the process-wide random sequence.
void PaintCartoonify(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination);

// The posterising step: (c div 11) x 12, capped at 255.
inline int PosteriseCartoon(int c) { return c / 11 * 12 > 255 ? 255 : c / 11 * 12; }
// One 2 x 2 block of the merging pass (pixels as blue, green, red bytes): the neighbours close enough
// to the top-left pixel (the red difference counting double) take the block's mean with it, an exact
// half rounding down.
void MergeCartoonBlock(uint8_t* p00, uint8_t* p01, uint8_t* p10, uint8_t* p11);

// Sweeps first .. first + count - 1 of the merging pass (sweep L's blocks start at row and column
// L mod 2), in order, as if one after another over the whole picture.
void MergeCartoonSweeps(Bitmap& b, int first, int count);
// The edge pass's in-place 3 x 3 box blur: the inner pixels row by row, left to right, each the mean
// (rounded down) of its window as it stands, so that the window's upper row and left pixel are
// already blurred.
void BlurCartoonEdges(Bitmap& b);

// Registry rows.
void ProcessCartoonify(StyleContext& ctx, RunHost& host);
void FillCartoonifyRows(StyleRow& row);

}  // namespace styles
