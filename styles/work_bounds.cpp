/*
 * Judges whether a style's run fits in memory. The style's own estimate at the picture's real size
 * is compared with a multiple of its estimate for an ordinary-shaped picture of the same pixel
 * count.
 */
#include "styles/work_bounds.h"

#include <algorithm>
#include <cmath>

namespace styles {

QSize OrdinaryShape(int width, int height) {
    const double pixels = std::max(double(width) * double(height), double(kSmallPicture));
    const int longSide = int(std::ceil(std::sqrt(pixels * kOrdinaryAspect)));
    const int shortSide = int(std::ceil(pixels / longSide));
    return width >= height ? QSize(longSide, shortSide) : QSize(shortSide, longSide);
}

bool RunFitsInMemory(const StyleRow& row, const StyleContext& ctx, QSize source) {
    const int w = source.width(), h = source.height();
    if (!row.largestPicture || w <= 0 || h <= 0) return true;
    const QSize ordinary = OrdinaryShape(w, h);
    // A style without an estimator, or an empty source, always passes.
    const qint64 allowed = kGrowthAllowance * row.largestPicture(ctx, ordinary.width(), ordinary.height());
    return row.largestPicture(ctx, w, h) <= allowed;
}

}  // namespace styles
