// Geometry without a style of its own: cropping, resampling and cutting tiles out of sprite sheets.
//
// Every rectangle copy here is clipped to both bitmaps: a block that reaches beyond the source reads
// nothing outside it (those pixels stay as the destination was created, white unless its brush
// colour was changed), and nothing is written outside the destination.
#pragma once

#include "toolkit/bitmap.h"

namespace toolkit {

// Replaces the bitmap by the 24-bit block of |X1 - X2| x |Y1 - Y2| pixels whose top-left corner is
// (X1, Y1). The part of the block outside the picture is white.
void CropBitmap(Bitmap& bitmap, int X1, int Y1, int X2, int Y2);

// Fixed-point (15 fractional bits) bilinear resample of the 24-bit source into the destination's
// preset size and 24-bit format; destination pixel (x, y) samples the source at
// (x * (Ws - 1) / Wd, y * (Hs - 1) / Hd). An empty destination is left alone; sources or
// destinations wider than 21845 pixels end it with a RangeError.
void SmoothResize(const Bitmap& src, Bitmap& dst);

// The same mapping in single-precision floating point, each channel rounded half to even. The source
// is set to 24 bits. Sources of one row or one column repeat their last row or column instead of
// reading past it.
void BilinearResize(Bitmap& src, Bitmap& dst);

// Nearest-neighbour resample of 32-bit pixels (alpha included) into the destination's preset size.
// Both bitmaps are set to 32 bits. Pictures of more than 32768 rows end it with a RangeError.
void StretchNearest32(Bitmap& src, Bitmap& dst);
// The same stretch of the ws x hs block of a 32-bit `src` whose top-left pixel is (sx, sy); the
// block lies inside `src`.
void StretchNearest32Block(const Bitmap& src, int sx, int sy, int ws, int hs, Bitmap& dst);

// Copies tile (column, row) of w x h pixels of the sheet onto the destination's top-left w x h
// pixels; the destination keeps its size and its other pixels.
void CopyImageTile(const Bitmap& sheet, Bitmap& dst, int w, int h, int column, int row);

// Makes the destination a 32-bit (w + 1) x (h + 1) bitmap holding the tile plus the first column and
// row of its neighbours to the right and below, where the sheet has them.
void CopyImageTile32(const Bitmap& sheet, Bitmap& dst, int w, int h, int column, int row);

// True when both bitmaps have the same size, pixel format and pixels; empty bitmaps count as different.
bool BitmapsEqual(const Bitmap& a, const Bitmap& b);

}  // namespace toolkit
