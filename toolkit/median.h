// Median filters and histogram equalisation on 24-bit bitmaps.
//
// The square-window median keeps its histogram and window state toolkit-wide: EmptyHistogram (zeroed
// by InitEmptyHistogram when the main window is created) is block-copied into MedianHistogram at
// every median, and MedianRank / MedianCount hold the window of the most recent MedianFilterHist call.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "toolkit/bitmap.h"
#include "toolkit/context.h"

namespace toolkit {

using Histogram256 = std::array<uint32_t, 256>;
// The values of one channel in one window.
using tAOB = std::vector<uint8_t>;

extern Histogram256 EmptyHistogram;
extern Histogram256 MedianHistogram;
extern int MedianRank;   // (size x size - 1) div 2 of the last MedianFilterHist call
extern int MedianCount;  // size x size - 1 of the last MedianFilterHist call

// Zeroes EmptyHistogram (the main window's creation calls it).
void InitEmptyHistogram();

// dst = per-channel median of src over size x size windows (size held to 2..11), the window's
// top-left corner at (x - size div 2, y - size div 2); beyond the left and top edges the window
// reads src's columns and rows a - 1, a - 2, ... in place of -1, -2, ..., beyond the right and bottom
// edges white. src and dst may be one bitmap; a dst of another size receives a stretched copy.
// Reports progress as pass `pass` of `passes`; on AbortRequested it returns with dst unchanged.
void MedianFilterHist(StyleContext& ctx, const Bitmap& src, Bitmap& dst, int size, int pass, int passes);
// Counts values[0..MedianCount] and returns the first bin from `minimum` up at which the running
// count reaches MedianRank (0 when none does). A value above 255 throws RangeError. Reads no
// further than `lastIndex`, the caller's last filled index.
int HistogramMedian(const uint16_t* values, int lastIndex, int minimum);

// A new 24-bit bitmap: the per-channel median over (2 (size div 2) + 1)-square windows clipped at
// the borders (even counts average the values at k div 2 and k div 2 + 1 of the k sorted ones, a
// window of two values their mean). The argument is not changed. Pumps once
// per column and returns the partial result (unfinished columns white) on AbortRequested.
Bitmap MedianFilter(StyleContext& ctx, const Bitmap& bitmap, int size);
// Sorts the bytes in place by counting.
void CountingSortBytes(tAOB& values, bool ascending);

// Per-channel equalisation in place through the cumulative histogram of the counts raised to
// `exponent`. Makes the bitmap 24-bit.
void EqualizeHistogram(Bitmap& bitmap, float exponent);
// The counts of each channel's values. Makes the bitmap 24-bit.
void ChannelHistograms(Bitmap& bitmap, Histogram256& red, Histogram256& green, Histogram256& blue);
// Running sums, each done in double precision and stored as single precision.
std::array<float, 256> CumulativeHistogram(const std::array<float, 256>& values);

}  // namespace toolkit
