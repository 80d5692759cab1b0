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
    // Along a row, a and b are linear in px, so the pixels that can map inside lie in one run; the
    // run is widened by two pixels on each side against rounding, and every pixel in it still takes
    // the exact test below, so the run only skips pixels that fail it.
    const auto narrow = [](double k, double c, double& lo, double& hi) {  // 0 <= k * cx + c < 1
        if (k == 0.0) {
            if (c < 0.0 || c >= 1.0) lo = 1.0, hi = 0.0;
            return;
        }
        double t0 = -c / k, t1 = (1.0 - c) / k;
        if (t0 > t1) std::swap(t0, t1);
        lo = std::max(lo, t0), hi = std::min(hi, t1);
    };
    const uchar* sbits = src.constBits();
    const qsizetype sbpl = src.bytesPerLine();
    for (int py = by0; py < by1; ++py) {
        const double cy = py + 0.5 - y0;
        double lo = -1e18, hi = 1e18;  // in cx
        narrow(ax, cy * ay, lo, hi);
        narrow(bxk, cy * byk, lo, hi);
        if (!(lo <= hi)) continue;
        const double first = std::floor(lo + x0 - 0.5) - 2.0, last = std::ceil(hi + x0 - 0.5) + 2.0;
        const int px0 = int(std::max<double>(bx0, std::min<double>(bx1, first)));
        const int px1 = int(std::min<double>(bx1, std::max<double>(bx0, last + 1.0)));
        if (px0 >= px1) continue;
        uchar* drow = dst.scanLine(py);
        for (int px = px0; px < px1; ++px) {
            const double cx = px + 0.5 - x0;
            const double a = cx * ax + cy * ay;
            const double b = cx * bxk + cy * byk;
            if (a < 0.0 || a >= 1.0 || b < 0.0 || b >= 1.0) continue;
            const int sx = srcRect.left() + int(a * W);
            const int sy = srcRect.top() + int(b * H);
            if (sx < s.left() || sx > s.right() || sy < s.top() || sy > s.bottom()) continue;
            std::memcpy(drow + size_t(px) * bpp, sbits + sbpl * sy + size_t(sx) * bpp, size_t(bpp));
        }
    }
    return true;
}

}  // namespace platform
