#include "platform/pixels/plgblt.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

bool PlgBlt(QImage& dst, const QPoint corners[3], const QImage& src, const QRect& srcRect) {
    if (dst.isNull() || src.isNull() || dst.format() != src.format()) return false;
    const int bpp = dst.depth() / 8;
    if (bpp != 3 && bpp != 4) return false;
    const QRect s = srcRect.normalized().intersected(src.rect());
    if (s.isEmpty() || srcRect.width() <= 0 || srcRect.height() <= 0) return false;

    // Edge vectors of the parallelogram: e1 carries the source rectangle's top edge, e2 its left edge.
    const double x0 = corners[0].x(), y0 = corners[0].y();
    const double e1x = corners[1].x() - x0, e1y = corners[1].y() - y0;
    const double e2x = corners[2].x() - x0, e2y = corners[2].y() - y0;
    const double det = e1x * e2y - e1y * e2x;
    if (det == 0.0) return false;
    const double W = srcRect.width(), H = srcRect.height();

    // Bounding box of the four corners, clipped to the destination.
    const double xs[4] = {x0, x0 + e1x, x0 + e2x, x0 + e1x + e2x};
    const double ys[4] = {y0, y0 + e1y, y0 + e2y, y0 + e1y + e2y};
    const int bx0 = std::max(0, int(std::floor(*std::min_element(xs, xs + 4))));
    const int by0 = std::max(0, int(std::floor(*std::min_element(ys, ys + 4))));
    const int bx1 = std::min(dst.width(), int(std::ceil(*std::max_element(xs, xs + 4))) + 1);
    const int by1 = std::min(dst.height(), int(std::ceil(*std::max_element(ys, ys + 4))) + 1);

    // Inverse mapping of a destination point (px, py) to the unit square:
    // a = ((px - x0) e2y - (py - y0) e2x) / det, b = ((py - y0) e1x - (px - x0) e1y) / det.
    const double ax = e2y / det, ay = -e2x / det;
    const double bxk = -e1y / det, byk = e1x / det;
    for (int py = by0; py < by1; ++py) {
        const double cy = py + 0.5 - y0;
        uchar* drow = dst.scanLine(py);
        for (int px = bx0; px < bx1; ++px) {
            const double cx = px + 0.5 - x0;
            const double a = cx * ax + cy * ay;
            const double b = cx * bxk + cy * byk;
            if (a < 0.0 || a >= 1.0 || b < 0.0 || b >= 1.0) continue;
            const int sx = srcRect.left() + int(a * W);
            const int sy = srcRect.top() + int(b * H);
            if (sx < s.left() || sx > s.right() || sy < s.top() || sy > s.bottom()) continue;
            std::memcpy(drow + size_t(px) * bpp, src.constScanLine(sy) + size_t(sx) * bpp, size_t(bpp));
        }
    }
    return true;
}

}  // namespace platform
