#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstring>
#include <random>

#include "platform/pixels/plgblt.h"

namespace {

// Every pixel of the corners' bounding box tested against the unit square, as the blit's rule reads:
// the blit may skip pixels, never change which ones it fills.
void ReferenceBlit(QImage& dst, const QPoint corners[3], const QImage& src, const QRect& srcRect) {
    const int bpp = dst.depth() / 8;
    const QRect s = srcRect.normalized().intersected(src.rect());
    const double x0 = corners[0].x(), y0 = corners[0].y();
    const double e1x = corners[1].x() - x0, e1y = corners[1].y() - y0;
    const double e2x = corners[2].x() - x0, e2y = corners[2].y() - y0;
    const double det = e1x * e2y - e1y * e2x;
    const double ax = e2y / det, ay = -e2x / det, bxk = -e1y / det, byk = e1x / det;
    for (int py = 0; py < dst.height(); ++py)
        for (int px = 0; px < dst.width(); ++px) {
            const double cx = px + 0.5 - x0, cy = py + 0.5 - y0;
            const double a = cx * ax + cy * ay, b = cx * bxk + cy * byk;
            if (a < 0.0 || a >= 1.0 || b < 0.0 || b >= 1.0) continue;
            const int sx = srcRect.left() + int(a * srcRect.width());
            const int sy = srcRect.top() + int(b * srcRect.height());
            if (sx < s.left() || sx > s.right() || sy < s.top() || sy > s.bottom()) continue;
            std::memcpy(dst.scanLine(py) + px * bpp, src.constScanLine(sy) + sx * bpp, size_t(bpp));
        }
}

}  // namespace

TEST(PlgBlt, FillsExactlyThePixelsOfTheFullScanForAnyParallelogram) {
    using Blit = bool (*)(QImage&, const QPoint[3], const QImage&, const QRect&);
    const Blit kinds[] = {platform::PlgBlt, platform::detail::PlgBltPlain};
    for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB888})
        for (const Blit blit : kinds) {
            std::mt19937 rng(5);
            QImage src(23, 17, format);
            for (int y = 0; y < src.height(); ++y)
                for (int x = 0; x < src.width(); ++x) src.setPixel(x, y, qRgba(x * 11, y * 15, (x * y) % 256, 255));
            std::uniform_int_distribution<int> at(-20, 60);
            int drawn = 0;
            for (int round = 0; round < 400; ++round) {
                QPoint corners[3] = {{at(rng), at(rng)}, {at(rng), at(rng)}, {at(rng), at(rng)}};
                if (round % 4 == 0) corners[1].setY(corners[0].y());  // an edge along a row: b constant in it
                if (round % 4 == 1) corners[2].setX(corners[0].x());  // an edge along a column
                QImage got(41, 37, format), want(41, 37, format);
                got.fill(0);
                want.fill(0);
                // The whole source, a part of it, and a rectangle reaching past its right and bottom
                // edges (whose pixels there are not read).
                const QRect part = round % 3 == 0 ? QRect(2, 3, 15, 11) : round % 3 == 1 ? QRect(10, 8, 20, 15) : src.rect();
                if (!blit(got, corners, src, part)) continue;  // collinear corners
                ReferenceBlit(want, corners, src, part);
                ASSERT_EQ(got, want) << "format " << int(format) << " round " << round;
                ++drawn;
            }
            EXPECT_GT(drawn, 300);
        }
}
