#include "pictures/jpeg_bands.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <immintrin.h>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "toolkit/parallel.h"
#include "toolkit/vector_level.h"

namespace pictures {

namespace {


struct Code {
    uint32_t bits = 0;
    int size = 0;  // 0: the table has no code for the symbol
};
using Codes = std::array<Code, 256>;

// Canonical codes: lengths in order, each length's codes counting up from the last one's, doubled.
bool buildCodes(const JpegCodingTables::Huffman& h, Codes& out) {
    out = Codes{};
    uint32_t code = 0;
    int k = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < h.counts[size_t(length)]; ++i) {
            if (k >= 256) return false;
            out[h.symbols[size_t(k++)]] = Code{code++, length};
        }
        if (code > (1u << length)) return false;
        code <<= 1;
    }
    return true;
}

// Quantisation by a multiplication: ((|x| + correction) * reciprocal) >> shift, with the rounding
// correction the library derives for each divisor (eight times the table value).
struct Divisor {
    uint32_t reciprocal = 1, correction = 0;
    int shift = 0;
};

Divisor divisorFor(uint32_t d) {
    const int b = 31 - std::countl_zero(d);
    int r = 16 + b;
    uint32_t fq = (1u << r) / d;
    const uint32_t fr = (1u << r) % d;
    uint32_t c = d / 2;
    if (fr == 0) {  // a power of two
        fq >>= 1;
        --r;
    } else if (fr <= d / 2) {
        ++c;
    } else {
        ++fq;
    }
    return {fq, c, r};
}

// Bits written most significant first into 32-bit words; the last `count` bits wait in `pending`.
struct BitWords {
    std::vector<uint32_t> words;
    uint64_t pending = 0;
    int count = 0;
    void put(uint32_t value, int size) {  // size <= 32, value < 2^size
        pending = (pending << size) | value;
        count += size;
        if (count >= 32) {
            count -= 32;
            words.push_back(uint32_t(pending >> count));
        }
    }
};

// Quantisation of every coefficient of a table: reciprocal, correction and shift, each in a row of 64.
struct Quantiser {
    alignas(32) uint32_t reciprocal[64], correction[64], shift[64];
};

constexpr int kBits = 13, kPass = 2;
constexpr int c0298 = 2446, c0390 = 3196, c0541 = 4433, c0765 = 6270, c0899 = 7373, c1175 = 9633, c1501 = 12299,
              c1847 = 15137, c1961 = 16069, c2053 = 16819, c2562 = 20995, c3072 = 25172;

// One line of the integer transform (eight times the orthonormal one): the even outputs shifted by
// `evenUp` bits left or `evenDown` bits right with rounding, the others `oddDown` bits right with rounding.
template <int kEvenUp, int kEvenDown, int kOddDown>
[[gnu::always_inline]] inline void transformLine(int s0, int s1, int s2, int s3, int s4, int s5, int s6, int s7, int* o,
                                                 int step) {
    const int t0 = s0 + s7, t7 = s0 - s7, t1 = s1 + s6, t6 = s1 - s6;
    const int t2 = s2 + s5, t5 = s2 - s5, t3 = s3 + s4, t4 = s3 - s4;
    const int t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
    if constexpr (kEvenDown == 0) {
        o[0] = (t10 + t11) * (1 << kEvenUp);
        o[4 * step] = (t10 - t11) * (1 << kEvenUp);
    } else {
        o[0] = (t10 + t11 + (1 << (kEvenDown - 1))) >> kEvenDown;
        o[4 * step] = (t10 - t11 + (1 << (kEvenDown - 1))) >> kEvenDown;
    }
    constexpr int round = 1 << (kOddDown - 1);
    const int z1e = (t12 + t13) * c0541;
    o[2 * step] = (z1e + t13 * c0765 + round) >> kOddDown;
    o[6 * step] = (z1e - t12 * c1847 + round) >> kOddDown;
    const int z1 = t4 + t7, z2 = t5 + t6, z3 = t4 + t6, z4 = t5 + t7;
    const int z5 = (z3 + z4) * c1175;
    const int m1 = -z1 * c0899, m2 = -z2 * c2562;
    const int m3 = -z3 * c1961 + z5, m4 = -z4 * c0390 + z5;
    o[7 * step] = (t4 * c0298 + m1 + m3 + round) >> kOddDown;
    o[5 * step] = (t5 * c2053 + m2 + m4 + round) >> kOddDown;
    o[3 * step] = (t6 * c3072 + m2 + m3 + round) >> kOddDown;
    o[step] = (t7 * c1501 + m1 + m4 + round) >> kOddDown;
}

// A block of samples (rows `stride` apart) transformed and quantised into `out`, natural order. Rows
// first, scaled up by 2 bits; then the columns, side by side, which take the 2 bits off again.
[[gnu::always_inline]] inline void transformBlock(const uint8_t* __restrict s, int stride, const Quantiser& q,
                                                  int16_t* __restrict out) {
    alignas(32) int rows[64];
    alignas(32) int cols[64];
    for (int i = 0; i < 8; ++i) {
        const uint8_t* p = s + size_t(i) * size_t(stride);
        transformLine<kPass, 0, kBits - kPass>(p[0] - 128, p[1] - 128, p[2] - 128, p[3] - 128, p[4] - 128, p[5] - 128,
                                               p[6] - 128, p[7] - 128, rows + 8 * i, 1);
    }
    for (int j = 0; j < 8; ++j)
        transformLine<0, kPass, kBits + kPass>(rows[j], rows[8 + j], rows[16 + j], rows[24 + j], rows[32 + j], rows[40 + j],
                                               rows[48 + j], rows[56 + j], cols + j, 8);
    for (int i = 0; i < 64; ++i) {
        const int x = cols[i];
        const uint32_t a = uint32_t(x < 0 ? -x : x);
        const int v = int(((a + q.correction[i]) * q.reciprocal[i]) >> q.shift[i]);
        out[i] = int16_t(x < 0 ? -v : v);
    }
}

// Eight lanes of 32 bits, for the transform on processors with 256-bit vectors.
typedef int Lanes8 __attribute__((vector_size(32)));

// One line of the transform on eight lines side by side (lane k of s[j] is element j of line k).
template <int kEvenUp, int kEvenDown, int kOddDown>
[[gnu::always_inline]] inline void transformLanes(const Lanes8* s, Lanes8* o) {
    const Lanes8 t0 = s[0] + s[7], t7 = s[0] - s[7], t1 = s[1] + s[6], t6 = s[1] - s[6];
    const Lanes8 t2 = s[2] + s[5], t5 = s[2] - s[5], t3 = s[3] + s[4], t4 = s[3] - s[4];
    const Lanes8 t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
    if constexpr (kEvenDown == 0) {
        o[0] = (t10 + t11) << kEvenUp;
        o[4] = (t10 - t11) << kEvenUp;
    } else {
        o[0] = (t10 + t11 + (1 << (kEvenDown - 1))) >> kEvenDown;
        o[4] = (t10 - t11 + (1 << (kEvenDown - 1))) >> kEvenDown;
    }
    constexpr int round = 1 << (kOddDown - 1);
    const Lanes8 z1e = (t12 + t13) * c0541;
    o[2] = (z1e + t13 * c0765 + round) >> kOddDown;
    o[6] = (z1e - t12 * c1847 + round) >> kOddDown;
    const Lanes8 z1 = t4 + t7, z2 = t5 + t6, z3 = t4 + t6, z4 = t5 + t7;
    const Lanes8 z5 = (z3 + z4) * c1175;
    const Lanes8 m1 = z1 * -c0899, m2 = z2 * -c2562;
    const Lanes8 m3 = z3 * -c1961 + z5, m4 = z4 * -c0390 + z5;
    o[7] = (t4 * c0298 + m1 + m3 + round) >> kOddDown;
    o[5] = (t5 * c2053 + m2 + m4 + round) >> kOddDown;
    o[3] = (t6 * c3072 + m2 + m3 + round) >> kOddDown;
    o[1] = (t7 * c1501 + m1 + m4 + round) >> kOddDown;
}

// Rows of an 8 x 8 block of 32-bit values become its columns.
[[gnu::target("avx2")]] inline void transpose8(const Lanes8* in, Lanes8* out) {
    __m256i r[8], t[8], u[8];
    for (int i = 0; i < 8; ++i) r[i] = __m256i(in[i]);
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
        t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
    }
    for (int i = 0; i < 8; i += 4) {
        u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
        u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
        u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
        u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
    for (int i = 0; i < 4; ++i) {
        out[i] = Lanes8(_mm256_permute2x128_si256(u[i], u[i + 4], 0x20));
        out[i + 4] = Lanes8(_mm256_permute2x128_si256(u[i], u[i + 4], 0x31));
    }
}

// transformBlock with eight lanes: the block's columns side by side for the row pass, then (turned
// back) its rows side by side for the column pass.
[[gnu::target("avx2")]] inline void transformBlockAvx2(const uint8_t* __restrict s, int stride, const Quantiser& q,
                                                       int16_t* __restrict out) {
    Lanes8 rows[8], cols[8], pass[8];
    const __m256i centre = _mm256_set1_epi32(128);
    for (int i = 0; i < 8; ++i)
        rows[i] = Lanes8(_mm256_sub_epi32(
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + size_t(i) * size_t(stride)))), centre));
    transpose8(rows, cols);
    transformLanes<kPass, 0, kBits - kPass>(cols, pass);
    transpose8(pass, rows);
    transformLanes<0, kPass, kBits + kPass>(rows, cols);
    for (int v = 0; v < 8; v += 2) {
        __m256i r[2];
        for (int h = 0; h < 2; ++h) {
            const __m256i x = __m256i(cols[v + h]);
            const __m256i a = _mm256_abs_epi32(x);
            const __m256i corr = _mm256_load_si256(reinterpret_cast<const __m256i*>(q.correction + 8 * (v + h)));
            const __m256i recip = _mm256_load_si256(reinterpret_cast<const __m256i*>(q.reciprocal + 8 * (v + h)));
            const __m256i shift = _mm256_load_si256(reinterpret_cast<const __m256i*>(q.shift + 8 * (v + h)));
            r[h] = _mm256_sign_epi32(_mm256_srlv_epi32(_mm256_mullo_epi32(_mm256_add_epi32(a, corr), recip), shift), x);
        }
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(r[0], r[1]), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * v), packed);
    }
}

// Colour conversion of one row of pixels (x in [0, n)) into luma and the two full-size chroma rows.
[[gnu::always_inline]] inline void convertRow(const uint8_t* __restrict src, int n, uint8_t* __restrict y,
                                              uint8_t* __restrict cb, uint8_t* __restrict cr) {
    for (int x = 0; x < n; ++x) {
        const int b = src[3 * x], g = src[3 * x + 1], r = src[3 * x + 2];
        y[x] = uint8_t((19595 * r + 38470 * g + 7471 * b + 32768) >> 16);
        cb[x] = uint8_t((-11059 * r - 21709 * g + 32768 * b + (128 << 16) + 32767) >> 16);
        cr[x] = uint8_t((32768 * r - 27439 * g - 5329 * b + (128 << 16) + 32767) >> 16);
    }
}

// The same for processors with 256-bit vectors, 16 pixels at a time: the bytes of each channel are
// gathered, then pairs of channels multiplied and added in 32 bits (the factors too large for 16 bits
// are split, or taken as a shift), exactly the sums above.
[[gnu::target("avx2")]] void convertRowAvx2(const uint8_t* __restrict src, int n, uint8_t* __restrict y,
                                            uint8_t* __restrict cb, uint8_t* __restrict cr) {
    const __m128i b0 = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i b1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
    const __m128i b2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
    const __m128i g0 = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i g1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
    const __m128i g2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
    const __m128i r0 = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i r1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1);
    const __m128i r2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15);
    const __m256i yRG = _mm256_set1_epi32(19595 | (22086 << 16));          // G: 22086 here and 16384 below
    const __m256i yBG = _mm256_set1_epi32(7471 | (16384 << 16));
    const __m256i cbRG = _mm256_set1_epi32(int(uint16_t(-11059)) | (int(uint16_t(-21709)) << 16));
    const __m256i crBG = _mm256_set1_epi32(int(uint16_t(-5329)) | (int(uint16_t(-27439)) << 16));
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    const __m256i yRound = _mm256_set1_epi32(32768);
    const __m256i cRound = _mm256_set1_epi32((128 << 16) + 32767);
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        const uint8_t* p = src + 3 * x;
        const __m128i i0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i i1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i i2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        const __m128i bb = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(i0, b0), _mm_shuffle_epi8(i1, b1)), _mm_shuffle_epi8(i2, b2));
        const __m128i gg = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(i0, g0), _mm_shuffle_epi8(i1, g1)), _mm_shuffle_epi8(i2, g2));
        const __m128i rr = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(i0, r0), _mm_shuffle_epi8(i1, r1)), _mm_shuffle_epi8(i2, r2));
        const __m256i b16 = _mm256_cvtepu8_epi16(bb), g16 = _mm256_cvtepu8_epi16(gg), r16 = _mm256_cvtepu8_epi16(rr);
        // Pixels 0-3 and 8-11 in the low halves, 4-7 and 12-15 in the high ones; the packs below
        // put them back in order.
        __m256i out[3][2];
        for (int h = 0; h < 2; ++h) {
            const __m256i rg = h ? _mm256_unpackhi_epi16(r16, g16) : _mm256_unpacklo_epi16(r16, g16);
            const __m256i bg = h ? _mm256_unpackhi_epi16(b16, g16) : _mm256_unpacklo_epi16(b16, g16);
            const __m256i r32 = _mm256_slli_epi32(_mm256_and_si256(rg, low16), 15);
            const __m256i b32 = _mm256_slli_epi32(_mm256_and_si256(bg, low16), 15);
            out[0][h] = _mm256_srli_epi32(
                _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(rg, yRG), _mm256_madd_epi16(bg, yBG)), yRound), 16);
            out[1][h] = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(rg, cbRG), b32), cRound), 16);
            out[2][h] = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(bg, crBG), r32), cRound), 16);
        }
        uint8_t* dst[3] = {y + x, cb + x, cr + x};
        for (int c = 0; c < 3; ++c) {
            const __m256i v16 = _mm256_packus_epi32(out[c][0], out[c][1]);
            const __m128i v8 = _mm_packus_epi16(_mm256_castsi256_si128(v16), _mm256_extracti128_si256(v16, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[c]), v8);
        }
    }
    convertRow(src + 3 * x, n - x, y + x, cb + x, cr + x);
}

// 2 x 2 means of two full-size chroma rows, with a bias of 1 and 2 in turn along the row.
[[gnu::always_inline]] inline void subsampleRow(const uint8_t* __restrict a, const uint8_t* __restrict b, int n,
                                                uint8_t* __restrict out) {
    for (int x = 0; x < n; ++x)
        out[x] = uint8_t((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 1 + (x & 1)) >> 2);
}

struct Block {
    int16_t c[64];
};

// The samples and coefficients of one MCU row over MCU columns [c0, c0 + mcus).
// Every sample and block is written before it is read, so none is cleared first.
struct RowWork {
    explicit RowWork(int mcus)
        : mcus(mcus), stride(16 * mcus), y(new uint8_t[size_t(16 * stride)]), cbFull(new uint8_t[size_t(16 * stride)]),
          crFull(new uint8_t[size_t(16 * stride)]), cb(new uint8_t[size_t(8 * stride / 2)]),
          cr(new uint8_t[size_t(8 * stride / 2)]), blocks(new Block[size_t(6 * mcus)]) {}
    int mcus, stride;
    std::unique_ptr<uint8_t[]> y, cbFull, crFull, cb, cr;
    std::unique_ptr<Block[]> blocks;  // six per MCU: four luma, blue, red
};

struct Geometry {
    int w = 0, h = 0, mcuCols = 0, mcuRows = 0, lumaBlockCols = 0, lumaBlockRows = 0, chromaRows = 0;
};

// Samples of MCU row r, padded past the picture's edges as the library pads them (the last column and
// row repeat; chroma rows past the last one repeat it), then the blocks' coefficients. Luma blocks past
// the picture's blocks are dummies: no AC, the DC of the block before them in the MCU (the one to the
// left; for a row below the picture, the last one of the row above).
template <bool kAvx2>
[[gnu::always_inline]] inline void transformRowBody(const QImage& image, const Geometry& g, const Quantiser* quant,
                                                    int r, int c0, RowWork& wk) {
    const int x0 = 16 * c0, n = wk.stride, inside = std::min(x0 + n, g.w) - x0;
    for (int i = 0; i < 16; ++i) {
        const uint8_t* src = image.constScanLine(std::min(16 * r + i, g.h - 1)) + 3 * size_t(x0);
        uint8_t* y = wk.y.get() + size_t(i) * size_t(n);
        uint8_t* cb = wk.cbFull.get() + size_t(i) * size_t(n);
        uint8_t* cr = wk.crFull.get() + size_t(i) * size_t(n);
        if constexpr (kAvx2)
            convertRowAvx2(src, inside, y, cb, cr);
        else
            convertRow(src, inside, y, cb, cr);
        for (int x = inside; x < n; ++x) {
            y[x] = y[inside - 1];
            cb[x] = cb[inside - 1];
            cr[x] = cr[inside - 1];
        }
    }
    const int half = n / 2;
    for (int i = 0; i < 8; ++i) {
        uint8_t* cb = wk.cb.get() + size_t(i) * size_t(half);
        uint8_t* cr = wk.cr.get() + size_t(i) * size_t(half);
        if (8 * r + i < g.chromaRows) {
            subsampleRow(wk.cbFull.get() + size_t(2 * i) * size_t(n), wk.cbFull.get() + size_t(2 * i + 1) * size_t(n), half, cb);
            subsampleRow(wk.crFull.get() + size_t(2 * i) * size_t(n), wk.crFull.get() + size_t(2 * i + 1) * size_t(n), half, cr);
        } else {
            std::memcpy(cb, cb - half, size_t(half));
            std::memcpy(cr, cr - half, size_t(half));
        }
    }
    auto block = [](const uint8_t* samples, int stride, const Quantiser& q, int16_t* out) {
        if constexpr (kAvx2)
            transformBlockAvx2(samples, stride, q, out);
        else
            transformBlock(samples, stride, q, out);
    };
    for (int m = 0; m < wk.mcus; ++m) {
        const int c = c0 + m;
        Block* blocks = wk.blocks.get() + size_t(6 * m);
        for (int by = 0; by < 2; ++by) {
            const bool rowInside = 2 * r + by < g.lumaBlockRows;
            for (int bx = 0; bx < 2; ++bx) {
                Block& b = blocks[2 * by + bx];
                const int dummyDc = !rowInside ? blocks[1].c[0] : 2 * c + bx >= g.lumaBlockCols ? blocks[2 * by + bx - 1].c[0] : INT_MIN;
                if (dummyDc != INT_MIN) {
                    std::memset(b.c, 0, sizeof b.c);
                    b.c[0] = int16_t(dummyDc);
                } else {
                    block(wk.y.get() + size_t(8 * by) * size_t(n) + size_t(16 * m + 8 * bx), n, quant[0], b.c);
                }
            }
        }
        block(wk.cb.get() + size_t(8 * m), half, quant[1], blocks[4].c);
        block(wk.cr.get() + size_t(8 * m), half, quant[1], blocks[5].c);
    }
}

[[gnu::target("avx2")]] void transformRowAvx2(const QImage& image, const Geometry& g, const Quantiser* quant, int r, int c0,
                                              RowWork& wk) {
    transformRowBody<true>(image, g, quant, r, c0, wk);
}

void transformRowPlain(const QImage& image, const Geometry& g, const Quantiser* quant, int r, int c0, RowWork& wk) {
    transformRowBody<false>(image, g, quant, r, c0, wk);
}

bool haveAvx2() {
    static const bool avx2 = toolkit::CanUseVectors(toolkit::VectorLevel::Avx2);
    return avx2;
}

// A mask over natural positions turned into one over zig-zag positions, a byte at a time.
uint64_t zigzagBits(uint64_t natural) {
    static const auto table = [] {
        std::array<std::array<uint64_t, 256>, 8> t{};
        int zigzagOf[64] = {};
        for (int k = 0; k < 64; ++k) zigzagOf[kJpegZigzag[k]] = k;
        for (int byte = 0; byte < 8; ++byte)
            for (int v = 0; v < 256; ++v)
                for (int i = 0; i < 8; ++i)
                    if (v >> i & 1) t[size_t(byte)][size_t(v)] |= uint64_t(1) << zigzagOf[8 * byte + i];
        return t;
    }();
    uint64_t z = 0;
    for (int byte = 0; byte < 8; ++byte) z |= table[size_t(byte)][(natural >> (8 * byte)) & 255];
    return z;
}

// Bits set where 32 coefficients of a block are not zero. Saturating packs keep zero and
// non-zero apart; the permute puts the lanes back in order.
[[gnu::target("avx2")]] uint32_t nonzero32Avx2(const int16_t* p) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16));
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(a, b), 0xD8);
    return ~uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(packed, _mm256_setzero_si256())));
}

// Bit k set where coefficient k of the block is not zero.
[[gnu::target("avx2")]] uint64_t nonzeroAvx2(const int16_t* z) {
    return uint64_t(nonzero32Avx2(z)) | (uint64_t(nonzero32Avx2(z + 32)) << 32);
}

uint64_t nonzeroPlain(const int16_t* z) {
    uint64_t m = 0;
    for (int k = 0; k < 64; ++k) m |= uint64_t(z[k] != 0) << k;
    return m;
}

class BandCoder {
public:
    BandCoder(const QImage& image, const JpegCodingTables& t, bool vectors) : image_(image) {
        g_.w = image.width();
        g_.h = image.height();
        g_.mcuCols = (g_.w + 15) / 16;
        g_.mcuRows = (g_.h + 15) / 16;
        g_.lumaBlockCols = (g_.w + 7) / 8;
        g_.lumaBlockRows = (g_.h + 7) / 8;
        g_.chromaRows = (g_.h + 1) / 2;
        ok_ = buildCodes(t.dc[0], dc_[0]) && buildCodes(t.dc[1], dc_[1]) && buildCodes(t.ac[0], ac_[0]) &&
              buildCodes(t.ac[1], ac_[1]);
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < 64; ++i) {
                const uint16_t v = t.quant[size_t(k)][size_t(i)];
                ok_ = ok_ && v >= 1;
                const Divisor d = divisorFor(uint32_t(std::max<uint16_t>(v, 1)) << 3);
                quant_[k].reciprocal[i] = d.reciprocal;
                quant_[k].correction[i] = d.correction;
                quant_[k].shift[i] = uint32_t(d.shift);
            }
        avx2_ = vectors && haveAvx2();
    }
    bool ok() const { return ok_; }
    int mcuRows() const { return g_.mcuRows; }
    int mcuCols() const { return g_.mcuCols; }

    // Codes MCU rows [first, last) into `out`. False when a value has no code.
    bool codeRows(int first, int last, BitWords& out, RowWork& wk) const {
        int lastDc[3] = {0, 0, 0};
        if (first > 0) {  // the predictions carried in from the row above: its last MCU's blocks
            RowWork one(1);
            transformRow(first - 1, g_.mcuCols - 1, one);
            lastDc[0] = one.blocks[3].c[0];
            lastDc[1] = one.blocks[4].c[0];
            lastDc[2] = one.blocks[5].c[0];
        }
        for (int r = first; r < last; ++r) {
            transformRow(r, 0, wk);
            for (int b = 0; b < 6 * g_.mcuCols; ++b) {
                const int comp = b % 6 < 4 ? 0 : b % 6 - 3;
                const int table = comp == 0 ? 0 : 1;
                if (!codeBlock(wk.blocks[size_t(b)], lastDc[comp], dc_[size_t(table)], ac_[size_t(table)], out)) return false;
            }
        }
        return true;
    }

private:
    void transformRow(int r, int c0, RowWork& wk) const {
        if (avx2_)
            transformRowAvx2(image_, g_, quant_, r, c0, wk);
        else
            transformRowPlain(image_, g_, quant_, r, c0, wk);
    }

    static int bitLength(int a) { return a ? 32 - std::countl_zero(uint32_t(a)) : 0; }

    bool codeBlock(const Block& b, int& lastDc, const Codes& dc, const Codes& ac, BitWords& out) const {
        const int diff = b.c[0] - lastDc;
        lastDc = b.c[0];
        const int n = bitLength(diff < 0 ? -diff : diff);
        if (n > 11 || dc[size_t(n)].size == 0) return false;
        const uint32_t low = uint32_t(diff < 0 ? diff - 1 : diff) & ((1u << n) - 1);
        out.put((dc[size_t(n)].bits << n) | low, dc[size_t(n)].size + n);
        uint64_t nonzero = zigzagBits(avx2_ ? nonzeroAvx2(b.c) : nonzeroPlain(b.c)) & ~uint64_t(1);
        int previous = 0;
        while (nonzero) {
            const int k = std::countr_zero(nonzero);
            nonzero &= nonzero - 1;
            int run = k - previous - 1;
            for (; run > 15; run -= 16) {
                if (ac[0xF0].size == 0) return false;
                out.put(ac[0xF0].bits, ac[0xF0].size);
            }
            const int v = b.c[kJpegZigzag[k]];
            const int m = bitLength(v < 0 ? -v : v);
            const Code& code = ac[size_t((run << 4) | m)];
            if (m > 10 || code.size == 0) return false;
            out.put((code.bits << m) | (uint32_t(v < 0 ? v - 1 : v) & ((1u << m) - 1)), code.size + m);
            previous = k;
        }
        if (previous != 63) {
            if (ac[0].size == 0) return false;
            out.put(ac[0].bits, ac[0].size);
        }
        return true;
    }

    const QImage& image_;
    Geometry g_;
    Quantiser quant_[2];
    std::array<Codes, 2> dc_{}, ac_{};
    bool ok_ = false, avx2_ = false;
};

// The bands' bits one after another, as bytes appended to `out`; the last byte filled up with ones.
// A 0xFF byte is followed by a zero byte, so that it is not read as a marker.
void appendBits(const std::vector<BitWords>& bands, QByteArray& out) {
    size_t total = 0;
    for (const BitWords& b : bands) total += b.words.size() * 32 + size_t(b.count);
    const qsizetype at = out.size();
    out.resize(at + qsizetype(2 * ((total + 7) / 8) + 8));  // room for a zero after every byte
    uint8_t* const start = reinterpret_cast<uint8_t*>(out.data()) + at;
    uint8_t* p = start;
    auto byte = [&](uint32_t v) {
        *p++ = uint8_t(v);
        if (uint8_t(v) == 0xFF) *p++ = 0;
    };
    auto emit32 = [&](uint32_t v) {
        const uint32_t inverse = ~v;  // a 0xFF byte of v is a zero byte here
        if (((inverse - 0x01010101u) & ~inverse & 0x80808080u) == 0) {
            p[0] = uint8_t(v >> 24);
            p[1] = uint8_t(v >> 16);
            p[2] = uint8_t(v >> 8);
            p[3] = uint8_t(v);
            p += 4;
            return;
        }
        byte(v >> 24);
        byte(v >> 16);
        byte(v >> 8);
        byte(v);
    };
    uint64_t acc = 0;
    int n = 0;  // bits waiting in the low end of acc, fewer than 32
    for (const BitWords& b : bands) {
        for (const uint32_t word : b.words) {
            acc = (acc << 32) | word;
            emit32(uint32_t(acc >> n));
        }
        if (b.count) {
            acc = (acc << b.count) | (b.pending & ((uint64_t(1) << b.count) - 1));
            n += b.count;
            if (n >= 32) {
                n -= 32;
                emit32(uint32_t(acc >> n));
            }
        }
    }
    if (n % 8) {
        const int fill = 8 - n % 8;
        acc = (acc << fill) | ((1u << fill) - 1);
        n += fill;
    }
    for (; n >= 8; n -= 8) byte(uint32_t(acc >> (n - 8)) & 0xFF);
    out.resize(at + qsizetype(p - start));
}

}  // namespace

bool EncodeJpegBands(const QImage& image, const JpegCodingTables& tables, QByteArray& out, bool vectors) {
    if (image.format() != QImage::Format_BGR888 || image.isNull()) return false;
    const BandCoder coder(image, tables, vectors);
    if (!coder.ok()) return false;
    constexpr int kRowsPerBand = 4;  // MCU rows: 64 picture rows
    const int bands = (coder.mcuRows() + kRowsPerBand - 1) / kRowsPerBand;
    std::vector<BitWords> bits(static_cast<size_t>(bands));
    std::vector<char> ok(size_t(bands), 0);
    // One worker a thread, each with one set of rows to work in, taking the next band until none is
    // left; a band's bits do not depend on which worker coded it.
    std::atomic<int> next{0};
    toolkit::ParallelFor(0, std::min(bands, toolkit::ThreadCount()), 1, [&](int w0, int w1) {
        for (int w = w0; w < w1; ++w) {
            RowWork wk(coder.mcuCols());
            for (int b = next++; b < bands; b = next++) {
                const int first = b * kRowsPerBand, last = std::min(first + kRowsPerBand, coder.mcuRows());
                ok[size_t(b)] = coder.codeRows(first, last, bits[size_t(b)], wk) ? 1 : 0;
            }
        }
    });
    if (std::find(ok.begin(), ok.end(), 0) != ok.end()) return false;
    out = tables.header;
    appendBits(bits, out);
    bits.clear();
    out.append(char(0xFF));
    out.append(char(0xD9));
    return true;
}

}  // namespace pictures
