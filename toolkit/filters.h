// Neighbourhood filters on 24-bit bitmaps.
//
// SoftenBitmap, BoxBlur3x3 and Sharpen3x3 read every neighbourhood from the unchanged picture, so
// no result pixel feeds another; EnhanceLocalContrast reads a padded copy. LocalContrastTiles works
// tile by tile in place (its second pass reads what the first wrote). Pictures too small for a
// filter's window are left as the filter's border rules say, never read outside.
#pragma once

#include "toolkit/bitmap.h"
#include "toolkit/context.h"

namespace toolkit {

// Each interior pixel becomes the average of itself and its 3 x 3 mean; the outer rows and columns
// take the 3-pixel mean along the edge; the corners keep their values.
void SoftenBitmap(Bitmap& bitmap);
// 3 x 3 mean of the interior pixels; borders kept.
void BoxBlur3x3(Bitmap& bitmap);
// (5 x centre - mean of the 8 neighbours) div 4 on the interior pixels; borders kept.
void Sharpen3x3(Bitmap& bitmap);
// 9 x 9 local contrast pulled toward the source picture's mean colour (ctx.main.MeanRed...); the
// last row and column are not changed. Hourglass cursor while it runs; pumps every 25 rows while
// Busy; never stops and reports no progress.
void EnhanceLocalContrast(StyleContext& ctx, Bitmap& bitmap, int amount);
// Contrast stretch on 10 x 10 tiles, then on a grid shifted by 5 pixels. Reports progress when
// amount is 20 (outside the preview) and stops on AbortRequested.
void LocalContrastTiles(StyleContext& ctx, Bitmap& bitmap, unsigned amount);
// 5 x 5 local-contrast sharpen from source into destination; the two-pixel border of the
// destination is not written. Source and destination may be the same bitmap.
void LocalContrastSharpen(const Bitmap& source, Bitmap& destination, int strength);
// result = picture moved toward white by mask red / 255 per pixel. Throws std::runtime_error
// "Bitmap dimensions do not match" when the sizes differ.
void LightenByMask(const Bitmap& picture, const Bitmap& mask, Bitmap& result);
// Four-quadrant edge-preserving smoothing with a x a quadrants.
void QuadrantSmoothFilter(const Bitmap& source, Bitmap& destination, int radius);

}  // namespace toolkit
