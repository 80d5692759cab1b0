// A parallelogram blit: maps a source rectangle onto the parallelogram given by three corners of the
// destination (upper left, upper right, lower left; the fourth follows), nearest neighbour.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

namespace platform {

// Draws `srcRect` of `src` onto `dst` so that the rectangle's upper-left, upper-right and lower-left
// corners land on corners[0], corners[1] and corners[2]. A destination pixel is painted when its
// centre falls inside the parallelogram; it takes the source pixel under the inverse mapping of that
// centre. Both images must have the same format (24-bit BGR or 32-bit ARGB). Pixels outside the
// parallelogram are left as they are. Returns false (drawing nothing) for a degenerate parallelogram,
// mismatched formats or an empty source rectangle.
bool PlgBlt(QImage& dst, const QPoint corners[3], const QImage& src, const QRect& srcRect);

namespace detail {
// The same blit one pixel at a time, whatever the processor offers (tests compare the two).
bool PlgBltPlain(QImage& dst, const QPoint corners[3], const QImage& src, const QRect& srcRect);
}  // namespace detail

}  // namespace platform
