#include "toolkit/median.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "toolkit/canvas.h"
#include "toolkit/numbers.h"
#include "toolkit/padded.h"
#include "toolkit/parallel.h"
#include "toolkit/row_access.h"
#include "toolkit/vector_level.h"

namespace toolkit {

Histogram256 EmptyHistogram{};
Histogram256 MedianHistogram{};
int MedianRank = 0;
int MedianCount = 0;

void InitEmptyHistogram() { EmptyHistogram.fill(0); }

int HistogramMedian(const uint16_t* values, int lastIndex, int minimum) {
    MedianHistogram = EmptyHistogram;
    // Never past the caller's array, whatever window the last filter call left behind.
    const int last = std::min(MedianCount, lastIndex);
    for (int i = 0; i <= last; ++i) {
        if (values[i] > 255) throw RangeError();
        ++MedianHistogram[values[i]];
    }
    int64_t run = 0;
    for (int v = std::max(minimum, 0); v <= 255; ++v) {
        run += MedianHistogram[size_t(v)];
        if (run >= MedianRank) return v;
    }
    return 0;
}

namespace {

// The rank-th smallest (1-based) of the a x a window values of every byte lane of one output row.
// Lane i (a channel byte of the row) reads rows[r][i + 3c] for r, c in 0..a - 1, so all lanes run
// in step: the answer is built bit by bit from the top, keeping a bit when fewer than `rank` values
// lie below the candidate. The padded rows hold their bytes xor 0x80, so that signed byte compares
// order them as unsigned values.
void rankLanesScalar(const uint8_t* const* rows, int a, int rank, int from, int to, uint8_t* out) {
    for (int i = from; i < to; ++i) {
        int res = 0;
        for (int bit = 128; bit; bit >>= 1) {
            const int t = res | bit;
            int below = 0;
            for (int r = 0; r < a; ++r)
                for (int c = 0; c < a; ++c) below += (rows[r][i + 3 * c] ^ 0x80) < t;
            if (below < rank) res = t;
        }
        out[i] = uint8_t(res);
    }
}

#if defined(__x86_64__)
// The 64-lane search below, 128 lanes at a time on 256-bit registers.
[[gnu::target("avx2")]] int rankLanesAvx2(const uint8_t* const* rows, int a, int rank, int n, uint8_t* out) {
    int i0 = 0;
    const __m256i bias = _mm256_set1_epi8(char(0x80));
    const __m256i kk = _mm256_set1_epi8(char(rank));
    for (; i0 + 128 <= n; i0 += 128) {
        __m256i res0 = _mm256_setzero_si256(), res1 = res0, res2 = res0, res3 = res0;
        for (int bit = 128; bit; bit >>= 1) {
            const __m256i b = _mm256_set1_epi8(char(bit));
            const __m256i s0 = _mm256_xor_si256(_mm256_or_si256(res0, b), bias);
            const __m256i s1 = _mm256_xor_si256(_mm256_or_si256(res1, b), bias);
            const __m256i s2 = _mm256_xor_si256(_mm256_or_si256(res2, b), bias);
            const __m256i s3 = _mm256_xor_si256(_mm256_or_si256(res3, b), bias);
            __m256i c0 = _mm256_setzero_si256(), c1 = c0, c2 = c0, c3 = c0;
            for (int r = 0; r < a; ++r) {
                const uint8_t* row = rows[r] + i0;
                for (int c = 0; c < a; ++c) {
                    const uint8_t* v = row + 3 * c;
                    c0 = _mm256_sub_epi8(c0, _mm256_cmpgt_epi8(s0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v))));
                    c1 = _mm256_sub_epi8(c1, _mm256_cmpgt_epi8(s1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + 32))));
                    c2 = _mm256_sub_epi8(c2, _mm256_cmpgt_epi8(s2, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + 64))));
                    c3 = _mm256_sub_epi8(c3, _mm256_cmpgt_epi8(s3, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + 96))));
                }
            }
            res0 = _mm256_or_si256(res0, _mm256_and_si256(_mm256_cmpgt_epi8(kk, c0), b));
            res1 = _mm256_or_si256(res1, _mm256_and_si256(_mm256_cmpgt_epi8(kk, c1), b));
            res2 = _mm256_or_si256(res2, _mm256_and_si256(_mm256_cmpgt_epi8(kk, c2), b));
            res3 = _mm256_or_si256(res3, _mm256_and_si256(_mm256_cmpgt_epi8(kk, c3), b));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i0), res0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i0 + 32), res1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i0 + 64), res2);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i0 + 96), res3);
    }
    return i0;
}

// The same search, 256 lanes at a time on 512-bit registers, the counts stepped through compare masks.
// With `high`, the answers' high nibbles (high[i] for lane i, already known), only the low four bits are
// searched.
[[gnu::target("avx512f,avx512bw")]] int rankLanesAvx512(const uint8_t* const* rows, int a, int rank, int n, uint8_t* out,
                                                        const uint8_t* high = nullptr) {
    int i0 = 0;
    const __m512i bias = _mm512_set1_epi8(char(0x80));
    const __m512i kk = _mm512_set1_epi8(char(rank));
    const __m512i one = _mm512_set1_epi8(1);
    for (; i0 + 256 <= n; i0 += 256) {
        __m512i res0 = _mm512_setzero_si512(), res1 = res0, res2 = res0, res3 = res0;
        if (high) {
            res0 = _mm512_loadu_si512(high + i0), res1 = _mm512_loadu_si512(high + i0 + 64);
            res2 = _mm512_loadu_si512(high + i0 + 128), res3 = _mm512_loadu_si512(high + i0 + 192);
        }
        for (int bit = high ? 8 : 128; bit; bit >>= 1) {
            const __m512i b = _mm512_set1_epi8(char(bit));
            const __m512i s0 = _mm512_xor_si512(_mm512_or_si512(res0, b), bias);
            const __m512i s1 = _mm512_xor_si512(_mm512_or_si512(res1, b), bias);
            const __m512i s2 = _mm512_xor_si512(_mm512_or_si512(res2, b), bias);
            const __m512i s3 = _mm512_xor_si512(_mm512_or_si512(res3, b), bias);
            __m512i c0 = _mm512_setzero_si512(), c1 = c0, c2 = c0, c3 = c0;
            for (int r = 0; r < a; ++r) {
                const uint8_t* row = rows[r] + i0;
                for (int c = 0; c < a; ++c) {
                    const uint8_t* v = row + 3 * c;
                    c0 = _mm512_mask_add_epi8(c0, _mm512_cmpgt_epi8_mask(s0, _mm512_loadu_si512(v)), c0, one);
                    c1 = _mm512_mask_add_epi8(c1, _mm512_cmpgt_epi8_mask(s1, _mm512_loadu_si512(v + 64)), c1, one);
                    c2 = _mm512_mask_add_epi8(c2, _mm512_cmpgt_epi8_mask(s2, _mm512_loadu_si512(v + 128)), c2, one);
                    c3 = _mm512_mask_add_epi8(c3, _mm512_cmpgt_epi8_mask(s3, _mm512_loadu_si512(v + 192)), c3, one);
                }
            }
            res0 = _mm512_or_si512(res0, _mm512_maskz_mov_epi8(_mm512_cmpgt_epi8_mask(kk, c0), b));
            res1 = _mm512_or_si512(res1, _mm512_maskz_mov_epi8(_mm512_cmpgt_epi8_mask(kk, c1), b));
            res2 = _mm512_or_si512(res2, _mm512_maskz_mov_epi8(_mm512_cmpgt_epi8_mask(kk, c2), b));
            res3 = _mm512_or_si512(res3, _mm512_maskz_mov_epi8(_mm512_cmpgt_epi8_mask(kk, c3), b));
        }
        _mm512_storeu_si512(out + i0, res0);
        _mm512_storeu_si512(out + i0 + 64, res1);
        _mm512_storeu_si512(out + i0 + 128, res2);
        _mm512_storeu_si512(out + i0 + 192, res3);
    }
    return i0;
}

// The high nibbles of the answers of a row's lanes (see rankLanesScalar), from counts that carry over
// from one row to the next: for each column of a rows of every lane and each of 16, 32, ..., 240, how
// many of its values lie below. A window's count below such a value is the sum of its a columns'; the
// answer's high nibble is how many of the fifteen counts fall short of the rank. Moving down a row
// changes each column by one value out and one in, which costs less than counting all a x a values
// once for each of the four high bits.
class HighNibbles {
public:
    HighNibbles(int a, int n) : a_(a), n_(n), span_(size_t(n) + size_t(3 * (a - 1))), counts_(15 * span_) {}

    // The counts of the window rows `rows` (biased bytes, as the search reads them).
    [[gnu::target("avx512f,avx512bw")]] void start(const uint8_t* const* rows) {
        // Byte stores may alias the members: the loops read copies of them.
        const size_t span = span_;
        const int a = a_;
        uint8_t* const base = counts_.data();
        for (int k = 0; k < 15; ++k) {
            const int8_t t = int8_t(16 * (k + 1) - 128);
            uint8_t* __restrict c = base + size_t(k) * span;
            std::fill(c, c + span, uint8_t(0));
            for (int r = 0; r < a; ++r) {
                const int8_t* __restrict v = reinterpret_cast<const int8_t*>(rows[r]);
                for (size_t j = 0; j < span; ++j) c[j] = uint8_t(c[j] + (v[j] < t));
            }
        }
    }

    // One row down: the row `leaving` goes out of every column, `entering` comes in.
    [[gnu::target("avx512f,avx512bw")]] void advance(const uint8_t* leaving, const uint8_t* entering) {
        const int8_t* __restrict out = reinterpret_cast<const int8_t*>(leaving);
        const int8_t* __restrict in = reinterpret_cast<const int8_t*>(entering);
        const size_t span = span_;
        uint8_t* const base = counts_.data();
        for (int k = 0; k < 15; ++k) {
            const int8_t t = int8_t(16 * (k + 1) - 128);
            uint8_t* __restrict c = base + size_t(k) * span;
            for (size_t j = 0; j < span; ++j) c[j] = uint8_t(c[j] + (in[j] < t) - (out[j] < t));
        }
    }

    // high[i] = 16 h for each lane i of the row, h the number of the windows' counts below `rank`; a
    // row of n >= 64 lanes, 64 at a time, the last 64 ending where the row ends.
    [[gnu::target("avx512f,avx512bw")]] void find(int rank, uint8_t* high) const {
        const size_t span = span_;
        const int a = a_, n = n_;
        const uint8_t* const base = counts_.data();
        const __m512i kk = _mm512_set1_epi8(char(rank));
        const __m512i one = _mm512_set1_epi8(1);
        for (int i0 = 0;; i0 += 64) {
            if (i0 + 64 > n) i0 = n - 64;
            __m512i h = _mm512_setzero_si512();
            for (int k = 0; k < 15; ++k) {
                const uint8_t* c = base + size_t(k) * span + size_t(i0);
                __m512i sum = _mm512_loadu_si512(c);
                for (int col = 1; col < a; ++col) sum = _mm512_add_epi8(sum, _mm512_loadu_si512(c + 3 * col));
                // At most 121 values: the counts compare as signed bytes.
                h = _mm512_mask_add_epi8(h, _mm512_cmpgt_epi8_mask(kk, sum), h, one);
            }
            _mm512_storeu_si512(high + i0, _mm512_slli_epi16(h, 4));  // h < 16: no bits cross bytes
            if (i0 + 64 >= n) break;
        }
    }

private:
    int a_, n_;
    size_t span_;  // the columns a row's windows read
    std::vector<uint8_t> counts_;
};

// rankRow with 512-bit vectors on a row of n >= 256 lanes, with `high` the answers' high nibbles where
// they are known. The rest of the row is one more block that ends where the row ends: the lanes it
// shares with the block before are worked out again, to the same values, at less cost than narrower
// blocks and single lanes for the rest.
[[gnu::target("avx512f,avx512bw")]] void rankRowAvx512(const uint8_t* const* rows, int a, int rank, int n, uint8_t* out,
                                                       const uint8_t* high = nullptr) {
    const int i0 = rankLanesAvx512(rows, a, rank, n, out, high);
    if (i0 < n) {
        const uint8_t* shifted[11];
        for (int r = 0; r < a; ++r) shifted[r] = rows[r] + (n - 256);
        rankLanesAvx512(shifted, a, rank, 256, out + (n - 256), high ? high + (n - 256) : nullptr);
    }
}

bool haveAvx2() {
    static const bool avx2 = CanUseVectors(VectorLevel::Avx2);
    return avx2;
}

bool haveAvx512() {
    static const bool avx512 = CanUseVectors(VectorLevel::Avx512);
    return avx512;
}
#endif

void rankRow(const uint8_t* const* rows, int a, int rank, int n, uint8_t* out) {
    int i0 = 0;
#if defined(__x86_64__)
    if (haveAvx512() && n >= 256) {
        rankRowAvx512(rows, a, rank, n, out);
        return;
    }
    if (haveAvx2() && i0 < n) {
        // The rest of the row, 128 lanes at a time, from lane i0.
        const uint8_t* shifted[11];
        for (int r = 0; r < a; ++r) shifted[r] = rows[r] + i0;
        i0 += rankLanesAvx2(shifted, a, rank, n - i0, out + i0);
    }
#endif
#if defined(__SSE2__)
    // 64 lanes at a time while a whole block of 64 lies inside the row (reads reach 3 (a - 1) further,
    // inside the padded row).
    const __m128i bias = _mm_set1_epi8(char(0x80));
    const __m128i kk = _mm_set1_epi8(char(rank));
    for (; i0 + 64 <= n; i0 += 64) {
        __m128i res0 = _mm_setzero_si128(), res1 = res0, res2 = res0, res3 = res0;
        for (int bit = 128; bit; bit >>= 1) {
            const __m128i b = _mm_set1_epi8(char(bit));
            const __m128i s0 = _mm_xor_si128(_mm_or_si128(res0, b), bias);
            const __m128i s1 = _mm_xor_si128(_mm_or_si128(res1, b), bias);
            const __m128i s2 = _mm_xor_si128(_mm_or_si128(res2, b), bias);
            const __m128i s3 = _mm_xor_si128(_mm_or_si128(res3, b), bias);
            __m128i c0 = _mm_setzero_si128(), c1 = c0, c2 = c0, c3 = c0;
            for (int r = 0; r < a; ++r) {
                const uint8_t* row = rows[r] + i0;
                for (int c = 0; c < a; ++c) {
                    const uint8_t* v = row + 3 * c;
                    // Subtracting the all-ones mask counts the values below the candidate.
                    c0 = _mm_sub_epi8(c0, _mm_cmpgt_epi8(s0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(v))));
                    c1 = _mm_sub_epi8(c1, _mm_cmpgt_epi8(s1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 16))));
                    c2 = _mm_sub_epi8(c2, _mm_cmpgt_epi8(s2, _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 32))));
                    c3 = _mm_sub_epi8(c3, _mm_cmpgt_epi8(s3, _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 48))));
                }
            }
            // At most 121 values, so the counts compare as signed bytes.
            res0 = _mm_or_si128(res0, _mm_and_si128(_mm_cmpgt_epi8(kk, c0), b));
            res1 = _mm_or_si128(res1, _mm_and_si128(_mm_cmpgt_epi8(kk, c1), b));
            res2 = _mm_or_si128(res2, _mm_and_si128(_mm_cmpgt_epi8(kk, c2), b));
            res3 = _mm_or_si128(res3, _mm_and_si128(_mm_cmpgt_epi8(kk, c3), b));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i0), res0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i0 + 16), res1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i0 + 32), res2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i0 + 48), res3);
    }
#endif
    rankLanesScalar(rows, a, rank, i0, n, out);
}

}  // namespace

void MedianFilterHist(StyleContext& ctx, const Bitmap& src, Bitmap& dst, int size, int pass, int passes) {
    const int a = clampTo(size, 2, 11);
    const int w = src.width(), h = src.height();
    checkLimits(w, h, INT_MAX);
    MedianRank = (a * a - 1) / 2;
    MedianCount = a * a - 1;

    // The padded copy: white, with the source drawn at (0, 0), (0, a), (a, 0) and (a, a) in this order.
    const int pw = w + 2 * a, ph = h + 2 * a;
    const PaddedPicture pad(src, pw, ph, {{0, 0}, {0, a}, {a, 0}, {a, a}}, true);

    // The result pixel (x, y) is the median of the window whose top-left padded pixel is
    // (x + off, y + off); the padded rows and columns that map outside the picture are not needed.
    // That median is the MedianRank-th smallest value, which HistogramMedian finds by counting.
    const int off = a - a / 2;
    const size_t stride = size_t(pw) * 3;
    // Every row of the result is written below before it is read (a stop throws it away), so it is not
    // filled white first. A result that dst can take as it is (its size and format) is made as pixels
    // of dst's own, with everything else dst's image carries, and then becomes dst's: no copy of it
    // into dst, and no pixels of dst's own made only to be overwritten.
    const bool takes = w > 0 && h > 0 && dst.width() == w && dst.height() == h && dst.pixelFormat() == PixelFormat::pf24bit &&
                       dst.image().format() == QImage::Format_BGR888;
    Bitmap result;
    if (takes) {
        result.assign(dst);
        OwnPixels(result, false);
    } else {
        result.image() = QImage(std::max(w, 1), std::max(h, 1), QImage::Format_BGR888);
    }
    if (result.image().isNull()) throw std::bad_alloc();
    // Rows are reported and polled one by one as before, a block at a time, and the block's rows are
    // then filtered on the pool; a stop throws the unfinished result away, so nothing else changes.
    std::vector<uint8_t*> out(size_t(std::max(h, 1)));
    for (int y = 0; y < h; ++y) out[size_t(y)] = result.scanLine(y);
    const int last = h + a - 1;
    // With 512-bit vectors the high nibbles come from counts carried down the rows of a chunk, so the
    // chunks are longer. Below 6 x 6 windows counting all the values for the high bits costs less.
#if defined(__x86_64__)
    const bool nibbles = haveAvx512() && a >= 6 && 3 * w >= 256;
#else
    const bool nibbles = false;
#endif
    const int grain = nibbles ? 16 : 4;
    const int kBlock = nibbles ? 512 : 128;
    for (int b0 = 0; b0 <= last; b0 += kBlock) {
        const int b1 = std::min(last + 1, b0 + kBlock);
        for (int i = b0; i < b1; ++i) {
            ReportProgress(ctx, i, h - a - 1, pass, passes);
            if (!ctx.panel.Visible) ctx.processMessages();
            if (ctx.flags.AbortRequested) return;
        }
        const int y0 = std::max(b0 - off, 0), y1 = std::min(b1 - off, h);
        if (w == 0 || y1 <= y0) continue;
        ParallelFor(y0, y1, grain, [&](int r0, int r1) {
            const uint8_t* rows[11];
            auto rowsOf = [&](int y) {
                for (int r = 0; r < a; ++r) rows[r] = pad.data() + size_t(y + off + r) * stride + size_t(3 * off);
            };
#if defined(__x86_64__)
            if (nibbles) {
                const int n = 3 * w;
                HighNibbles counts(a, n);
                std::vector<uint8_t> high(static_cast<size_t>(n));
                for (int y = r0; y < r1; ++y) {
                    const uint8_t* leaving = rows[0];
                    rowsOf(y);
                    if (y == r0)
                        counts.start(rows);
                    else
                        counts.advance(leaving, rows[a - 1]);
                    counts.find(MedianRank, high.data());
                    rankRowAvx512(rows, a, MedianRank, n, out[size_t(y)], high.data());
                }
                return;
            }
#endif
            for (int y = r0; y < r1; ++y) {
                rowsOf(y);
                rankRow(rows, a, MedianRank, 3 * w, out[size_t(y)]);
            }
        });
    }
    if (w == 0 || h == 0) return;
    if (takes) {
        dst.assign(result);
    } else if (dst.width() == w && dst.height() == h && dst.pixelFormat() == PixelFormat::pf24bit) {
        // Every row of dst is overwritten whole: pixels it shares are not copied first, and the rows
        // are copied on the pool.
        OwnPixels(dst, false);
        const WritableRows to(dst);
        const ReadRows from(result);
        ParallelFor(0, h, RowGrain(h, w), [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) std::memcpy(to[y], from[y], size_t(3 * w));
        });
    } else {
        Canvas(dst).copyRect(Rect{0, 0, dst.width(), dst.height()}, result, Rect{0, 0, w, h});
    }
}

void CountingSortBytes(tAOB& values, bool ascending) {
    size_t count[256] = {};
    for (uint8_t v : values) ++count[v];
    size_t i = 0;
    for (int k = 0; k < 256; ++k) {
        const int v = ascending ? k : 255 - k;
        for (size_t n = count[v]; n > 0; --n) values[i++] = uint8_t(v);
    }
}

namespace {

// The median of the k collected values (k >= 1): the middle one for odd k; for even k the truncated
// mean of the values at k div 2 and k div 2 + 1 (0-based, ascending). Two values have no
// k div 2 + 1; their median is their mean.
uint8_t clippedMedian(uint8_t* v, int k) {
    if (k == 2) return uint8_t((v[0] + v[1]) / 2);
    const int mid = k / 2;
    std::nth_element(v, v + mid, v + k);
    if (k % 2 == 1) return v[mid];
    const uint8_t next = *std::min_element(v + mid + 1, v + k);
    return uint8_t((v[mid] + next) / 2);
}

}  // namespace

Bitmap MedianFilter(StyleContext& ctx, const Bitmap& bitmap, int size) {
    const int w = bitmap.width(), h = bitmap.height();
    checkLimits(w, h, kRowTableMedian);
    if (w == 0 || h == 0) return Bitmap();
    Bitmap result(w, h);
    const int r = std::max(0, size / 2);
    std::vector<const uint8_t*> rows(static_cast<size_t>(h));
    std::vector<uint8_t*> out(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) out[size_t(y)] = result.scanLine(y);
    for (int y = 0; y < h; ++y) rows[size_t(y)] = bitmap.scanLine(y);
    const int bpp = bitmap.bytesPerPixel();
    const size_t most = size_t(std::min(2 * r + 1, w)) * size_t(std::min(2 * r + 1, h));
    tAOB red(most), green(most), blue(most);

    // A window clipped by the border (or any window, on the general path).
    auto clipped = [&](int x, int y) {
        const int c0 = std::max(0, x - r), c1 = std::min(w - 1, x + r);
        const int r0 = std::max(0, y - r), r1 = std::min(h - 1, y + r);
        int k = 0;
        for (int c = c0; c <= c1; ++c)
            for (int yy = r0; yy <= r1; ++yy, ++k) {
                const uint8_t* p = rows[size_t(yy)] + bpp * c;
                blue[size_t(k)] = p[0];
                green[size_t(k)] = p[1];
                red[size_t(k)] = p[2];
            }
        uint8_t* o = out[size_t(y)] + 3 * x;
        o[0] = clippedMedian(blue.data(), k);
        o[1] = clippedMedian(green.data(), k);
        o[2] = clippedMedian(red.data(), k);
    };

    // Whole windows of up to 11 x 11 values go through the lane-wise rank search: their median is
    // the (k div 2 + 1)-th smallest of k = a x a values. It reads a copy with the bytes xor 0x80.
    const int a = 2 * r + 1;
    const bool lanes = r >= 1 && r <= 5 && w > 2 * r && h > 2 * r;
    std::vector<uint8_t> biased;
    if (lanes) {
        biased.resize(size_t(w) * size_t(h) * 3);
        for (int y = 0; y < h; ++y) {
            const uint8_t* p = rows[size_t(y)];
            uint8_t* d = biased.data() + size_t(y) * size_t(w) * 3;
            for (int x = 0; x < w; ++x, p += bpp, d += 3) d[0] = p[0] ^ 0x80, d[1] = p[1] ^ 0x80, d[2] = p[2] ^ 0x80;
        }
    }
    auto filterColumns = [&](int x0, int x1) {
        const int i0 = std::max(x0, r), i1 = std::min(x1, w - r);  // whole windows in [i0, i1)
        for (int y = 0; y < h; ++y) {
            const bool whole = lanes && y >= r && y < h - r && i0 < i1;
            if (!whole) {
                for (int x = x0; x < x1; ++x) clipped(x, y);
                continue;
            }
            for (int x = x0; x < i0; ++x) clipped(x, y);
            const uint8_t* win[11];
            for (int k = 0; k < a; ++k)
                win[k] = biased.data() + (size_t(y - r + k) * size_t(w) + size_t(i0 - r)) * 3;
            rankRow(win, a, a * a / 2 + 1, 3 * (i1 - i0), out[size_t(y)] + 3 * i0);
            for (int x = i1; x < x1; ++x) clipped(x, y);
        }
    };

    // Messages are pumped once per column, as the columns come; a strip of columns is filtered once
    // all its pumps have passed, so a stop leaves exactly the columns before it filtered.
    constexpr int kStrip = 128;
    for (int x0 = 0; x0 < w; x0 += kStrip) {
        const int x1 = std::min(w, x0 + kStrip);
        int end = x1;
        for (int x = x0; x < x1; ++x) {
            ctx.processMessages();
            if (ctx.flags.AbortRequested) {
                end = x;
                break;
            }
        }
        filterColumns(x0, end);
        if (end < x1) return result;
    }
    return result;
}

void ChannelHistograms(Bitmap& bitmap, Histogram256& red, Histogram256& green, Histogram256& blue) {
    red.fill(0);
    green.fill(0);
    blue.fill(0);
    bitmap.setPixelFormat(PixelFormat::pf24bit);
    const int w = bitmap.width();
    for (int y = 0; y < bitmap.height(); ++y) {
        const uint8_t* p = bitmap.scanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            ++blue[p[0]];
            ++green[p[1]];
            ++red[p[2]];
        }
    }
}

std::array<float, 256> CumulativeHistogram(const std::array<float, 256>& values) {
    std::array<float, 256> out{};
    out[0] = values[0];
    for (size_t i = 1; i < 256; ++i) out[i] = float(double(out[i - 1]) + double(values[i]));
    return out;
}

void EqualizeHistogram(Bitmap& bitmap, float exponent) {
    bitmap.setPixelFormat(PixelFormat::pf24bit);
    checkLimits(bitmap.width(), bitmap.height(), INT_MAX);
    Histogram256 counts[3];  // blue, green, red: the byte order of a pixel
    ChannelHistograms(bitmap, counts[2], counts[1], counts[0]);
    std::array<uint8_t, 256> table[3];
    for (int ch = 0; ch < 3; ++ch) {
        std::array<float, 256> weight{};
        float total = 0;
        for (size_t v = 0; v < 256; ++v) {
            const uint32_t n = counts[ch][v];
            weight[v] = n == 0 ? 0.0f : float(std::pow(double(n), double(exponent)));
            total = float(double(total) + double(weight[v]));
        }
        const std::array<float, 256> cumulative = CumulativeHistogram(weight);
        const double scale = 255.0 / double(total);
        for (size_t v = 0; v < 256; ++v) {
            const double mapped = scale * double(cumulative[v]);
            // Non-finite only for a picture with no pixels or a negative exponent's infinities.
            table[ch][v] = !(mapped >= 0) ? 0 : (mapped >= 255 ? 255 : uint8_t(Trunc(mapped)));
        }
    }
    const int w = bitmap.width();
    for (int y = 0; y < bitmap.height(); ++y) {
        uint8_t* p = bitmap.scanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = table[0][p[0]];
            p[1] = table[1][p[1]];
            p[2] = table[2][p[2]];
        }
    }
}

}  // namespace toolkit
