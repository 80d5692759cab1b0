// Rotations: per-pixel turns by whole degrees about the centre, the parallelogram-blit turn, the
// fixed-point turn of the start-up self-test, and quarter turns.
//
// A positive angle turns clockwise on screen, except in RotateBitmapFixed, which turns
// counter-clockwise (the self-test compares it with the blit turned by the opposite angle).
#pragma once

#include <QSize>

#include "toolkit/bitmap.h"
#include "toolkit/context.h"

namespace toolkit {

// The bounding box of a W x H picture turned by `degrees`, as the per-pixel rotations size it:
// |Round(H sin(-t))| + |Round(W cos(-t))| by |Round(W sin(-t))| + |Round(H cos(-t))|.
QSize RotatedBoundingBox(int width, int height, int degrees);

// dst = src turned clockwise, sized to the bounding box, 24-bit, white outside. Pumps messages every
// 50th row and reports progress outside preview mode; returns after a row when a stop was requested.
void RotateBitmapWhite(StyleContext& ctx, const Bitmap& src, Bitmap& dst, int degrees);
// The centre width x height of what RotateBitmapWhite gives (cut at half the size difference, each half
// truncated toward zero), without making the rest.
void RotateBitmapWhiteCentre(StyleContext& ctx, const Bitmap& src, Bitmap& dst, int degrees, int width, int height);

// The same geometry for brush stamps: dst is 32-bit, transparent (0, 0, 0, 0) outside.
void RotateBitmapAlpha(const Bitmap& src, Bitmap& dst, int degrees);

// The same geometry, white outside; dst grows to the bounding box for exactly 30 degrees and gets the
// source's size otherwise. Reports progress only for 30 and -30. Catches every error: shows the memory
// message, raises AbortRequested and BatchCancelled, closes the progress display and refreshes the
// result view; dst keeps what was drawn.
void RotateBitmapByAngle(StyleContext& ctx, const Bitmap& src, Bitmap& dst, int degrees);

// Turns the bitmap clockwise in place with the parallelogram blit; with `enlarge` the bitmap grows
// to the turned bounding box, and what the turned picture does not cover takes the background.
void RotateBitmapPlgBlt(Bitmap& bitmap, float degrees, bool enlarge, Rgb background);
// The size RotateBitmapPlgBlt with `enlarge` gives a width x height picture.
QSize PlgBltEnlargedSize(int width, int height, float degrees);

// dst = src turned counter-clockwise in 16.16 fixed point, nearest neighbour, 32-bit, background
// outside. The source is set to 32 bits.
void RotateBitmapFixed(Bitmap& src, Bitmap& dst, double degrees, Rgb background);

// The start-up self-test: true when the parallelogram-blit rotation agrees with the fixed-point one
// (widths within 5 pixels, at most 5 of 100 sampled pixels differ). Draws 200 numbers from the
// process-wide generator and pumps messages once.
bool TestPlgBltRotation(StyleContext& ctx);

// dst (24-bit) = src turned a quarter turn: clockwise when direction >= 1, counter-clockwise otherwise.
void RotateBitmap90To(int direction, const Bitmap& src, Bitmap& dst);

// The 24-bit bitmap turned a quarter turn in place: clockwise for angle 90, counter-clockwise for any
// other value. Pictures whose W x H x 4 does not fit in 32 bits end it with an OverflowError first.
void RotateBitmap90(Bitmap& bitmap, int angle);

}  // namespace toolkit
