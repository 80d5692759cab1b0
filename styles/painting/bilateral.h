// "Painting 3 (median + bilateral filter)", style 6: the picture flattened into paint-like patches.
// Its callers first run the median filter and a sharpen over a copy of the source; PaintBilateralSmooth
// then softens and lifts that copy, averages it over and over in 2 x 2 blocks, joining only pixels of
// close colour, shifts its brightness, sharpens it and lays the soften and texture options itself.
#pragma once

#include "styles/registry.h"
#include "toolkit/bitmap.h"
#include "toolkit/context.h"

namespace styles {

// Reads TrackBar1 (joining threshold), TrackBar5 (sweeps - 1), TrackBar3 (brightness shift + 127),
// CheckBox2, CheckBox3 and the texture strength. Source is changed in place by the preparation;
// Destination is made the source's size. Pass and Passes go to the progress reports. Stopped during the
// preparation, the destination is white; stopped before a sweep, it holds the sweeps done, unfinished.
// The busy cursor is back to the default on every return.
void PaintBilateralSmooth(StyleContext& ctx, Bitmap& Source, Bitmap& Destination, int Pass, int Passes);

// Registry rows: the full-size run, the preview and the retouch-brush variant.
void ProcessPainting3(StyleContext& ctx, RunHost& host);
void FillBilateralRows(StyleRow& row);

namespace detail {

// One sweep i of the colour-gated 2 x 2 averaging, in place; pictures under 4 x 4 are left alone.
void BilateralSweep(Bitmap& picture, int sweep, int threshold);
// Sweeps first .. first + count - 1 in one go, with the result of that many BilateralSweep calls.
void BilateralSweeps(Bitmap& picture, int first, int count, int threshold);
// Sharpen3x3 three times, in one go over the rows.
void SharpenThrice(Bitmap& picture);

}  // namespace detail

}  // namespace styles
