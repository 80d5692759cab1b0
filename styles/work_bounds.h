// What a full-size run may take, decided from the picture's size before any of its pictures exist.
//
// The admission of pictures bounds their pixels, and most styles then work on copies of the source's
// size, so what they take follows the picture. A style that turns the picture works on the turned
// bounding box instead, which grows with the square of the long side: a 32767 x 1 picture of a few
// hundred bytes would need boxes of hundreds of millions of pixels and gigabytes of memory. Such a
// style names its largest picture in its row, and its run is refused when that would be more than
// kGrowthAllowance times what the same style needs for an ordinary picture of as many pixels (a
// panorama kOrdinaryAspect times as wide as high, of at least kSmallPicture pixels). Photos of every
// shape and panoramas up to about twice that aspect pass; strips of one or a few rows do not.
#pragma once

#include <QSize>

#include "styles/registry.h"

namespace styles {

inline constexpr int kOrdinaryAspect = 10;
inline constexpr qint64 kSmallPicture = 4'000'000;
inline constexpr int kGrowthAllowance = 2;

// The ordinary picture a width x height one is measured against: as many pixels (at least
// kSmallPicture), kOrdinaryAspect : 1, lying as the picture lies.
QSize OrdinaryShape(int width, int height);

// Whether the full run of `row` may start on a source of this size with the panel's present settings.
bool RunFitsInMemory(const StyleRow& row, const StyleContext& ctx, QSize source);

}  // namespace styles
