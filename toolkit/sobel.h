// The pencil-like edge layer several painting styles lay under or over their paint.
#pragma once

#include <array>

#include "toolkit/bitmap.h"
#include "toolkit/context.h"

namespace toolkit {

// Directions of the edge (perpendicular to the gradient) in radians, indexed by the horizontal
// gradient i and the vertical gradient j, both -255..255: arctan(j / i) + 1.5707, and 3.14159 for i = 0.
struct AngleTableType {
    std::array<double, 511 * 511> cells{};
    double operator()(int i, int j) const { return cells[size_t(i + 255) * 511 + size_t(j + 255)]; }
    double& operator()(int i, int j) { return cells[size_t(i + 255) * 511 + size_t(j + 255)]; }
};

// Toolkit-wide; filled once by FillAngleTable when the main window is created, never freed.
extern AngleTableType AngleTable;
void FillAngleTable();

// dst becomes a white sheet of the source's size with a grey stroke along every edge whose Sobel
// strength reaches `threshold`, darker with `darkness` and longer with `length`; then the panel's
// soften and texture options are applied to it. Outside preview mode it reports progress and, every
// 20th row, pumps messages, refreshes the result view and stops (without soften or texture) when
// asked. Pictures beyond 32768 rows or columns end it with a RangeError.
void DrawSobelStrokes(StyleContext& ctx, const Bitmap& src, Bitmap& dst, int threshold, int darkness, int length);

}  // namespace toolkit
