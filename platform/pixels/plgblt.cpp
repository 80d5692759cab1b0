#include "platform/pixels/plgblt.h"
#include "platform/pixels/vector_level.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform {

namespace {

// The inverse mapping along one row: destination column px maps to a = (px + 0.5 - x0) ax + ca and
// b = (px + 0.5 - x0) bx + cb, both evaluated exactly so (a multiply, then an add, in double).
struct RowMap {
    double x0, ax, ca, bx, cb, W, H;
    int left, top;
    QRect s;  // the source pixels that may be read
    const uchar* sbits;
    qsizetype sbpl;
    int bpp;
};

// Columns px .. px1-1 of drow, each pixel tested on its own.
void blitRun(uchar* drow, int px, int px1, const RowMap& m) {
    for (; px < px1; ++px) {
        const double cx = px + 0.5 - m.x0;
        const double a = cx * m.ax + m.ca;
        const double b = cx * m.bx + m.cb;
        if (a < 0.0 || a >= 1.0 || b < 0.0 || b >= 1.0) continue;
        const int sx = m.left + int(a * m.W);
        const int sy = m.top + int(b * m.H);
        if (sx < m.s.left() || sx > m.s.right() || sy < m.s.top() || sy > m.s.bottom()) continue;
        std::memcpy(drow + size_t(px) * m.bpp, m.sbits + m.sbpl * sy + size_t(sx) * m.bpp, size_t(m.bpp));
    }
}

#if defined(__x86_64__)
// The same, four columns at a time: the same double operations in the same order (no fused
// multiply-add), so every pixel makes the same test and reads the same source pixel. With 4 bytes a
// pixel the source pixels are gathered and stored under a mask, as whole-numbered indices of 32-bit
// words (`words`, the caller checked they fit).
template <int kBpp>
[[gnu::target("avx2")]] void blitRunAvx2(uchar* drow, int px, int px1, const RowMap& m) {
    const __m256d half = _mm256_set1_pd(0.5), x0 = _mm256_set1_pd(m.x0), zero = _mm256_setzero_pd(),
                  one = _mm256_set1_pd(1.0);
    const __m256d ax = _mm256_set1_pd(m.ax), ca = _mm256_set1_pd(m.ca), bx = _mm256_set1_pd(m.bx),
                  cb = _mm256_set1_pd(m.cb), W = _mm256_set1_pd(m.W), H = _mm256_set1_pd(m.H);
    const __m128i left = _mm_set1_epi32(m.left), top = _mm_set1_epi32(m.top);
    // sx must lie in [s.left, s.right], sy in [s.top, s.bottom].
    const __m128i xlo = _mm_set1_epi32(m.s.left() - 1), xhi = _mm_set1_epi32(m.s.right() + 1);
    const __m128i ylo = _mm_set1_epi32(m.s.top() - 1), yhi = _mm_set1_epi32(m.s.bottom() + 1);
    const __m128i step = _mm_setr_epi32(0, 1, 2, 3);
    // The low halves of the four 64-bit lanes.
    const __m256i lows = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    [[maybe_unused]] const __m128i words = _mm_set1_epi32(int(m.sbpl / 4));
    for (; px + 4 <= px1; px += 4) {
        const __m256d cx = _mm256_sub_pd(_mm256_add_pd(_mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(px), step)), half), x0);
        const __m256d a = _mm256_add_pd(_mm256_mul_pd(cx, ax), ca);
        const __m256d b = _mm256_add_pd(_mm256_mul_pd(cx, bx), cb);
        const __m256d inside = _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(a, zero, _CMP_GE_OQ), _mm256_cmp_pd(a, one, _CMP_LT_OQ)),
                                             _mm256_and_pd(_mm256_cmp_pd(b, zero, _CMP_GE_OQ), _mm256_cmp_pd(b, one, _CMP_LT_OQ)));
        if (_mm256_testz_pd(inside, inside)) continue;
        // Lanes outside the square may convert to anything; they are masked off.
        const __m128i sx = _mm_add_epi32(left, _mm256_cvttpd_epi32(_mm256_mul_pd(a, W)));
        const __m128i sy = _mm_add_epi32(top, _mm256_cvttpd_epi32(_mm256_mul_pd(b, H)));
        const __m128i readable = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(sx, xlo), _mm_cmplt_epi32(sx, xhi)),
                                               _mm_and_si128(_mm_cmpgt_epi32(sy, ylo), _mm_cmplt_epi32(sy, yhi)));
        const __m128i mask = _mm_and_si128(
            readable, _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(inside), lows)));
        if constexpr (kBpp == 4) {
            const __m128i index = _mm_add_epi32(_mm_mullo_epi32(sy, words), sx);
            const __m128i pixels = _mm_mask_i32gather_epi32(_mm_setzero_si128(), reinterpret_cast<const int*>(m.sbits),
                                                            index, mask, 4);
            _mm_maskstore_epi32(reinterpret_cast<int*>(drow + size_t(px) * 4), mask, pixels);
        } else {
            alignas(16) int xs[4], ys[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(xs), sx);
            _mm_store_si128(reinterpret_cast<__m128i*>(ys), sy);
            for (int lanes = _mm_movemask_ps(_mm_castsi128_ps(mask)); lanes != 0; lanes &= lanes - 1) {
                const int i = __builtin_ctz(unsigned(lanes));
                std::memcpy(drow + size_t(px + i) * kBpp, m.sbits + m.sbpl * ys[i] + size_t(xs[i]) * kBpp, size_t(kBpp));
            }
        }
    }
    blitRun(drow, px, px1, m);
}

bool haveAvx2() {
    static const bool avx2 = CanUseVectors(VectorLevel::Avx2);
    return avx2;
}
#endif

bool blit(QImage& dst, const QPoint corners[3], const QImage& src, const QRect& srcRect, [[maybe_unused]] bool wide) {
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
    RowMap m{x0, ax, 0.0, bxk, 0.0, W, H, srcRect.left(), srcRect.top(), s, src.constBits(), src.bytesPerLine(), bpp};
#if defined(__x86_64__)
    // 32-bit pixels are gathered by their index in the source's words.
    const bool gathers = bpp == 4 && m.sbpl % 4 == 0 && m.sbpl / 4 * qsizetype(src.height()) <= INT32_MAX;
#endif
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
        m.ca = cy * ay, m.cb = cy * byk;
#if defined(__x86_64__)
        if (wide && bpp == 3) {
            blitRunAvx2<3>(drow, px0, px1, m);
            continue;
        }
        if (wide && gathers) {
            blitRunAvx2<4>(drow, px0, px1, m);
            continue;
        }
#endif
        blitRun(drow, px0, px1, m);
    }
    return true;
}

}  // namespace

bool PlgBlt(QImage& dst, const QPoint corners[3], const QImage& src, const QRect& srcRect) {
#if defined(__x86_64__)
    return blit(dst, corners, src, srcRect, haveAvx2());
#else
    return blit(dst, corners, src, srcRect, false);
#endif
}

namespace detail {

bool PlgBltPlain(QImage& dst, const QPoint corners[3], const QImage& src, const QRect& srcRect) {
    return blit(dst, corners, src, srcRect, false);
}

}  // namespace detail

}  // namespace platform
