#include "styles/painting/brush3d.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#if defined(__x86_64__)
#include <immintrin.h>
#define ARTEMOR_DAB_LANES 1
#endif

#include "styles/run_common.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/texture.h"
#include "toolkit/vector_level.h"

namespace styles {

using toolkit::Canvas;
using toolkit::PixelFormat;
using toolkit::RandomInt;
using toolkit::Rect;
using toolkit::ReportProgress;
using toolkit::Rgb;

namespace {

constexpr Rgb kPreviewPen{0x80, 0xBE, 0xFF};

// The relief brush: its shape (alpha) and its shade (255 - red).
struct Relief {
    int w = 0, h = 0;
    std::vector<uint8_t> alpha, shade;
    bool empty() const { return w == 0 || h == 0; }
};

Relief loadRelief(StyleContext& ctx) {
    Relief b;
    const Bitmap* pic = ctx.assets.find("PaintBrush3D");
    if (!pic || pic->isEmpty()) return b;
    Bitmap holder;
    holder.assign(*pic);
    holder.setPixelFormat(PixelFormat::pf32bit);
    b.w = holder.width(), b.h = holder.height();
    toolkit::checkLimits(b.w, b.h);
    // Zeros after the last row: the dab loop reads sixteen bytes at a time.
    b.alpha.resize(size_t(b.w) * b.h + 16);
    b.shade.resize(size_t(b.w) * b.h + 16);
    for (int y = 0; y < b.h; ++y) {
        const uint8_t* r = holder.scanLine(y);
        for (int x = 0; x < b.w; ++x) {
            b.alpha[size_t(y) * b.w + x] = r[4 * x + 3];
            b.shade[size_t(y) * b.w + x] = uint8_t(255 - r[4 * x + 2]);
        }
    }
    return b;
}

// Exact quotients by multiply and shift: (v * mul) >> 16 equals v * num / den for every v in [0, top].
// The dab loop runs on whole rows of bytes, where a table lookup or a division per pixel would keep
// it from running several pixels at a time.
constexpr int kShift = 16;
constexpr int magic(int num, int den) { return (num * (1 << kShift) + den - 1) / den; }
constexpr bool exact(int num, int den, int top) {
    for (int v = 0; v <= top; ++v)
        if (((v * magic(num, den)) >> kShift) != v * num / den) return false;
    return true;
}
constexpr int kAlphaTop = 255, kDiffTop = 3 * 255 + 1;
static_assert(exact(1, 1, kAlphaTop) && exact(1, 2, kAlphaTop) && exact(1, 3, kAlphaTop) &&
              exact(1, 4, kAlphaTop) && exact(1, 5, kAlphaTop) && exact(10, 15, kAlphaTop));
static_assert(exact(10, 18, kDiffTop) && exact(10, 12, kDiffTop) && exact(10, 22, kDiffTop));

using detail::DabInk;

// Paints `count` pixels of one dab row (brush alpha and shade already at the row's first column) and
// returns how many of them count toward the stroke's run-out. A pixel that is left gets cover 0,
// which writes its value back unchanged, so the loop has no branch and runs several pixels at once.
[[gnu::always_inline]] inline int blendRow(uint8_t* __restrict dp, const uint8_t* __restrict sp,
                                           const uint8_t* __restrict alpha, const uint8_t* __restrict shade,
                                           int count, const DabInk& ink) {
    const int c0 = ink.Cc[0], c1 = ink.Cc[1], c2 = ink.Cc[2];
    const int p0 = ink.Pc[0], p1 = ink.Pc[1], p2 = ink.Pc[2];
    const int alphaMul = ink.alphaMul, gentleBelow = ink.gentleBelow, softMul = ink.softMul,
              hardMul = ink.hardMul;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const int al = alpha[i];
        const int m0 = (c0 * al + p0 * (256 - al)) >> 8;
        const int m1 = (c1 * al + p1 * (256 - al)) >> 8;
        const int m2 = (c2 * al + p2 * (256 - al)) >> 8;
        const int a2 = (al * alphaMul) >> kShift;
        const int d = std::abs(sp[3 * i] - m0) + std::abs(sp[3 * i + 1] - m1) + std::abs(sp[3 * i + 2] - m2) + 1;
        const int counts = al >= 15;
        n += counts & (d >= 500);
        const int soft = (d * (d < gentleBelow ? softMul : hardMul)) >> kShift;
        int cover = std::min(a2 - soft, 255);
        cover = (counts & (cover >= 5)) ? cover : 0;
        const int paint = cover * shade[i];
        dp[3 * i] = uint8_t(((256 - cover) * dp[3 * i] + ((paint * m0) >> 8)) >> 8);
        dp[3 * i + 1] = uint8_t(((256 - cover) * dp[3 * i + 1] + ((paint * m1) >> 8)) >> 8);
        dp[3 * i + 2] = uint8_t(((256 - cover) * dp[3 * i + 2] + ((paint * m2) >> 8)) >> 8);
    }
    return n;
}

#ifdef ARTEMOR_DAB_LANES
// The same row sixteen pixels at a time in 16-bit lanes; every intermediate fits its lane (the mixed
// colour's sum and the blended channel stay below 65536, d below 32768).
constexpr int kLanes = 16;

// pshufb masks that split 48 bytes of blue-green-red into three planes of 16 (split[plane][chunk]) and
// merge them back (merge[chunk][plane]); 0x80 makes a zero byte.
struct ShuffleMasks {
    alignas(16) uint8_t split[3][3][16];
    alignas(16) uint8_t merge[3][3][16];
};
constexpr ShuffleMasks makeShuffleMasks() {
    ShuffleMasks m{};
    for (int c = 0; c < 3; ++c)
        for (int t = 0; t < 3; ++t)
            for (int j = 0; j < 16; ++j) {
                const int from = 3 * j + c;  // byte of pixel j's channel c
                m.split[c][t][j] = from / 16 == t ? uint8_t(from % 16) : 0x80;
                const int to = 16 * t + j;  // byte j of output chunk t
                m.merge[t][c][j] = to % 3 == c ? uint8_t(to / 3) : 0x80;
            }
    return m;
}
constexpr ShuffleMasks kShuffle = makeShuffleMasks();

struct Planes {
    __m256i c[3];  // blue, green, red of 16 pixels as 16-bit lanes
};

[[gnu::target("avx2"), gnu::always_inline]] inline Planes splitPixels(const uint8_t* p) {
    const __m128i x[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))};
    Planes out;
    for (int c = 0; c < 3; ++c) {
        __m128i plane = _mm_setzero_si128();
        for (int t = 0; t < 3; ++t)
            plane = _mm_or_si128(plane, _mm_shuffle_epi8(x[t], _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                                    kShuffle.split[c][t]))));
        out.c[c] = _mm256_cvtepu8_epi16(plane);
    }
    return out;
}

[[gnu::target("avx2"), gnu::always_inline]] inline void mergePixels(uint8_t* p, const Planes& v) {
    __m128i plane[3];
    for (int c = 0; c < 3; ++c)
        plane[c] = _mm_packus_epi16(_mm256_castsi256_si128(v.c[c]), _mm256_extracti128_si256(v.c[c], 1));
    for (int t = 0; t < 3; ++t) {
        __m128i chunk = _mm_setzero_si128();
        for (int c = 0; c < 3; ++c)
            chunk = _mm_or_si128(chunk, _mm_shuffle_epi8(plane[c], _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                                       kShuffle.merge[t][c]))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * t), chunk);
    }
}

struct InkLanes {
    __m256i PC[3], P8[3], k255, k256, hiBytes, alphaMul, alphaKeep, gentleBelow, softMul, hardMul, fourteen,
        limit499, four;
    const uint8_t* dstEnd;
    const uint8_t* srcEnd;
};

[[gnu::target("avx2")]] inline InkLanes inkLanes(const DabInk& ink) {
    InkLanes v;
    for (int c = 0; c < 3; ++c) {
        v.PC[c] = _mm256_set1_epi16(short(ink.Pc[c] - ink.Cc[c]));
        v.P8[c] = _mm256_set1_epi16(short(ink.Pc[c] << 8));
    }
    v.k255 = _mm256_set1_epi16(255);
    v.k256 = _mm256_set1_epi16(256);
    v.hiBytes = _mm256_set1_epi16(short(0xFF00));
    v.dstEnd = ink.dstEnd;
    v.srcEnd = ink.srcEnd;
    // A multiplier of 65536 (divisor 1) does not fit a lane: the alpha itself is kept instead.
    v.alphaMul = _mm256_set1_epi16(short(uint16_t(ink.alphaMul & 0xFFFF)));
    v.alphaKeep = _mm256_set1_epi16(ink.alphaMul >> kShift ? short(-1) : short(0));
    v.gentleBelow = _mm256_set1_epi16(short(std::min(ink.gentleBelow, 32767)));
    v.softMul = _mm256_set1_epi16(short(uint16_t(ink.softMul)));
    v.hardMul = _mm256_set1_epi16(short(uint16_t(ink.hardMul)));
    v.fourteen = _mm256_set1_epi16(14);
    v.limit499 = _mm256_set1_epi16(499);
    v.four = _mm256_set1_epi16(4);
    return v;
}

// Sixteen pixels: blends dp in place and adds each lane's run-out count (0 or 1) to n. Lanes whose
// byte in `lanes` is 0 are treated as alpha 0: they keep their value and do not count.
[[gnu::target("avx2"), gnu::always_inline]] inline void blend16(uint8_t* dp, const uint8_t* sp,
                                                               const uint8_t* alphaBytes, const uint8_t* shadeBytes,
                                                               __m128i lanes, const InkLanes& v, __m256i& n) {
    const __m256i al = _mm256_cvtepu8_epi16(
        _mm_and_si128(lanes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(alphaBytes))));
    const __m256i sh = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(shadeBytes)));
    const Planes src = splitPixels(sp);
    Planes dst = splitPixels(dp);
    __m256i m8[3];  // the mixed colour times 256
    __m256i d = _mm256_set1_epi16(1);
    for (int c = 0; c < 3; ++c) {
        // (C a + P (256 - a)) >> 8 = P - ceil((P - C) a / 256); the product is at most 255 x 255.
        const __m256i up = _mm256_and_si256(_mm256_add_epi16(_mm256_mullo_epi16(v.PC[c], al), v.k255), v.hiBytes);
        m8[c] = _mm256_sub_epi16(v.P8[c], up);
        d = _mm256_add_epi16(d, _mm256_abs_epi16(_mm256_sub_epi16(src.c[c], _mm256_srli_epi16(m8[c], 8))));
    }
    const __m256i a2 = _mm256_add_epi16(_mm256_mulhi_epu16(al, v.alphaMul), _mm256_and_si256(al, v.alphaKeep));
    const __m256i counts = _mm256_cmpgt_epi16(al, v.fourteen);
    n = _mm256_sub_epi16(n, _mm256_and_si256(counts, _mm256_cmpgt_epi16(d, v.limit499)));
    const __m256i mul = _mm256_blendv_epi8(v.hardMul, v.softMul, _mm256_cmpgt_epi16(v.gentleBelow, d));
    __m256i cover = _mm256_sub_epi16(a2, _mm256_mulhi_epu16(d, mul));  // at most a2, so at most 255
    cover = _mm256_and_si256(cover, _mm256_and_si256(counts, _mm256_cmpgt_epi16(cover, v.four)));
    const __m256i paint = _mm256_mullo_epi16(cover, sh);
    const __m256i keep = _mm256_sub_epi16(v.k256, cover);
    for (int c = 0; c < 3; ++c) {
        // (paint * m) >> 8 is the high half of paint * (m * 256).
        const __m256i ink = _mm256_mulhi_epu16(paint, m8[c]);
        dst.c[c] = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(keep, dst.c[c]), ink), 8);
    }
    mergePixels(dp, dst);
}

// 16 lanes on, 16 off, 16 on: loading at (16 - k) gives the first k lanes, at (16 + k) the last k.
alignas(32) constexpr uint8_t kLaneMask[48] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

[[gnu::target("avx2")]] int blendRowAvx2Lanes(uint8_t* dp, const uint8_t* sp, const uint8_t* alpha,
                                              const uint8_t* shade, int count, const InkLanes& v) {
    __m256i n = _mm256_setzero_si256();
    const __m128i all = _mm_set1_epi8(char(0xFF));
    int i = 0;
    for (; i + kLanes <= count; i += kLanes) blend16(dp + 3 * i, sp + 3 * i, alpha + i, shade + i, all, v, n);
    if (const int left = count - i; left > 0) {
        if (count >= kLanes) {
            // The last sixteen pixels again, with the ones already painted switched off.
            const int at = count - kLanes;
            blend16(dp + 3 * at, sp + 3 * at, alpha + at, shade + at,
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLaneMask + 16 + left)), v, n);
        } else if (dp + 3 * kLanes <= v.dstEnd && sp + 3 * kLanes <= v.srcEnd) {
            // A short row: the pixels after it are read and written back unchanged.
            blend16(dp, sp, alpha, shade, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLaneMask + 16 - left)),
                    v, n);
        } else {
            // Near the pictures' ends, through buffers.
            uint8_t d[3 * kLanes] = {}, s[3 * kLanes] = {};
            for (int b = 0; b < 3 * left; ++b) d[b] = dp[b], s[b] = sp[b];
            blend16(d, s, alpha, shade, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLaneMask + 16 - left)),
                    v, n);
            for (int b = 0; b < 3 * left; ++b) dp[b] = d[b];
        }
    }
    // Each lane counted at most once per sixteen pixels: the sum fits.
    const __m128i n8 = _mm_add_epi16(_mm256_castsi256_si128(n), _mm256_extracti128_si256(n, 1));
    const __m128i n4 = _mm_madd_epi16(n8, _mm_set1_epi16(1));
    const __m128i n2 = _mm_add_epi32(n4, _mm_shuffle_epi32(n4, 0x4E));
    return _mm_cvtsi128_si32(_mm_add_epi32(n2, _mm_shuffle_epi32(n2, 0xB1)));
}

// Sixteen pixels' run-out count (the first part of blend16): lanes whose byte in `lanes` is 0 do not count.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i count16(const uint8_t* sp, const uint8_t* alphaBytes,
                                                                  __m128i lanes, const InkLanes& v) {
    const __m256i al = _mm256_cvtepu8_epi16(
        _mm_and_si128(lanes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(alphaBytes))));
    const Planes src = splitPixels(sp);
    __m256i d = _mm256_set1_epi16(1);
    for (int c = 0; c < 3; ++c) {
        const __m256i up = _mm256_and_si256(_mm256_add_epi16(_mm256_mullo_epi16(v.PC[c], al), v.k255), v.hiBytes);
        const __m256i m8 = _mm256_sub_epi16(v.P8[c], up);
        d = _mm256_add_epi16(d, _mm256_abs_epi16(_mm256_sub_epi16(src.c[c], _mm256_srli_epi16(m8, 8))));
    }
    return _mm256_and_si256(_mm256_cmpgt_epi16(al, v.fourteen), _mm256_cmpgt_epi16(d, v.limit499));
}

[[gnu::target("avx2")]] int countRowAvx2Lanes(const uint8_t* sp, const uint8_t* alpha, int count, const InkLanes& v) {
    __m256i n = _mm256_setzero_si256();
    const __m128i all = _mm_set1_epi8(char(0xFF));
    int i = 0;
    for (; i + kLanes <= count; i += kLanes) n = _mm256_sub_epi16(n, count16(sp + 3 * i, alpha + i, all, v));
    if (const int left = count - i; left > 0) {
        if (count >= kLanes) {
            const int at = count - kLanes;
            n = _mm256_sub_epi16(n, count16(sp + 3 * at, alpha + at,
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLaneMask + 16 + left)), v));
        } else {
            uint8_t buf[3 * kLanes] = {};
            const uint8_t* from = sp;
            if (sp + 3 * kLanes > v.srcEnd) {
                for (int b = 0; b < 3 * left; ++b) buf[b] = sp[b];
                from = buf;
            }
            n = _mm256_sub_epi16(n, count16(from, alpha,
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLaneMask + 16 - left)), v));
        }
    }
    // Each lane counts at most once per sixteen pixels and rows are short: the lanes' sums fit.
    const __m128i n8 = _mm_add_epi16(_mm256_castsi256_si128(n), _mm256_extracti128_si256(n, 1));
    const __m128i n4 = _mm_madd_epi16(n8, _mm_set1_epi16(1));
    const __m128i n2 = _mm_add_epi32(n4, _mm_shuffle_epi32(n4, 0x4E));
    return _mm_cvtsi128_si32(_mm_add_epi32(n2, _mm_shuffle_epi32(n2, 0xB1)));
}

// The same row thirty-two pixels at a time in 512-bit registers; byte masks load and store exactly the
// row's pixels, so nothing past it is touched.
#define ARTEMOR_AVX512 gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi")

struct Lanes32 {
    __m512i PC[3], P8[3], k255, k256, hiBytes, alphaMul, alphaKeep, gentleBelow, softMul, hardMul, fourteen,
        limit499, four, one;
    __m512i split[3];    // vpermt2b indexes: channel c of 32 pixels into the low bytes of 16-bit lanes
    __m512i joinPlanes;  // blue and green low bytes side by side
    __m512i join[2];     // blue-green table and red plane back to 96 bytes
    __m256i join16[2];   // the same for 16 pixels (48 bytes)
};

struct JoinIndexes {
    uint8_t split[3][64], joinPlanes[64], join[2][64], join16[2][32];
};
constexpr JoinIndexes makeJoinIndexes() {
    JoinIndexes t{};
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 32; ++j) t.split[c][2 * j] = uint8_t(3 * j + c), t.split[c][2 * j + 1] = 0;
    for (int j = 0; j < 32; ++j) t.joinPlanes[j] = uint8_t(2 * j), t.joinPlanes[32 + j] = uint8_t(64 + 2 * j);
    for (int o = 0; o < 96; ++o) {
        const int c = o % 3, j = o / 3;
        // blue j at j, green j at 32 + j of the first table; red j at 64 + j (the second table)
        t.join[o / 64][o % 64] = uint8_t(c == 0 ? j : c == 1 ? 32 + j : 64 + j);
    }
    for (int o = 0; o < 48; ++o) {
        const int c = o % 3, j = o / 3;
        t.join16[o / 32][o % 32] = uint8_t(c == 0 ? j : c == 1 ? 16 + j : 32 + j);
    }
    return t;
}
constexpr JoinIndexes kJoin = makeJoinIndexes();

[[ARTEMOR_AVX512]] inline Lanes32 lanes32(const DabInk& ink) {
    Lanes32 v;
    for (int c = 0; c < 3; ++c) {
        v.PC[c] = _mm512_set1_epi16(short(ink.Pc[c] - ink.Cc[c]));
        v.P8[c] = _mm512_set1_epi16(short(ink.Pc[c] << 8));
        v.split[c] = _mm512_loadu_si512(kJoin.split[c]);
    }
    v.joinPlanes = _mm512_loadu_si512(kJoin.joinPlanes);
    v.join[0] = _mm512_loadu_si512(kJoin.join[0]);
    v.join[1] = _mm512_loadu_si512(kJoin.join[1]);
    v.join16[0] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kJoin.join16[0]));
    v.join16[1] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kJoin.join16[1]));
    v.k255 = _mm512_set1_epi16(255);
    v.k256 = _mm512_set1_epi16(256);
    v.hiBytes = _mm512_set1_epi16(short(0xFF00));
    v.alphaMul = _mm512_set1_epi16(short(uint16_t(ink.alphaMul & 0xFFFF)));
    v.alphaKeep = _mm512_set1_epi16(ink.alphaMul >> kShift ? short(-1) : short(0));
    v.gentleBelow = _mm512_set1_epi16(short(std::min(ink.gentleBelow, 32767)));
    v.softMul = _mm512_set1_epi16(short(uint16_t(ink.softMul)));
    v.hardMul = _mm512_set1_epi16(short(uint16_t(ink.hardMul)));
    v.fourteen = _mm512_set1_epi16(14);
    v.limit499 = _mm512_set1_epi16(499);
    v.four = _mm512_set1_epi16(4);
    v.one = _mm512_set1_epi16(1);
    return v;
}

// Up to 32 pixels (those whose bit is set in `pixels`, from the first on); returns their run-out count.
[[ARTEMOR_AVX512, gnu::always_inline]] inline int blend32(uint8_t* dp, const uint8_t* sp,
                                                         const uint8_t* alphaBytes, const uint8_t* shadeBytes,
                                                         __mmask32 pixels, __mmask64 bytesLo, __mmask64 bytesHi,
                                                         const Lanes32& v) {
    const __m512i al = _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(pixels, alphaBytes));
    const __m512i sh = _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(pixels, shadeBytes));
    const __m512i sLo = _mm512_maskz_loadu_epi8(bytesLo, sp), sHi = _mm512_maskz_loadu_epi8(bytesHi, sp + 64);
    const __m512i dLo = _mm512_maskz_loadu_epi8(bytesLo, dp), dHi = _mm512_maskz_loadu_epi8(bytesHi, dp + 64);
    __m512i m8[3], dst[3];  // the mixed colour times 256; the destination
    __m512i d = v.one;
    for (int c = 0; c < 3; ++c) {
        const __m512i src = _mm512_maskz_permutex2var_epi8(0x5555555555555555ull, sLo, v.split[c], sHi);
        dst[c] = _mm512_maskz_permutex2var_epi8(0x5555555555555555ull, dLo, v.split[c], dHi);
        const __m512i up = _mm512_and_si512(_mm512_add_epi16(_mm512_mullo_epi16(v.PC[c], al), v.k255), v.hiBytes);
        m8[c] = _mm512_sub_epi16(v.P8[c], up);
        d = _mm512_add_epi16(d, _mm512_abs_epi16(_mm512_sub_epi16(src, _mm512_srli_epi16(m8[c], 8))));
    }
    const __m512i a2 = _mm512_add_epi16(_mm512_mulhi_epu16(al, v.alphaMul), _mm512_and_si512(al, v.alphaKeep));
    const __mmask32 counts = _mm512_cmpgt_epi16_mask(al, v.fourteen);
    const int n = _mm_popcnt_u32(counts & _mm512_cmpgt_epi16_mask(d, v.limit499));
    const __m512i mul = _mm512_mask_blend_epi16(_mm512_cmpgt_epi16_mask(v.gentleBelow, d), v.hardMul, v.softMul);
    __m512i cover = _mm512_sub_epi16(a2, _mm512_mulhi_epu16(d, mul));  // at most a2, so at most 255
    cover = _mm512_maskz_mov_epi16(counts & _mm512_cmpgt_epi16_mask(cover, v.four), cover);
    const __m512i paint = _mm512_mullo_epi16(cover, sh);
    const __m512i keep = _mm512_sub_epi16(v.k256, cover);
    for (int c = 0; c < 3; ++c) {
        const __m512i ink = _mm512_mulhi_epu16(paint, m8[c]);
        dst[c] = _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(keep, dst[c]), ink), 8);
    }
    // Low bytes of blue and green side by side, then with red back into pixel order.
    const __m512i bg = _mm512_permutex2var_epi8(dst[0], v.joinPlanes, dst[1]);
    const __m512i r = _mm512_maskz_permutexvar_epi8(~__mmask64(0), v.joinPlanes, dst[2]);  // red's low bytes first
    _mm512_mask_storeu_epi8(dp, bytesLo, _mm512_permutex2var_epi8(bg, v.join[0], r));
    _mm512_mask_storeu_epi8(dp + 64, bytesHi, _mm512_permutex2var_epi8(bg, v.join[1], r));
    return n;
}

// The low half of a constant in memory (the vector types may alias).
[[ARTEMOR_AVX512, gnu::always_inline]] inline __m256i low(const __m512i& x) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&x));
}

// The last 16 pixels or fewer of a row in 256-bit registers: the same steps at half the width (the
// constants' low halves are the same broadcasts and indexes).
[[ARTEMOR_AVX512, gnu::always_inline]] inline int blend16Masked(uint8_t* dp, const uint8_t* sp,
                                                               const uint8_t* alphaBytes, const uint8_t* shadeBytes,
                                                               int count, const Lanes32& v) {
    const int bytes = 3 * count;
    const __mmask16 pixels = __mmask16((1u << count) - 1);
    const __mmask32 lo = bytes >= 32 ? ~__mmask32(0) : __mmask32((1u << bytes) - 1);
    const __mmask32 hi = bytes > 32 ? __mmask32((1u << (bytes - 32)) - 1) : 0;
    const __m256i al = _mm256_cvtepu8_epi16(_mm_maskz_loadu_epi8(pixels, alphaBytes));
    const __m256i sh = _mm256_cvtepu8_epi16(_mm_maskz_loadu_epi8(pixels, shadeBytes));
    const __m256i sLo = _mm256_maskz_loadu_epi8(lo, sp), sHi = _mm256_maskz_loadu_epi8(hi, sp + 32);
    const __m256i dLo = _mm256_maskz_loadu_epi8(lo, dp), dHi = _mm256_maskz_loadu_epi8(hi, dp + 32);
    __m256i m8[3], dst[3];
    __m256i d = low(v.one);
    for (int c = 0; c < 3; ++c) {
        const __m256i src = _mm256_maskz_permutex2var_epi8(0x55555555u, sLo, low(v.split[c]), sHi);
        dst[c] = _mm256_maskz_permutex2var_epi8(0x55555555u, dLo, low(v.split[c]), dHi);
        const __m256i up =
            _mm256_and_si256(_mm256_add_epi16(_mm256_mullo_epi16(low(v.PC[c]), al), low(v.k255)), low(v.hiBytes));
        m8[c] = _mm256_sub_epi16(low(v.P8[c]), up);
        d = _mm256_add_epi16(d, _mm256_abs_epi16(_mm256_sub_epi16(src, _mm256_srli_epi16(m8[c], 8))));
    }
    const __m256i a2 =
        _mm256_add_epi16(_mm256_mulhi_epu16(al, low(v.alphaMul)), _mm256_and_si256(al, low(v.alphaKeep)));
    const __mmask16 counts = _mm256_cmpgt_epi16_mask(al, low(v.fourteen));
    const int n = _mm_popcnt_u32(counts & _mm256_cmpgt_epi16_mask(d, low(v.limit499)));
    const __m256i mul =
        _mm256_mask_blend_epi16(_mm256_cmpgt_epi16_mask(low(v.gentleBelow), d), low(v.hardMul), low(v.softMul));
    __m256i cover = _mm256_sub_epi16(a2, _mm256_mulhi_epu16(d, mul));
    cover = _mm256_maskz_mov_epi16(counts & _mm256_cmpgt_epi16_mask(cover, low(v.four)), cover);
    const __m256i paint = _mm256_mullo_epi16(cover, sh);
    const __m256i keep = _mm256_sub_epi16(low(v.k256), cover);
    for (int c = 0; c < 3; ++c) {
        const __m256i ink = _mm256_mulhi_epu16(paint, m8[c]);
        dst[c] = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(keep, dst[c]), ink), 8);
    }
    const __m256i bg = _mm256_permutex2var_epi8(dst[0], low(v.joinPlanes), dst[1]);
    const __m256i r = _mm256_maskz_permutexvar_epi8(~__mmask32(0), low(v.joinPlanes), dst[2]);
    _mm256_mask_storeu_epi8(dp, lo, _mm256_permutex2var_epi8(bg, v.join16[0], r));
    _mm256_mask_storeu_epi8(dp + 32, hi, _mm256_permutex2var_epi8(bg, v.join16[1], r));
    return n;
}

[[ARTEMOR_AVX512]] int blendRowAvx512Lanes(uint8_t* dp, const uint8_t* sp, const uint8_t* alpha,
                                           const uint8_t* shade, int count, const Lanes32& v) {
    int n = 0, i = 0;
    for (; i + 32 <= count; i += 32)
        n += blend32(dp + 3 * i, sp + 3 * i, alpha + i, shade + i, ~__mmask32(0), ~__mmask64(0),
                     __mmask64(0xFFFFFFFFu), v);
    if (const int left = count - i; left > 16) {
        const int bytes = 3 * left;
        const __mmask64 lo = bytes >= 64 ? ~__mmask64(0) : (__mmask64(1) << bytes) - 1;
        const __mmask64 hi = bytes > 64 ? (__mmask64(1) << (bytes - 64)) - 1 : 0;
        n += blend32(dp + 3 * i, sp + 3 * i, alpha + i, shade + i, __mmask32((uint64_t(1) << left) - 1), lo, hi, v);
    } else if (left > 0) {
        n += blend16Masked(dp + 3 * i, sp + 3 * i, alpha + i, shade + i, left, v);
    }
    return n;
}

// The run-out count of up to 32 pixels (those whose bit is set in `pixels`), the first part of blend32.
[[ARTEMOR_AVX512, gnu::always_inline]] inline int count32(const uint8_t* sp, const uint8_t* alphaBytes,
                                                         __mmask32 pixels, __mmask64 bytesLo, __mmask64 bytesHi,
                                                         const Lanes32& v) {
    const __m512i al = _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(pixels, alphaBytes));
    const __m512i sLo = _mm512_maskz_loadu_epi8(bytesLo, sp), sHi = _mm512_maskz_loadu_epi8(bytesHi, sp + 64);
    __m512i d = v.one;
    for (int c = 0; c < 3; ++c) {
        const __m512i src = _mm512_maskz_permutex2var_epi8(0x5555555555555555ull, sLo, v.split[c], sHi);
        const __m512i up = _mm512_and_si512(_mm512_add_epi16(_mm512_mullo_epi16(v.PC[c], al), v.k255), v.hiBytes);
        const __m512i m8 = _mm512_sub_epi16(v.P8[c], up);
        d = _mm512_add_epi16(d, _mm512_abs_epi16(_mm512_sub_epi16(src, _mm512_srli_epi16(m8, 8))));
    }
    return _mm_popcnt_u32(_mm512_cmpgt_epi16_mask(al, v.fourteen) & _mm512_cmpgt_epi16_mask(d, v.limit499));
}

[[ARTEMOR_AVX512]] int countRowAvx512Lanes(const uint8_t* sp, const uint8_t* alpha, int count, const Lanes32& v) {
    int n = 0, i = 0;
    for (; i + 32 <= count; i += 32)
        n += count32(sp + 3 * i, alpha + i, ~__mmask32(0), ~__mmask64(0), __mmask64(0xFFFFFFFFu), v);
    if (const int left = count - i; left > 0) {
        const int bytes = 3 * left;
        const __mmask64 lo = bytes >= 64 ? ~__mmask64(0) : (__mmask64(1) << bytes) - 1;
        const __mmask64 hi = bytes > 64 ? (__mmask64(1) << (bytes - 64)) - 1 : 0;
        n += count32(sp + 3 * i, alpha + i, __mmask32((uint64_t(1) << left) - 1), lo, hi, v);
    }
    return n;
}

#endif  // ARTEMOR_DAB_LANES

// A stroke's ink in the form its row blend wants, made once per stroke.
union PreparedInk {
    DabInk plain;
#ifdef ARTEMOR_DAB_LANES
    InkLanes lanes16;
    Lanes32 lanes32;
#endif
    PreparedInk() : plain{} {}
};

int blendRowPlain(uint8_t* dp, const uint8_t* sp, const uint8_t* alpha, const uint8_t* shade, int count,
                  const PreparedInk& ink) {
    return blendRow(dp, sp, alpha, shade, count, ink.plain);
}
void preparePlain(const DabInk& ink, PreparedInk& out) { out.plain = ink; }
// How many of `count` pixels of a dab row count toward the stroke's run-out (blendRow's count, nothing
// painted).
int countRowPlain(const uint8_t* sp, const uint8_t* alpha, int count, const PreparedInk& prepared) {
    const DabInk& ink = prepared.plain;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const int al = alpha[i];
        int d = 1;
        for (int c = 0; c < 3; ++c) d += std::abs(sp[3 * i + c] - ((ink.Cc[c] * al + ink.Pc[c] * (256 - al)) >> 8));
        n += (al >= 15) & (d >= 500);
    }
    return n;
}

#ifdef ARTEMOR_DAB_LANES

[[gnu::target("avx2")]] int blendRowAvx2(uint8_t* dp, const uint8_t* sp, const uint8_t* alpha,
                                         const uint8_t* shade, int count, const PreparedInk& ink) {
    return blendRowAvx2Lanes(dp, sp, alpha, shade, count, ink.lanes16);
}
[[gnu::target("avx2")]] void prepareAvx2(const DabInk& ink, PreparedInk& out) { out.lanes16 = inkLanes(ink); }
[[gnu::target("avx2")]] int countRowAvx2(const uint8_t* sp, const uint8_t* alpha, int count, const PreparedInk& ink) {
    return countRowAvx2Lanes(sp, alpha, count, ink.lanes16);
}

[[ARTEMOR_AVX512]] int blendRowAvx512(uint8_t* dp, const uint8_t* sp, const uint8_t* alpha, const uint8_t* shade,
                                      int count, const PreparedInk& ink) {
    return blendRowAvx512Lanes(dp, sp, alpha, shade, count, ink.lanes32);
}
[[ARTEMOR_AVX512]] void prepareAvx512(const DabInk& ink, PreparedInk& out) { out.lanes32 = lanes32(ink); }
[[ARTEMOR_AVX512]] int countRowAvx512(const uint8_t* sp, const uint8_t* alpha, int count, const PreparedInk& ink) {
    return countRowAvx512Lanes(sp, alpha, count, ink.lanes32);
}
#undef ARTEMOR_AVX512
#endif  // ARTEMOR_DAB_LANES

// A row blend and the step that puts a stroke's ink into its form. Integer arithmetic only, so all give
// the same bytes.
struct RowBlend {
    void (*prepare)(const DabInk&, PreparedInk&);
    int (*row)(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int, const PreparedInk&);
    // The row's run-out count alone: source, alpha, pixels.
    int (*count)(const uint8_t*, const uint8_t*, int, const PreparedInk&);
};
RowBlend rowBlendOf(detail::DabRowKind kind) {
    switch (kind) {
#ifdef ARTEMOR_DAB_LANES
    case detail::DabRowKind::Lanes32: return {prepareAvx512, blendRowAvx512, countRowAvx512};
    case detail::DabRowKind::Lanes16: return {prepareAvx2, blendRowAvx2, countRowAvx2};
#endif
    default: return {preparePlain, blendRowPlain, countRowPlain};
    }
}
RowBlend pickRowBlend() {
    for (auto kind : {detail::DabRowKind::Lanes32, detail::DabRowKind::Lanes16})
        if (detail::DabRowsAvailable(kind)) return rowBlendOf(kind);
    return rowBlendOf(detail::DabRowKind::Plain);
}

// How many of the first `count` pixels of a dab row can be painted before the stroke's run-out
// counter, now at n, passes limit (count when it does not).
int paintableBeforeRunOut(const uint8_t* sp, const uint8_t* alpha, int count, const DabInk& ink, int64_t n,
                          int64_t limit) {
    for (int i = 0; i < count; ++i) {
        const int al = alpha[i];
        if (al < 15) continue;
        int d = 1;
        for (int c = 0; c < 3; ++c) d += std::abs(sp[3 * i + c] - ((ink.Cc[c] * al + ink.Pc[c] * (256 - al)) >> 8));
        if (d >= 500 && ++n > limit) return i;
    }
    return count;
}

class Painter {
public:
    Painter(StyleContext& ctx, const Bitmap& src, Bitmap& dst, const Relief& brush, const detail::Brush3DSetup& s,
            int P2, int P3, bool full)
        : ctx_(ctx), b_(brush), s_(s), P2_(P2), P3_(P3), full_(full),
          w_(dst.width()), h_(dst.height()) {
        // Row tables, taken once: nothing reallocates either picture while the strokes are painted.
        srcRows_.resize(size_t(h_));
        dstRows_.resize(size_t(h_));
        for (int y = 0; y < h_; ++y) {
            srcRows_[size_t(y)] = src.scanLine(y);
            dstRows_[size_t(y)] = dst.scanLine(y);
        }
        if (h_ > 0) {
            srcEnd_ = srcRows_.back() + src.bytesPerLine();
            dstEnd_ = dstRows_.back() + dst.bytesPerLine();
        }
        halfWidths_.resize(size_t(std::max(b_.h / 2, 0)) + 1);
        // |gh| + |gv| of every pixel a stroke may be centred on (at most 2 x 16 x 255, so 16 bits).
        if (w_ >= 3 && h_ >= 3) {
            edges_.assign(size_t(w_) * size_t(h_), 0);
            failLine_ = size_t(w_ + 7) / 8;
            surelyFails_.assign(failLine_ * size_t(h_), 0);
            // t = Random(P3) is at most P3 - 1 (0 when P3 is 0 or 1): below Q - that, every t fails.
            const int failsBelow = s_.Q - std::max(P3_ - 1, 0);
            // With several threads, the stretches ahead also take, per eight pixels side by side, which
            // fail and which pass (at or above Q) for every t: only the few in between read the strength.
            if (threads_ > 1) edgeCodes_.assign(failLine_ * size_t(h_), 0);
            toolkit::ParallelFor(1, h_ - 1, toolkit::GrainFor(h_ - 2), [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y)
                    for (int x = 1; x < w_ - 1; ++x) {
                        int gv = 0, gh = 0;
                        edgeAt(x, y, gv, gh);
                        const int g = std::abs(gh) + std::abs(gv);
                        edges_[size_t(y) * size_t(w_) + size_t(x)] = uint16_t(g);
                        const size_t at = size_t(y) * failLine_ + size_t(x / 8);
                        if (g < failsBelow) surelyFails_[at] |= uint8_t(1 << (x % 8));
                        if (threads_ > 1)
                            edgeCodes_[at] |= uint16_t(g < failsBelow ? 1 << (x % 8) : g >= s_.Q ? 0x100 << (x % 8) : 0);
                    }
            });
        }
        if (threads_ > 1 && w_ > 0 && h_ > 0) {
            whiteKept_ = true;
            whiteLine_ = size_t(w_ + 7) / 8;
            white_.assign(whiteLine_ * size_t(h_), uint8_t(0xFF));
            toolkit::ParallelFor(0, h_, toolkit::GrainFor(h_), [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) keepWhite(y, 0, w_ - 1);
            });
            tilesX_ = (w_ + kTile - 1) / kTile;
            const int tilesY = (h_ + kTile - 1) / kTile;
            tileLow_.resize(size_t(tilesX_) * tilesY * 3);
            tileHigh_.resize(tileLow_.size());
            toolkit::ParallelFor(0, tilesY, toolkit::GrainFor(tilesY, 4), [&](int ty0, int ty1) {
                for (int ty = ty0; ty < ty1; ++ty) {
                    uint8_t* lo = tileLow_.data() + size_t(ty) * tilesX_ * 3;
                    uint8_t* hi = tileHigh_.data() + size_t(ty) * tilesX_ * 3;
                    std::fill(lo, lo + size_t(tilesX_) * 3, uint8_t(255));
                    std::fill(hi, hi + size_t(tilesX_) * 3, uint8_t(0));
                    for (int y = ty * kTile; y < std::min(h_, (ty + 1) * kTile); ++y) {
                        const uint8_t* row = srcRows_[size_t(y)];
                        for (int x = 0; x < w_; ++x)
                            for (int c = 0; c < 3; ++c) {
                                const size_t t = size_t(x / kTile) * 3 + c;
                                lo[t] = std::min(lo[t], row[3 * x + c]);
                                hi[t] = std::max(hi[t], row[3 * x + c]);
                            }
                    }
                }
            });
        }
        // A failing stroke draws three numbers; a probe for white paper two.
        skipAheadX_ = Jump::of(3 * kAhead - 1);
        skipAheadY_ = Jump::of(3 * kAhead);
        probeAheadX_ = Jump::of(2 * kAhead + 1);
        probeAheadY_ = Jump::of(2 * kAhead + 2);
    }

    // One stroke at `level`; true when its paint ran out (which ends the batch).
    bool stroke(int level);

private:
    // A stroke's dab path and paint load.
    struct Path {
        int x0, y0, x1, y1, steps, rx, ry;
        int64_t Ld;
        bool stopsInside;
        // The centre of dab s (1..steps) on the line from (x0, y0) to (x1, y1).
        int cx(int s) const { return int((int64_t(x1) * s + int64_t(x0) * (steps - s)) / steps); }
        int cy(int s) const { return int((int64_t(y1) * s + int64_t(y0) * (steps - s)) / steps); }
    };
    // With one thread: paints the dabs, stopping where the paint runs out; true when it does.
    bool paintAlone(const Path& path, const DabInk& ink);
    // With more than one thread, every stroke waits in a queue (cut where its paint runs out, found
    // beforehand), and the queue is painted by all threads at once, each block of rows taking the queued
    // strokes in order.
    // Where a stroke's paint runs out: the last step painted, its last row painted and how many of that
    // row's pixels (-1: all). A stroke whose paint lasts has step = steps + 1.
    struct Cut {
        int step, row, count;
    };
    struct Queued {
        Path path;
        DabInk ink;  // fenced at the row's end (blocks side by side)
        int R0, R1, C0, C1;       // the rows and columns its dabs can reach
        std::vector<int> halves;  // halfWidths_ as the stroke had them
        Cut cut;
        // A large stroke whose paint may run out is painted with the queue as if it lasted, its rows
        // kept first and its counts noted; where it ran out, its rows are put back and it is painted
        // again as far as the cut. It is the queue's last.
        bool tried = false;
    };
    // Where the stroke's paint runs out, if it does (true): which pixels count toward it depends on the
    // source alone, so this is found before anything is painted, the large strokes' dabs on all threads.
    bool measureRunOut(const Path& path, const DabInk& ink, Cut& cut);
    // From the run-out count of each dab row (rowCounts_), where the paint runs out, if it does.
    bool cutFromCounts(const Path& path, const DabInk& ink, Cut& cut) const;
    // The columns of row r that the dab centred on (px, py) paints, as the painting takes them: count of
    // them from qa (count <= 0: none).
    void dabSpan(const Path& path, int px, int py, int r, int& qa, int& count) const {
        const int half = halfWidths_[size_t(std::abs(r - py))];
        const int q0 = std::max(px - path.rx, 0), q1 = std::min(w_ - 1, px + path.rx - 1);
        count = 0;
        if (half < 0) return;
        qa = std::max(q0, px - half);
        count = std::min(q1, px + half) - qa + 1;
    }
    // Paints q over rows ra..rb (as far as its cut), storing each dab row's run-out count in
    // rowCounts_ when `counts` is set.
    void paintRows(const Queued& q, int ra, int rb, const PreparedInk& prepared, bool counts);
    // Whether no pixel the dabs can reach differs enough from any mix of the stroke's colours to
    // count toward its run-out (from the source's tile bounds).
    bool cannotRunOut(const Path& path, const DabInk& ink) const;
    void enqueue(const Path& path, const DabInk& ink, const Cut& cut, bool tried = false);
    // The edge kernel's greatest vertical and horizontal responses over the channels at (x, y).
    void edgeAt(int x, int y, int& gv, int& gh) const;
    // Whether a queued stroke will paint (x, y).
    bool queuedPaints(int x, int y) const;
    // Takes row r's bits of white paper for columns c0..c1 (and the rest of their bytes) from the destination
    // (the first time, every byte must be set).
    void keepWhite(int r, int c0, int c1);
    static constexpr int kTile = 16;
    static constexpr int kBlockRows = 8;
    static constexpr size_t kQueueStrokes = 64;
    static constexpr size_t kQueueStrokesLow = 512;  // below level 1500, where no probe reads the queue
    static constexpr int64_t kQueueWork = int64_t(1) << 23;  // dab pixels (bounding squares)
    static constexpr int64_t kSharedWork = int64_t(1) << 16;  // less is painted on the calling thread

public:
    // Paints every queued stroke; the destination is whole again afterwards. True when the tried stroke
    // (if any) ran out.
    bool flush();

private:

    StyleContext& ctx_;
    const Relief& b_;
    const detail::Brush3DSetup& s_;
    const int P2_, P3_;
    const bool full_;
    const int w_, h_;
    std::vector<const uint8_t*> srcRows_;
    std::vector<uint8_t*> dstRows_;
    // Where the generator will be `steps` draws on, as seed * mul + add, measured on the generator itself
    // (and its state put back).
    struct Jump {
        uint32_t mul = 1, add = 0;
        static Jump of(int steps) {
            const uint32_t saved = toolkit::RandSeed;
            Jump j;
            toolkit::SetRandSeed(0);
            for (int i = 0; i < steps; ++i) toolkit::Random(0);
            j.add = toolkit::RandSeed;
            toolkit::SetRandSeed(1);
            for (int i = 0; i < steps; ++i) toolkit::Random(0);
            j.mul = toolkit::RandSeed - j.add;
            toolkit::SetRandSeed(saved);
            return j;
        }
    };
    // The position RandomInt(extent - 2) + 1 would give from the generator `jump` draws on.
    static int positionAt(Jump jump, int extent) {
        const uint32_t seed = jump.mul * toolkit::RandSeed + jump.add;
        return int((uint64_t(uint32_t(extent - 2)) * seed) >> 32) + 1;
    }
    static constexpr int kAhead = 6;  // strokes or probes looked ahead
    Jump skipAheadX_, skipAheadY_, probeAheadX_, probeAheadY_;
    // Below level 1500 a stroke's place and edge test depend only on where the generator stands, so
    // with several threads they are worked out on all threads beforehand for every standing in a
    // stretch of the draw sequence (most fail and draw three numbers; the others draw six or seven, so
    // every standing may come). passes_[i]: whether a stroke starting i draws after passesFrom_ passes.
    static constexpr int kStretch = 3 << 16;
    std::vector<uint8_t> passes_;
    size_t passesAt_ = 0;  // the generator's standing within the stretch
    bool passesKept_ = false;
    const toolkit::SeedJump failedStroke_ = toolkit::SeedJump::by(3);
    void findPasses();
    const uint8_t* srcEnd_ = nullptr;
    uint8_t* dstEnd_ = nullptr;
    std::vector<int> halfWidths_;  // per row offset from a dab's centre: its half width, or -1
    const RowBlend blend_ = pickRowBlend();
    PreparedInk prepared_;  // the current stroke's ink
    // With more than one thread, one bit per destination pixel while probes for white paper may come:
    // whether it is still white (all three bytes 255), as of the last flush; rows of whiteLine_ bytes.
    bool whiteKept_ = false;
    size_t whiteLine_ = 0;
    std::vector<uint8_t> white_;
    std::vector<uint16_t> edges_;  // per pixel, |gh| + |gv| (interior pixels)
    size_t failLine_ = 0;
    std::vector<uint8_t> surelyFails_;  // one bit per pixel, rows of failLine_ bytes: fails for every t
    std::vector<uint16_t> edgeCodes_;   // per eight pixels: low byte the surelyFails_ bits, high byte passes
    std::vector<Queued> queue_;  // slots, reused; the first queued_ are waiting
    std::vector<int> rowCounts_;  // the run-out count of each dab row of the stroke being measured
    std::vector<uint8_t> keptRows_, keptWhite_;  // the tried stroke's rows and white bits before it
    size_t queued_ = 0;
    int64_t queuedWork_ = 0;
    int tilesX_ = 0;
    std::vector<uint8_t> tileLow_, tileHigh_;  // per source tile of kTile x kTile, per channel
    const int threads_ = toolkit::ThreadCount();
    int prevL_ = 0, prevW_ = 0;  // the last stroke that passed the edge test (0 before the first)
};

bool Painter::stroke(int level) {
    int x = 0, y = 0;
    if (level < 1500) whiteKept_ = false;  // levels only fall: no probe for white paper comes again
    if (level < 1500 && threads_ > 1 && w_ >= 3 && h_ >= 3) {
        // The stretch says whether this stroke passes the edge test; a failing one only takes its draws.
        if (!passesKept_ || passesAt_ + 8 > passes_.size()) findPasses();
        if (!passes_[passesAt_]) {
            toolkit::SetRandSeed(failedStroke_.apply(toolkit::RandSeed));
            passesAt_ += 3;
            return false;
        }
        x = RandomInt(w_ - 2) + 1;
        y = RandomInt(h_ - 2) + 1;
    } else if (level < 1500) {
        x = RandomInt(w_ - 2) + 1;
        y = RandomInt(h_ - 2) + 1;
        // Most strokes here fail the edge test, drawing only x, y and t: fetch the edge strength where the
        // stroke kAhead later would land if all between fail too. Only a hint; nothing is drawn.
        const int ax = positionAt(skipAheadX_, w_), ay = positionAt(skipAheadY_, h_);
        __builtin_prefetch(&surelyFails_[size_t(ay) * failLine_ + size_t(ax / 8)]);
    } else {
        if (whiteKept_) {
            // The same probes on the bits of white paper, as the destination stood at the last flush,
            // and the queued strokes.
            for (int tries = 0; tries < 250; ++tries) {
                const int ax = positionAt(probeAheadX_, w_);
                __builtin_prefetch(&white_[size_t(positionAt(probeAheadY_, h_)) * whiteLine_ + size_t(ax / 8)]);
                x = RandomInt(w_ - 2) + 1;
                y = RandomInt(h_ - 2) + 1;
                if ((white_[size_t(y) * whiteLine_ + size_t(x / 8)] >> (x % 8) & 1) &&
                    (queued_ == 0 || !queuedPaints(x, y)))
                    break;
            }
        } else {
            for (int tries = 0; tries < 250; ++tries) {
                __builtin_prefetch(dstRows_[size_t(positionAt(probeAheadY_, h_))] + 3 * positionAt(probeAheadX_, w_));
                x = RandomInt(w_ - 2) + 1;
                y = RandomInt(h_ - 2) + 1;
                const uint8_t* p = dstRows_[size_t(y)] + 3 * x;
                if (p[0] + p[1] + p[2] > 764) break;
            }
        }
    }

    const uint8_t* mid = srcRows_[size_t(y)];
    int gv = 0, gh = 0;
    int g = 0;
    if (level < 1700) {
        // Most strokes here fail the edge test whatever t is: one bit tells those.
        if (surelyFails_[size_t(y) * failLine_ + size_t(x / 8)] >> (x % 8) & 1) {
            RandomInt(P3_);
            return false;
        }
        g = edges_[size_t(y) * size_t(w_) + size_t(x)];
        const int t = RandomInt(P3_);
        if (g < s_.Q - t) return false;
        edgeAt(x, y, gv, gh);
    } else {
        edgeAt(x, y, gv, gh);
        g = std::abs(gh) + std::abs(gv);
        RandomInt(P3_);  // drawn, though these levels take no edge test
    }
    g = g / 128 + 1;

    const int k = std::min(RandomInt(std::max((prevL_ + prevW_) / 6 - g / 4, 0)) + 1, 5);
    const Rgb C = toolkit::pixel24(mid, x);
    float a;
    if (g <= 1)
        a = float(RandomInt(628) / 100.0);
    else
        a = float(double(std::atan2(float(gv), float(gh))) + 1.5707);
    int L = RandomInt(g / 2 + level / 80) + 2;
    int Wd = RandomInt(level / 65) + 1;
    if (passesKept_) passesAt_ += g <= 1 ? 7 : 6;  // x, y, t, k, the angle when drawn, L, Wd
    if (level >= 1700) {
        L = std::max(20, std::min(b_.w, L * 180 / 100));
        Wd = std::max(20, std::min(b_.h, Wd * 220 / 100));
    }
    if (ctx_.panel.CheckBox8) {
        const int f = full_ ? 3 : 2;
        L *= f;
        Wd *= f;
    }
    const int dx = int(toolkit::Floor(std::cos(double(a)) * L));
    const int dy = int(toolkit::Floor(std::sin(double(a)) * L));
    int x0 = x - dx, y0 = y - dy;
    const int x1 = x + dx, y1 = y + dy;
    if (full_) {
        x0 = std::clamp(x0, 0, w_ - 1);
        y0 = std::clamp(y0, 0, h_ - 1);
    }
    if (Wd >= b_.h) Wd = b_.h - 1;
    const int hx = b_.w / 2, hy = b_.h / 2;
    const int rx = std::min(hx, Wd * 143 / 100), ry = std::min(hy, Wd * 143 / 100);
    const int64_t Ld = level < 1701 ? int64_t(Wd) * L : 3 * int64_t(Wd) * L;
    prevL_ = L;
    prevW_ = Wd;

    const int64_t ddx = x1 - x0, ddy = y1 - y0;
    const int steps = int(toolkit::Floor(std::sqrt(double(ddy * ddy + ddx * ddx))));
    const int T = s_.Lmin + 50 + s_.K / 3;
    const bool coarse = level > T || Wd > 25 || L > 25 || g < 10;
    const bool small = Wd < 5 && L < 5 && g > 16;
    const int wd2 = Wd * Wd;
    const bool stopsInside = level < 1700;
    const DabInk ink = detail::MakeDabInk(C, level < 1701 ? k : 0, coarse, small, s_.K, dstEnd_, srcEnd_);
    blend_.prepare(ink, prepared_);
    for (int dy = 0; dy <= ry; ++dy) {
        const int room = wd2 - dy * dy;
        int half = -1;
        if (room >= 0) {
            half = int(std::sqrt(double(room)));
            while (half * half > room) --half;
            while ((half + 1) * (half + 1) <= room) ++half;
        }
        halfWidths_[size_t(dy)] = half;
    }
    const Path path{x0, y0, x1, y1, steps, rx, ry, Ld, stopsInside};
    if (threads_ > 1) {
        Cut cut{steps + 1, 0, -1};
        if (cannotRunOut(path, ink)) {
            enqueue(path, ink, cut);
            return false;
        }
        if (int64_t(steps) * (2 * ry) * (2 * rx) >= kSharedWork) {
            enqueue(path, ink, cut, true);
            return flush();
        }
        const bool ranOut = measureRunOut(path, ink, cut);
        enqueue(path, ink, cut);
        return ranOut;
    }
    return paintAlone(path, ink);
}

void Painter::findPasses() {
    passesKept_ = true;
    passes_.resize(kStretch);
    passesAt_ = 0;
    const uint32_t from = toolkit::RandSeed;
    const uint32_t wx = uint32_t(w_ - 2), hy = uint32_t(h_ - 2), p3 = uint32_t(P3_);
    const int Q = s_.Q;
    toolkit::ParallelFor(0, kStretch, kStretch / 64, [&](int i0, int i1) {
        uint32_t s1 = toolkit::SeedJump::by(uint64_t(i0) + 1).apply(from);
        uint32_t s2 = s1 * 134775813u + 1u, s3 = s2 * 134775813u + 1u;
        for (int i = i0; i < i1; ++i) {
            const int x = int((uint64_t(wx) * s1) >> 32) + 1, y = int((uint64_t(hy) * s2) >> 32) + 1;
            const int code = edgeCodes_[size_t(y) * failLine_ + size_t(x / 8)] >> (x % 8) & 0x101;
            bool pass = code == 0x100;
            if (code == 0) {
                const int t = int((uint64_t(p3) * s3) >> 32);
                pass = !(edges_[size_t(y) * size_t(w_) + size_t(x)] < Q - t);
            }
            passes_[size_t(i)] = uint8_t(pass);
            s1 = s2, s2 = s3, s3 = s3 * 134775813u + 1u;
        }
    });
}

void Painter::keepWhite(int r, int c0, int c1) {
    const uint8_t* row = dstRows_[size_t(r)];
    uint8_t* bits = white_.data() + size_t(r) * whiteLine_;
    for (int b = c0 / 8; b <= c1 / 8; ++b) {
        if (bits[b] == 0) continue;  // paint never turns white again
        uint8_t v = 0;
        for (int x = 8 * b; x < std::min(8 * b + 8, w_); ++x) {
            const uint8_t* p = row + 3 * x;
            v |= uint8_t((p[0] & p[1] & p[2]) == 255) << (x - 8 * b);
        }
        bits[b] = v;
    }
}

void Painter::edgeAt(int x, int y, int& gv, int& gh) const {
    const uint8_t* up = srcRows_[size_t(y - 1)];
    const uint8_t* mid = srcRows_[size_t(y)];
    const uint8_t* dn = srcRows_[size_t(y + 1)];
    gv = INT32_MIN, gh = INT32_MIN;
    for (int c = 2; c >= 0; --c) {
        const int l = 3 * (x - 1) + c, m = 3 * x + c, r = 3 * (x + 1) + c;
        gv = std::max(gv, 3 * up[l] + 10 * up[m] + 3 * up[r] - 3 * dn[l] - 10 * dn[m] - 3 * dn[r]);
        gh = std::max(gh, 3 * up[l] + 10 * mid[l] + 3 * dn[l] - 3 * up[r] - 10 * mid[r] - 3 * dn[r]);
    }
}

bool Painter::paintAlone(const Path& path, const DabInk& ink) {
    const int steps = path.steps, rx = path.rx, ry = path.ry;
    const int64_t Ld = path.Ld;
    const bool stopsInside = path.stopsInside;
    const int hx = b_.w / 2, hy = b_.h / 2;
    int64_t n = 0;
    const uint8_t* alpha = b_.alpha.data();
    const uint8_t* shadeOf = b_.shade.data();
    for (int s = 1; s <= steps; ++s) {
        const int px = path.cx(s), py = path.cy(s);
        const int r0 = std::max(py - ry, 0), r1 = std::min(h_ - 1, py + ry - 1);
        const int q0 = std::max(px - rx, 0), q1 = std::min(w_ - 1, px + rx - 1);
        for (int r = r0; r <= r1; ++r) {
            // The columns within Wd of the dab centre on this row.
            const int half = halfWidths_[size_t(std::abs(r - py))];
            if (half >= 0) {
                const int qa = std::max(q0, px - half);
                const int count = std::min(q1, px + half) - qa + 1;
                if (count > 0) {
                    const ptrdiff_t bi = ptrdiff_t(hy + r - py) * b_.w + (hx - px) + qa;  // brush under column qa
                    uint8_t* dp = dstRows_[size_t(r)] + 3 * qa;
                    const uint8_t* sp = srcRows_[size_t(r)] + 3 * qa;
                    if (stopsInside && n + count > Ld) {
                        // The paint may run out within this row: paint up to the pixel where it does.
                        const int upTo = paintableBeforeRunOut(sp, alpha + bi, count, ink, n, Ld);
                        n += blend_.row(dp, sp, alpha + bi, shadeOf + bi, upTo, prepared_);
                        if (upTo < count) return true;
                    } else {
                        n += blend_.row(dp, sp, alpha + bi, shadeOf + bi, count, prepared_);
                    }
                }
            }
            if (n > Ld) return true;
        }
        if (n > Ld) return true;
    }
    return n > Ld;
}

bool Painter::cannotRunOut(const Path& path, const DabInk& ink) const {
    const int R0 = std::max(std::min(path.y0, path.y1) - path.ry, 0);
    const int R1 = std::min(h_ - 1, std::max(path.y0, path.y1) + path.ry - 1);
    const int C0 = std::max(std::min(path.x0, path.x1) - path.rx, 0);
    const int C1 = std::min(w_ - 1, std::max(path.x0, path.x1) + path.rx - 1);
    if (R0 > R1 || C0 > C1) return true;
    // The mix lies between the colour and its light version in every channel, so a source channel in
    // [lo, hi] is at most max(hi - C, P - lo) from it.
    for (int ty = R0 / kTile; ty <= R1 / kTile; ++ty) {
        const uint8_t* lo = tileLow_.data() + size_t(ty) * tilesX_ * 3;
        const uint8_t* hi = tileHigh_.data() + size_t(ty) * tilesX_ * 3;
        for (int tx = C0 / kTile; tx <= C1 / kTile; ++tx) {
            int d = 1;
            for (int c = 0; c < 3; ++c) d += std::max(hi[3 * tx + c] - ink.Cc[c], ink.Pc[c] - lo[3 * tx + c]);
            if (d >= 500) return false;
        }
    }
    return true;
}

bool Painter::measureRunOut(const Path& path, const DabInk& ink, Cut& cut) {
    const int steps = path.steps, ry = path.ry, rows = 2 * ry;
    if (steps <= 0 || rows <= 0) return false;
    const int hx = b_.w / 2, hy = b_.h / 2;
    const uint8_t* alpha = b_.alpha.data();
    // Row k of dab s is row py - ry + k.
    rowCounts_.resize(size_t(steps) * size_t(rows));
    const auto countSteps = [&](int s0, int s1) {
        for (int s = s0; s < s1; ++s) {
            const int px = path.cx(s), py = path.cy(s);
            int* out = rowCounts_.data() + size_t(s - 1) * size_t(rows);
            for (int k = 0; k < rows; ++k) {
                const int r = py - ry + k;
                int qa = 0, count = 0;
                if (r >= 0 && r < h_) dabSpan(path, px, py, r, qa, count);
                out[k] = count > 0 ? blend_.count(srcRows_[size_t(r)] + 3 * qa,
                                                  alpha + ptrdiff_t(hy + r - py) * b_.w + (hx - px) + qa, count,
                                                  prepared_)
                                   : 0;
            }
        }
    };
    countSteps(1, steps + 1);
    return cutFromCounts(path, ink, cut);
}

bool Painter::cutFromCounts(const Path& path, const DabInk& ink, Cut& cut) const {
    const int steps = path.steps, ry = path.ry, rows = 2 * ry;
    if (steps <= 0 || rows <= 0) return false;
    const int hx = b_.w / 2, hy = b_.h / 2;
    const uint8_t* alpha = b_.alpha.data();
    // The counts in painting order: the paint runs out after the row that takes it past the load, or
    // below level 1700 at the pixel that does.
    int64_t n = 0;
    const int* c = rowCounts_.data();
    for (int s = 1; s <= steps; ++s)
        for (int k = 0; k < rows; ++k, ++c) {
            if (*c == 0) continue;
            if (path.stopsInside && n + *c > path.Ld) {
                const int px = path.cx(s), py = path.cy(s);
                const int r = py - ry + k;
                int qa = 0, count = 0;
                dabSpan(path, px, py, r, qa, count);
                const int upTo = paintableBeforeRunOut(srcRows_[size_t(r)] + 3 * qa,
                                                       alpha + ptrdiff_t(hy + r - py) * b_.w + (hx - px) + qa, count,
                                                       ink, n, path.Ld);
                cut = Cut{s, r, upTo};
                return true;
            }
            n += *c;
            if (n > path.Ld) {
                cut = Cut{s, path.cy(s) - ry + k, -1};
                return true;
            }
        }
    return false;
}

void Painter::enqueue(const Path& path, const DabInk& ink, const Cut& cut, bool tried) {
    if (queue_.size() <= queued_) queue_.resize(queued_ + 1);
    Queued& q = queue_[queued_];
    q.path = path;
    q.ink = ink;
    // Blocks side by side write only their own rows: a row's blend must not write back bytes past its
    // last pixel, which may be the next row's.
    q.ink.dstEnd = dstRows_[0];
    q.R0 = std::max(std::min(path.y0, path.y1) - path.ry, 0);
    q.R1 = std::min(h_ - 1, std::max(path.y0, path.y1) + path.ry - 1);
    q.C0 = std::max(std::min(path.x0, path.x1) - path.rx, 0);
    q.C1 = std::min(w_ - 1, std::max(path.x0, path.x1) + path.rx - 1);
    q.halves.assign(halfWidths_.begin(), halfWidths_.begin() + path.ry + 1);
    q.cut = cut;
    q.tried = tried;
    ++queued_;
    queuedWork_ += int64_t(path.steps) * (2 * path.ry) * (2 * path.rx);
    if (!tried && (queued_ >= (whiteKept_ ? kQueueStrokes : kQueueStrokesLow) || queuedWork_ >= kQueueWork)) {
        flush();
    }
}

bool Painter::queuedPaints(int x, int y) const {
    const int hx = b_.w / 2, hy = b_.h / 2;
    for (size_t i = 0; i < queued_; ++i) {
        const Queued& q = queue_[i];
        if (x < q.C0 || x > q.C1 || y < q.R0 || y > q.R1) continue;
        const Path& p = q.path;
        const DabInk& ink = q.ink;
        const int lastStep = std::min(p.steps, q.cut.step);
        for (int s = 1; s <= lastStep; ++s) {
            const int px = p.cx(s), py = p.cy(s);
            if (y < py - p.ry || y > py + p.ry - 1) continue;
            if (s == q.cut.step && y > q.cut.row) continue;
            const int half = q.halves[size_t(std::abs(y - py))];
            if (half < 0) continue;
            const int qa = std::max({px - p.rx, 0, px - half});
            int qb = std::min({w_ - 1, px + p.rx - 1, px + half});
            if (s == q.cut.step && y == q.cut.row && q.cut.count >= 0) qb = std::min(qb, qa + q.cut.count - 1);
            if (x < qa || x > qb) continue;
            // The dab on this one pixel, still white: any cover the blend applies leaves it off white.
            const size_t bi = size_t(ptrdiff_t(hy + y - py) * b_.w + (hx - px) + x);
            uint8_t pixel[3] = {255, 255, 255};
            blendRow(pixel, srcRows_[size_t(y)] + 3 * x, &b_.alpha[bi], &b_.shade[bi], 1, ink);
            if (pixel[0] + pixel[1] + pixel[2] <= 764) return true;
        }
    }
    return false;
}

void Painter::paintRows(const Queued& q, int ra, int rb, const PreparedInk& prepared, bool counts) {
    const int hx = b_.w / 2, hy = b_.h / 2;
    const uint8_t* alpha = b_.alpha.data();
    const uint8_t* shadeOf = b_.shade.data();
    const Path& p = q.path;
    const int steps = p.steps, rows = 2 * p.ry;
    const int lastStep = std::min(steps, q.cut.step);
    for (int s = 1; s <= lastStep; ++s) {
        const int px = p.cx(s), py = p.cy(s);
        const int r0 = std::max(py - p.ry, ra);
        const int r1 = std::min({rb, py + p.ry - 1, s == q.cut.step ? q.cut.row : INT32_MAX});
        const int q0 = std::max(px - p.rx, 0), q1 = std::min(w_ - 1, px + p.rx - 1);
        for (int r = r0; r <= r1; ++r) {
            const int half = q.halves[size_t(std::abs(r - py))];
            if (half < 0) continue;
            const int qa = std::max(q0, px - half);
            int count = std::min(q1, px + half) - qa + 1;
            if (s == q.cut.step && r == q.cut.row && q.cut.count >= 0) count = std::min(count, q.cut.count);
            if (count <= 0) continue;
            const ptrdiff_t bi = ptrdiff_t(hy + r - py) * b_.w + (hx - px) + qa;
            const int n = blend_.row(dstRows_[size_t(r)] + 3 * qa, srcRows_[size_t(r)] + 3 * qa, alpha + bi,
                                     shadeOf + bi, count, prepared);
            if (counts) rowCounts_[size_t(s - 1) * size_t(rows) + size_t(r - (py - p.ry))] = n;
        }
    }
}

bool Painter::flush() {
    if (queued_ == 0) return false;
    int R0 = h_, R1 = -1;
    for (size_t i = 0; i < queued_; ++i)
        if (queue_[i].R0 <= queue_[i].R1) R0 = std::min(R0, queue_[i].R0), R1 = std::max(R1, queue_[i].R1);
    Queued* tried = queue_[queued_ - 1].tried ? &queue_[queued_ - 1] : nullptr;
    if (R0 > R1) {
        queued_ = 0;
        queuedWork_ = 0;
        return false;
    }
    // The tried stroke's rows and white bytes as they stand before it, row by row.
    size_t keptLine = 0, whiteBytes = 0;
    if (tried) {
        tried->tried = false;
        if (tried->C0 > tried->C1 || tried->R0 > tried->R1) {
            tried = nullptr;
        } else {
            keptLine = size_t(tried->C1 - tried->C0 + 1) * 3;
            keptRows_.resize(keptLine * size_t(tried->R1 - tried->R0 + 1));
            whiteBytes = size_t(tried->C1 / 8 - tried->C0 / 8 + 1);
            if (whiteKept_) keptWhite_.resize(whiteBytes * size_t(tried->R1 - tried->R0 + 1));
            rowCounts_.assign(size_t(tried->path.steps) * size_t(2 * tried->path.ry), 0);
        }
    }
    // The pixels just before the tried stroke paints them; the white bits before this block takes any
    // stroke's.
    const auto keepPixels = [&](int ra, int rb) {
        for (int r = std::max(tried->R0, ra); r <= std::min(tried->R1, rb); ++r)
            std::memcpy(keptRows_.data() + size_t(r - tried->R0) * keptLine, dstRows_[size_t(r)] + 3 * tried->C0,
                        keptLine);
    };
    const auto keepBits = [&](int ra, int rb) {
        for (int r = std::max(tried->R0, ra); r <= std::min(tried->R1, rb); ++r)
            std::memcpy(keptWhite_.data() + size_t(r - tried->R0) * whiteBytes,
                        white_.data() + size_t(r) * whiteLine_ + size_t(tried->C0 / 8), whiteBytes);
    };
    const auto body = [&](int block) {
        const int ra = R0 + block * kBlockRows, rb = std::min(R1, ra + kBlockRows - 1);
        if (tried && whiteKept_) keepBits(ra, rb);
        for (size_t i = 0; i < queued_; ++i) {
            const Queued& q = queue_[i];
            if (q.R1 < ra || q.R0 > rb) continue;
            PreparedInk prepared;  // here: the queue's storage need not keep the lanes' alignment
            blend_.prepare(q.ink, prepared);
            if (&q == tried) keepPixels(ra, rb);
            paintRows(q, ra, rb, prepared, &q == tried);
        }
        if (whiteKept_)
            for (size_t i = 0; i < queued_; ++i) {
                const Queued& q = queue_[i];
                if (q.C0 > q.C1) continue;
                for (int r = std::max(q.R0, ra); r <= std::min(q.R1, rb); ++r) keepWhite(r, q.C0, q.C1);
            }
    };
    const int blocks = (R1 - R0) / kBlockRows + 1;
    if (queuedWork_ < kSharedWork) {
        for (int b = 0; b < blocks; ++b) body(b);
    } else {
        // Each block of rows takes every queued stroke over its own rows in stroke order, so each pixel
        // sees the same blends in the same order as when one thread paints them all.
        toolkit::ParallelFor(0, blocks, 1, [&](int b0, int b1) {
            for (int b = b0; b < b1; ++b) body(b);
        });
    }
    queued_ = 0;
    queuedWork_ = 0;
    if (!tried) return false;
    Cut cut{};
    if (!cutFromCounts(tried->path, tried->ink, cut)) return false;
    // The paint ran out: the stroke's rows as they were before it, then the stroke as far as the cut.
    // (The white bits were kept before the whole queue: their bytes are taken again from the pixels.)
    tried->cut = cut;
    const int triedBlocks = (tried->R1 - tried->R0) / kBlockRows + 1;
    toolkit::ParallelFor(0, triedBlocks, 1, [&](int b0, int b1) {
        PreparedInk prepared;
        blend_.prepare(tried->ink, prepared);
        for (int b = b0; b < b1; ++b) {
            const int ra = tried->R0 + b * kBlockRows, rb = std::min(tried->R1, ra + kBlockRows - 1);
            for (int r = ra; r <= rb; ++r) {
                std::memcpy(dstRows_[size_t(r)] + 3 * tried->C0, keptRows_.data() + size_t(r - tried->R0) * keptLine,
                            keptLine);
                if (whiteKept_)
                    std::memcpy(white_.data() + size_t(r) * whiteLine_ + size_t(tried->C0 / 8),
                                keptWhite_.data() + size_t(r - tried->R0) * whiteBytes, whiteBytes);
            }
            paintRows(*tried, ra, rb, prepared, false);
            if (whiteKept_)
                for (int r = ra; r <= rb; ++r) keepWhite(r, tried->C0, tried->C1);
        }
    });
    return true;
}

void paint(StyleContext& ctx, Bitmap& Source, Bitmap& Destination, int P1, int P2, int P3, int P4, int P5,
           bool full) {
    toolkit::SetRandSeed(69006);
    Source.setPixelFormat(PixelFormat::pf24bit);
    const int W = Source.width(), H = Source.height();
    toolkit::checkLimits(W, H);
    Destination.setPixelFormat(PixelFormat::pf24bit);
    if (Destination.width() != W || Destination.height() != H) Destination.setSize(W, H);
    Destination.fill(toolkit::kWhite);

    Bitmap& img = ctx.panel.PreviewImage;
    img.canvasState().pen.color = kPreviewPen;
    img.canvasState().brush.color = toolkit::kWhite;
    const bool preview = ctx.previewMode();
    if (preview) {
        Canvas(img).fillRect(Rect{0, 0, 220, 220});
        ctx.processMessages();
    }
    ReportProgress(ctx, 0, 100, 1, 1);
    toolkit::AdjustSaturation(ctx, Source, (P5 - 128) * 100 / 128);

    const detail::Brush3DSetup setup = detail::Brush3DNumbers(W, H, P1, P2, P3, P4);
    Relief brush = loadRelief(ctx);
    for (uint8_t& a : brush.alpha) a = uint8_t(std::min(a * setup.K / 255, 255));
    // The edge kernel needs a pixel on each side of every stroke's centre.
    const bool paintable = W >= 3 && H >= 3 && !brush.empty();
    Painter painter(ctx, Source, Destination, brush, setup, P2, P3, full);

    int D = 0;
    int lastCount = 0;
    for (int level = setup.Ltop; level >= setup.Lmin; --level) {
        if (level <= 1570) {
            D = (1600 - level) / 40;
            if (level <= setup.Lmin + 500) D *= 3;
        }
        for (int batch = 0; batch < setup.batches; ++batch) {
            if (level % 2 == 0) {
                if (ctx.flags.AbortRequested) {
                    painter.flush();
                    ReportProgress(ctx, 101, 100, 1, 1);
                    return;
                }
                const int E = std::max(D * P2 / 40, 0);
                int count = 0;
                for (int s = 0; s <= E; ++s) {
                    if (paintable && painter.stroke(level)) break;
                    ++count;
                    ctx.processMessages();
                }
                lastCount = count;
            }
            if ((level + lastCount) % (35 - level / 120) == 0) {
                if (preview) {
                    painter.flush();
                    toolkit::ShowPreviewProgress(ctx, Destination, -1);
                } else {
                    // Strokes still queued are only not shown yet: nothing paints while events run.
                    if (ctx.views.showsWork()) painter.flush();
                    ctx.views.refreshResult();
                    ctx.processMessages();
                    ReportProgress(ctx, 1850 - level, 1850 - setup.Lmin, 1, 1);
                }
            }
        }
    }
    painter.flush();
    for (int k = 0; k < 3; ++k) toolkit::Sharpen3x3(Destination);
    ReportProgress(ctx, 101, 100, 1, 1);
}

}  // namespace

namespace detail {

Brush3DSetup Brush3DNumbers(int width, int height, int P1, int P2, int P3, int P4) {
    Brush3DSetup s;
    s.Lmin = 4 * P1;
    s.Ltop = 1800 + std::min(P2 / 2, 50);
    s.Q = 10 * P3;
    s.K = P4 / 2 + 128;
    s.batches = std::max((width / 20) * (height / 20) / 100, 1);
    return s;
}

DabInk MakeDabInk(Rgb colour, int divisor, bool coarse, bool small, int K, const uint8_t* dstEnd,
                  const uint8_t* srcEnd) {
    DabInk ink;
    const int C[3] = {colour.b, colour.g, colour.r};
    for (int c = 0; c < 3; ++c) ink.Cc[c] = C[c], ink.Pc[c] = std::min(2 * C[c], 255);
    ink.alphaMul = divisor > 0 ? magic(1, divisor) : magic(10, 15);
    ink.gentleBelow = !coarse || small ? INT32_MAX : K / 3 + 1;
    ink.softMul = coarse ? magic(10, 18) : magic(10, 22);
    ink.hardMul = magic(10, 12);
    ink.dstEnd = dstEnd;
    ink.srcEnd = srcEnd;
    return ink;
}

int BlendDabRow(DabRowKind kind, uint8_t* dst, const uint8_t* src, const uint8_t* alpha, const uint8_t* shade,
                int count, const DabInk& ink) {
    const RowBlend blend = rowBlendOf(DabRowsAvailable(kind) ? kind : DabRowKind::Plain);
    PreparedInk prepared;
    blend.prepare(ink, prepared);
    return blend.row(dst, src, alpha, shade, count, prepared);
}

int CountDabRow(DabRowKind kind, const uint8_t* src, const uint8_t* alpha, int count, const DabInk& ink) {
    const RowBlend blend = rowBlendOf(DabRowsAvailable(kind) ? kind : DabRowKind::Plain);
    PreparedInk prepared;
    blend.prepare(ink, prepared);
    return blend.count(src, alpha, count, prepared);
}

bool DabRowsAvailable(DabRowKind kind) {
#ifdef ARTEMOR_DAB_LANES
    static const bool avx2 = toolkit::CanUseVectors(toolkit::VectorLevel::Avx2);
    static const bool avx512 =
        toolkit::CanUseVectors(toolkit::VectorLevel::Avx512, toolkit::kAvx512Vl | toolkit::kAvx512Vbmi);
#else
    const bool avx2 = false, avx512 = false;
#endif
    switch (kind) {
    case DabRowKind::Lanes32: return avx512;
    case DabRowKind::Lanes16: return avx2;
    default: return true;
    }
}

}  // namespace detail

void Paint3DBrush(StyleContext& ctx, Bitmap& Source, Bitmap& Destination, int P1, int P2, int P3, int P4, int P5) {
    paint(ctx, Source, Destination, P1, P2, P3, P4, P5, false);
}

void Paint3DBrushFull(StyleContext& ctx, Bitmap& Source, Bitmap& Destination, int P1, int P2, int P3, int P4,
                      int P5) {
    paint(ctx, Source, Destination, P1, P2, P3, P4, P5, true);
}

void PaintBrushStrokePath(StyleContext& ctx, Bitmap& target, const std::vector<toolkit::Point>& points, int count,
                          int R, Rgb paint, Rgb second) {
    const Relief brush = loadRelief(ctx);
    target.setPixelFormat(PixelFormat::pf24bit);
    const int W = target.width(), H = target.height();
    if (brush.empty() || W == 0 || H == 0 || count < 1 || int(points.size()) < count + 1) return;
    if (R >= brush.h) R = brush.h - 1;
    Bitmap copy;
    copy.assign(target);
    copy.scanLine(0);  // a copy of its own, not shared with the target
    int pc[3] = {paint.b, paint.g, paint.r};
    const int sc[3] = {second.b, second.g, second.r};
    const int hx = brush.w / 2, hy = brush.h / 2;
    for (int i = 1; i <= count; ++i) {
        const toolkit::Point a = points[size_t(i - 1)], b = points[size_t(i)];
        const double len = std::sqrt(double(b.x - a.x) * (b.x - a.x) + double(b.y - a.y) * (b.y - a.y));
        const int Ls = int(toolkit::Floor(len));
        for (int s = 1; s <= Ls; ++s) {
            const int sx = int((int64_t(b.x) * s + int64_t(a.x) * (Ls - s)) / Ls);
            const int sy = int((int64_t(b.y) * s + int64_t(a.y) * (Ls - s)) / Ls);
            if (sx >= 0 && sx < W - 1 && sy >= 0 && sy < H - 1) {
                const uint8_t* cp = copy.scanLine(sy) + 3 * sx;
                for (int c = 0; c < 3; ++c) pc[c] = (pc[c] * 97 + cp[c] * 3) / 100;
            }
            const int y0 = std::max(sy - hy, 0), y1 = std::min(sy - hy + brush.h, H);
            const int x0 = std::max(sx - hx, 0), x1 = std::min(sx - hx + brush.w, W);
            for (int y = y0; y < y1; ++y) {
                uint8_t* row = target.scanLine(y);
                for (int x = x0; x < x1; ++x) {
                    const int ddx = x - sx, ddy = y - sy;
                    if (ddx * ddx + ddy * ddy > R * R) continue;
                    const size_t bi = size_t(y - sy + hy) * brush.w + size_t(x - sx + hx);
                    const int al = brush.alpha[bi], a7 = al / 7, shade = brush.shade[bi];
                    uint8_t* p = row + 3 * x;
                    for (int c = 0; c < 3; ++c) {
                        const int mix = (pc[c] * al + sc[c] * (255 - al)) / 255;
                        p[c] = toolkit::clampByte(((255 - a7) * p[c] + (a7 * shade * mix) / 255) / 255);
                    }
                }
            }
        }
    }
}

namespace {

void previewBrush3D(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    Bitmap a, b;
    a.assign(crop);
    b.assign(crop);
    Paint3DBrush(ctx, a, b, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    toolkit::ApplySoftenAndTexture(ctx, b, dst);
}

void retouchBrush3D(StyleContext& ctx, Bitmap& patch, Bitmap& dst) {
    Paint3DBrush(ctx, patch, dst, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    Canvas(patch).draw(0, 0, dst);
    toolkit::ApplySoftenAndTexture(ctx, patch, dst);
}

}  // namespace

void ProcessPainting10(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host);
    Bitmap copy = SourceCopy(ctx);
    ReportProgress(ctx, 0, 100, 1, 1);
    Paint3DBrushFull(ctx, copy, ctx.main.Image2, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    toolkit::ApplySoftenAndTexture(ctx, ctx.main.Image2, ctx.main.Image2);
    ReportProgress(ctx, 101, 100, 1, 1);
    EndRun(ctx, host, nullptr);
}

void FillBrush3DRows(StyleRow& row) {
    if (row.index != 28) return;
    row.fullRun = ProcessPainting10;
    row.preview = previewBrush3D;
    row.retouch = retouchBrush3D;
}

}  // namespace styles
