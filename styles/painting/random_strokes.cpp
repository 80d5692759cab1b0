#include "styles/painting/random_strokes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ARTEMOR_STROKES_AVX2 1
#endif

#include "styles/run_common.h"
#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/large_pages.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/resample.h"
#include "toolkit/row_access.h"
#include "toolkit/rotate.h"
#include "toolkit/sobel.h"
#include "toolkit/texture.h"
#include "toolkit/vector_level.h"

namespace styles {

using toolkit::Canvas;
using toolkit::PixelFormat;
using toolkit::Random;
using toolkit::RandomInt;
using toolkit::Rect;
using toolkit::ReportProgress;
using toolkit::Rgb;

int64_t StrokeBudget(int W, int H, int P1, int P2, int P3, int factor, int64_t cap, int maxFactor) {
    int64_t B = (int64_t(W) * H / 2) * P3;
    B = B / ((P2 - P1) / 100 + 1);
    B = B * factor;
    if (B > cap) B = cap;
    return B * maxFactor;
}

namespace detail {

namespace {

std::atomic<AheadMode> g_aheadMode{AheadMode::Measured};
std::atomic<bool> g_dropProofs{true};
std::atomic<int64_t> g_runShare{64};

constexpr int kSheetTile = 250;     // brush tiles of the sheet are 250 x 250, 5 to a row
constexpr int kSheetTiles = 38;     // tiles 0..37 hold brushes
constexpr int kCoverLimit = 250;    // a brush pixel whose red is below this belongs to the brush
constexpr Rgb kPreviewPen{0x80, 0xBE, 0xFF};

inline int absDiff(int a, int b) { return a > b ? a - b : b - a; }

// Waits until another thread sets `flag`. A thread taken off its core holds the others up: after a
// while of looking the wait gives its core away at each look.
inline void awaitFlag(const std::atomic<bool>& flag) {
    for (int spins = 0; !flag.load(std::memory_order_acquire); ++spins) {
        if (spins < 4096) {
#ifdef __SSE2__
            _mm_pause();
#endif
        } else {
            std::this_thread::yield();
        }
    }
}

// Asks for the cache line holding p. The compiler takes a loop of nothing but prefetch hints for an
// empty one and drops it; a hint it must keep is written out.
inline void prefetchLine(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p);
#endif
}

#ifdef __SSE2__
// A mask of the first n bytes of a block (n below 16).
inline __m128i spanEnd(int n) {
    alignas(16) static const uint8_t window[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 16 - n));
}
#endif
// Blocks read up to this many bytes past a span's end: the pictures and the brush tables are padded.
constexpr size_t kSpanPadding = 64;

#ifdef ARTEMOR_STROKES_AVX2
// Where the processor has them, spans are summed, compared and painted with blocks twice as wide: the
// same integer sums and the same bytes, in fewer steps.
// Short spans, such as a small brush's rows, stay with the narrow blocks: the wide ones would read
// further past their ends for the same few bytes.
constexpr int kWideFrom = 64;

std::atomic<bool> g_wideAllowed{true};

bool haveAvx2() {
    static const bool avx2 = toolkit::CanUseVectors(toolkit::VectorLevel::Avx2);
    return avx2 && g_wideAllowed.load(std::memory_order_relaxed);
}

// A mask of the first n bytes of a 32-byte block (n below 32).
[[gnu::target("avx2")]] inline __m256i spanEnd32(int n) {
    alignas(32) static const uint8_t window[64] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window + 32 - n));
}

// Byte i of channelMask32(phase, c) is set where byte i of a 32-byte block starting with channel
// `phase` is channel c.
[[gnu::target("avx2")]] inline __m256i channelMask32(int phase, int c) {
    alignas(32) static const auto table = [] {
        std::array<std::array<std::array<uint8_t, 32>, 3>, 3> t{};
        for (int p = 0; p < 3; ++p)
            for (int ch = 0; ch < 3; ++ch)
                for (int i = 0; i < 32; ++i) t[size_t(p)][size_t(ch)][size_t(i)] = (i + p) % 3 == ch ? 0xFF : 0;
        return t;
    }();
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(table[size_t(phase)][size_t(c)].data()));
}

[[gnu::target("avx2")]] inline __m128i foldLanes(__m128i acc, __m256i v) {
    return _mm_add_epi64(acc, _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

// The sums of RunSums::add, 32 bytes at a time, added to its four accumulators.
[[gnu::target("avx2")]] void addSumsAvx2(const uint8_t* sp, const uint8_t* dp, const uint8_t* in, int bytes,
                                         __m128i& error, __m128i& all, __m128i& blue, __m128i& green) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i e = zero, a = zero, b = zero, g = zero;
    // A block starting at byte q begins with channel q mod 3: 0, 2, 1, 0, ... for q = 0, 32, 64, ...
    for (int q = 0, phase = 0; q < bytes; q += 32, phase = phase == 0 ? 2 : phase - 1) {
        __m256i mk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + q));
        if (bytes - q < 32) mk = _mm256_and_si256(mk, spanEnd32(bytes - q));
        const __m256i sv = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp + q)), mk);
        const __m256i dv = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp + q)), mk);
        e = _mm256_add_epi64(e, _mm256_sad_epu8(sv, dv));
        a = _mm256_add_epi64(a, _mm256_sad_epu8(sv, zero));
        b = _mm256_add_epi64(b, _mm256_sad_epu8(_mm256_and_si256(sv, channelMask32(phase, 0)), zero));
        g = _mm256_add_epi64(g, _mm256_sad_epu8(_mm256_and_si256(sv, channelMask32(phase, 1)), zero));
    }
    error = foldLanes(error, e), all = foldLanes(all, a), blue = foldLanes(blue, b), green = foldLanes(green, g);
}

// The colour of a stroke in 16-bit lanes for the blocks of 16 bytes starting with channel 0, 1, 2.
struct WideColour {
    __m256i v[3];
};

[[gnu::target("avx2")]] WideColour wideColour(const int c[3]) {
    WideColour w;
    alignas(32) int16_t lanes[16];
    for (int p = 0; p < 3; ++p) {
        for (int i = 0; i < 16; ++i) lanes[i] = int16_t(c[(p + i) % 3]);
        w.v[p] = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
    }
    return w;
}

// BlendColour::error, 16 bytes at a time.
[[gnu::target("avx2")]] int blendErrorAvx2(const WideColour& colour, const uint8_t* sp, const uint8_t* dp,
                                           const uint16_t* keep, const uint16_t* mix, const uint8_t* in,
                                           int bytes) {
    const __m256i ones = _mm256_set1_epi16(1);
    __m256i acc = _mm256_setzero_si256();
    // A block starting at byte q begins with channel q mod 3: 0, 1, 2, 0, ... for q = 0, 16, 32, ...
    for (int q = 0, phase = 0; q < bytes; q += 16, phase = phase == 2 ? 0 : phase + 1) {
        const __m256i d = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dp + q)));
        const __m256i sv = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sp + q)));
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keep + q));
        const __m256i na = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mix + q));
        const __m256i t = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(d, a), _mm256_mullo_epi16(colour.v[phase], na)), 8);
        __m128i mk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + q));
        if (bytes - q < 16) mk = _mm_and_si128(mk, spanEnd(bytes - q));
        const __m256i diff = _mm256_and_si256(_mm256_sub_epi16(_mm256_max_epi16(sv, t), _mm256_min_epi16(sv, t)),
                                              _mm256_cvtepi8_epi16(mk));
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(diff, ones));
    }
    __m128i r = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    r = _mm_add_epi32(r, _mm_shuffle_epi32(r, _MM_SHUFFLE(1, 0, 3, 2)));
    r = _mm_add_epi32(r, _mm_shuffle_epi32(r, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(r);
}

// BlendColour::paint, 16 bytes at a time; the bytes of a block past the span get their own values back.
[[gnu::target("avx2")]] void blendPaintAvx2(const WideColour& colour, uint8_t* dp, const uint16_t* keep,
                                            const uint16_t* mix, const uint8_t* in, int bytes) {
    for (int q = 0, phase = 0; q < bytes; q += 16, phase = phase == 2 ? 0 : phase + 1) {
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dp + q));
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keep + q));
        const __m256i na = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mix + q));
        const __m256i t = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(old), a), _mm256_mullo_epi16(colour.v[phase], na)),
            8);
        const __m128i painted = _mm_packus_epi16(_mm256_castsi256_si128(t), _mm256_extracti128_si256(t, 1));
        __m128i mk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + q));
        if (bytes - q < 16) mk = _mm_and_si128(mk, spanEnd(bytes - q));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dp + q),
                         _mm_or_si128(_mm_and_si128(painted, mk), _mm_andnot_si128(mk, old)));
    }
}
#endif

// The sums a stroke is judged by, over spans of whole pixels (blue, green, red bytes) where `in` is
// set: the source's bytes per channel and the bytes' differences from the painting. Integer sums, so the order in
// which they are taken does not matter.
class RunSums {
public:
    void add(const uint8_t* sp, const uint8_t* dp, const uint8_t* in, int bytes) {
#ifdef ARTEMOR_STROKES_AVX2
        if (bytes >= kWideFrom && haveAvx2()) {
            addSumsAvx2(sp, dp, in, bytes, error_, all_, blue_, green_);
            return;
        }
#endif
        int q = 0;
#ifdef __SSE2__
        // 16 bytes at a time; a block starting at byte q begins with channel q mod 3 = block mod 3.
        const __m128i zero = _mm_setzero_si128();
        // The last block is cut to the span by a mask; the bytes read past its end are padding or the
        // next row, and never count.
        for (int phase = 0; q < bytes; q += 16, phase = phase == 2 ? 0 : phase + 1) {
            __m128i mk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + q));
            if (bytes - q < 16) mk = _mm_and_si128(mk, spanEnd(bytes - q));
            const __m128i s = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sp + q)), mk);
            const __m128i d = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dp + q)), mk);
            error_ = _mm_add_epi64(error_, _mm_sad_epu8(s, d));
            all_ = _mm_add_epi64(all_, _mm_sad_epu8(s, zero));
            blue_ = _mm_add_epi64(blue_, _mm_sad_epu8(_mm_and_si128(s, mask(phase, 0)), zero));
            green_ = _mm_add_epi64(green_, _mm_sad_epu8(_mm_and_si128(s, mask(phase, 1)), zero));
        }
#endif
        for (int c = q % 3; q < bytes; ++q, c = c == 2 ? 0 : c + 1)
            if (in[q]) {
                tail_[c] += sp[q];
                tailError_ += absDiff(sp[q], dp[q]);
            }
    }
    void total(int64_t& blue, int64_t& green, int64_t& red, int64_t& error) const {
        blue = tail_[0], green = tail_[1], red = tail_[2], error = tailError_;
#ifdef __SSE2__
        const int64_t b = lanes(blue_), g = lanes(green_);
        blue += b, green += g, red += lanes(all_) - b - g, error += lanes(error_);
#endif
    }

private:
#ifdef __SSE2__
    // Byte i of mask(phase, c) is set where byte i of a block starting with channel `phase` is channel c.
    static __m128i mask(int phase, int c) {
        alignas(16) static const auto table = [] {
            std::array<std::array<std::array<uint8_t, 16>, 3>, 3> t{};
            for (int p = 0; p < 3; ++p)
                for (int ch = 0; ch < 3; ++ch)
                    for (int i = 0; i < 16; ++i) t[size_t(p)][size_t(ch)][size_t(i)] = (i + p) % 3 == ch ? 0xFF : 0;
            return t;
        }();
        return _mm_load_si128(reinterpret_cast<const __m128i*>(table[size_t(phase)][size_t(c)].data()));
    }
    static int64_t lanes(__m128i v) { return _mm_cvtsi128_si64(v) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)); }
    __m128i error_ = _mm_setzero_si128(), all_ = _mm_setzero_si128(), blue_ = _mm_setzero_si128(),
            green_ = _mm_setzero_si128();
#endif
    int64_t tail_[3] = {0, 0, 0};
    int64_t tailError_ = 0;
};

// A stroke's colour: the difference from the source of the painting blended with it, and the blend.
class BlendColour {
public:
    BlendColour(int blue, int green, int red) : c_{blue, green, red} {
#ifdef ARTEMOR_STROKES_AVX2
        if ((wide_ = haveAvx2())) wideV_ = wideColour(c_);
#endif
#ifdef __SSE2__
        for (int p = 0; p < 3; ++p)
            v_[p] = _mm_setr_epi16(short(c_[p % 3]), short(c_[(p + 1) % 3]), short(c_[(p + 2) % 3]),
                                   short(c_[p % 3]), short(c_[(p + 1) % 3]), short(c_[(p + 2) % 3]),
                                   short(c_[p % 3]), short(c_[(p + 1) % 3]));
#endif
    }
    // Sum over a span of whole pixels of |source - (painting x keep + colour x mix) shr 8|, per byte,
    // where `in` is set.
    int error(const uint8_t* sp, const uint8_t* dp, const uint16_t* keep, const uint16_t* mix, const uint8_t* in,
              int bytes) const {
#ifdef ARTEMOR_STROKES_AVX2
        if (wide_ && bytes >= kWideFrom) return blendErrorAvx2(wideV_, sp, dp, keep, mix, in, bytes);
#endif
        int q = 0, sum = 0;
#ifdef __SSE2__
        // 8 bytes at a time, in 16-bit lanes: painting x keep + colour x mix stays below 65536.
        const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(1);
        __m128i acc = zero;
        for (int phase = 0; q < bytes; q += 8, phase = phase == 0 ? 2 : phase - 1) {
            const __m128i d = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dp + q)), zero);
            const __m128i s = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sp + q)), zero);
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + q));
            const __m128i na = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + q));
            const __m128i t =
                _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, a), _mm_mullo_epi16(v_[phase], na)), 8);
            __m128i mk = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + q));
            if (bytes - q < 8) mk = _mm_and_si128(mk, spanEnd(bytes - q));
            const __m128i diff = _mm_and_si128(_mm_sub_epi16(_mm_max_epi16(s, t), _mm_min_epi16(s, t)),
                                               _mm_unpacklo_epi8(mk, mk));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(diff, ones));
        }
        acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(1, 0, 3, 2)));
        acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(2, 3, 0, 1)));
        sum = _mm_cvtsi128_si32(acc);
#endif
        for (int c = q % 3; q < bytes; ++q, c = c == 2 ? 0 : c + 1)
            if (in[q]) sum += absDiff(sp[q], (dp[q] * keep[q] + c_[c] * mix[q]) >> 8);
        return sum;
    }

    // Blends the colour into the painting over a span where `in` is set. Blocks are written whole:
    // the bytes past the span get their own values back.
    void paint(uint8_t* dp, const uint16_t* keep, const uint16_t* mix, const uint8_t* in, int bytes) const {
#ifdef ARTEMOR_STROKES_AVX2
        if (wide_ && bytes >= kWideFrom) {
            blendPaintAvx2(wideV_, dp, keep, mix, in, bytes);
            return;
        }
#endif
        int q = 0;
#ifdef __SSE2__
        const __m128i zero = _mm_setzero_si128();
        for (int phase = 0; q < bytes; q += 8, phase = phase == 0 ? 2 : phase - 1) {
            const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dp + q));
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + q));
            const __m128i na = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + q));
            const __m128i t = _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(old, zero), a), _mm_mullo_epi16(v_[phase], na)), 8);
            __m128i mk = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + q));
            if (bytes - q < 8) mk = _mm_and_si128(mk, spanEnd(bytes - q));
            const __m128i out = _mm_or_si128(_mm_and_si128(_mm_packus_epi16(t, zero), mk), _mm_andnot_si128(mk, old));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dp + q), out);
        }
#endif
        for (int c = q % 3; q < bytes; ++q, c = c == 2 ? 0 : c + 1)
            if (in[q]) dp[q] = uint8_t((dp[q] * keep[q] + c_[c] * mix[q]) >> 8);
    }

private:
    int c_[3];
#ifdef __SSE2__
    __m128i v_[3];  // the colour in the lanes of a block of 8 bytes starting with channel 0, 1, 2
#endif
#ifdef ARTEMOR_STROKES_AVX2
    bool wide_ = false;
    WideColour wideV_{};
#endif
};

// A 24-bit picture held in one block of memory backed by large pages where the system offers them.
// The strokes land at random places all over the picture, a few rows each: with ordinary pages nearly
// every row of a stroke costs an address-translation miss, which made the painting several times slower.
class WorkPlane {
public:
    WorkPlane(int width, int height)
        : stride_(size_t(width) * 3), memory_(stride_ * size_t(height) + kSpanPadding) {}
    void release() { memory_.release(); }

    uint8_t* row(int y) { return memory_.data() + stride_ * size_t(y); }
    // Both copies run on all threads; the plane's first touch, where the system clears its pages, too.
    void load(const Bitmap& b) {
        const toolkit::ReadRows from(b);
        toolkit::ParallelFor(0, b.height(), toolkit::RowGrain(b.height(), b.width()), [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) std::memcpy(row(y), from[y], stride_);
        });
    }
    void store(Bitmap& b) {
        const toolkit::WritableRows to(b);
        toolkit::ParallelFor(0, b.height(), toolkit::RowGrain(b.height(), b.width()), [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) std::memcpy(to[y], row(y), stride_);
        });
    }

private:
    size_t stride_ = 0;
    toolkit::LargePageBuffer memory_;
};

// Puts tile k of the brush sheet (given in 24 bits, or null without a sheet) into BrushImage (24-bit,
// 250 x 250). Without a sheet the tile is white (a brush without paint).
void takeSheetTile(StyleContext& ctx, const Bitmap* sheet, int k) {
    Bitmap& brushImage = ctx.main.BrushImage;
    brushImage.setPixelFormat(PixelFormat::pf24bit);
    if (brushImage.width() != kSheetTile || brushImage.height() != kSheetTile) brushImage.setSize(kSheetTile, kSheetTile);
    if (sheet)
        toolkit::CopyImageTile(*sheet, brushImage, kSheetTile, kSheetTile, k % 5, k / 5);
    else
        brushImage.fill(toolkit::kWhite);
}

// The painter's working state: the brush (and its cover bytes) and the stroke buffer.
class StampPainter {
public:
    StampPainter(StyleContext& ctx, Bitmap& src, Bitmap& dst, StampKind kind)
        : ctx_(ctx), src_(src), dst_(dst), pencil_(kind == StampKind::Pencil), W_(src.width()), H_(src.height()) {}

    void run(int P1, int P2, int P3, int P4, int P5);

private:
    int loopP1() const { return pencil_ ? ctx_.panel.position(toolkit::TrackBar1) : P1_; }
    // The brush sheet in 24 bits, converted once a run: a tile copy from a sheet in another format
    // converts the whole sheet, and brushes change thousands of times.
    const Bitmap* sheet24() {
        if (!sheetRead_) {
            sheetRead_ = true;
            if (const Bitmap* sheet = ctx_.assets.find("Form1ImageList2")) {
                sheet24_.assign(*sheet);
                sheet24_.setPixelFormat(PixelFormat::pf24bit);
                haveSheet_ = true;
            }
        }
        return haveSheet_ ? &sheet24_ : nullptr;
    }
    const Bitmap& pencilPicture() const { return ctx_.main.PencilImage; }

    void sizeStamp(int s) {
        brush_.setPixelFormat(PixelFormat::pf24bit);
        brush_.setSize(s, s);
        buffer_.setPixelFormat(PixelFormat::pf24bit);
        buffer_.setSize(s, s);
    }
    // Reads the brush's red bytes, which alone decide where and how strongly it paints, into the
    // runs of brush pixels of each row and their blend weights.
    void readCover() {
        bw_ = brush_.width();
        bh_ = brush_.height();
        hw_ = bw_ / 2;
        hh_ = bh_ / 2;
        const size_t n = size_t(bw_) * size_t(bh_);
        keep_.assign(3 * n + kSpanPadding, 0);
        mix_.assign(3 * n + kSpanPadding, 0);
        inBrush_.assign(3 * n + kSpanPadding, 0);
        inBrush1_.assign(n + kSpanPadding, 0);
        before_.assign(size_t(bh_) * size_t(bw_ + 1), 0);
        counted_.assign(size_t(bh_ + 1) * size_t(bw_ + 1), 0);
        runs_.clear();
        rowRuns_.assign(size_t(bh_) + 1, 0);
        for (int k = 0; k < bh_; ++k) {
            const uint8_t* r = brush_.scanLine(k);
            rowRuns_[size_t(k)] = int(runs_.size());
            for (int i = 0; i < bw_;) {
                if (r[3 * i + 2] >= kCoverLimit) {
                    ++i;
                    continue;
                }
                const int start = i;
                for (; i < bw_ && r[3 * i + 2] < kCoverLimit; ++i) {
                    const int a = r[3 * i + 2];
                    const size_t at = size_t(k) * size_t(bw_) + size_t(i);
                    // The outer ring is never painted: there the copy keeps the painting (256 / 256).
                    const bool ring = i == 0 || i == bw_ - 1 || k == 0 || k == bh_ - 1;
                    for (size_t c = 0; c < 3; ++c) {
                        keep_[3 * at + c] = uint16_t(ring ? 256 : a);
                        mix_[3 * at + c] = uint16_t(ring ? 0 : 255 - a);
                        inBrush_[3 * at + c] = 0xFF;
                    }
                    inBrush1_[at] = 0xFF;
                }
                runs_.push_back({start, i});
            }
            int* before = before_.data() + size_t(k) * size_t(bw_ + 1);
            for (int i = 0; i < bw_; ++i) before[i + 1] = before[i] + (r[3 * i + 2] < kCoverLimit);
            const int* above = counted_.data() + size_t(k) * size_t(bw_ + 1);
            int* counted = counted_.data() + size_t(k + 1) * size_t(bw_ + 1);
            for (int i = 0; i <= bw_; ++i) counted[i] = above[i] + before[i];
        }
        rowRuns_[size_t(bh_)] = int(runs_.size());
        int64_t pixels = 0;
        for (const Run& r : runs_) pixels += r.end - r.begin;
        tileAllowed_ = dropProofs_ ? dropSum() / std::max<int64_t>(1, pixels) : 0;
    }
    // The largest sum of bound bytes under a stroke that still proves it dropped: its old error is at
    // most the start value plus three times the sum, and an old error below 1024 leaves a limit of 0,
    // which no new error is below.
    int64_t dropSum() const {
        const int64_t start = pencil_ ? 0 : int64_t(P5_ - 255) * hw_;
        return (1023 - start) / 3;
    }
    bool differs(int x, int y) const {
        if (!tracking_) return absDiff(srcRows_[size_t(y)][3 * x + 2], dstRows_[size_t(y)][3 * x + 2]) >= t_;
        const size_t at = size_t(y) * size_t(W_) + size_t(x);
        return (differ_[at >> 6] >> (at & 63)) & 1u;
    }
    // From the first search that finds nothing, or the first brush that kept few strokes, on, the
    // differing pixels are kept as bits and counted.
    void startTracking() {
        tracking_ = true;
        const size_t pixels = size_t(W_) * size_t(H_), words = (pixels + 63) / 64;
        differ_.assign(words, 0);
        // Each part of the work fills whole words, so the parts write apart; the count is a sum.
        std::atomic<int64_t> count{0};
        toolkit::ParallelFor(0, int(words), toolkit::GrainFor(int(words), 64), [&](int w0, int w1) {
            int64_t c = 0;
            int y = int(64 * size_t(w0) / size_t(W_)), x = int(64 * size_t(w0) - size_t(y) * size_t(W_));
            for (size_t w = size_t(w0); w < size_t(w1); ++w) {
                uint64_t word = 0;
                const size_t end = std::min(pixels, 64 * w + 64);
                for (size_t at = 64 * w; at < end; ++at) {
                    word |= uint64_t(absDiff(srcRows_[size_t(y)][3 * x + 2], dstRows_[size_t(y)][3 * x + 2]) >= t_)
                            << (at & 63);
                    if (++x == W_) x = 0, ++y;
                }
                differ_[w] = word;
                c += __builtin_popcountll(word);
            }
            count += c;
        });
        differing_ = count.load();
        tilesX_ = (W_ + 7) / 8;
        const int tilesY = (H_ + 7) / 8;
        bound_ = std::make_unique<toolkit::LargePageBuffer>(size_t(tilesX_) * size_t(tilesY) * 64);
        toolkit::ParallelFor(0, tilesY, toolkit::RowGrain(tilesY, 8 * W_, 2), [&](int t0, int t1) {
            for (int y = 8 * t0; y < 8 * t1; ++y) {
                if (y >= H_) {
                    for (int tx = 0; tx < tilesX_; ++tx) std::memset(boundAt(8 * tx, y), 0, 8);
                    continue;
                }
                const uint8_t* sp = srcRows_[size_t(y)];
                const uint8_t* dp = dstRows_[size_t(y)];
                for (int x = 0; x < W_; ++x) *boundAt(x, y) = third(sp + 3 * x, dp + 3 * x);
                for (int x = W_; x < 8 * tilesX_; ++x) *boundAt(x, y) = 0;
            }
        });
        tileMost_.assign(size_t(tilesX_) * size_t(tilesY), 0);
        marks_.assign((size_t(tilesX_) * size_t(tilesY) + 63) / 64, 0);
        marked_.clear();
        toolkit::ParallelFor(0, tilesY, toolkit::RowGrain(tilesY, 8 * W_, 2), [&](int t0, int t1) {
            for (int ty = t0; ty < t1; ++ty)
                for (int tx = 0; tx < tilesX_; ++tx) refreshTileMost(tx, ty);
        });
    }
    // Back to no bits, as before startTracking.
    void stopTracking() {
        tracking_ = false;
        differ_.clear();
        differing_ = 0;
        bound_.reset();
        tileMost_.clear();
    }
    // The largest bound byte of tile (tx, ty).
    void refreshTileMost(int tx, int ty) {
        const uint8_t* t = bound_->data() + ((size_t(ty) * size_t(tilesX_) + size_t(tx)) << 6);
        uint8_t most = 0;
        for (int i = 0; i < 64; ++i) most = std::max(most, t[i]);
        tileMost_[size_t(ty) * size_t(tilesX_) + size_t(tx)] = most;
    }
    // Whether a stroke at (x, y) is sure to be dropped, told from the largest bound byte of each tile
    // it covers: its brush pixels times the largest of these is at least the sum surelyDropped takes.
    // The tile maxima are small enough to stay in the cache, where the bound bytes are not.
    // Where some tile's maximum is above that, the maxima weighted by the brush pixels in each tile
    // still prove it when their sum stays within dropSum(): each bound byte is at most its tile's maximum.
    bool surelyDroppedByTiles(int x, int y) const {
        if (!tracking_ || firstPhase_ || !dropProofs_) return false;
        const int X0 = x - hw_, Y0 = y - hh_;
        const int xa = std::max(1, X0), xb = std::min(W_ - 2, X0 + bw_ - 1);
        const int ya = std::max(1, Y0), yb = std::min(H_ - 2, Y0 + bh_ - 1);
        if (xa > xb || ya > yb) return false;
        const int tx0 = xa >> 3, tx1 = xb >> 3, ty0 = ya >> 3, ty1 = yb >> 3;
        if (bw_ <= 9 && bh_ <= 9) {
            // At most 9 pixels each way cover at most 2 x 2 tiles: their four maxima.
            const uint8_t* top = tileMost_.data() + size_t(ty0) * size_t(tilesX_);
            const uint8_t* bottom = tileMost_.data() + size_t(ty1) * size_t(tilesX_);
            if (std::max({top[tx0], top[tx1], bottom[tx0], bottom[tx1]}) <= tileAllowed_ && tileAllowed_ > 0)
                return true;
        } else if (tx1 - tx0 <= 2 && ty1 - ty0 <= 2) {
            // A small stroke covers at most 3 x 3 tiles: the largest of the nine maxima at the first,
            // middle and last tile of each way (repeated where it covers fewer) without a branch on
            // how many it covers, which the random positions make unforeseeable.
            const int txm = std::min(tx0 + 1, tx1), tym = std::min(ty0 + 1, ty1);
            const uint8_t* tiles = tileMost_.data();
            const size_t w = size_t(tilesX_);
            auto most3 = [&](int ty) {
                const uint8_t* row = tiles + size_t(ty) * w;
                return std::max({row[tx0], row[txm], row[tx1]});
            };
            if (std::max({most3(ty0), most3(tym), most3(ty1)}) <= tileAllowed_ && tileAllowed_ > 0) return true;
        } else {
            bool allLow = tileAllowed_ > 0;
            for (int ty = ty0; ty <= ty1 && allLow; ++ty) {
                const uint8_t* row = tileMost_.data() + size_t(ty) * size_t(tilesX_);
                for (int tx = tx0; tx <= tx1; ++tx)
                    if (row[tx] > tileAllowed_) {
                        allLow = false;
                        break;
                    }
            }
            if (allLow) return true;
        }
        if ((tx1 - tx0 + 1) * (ty1 - ty0 + 1) > kCountedTiles) return false;
        // Brush columns [c0, c1) and rows [r0, r1) of each tile, counted from the table of brush
        // pixels above and left of each brush position.
        const int64_t most = dropSum();
        const int cols = bw_ + 1;
        int64_t sum = 0;
        for (int ty = ty0; ty <= ty1; ++ty) {
            const uint8_t* row = tileMost_.data() + size_t(ty) * size_t(tilesX_);
            const int r0 = std::max(ya, 8 * ty) - Y0, r1 = std::min(yb + 1, 8 * ty + 8) - Y0;
            const int* top = counted_.data() + size_t(r0) * size_t(cols);
            const int* bottom = counted_.data() + size_t(r1) * size_t(cols);
            for (int tx = tx0; tx <= tx1; ++tx) {
                const int c0 = std::max(xa, 8 * tx) - X0, c1 = std::min(xb + 1, 8 * tx + 8) - X0;
                const int n = bottom[c1] - bottom[c0] - top[c1] + top[c0];
                sum += int64_t(n) * row[tx];
            }
            if (sum > most) return false;
        }
        return true;
    }
    static constexpr int kCountedTiles = 36;
    // A third of a pixel's summed difference from the source over its three bytes, rounded up.
    static uint8_t third(const uint8_t* sp, const uint8_t* dp) {
        return uint8_t((absDiff(sp[0], dp[0]) + absDiff(sp[1], dp[1]) + absDiff(sp[2], dp[2]) + 2) / 3);
    }
    uint8_t* boundAt(int x, int y) const {
        return bound_->data() + ((size_t(y >> 3) * size_t(tilesX_) + size_t(x >> 3)) << 6) + size_t((y & 7) << 3) +
               size_t(x & 7);
    }
    // Whether a stroke at (x, y) is sure to be dropped, told from the bound bytes alone: its old error
    // is at most the start value plus three times their sum under the brush, and an old error below
    // 1024 leaves a limit of 0, which no new error is below.
    // `tilesTold` says that the tiles are known not to prove it.
    bool surelyDropped(int x, int y, bool tilesTold = false) const {
        if (!tracking_ || firstPhase_ || !dropProofs_) return false;
        if (!tilesTold && surelyDroppedByTiles(x, y)) return true;
        const int64_t most = dropSum();
        const int X0 = x - hw_, Y0 = y - hh_;
        const int i0 = std::max(0, 1 - X0), i1 = std::min(bw_ - 1, W_ - 2 - X0) + 1;
        const int k0 = std::max(0, 1 - Y0), k1 = std::min(bh_ - 1, H_ - 2 - Y0);
        int64_t sum = 0;
        for (int k = k0; k <= k1; ++k) {
            const int r0 = rowRuns_[size_t(k)], r1 = rowRuns_[size_t(k) + 1];
            if (r0 == r1) continue;
            const int b = std::max(runs_[size_t(r0)].begin, i0), e = std::min(runs_[size_t(r1 - 1)].end, i1);
            if (b >= e) continue;
            const uint8_t* in = inBrush1_.data() + size_t(k) * size_t(bw_) + size_t(b);
            const int py = Y0 + k, xs = X0 + b, xe = X0 + e;
            for (int px = xs; px < xe;) {
                const int off = px & 7, len = std::min(8 - off, xe - px);
                uint64_t v = 0, mk = 0;
                std::memcpy(&v, boundAt(px, py) - off, 8);
                std::memcpy(&mk, in + (px - xs), 8);
                v >>= 8 * off;
                if (len < 8) mk &= (uint64_t(1) << (8 * len)) - 1;
                v &= mk;
                v = (v & 0x00FF00FF00FF00FFull) + ((v >> 8) & 0x00FF00FF00FF00FFull);
                sum += int64_t((v * 0x0001000100010001ull) >> 48);
                px += len;
            }
            if (sum > most) return false;
        }
        return true;
    }
    // Marks which pixels of a block of rows and columns differ from the source in red by at least t_.
    void markDiffering(int x0, int x1, int y0, int y1) {
        if (!tracking_) return;
        for (int y = y0; y < y1; ++y) {
            const uint8_t* sp = srcRows_[size_t(y)];
            const uint8_t* dp = dstRows_[size_t(y)];
            const size_t base = size_t(y) * size_t(W_);
            for (int x = x0; x < x1; ++x) {
                const size_t at = base + size_t(x);
                const uint64_t now = absDiff(sp[3 * x + 2], dp[3 * x + 2]) >= t_;
                uint64_t& word = differ_[at >> 6];
                const uint64_t was = (word >> (at & 63)) & 1u;
                word ^= (was ^ now) << (at & 63);
                differing_ += int64_t(now) - int64_t(was);
                *boundAt(x, y) = third(sp + 3 * x, dp + 3 * x);
            }
        }
    }
    // Asks for brush rows [k0, k1) of the square a stroke at (x, y) covers. A stroke's first rows are
    // asked for ahead of it, and each further row a few rows before it is summed: asking for a whole
    // large square at once would only queue behind itself.
    static constexpr int kRowsAhead = 8;
    // A narrow square's rows are asked for line by line, from the line of its first byte to the line
    // of its last: rows do not begin on a line, so a row of a few lines often spans one line more than
    // steps of 64 bytes from its first byte reach, and that line kept every small stroke waiting.
    // Wide rows keep the steps: there the processor's own fetching follows the row.
    void prefetchRows(int x, int y, int k0, int k1) const {
        const int xa = std::max(0, x - hw_), xb = std::min(W_ - 1, x - hw_ + bw_ - 1);
        const int ya = std::max(0, y - hh_ + k0), yb = std::min({H_ - 1, y - hh_ + bh_ - 1, y - hh_ + k1 - 1});
        if (xa > xb) return;
        const bool narrow = xb - xa < kNarrowRow;
        for (int yy = ya; yy <= yb; ++yy) {
            const uint8_t* sp = srcRows_[size_t(yy)];
            const uint8_t* dp = dstRows_[size_t(yy)];
            if (narrow) {
                for (uintptr_t a = lineOf(sp + 3 * xa), e = lineOf(sp + 3 * xb + 2); a <= e; a += 64)
                    prefetchLine(reinterpret_cast<const void*>(a));
                for (uintptr_t a = lineOf(dp + 3 * xa), e = lineOf(dp + 3 * xb + 2); a <= e; a += 64)
                    prefetchLine(reinterpret_cast<const void*>(a));
            } else {
                for (int o = 3 * xa; o <= 3 * xb; o += 64) {
                    prefetchLine(sp + o);
                    prefetchLine(dp + o);
                }
            }
        }
    }
    static constexpr int kNarrowRow = 64;
    static uintptr_t lineOf(const uint8_t* p) { return reinterpret_cast<uintptr_t>(p) & ~uintptr_t(63); }
    void prefetchSquare(int x, int y) const { prefetchRows(x, y, 0, kRowsAhead); }
    // Asks for the bound bytes of the square a stroke at (x, y) covers.
    void prefetchBound(int x, int y) const {
        const int xa = std::max(0, x - hw_), xb = std::min(W_ - 1, x - hw_ + bw_ - 1);
        const int ya = std::max(0, y - hh_), yb = std::min(H_ - 1, y - hh_ + bh_ - 1);
        for (int ty = ya >> 3; ty <= yb >> 3; ++ty)
            for (int tx = xa >> 3; tx <= xb >> 3; ++tx) prefetchLine(boundAt(8 * tx, 8 * ty));
    }
    // The next stroke's first position is already decided by the generator: its pixels are asked for
    // while this stroke is worked out. The generator is left as it was.
    void prefetchNext() const {
        const uint32_t seed = toolkit::RandSeed;
        if (firstPhase_) Random(100);
        const int x = RandomInt(W_), y = RandomInt(H_);
        toolkit::SetRandSeed(seed);
        __builtin_prefetch(srcRows_[size_t(y)] + 3 * x);
        __builtin_prefetch(dstRows_[size_t(y)] + 3 * x);
        prefetchSquare(x, y);
    }
    // What a stroke would do: whether it is kept, and its colour.
    struct Verdict {
        bool keep = false;
        int r = 0, g = 0, b = 0;
    };
    // The square a stroke centred on (x, y) reads and writes, [x0, x1) x [y0, y1).
    struct Square {
        int x0, y0, x1, y1;
        bool meets(const Square& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
        bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    };
    Square squareAt(int x, int y) const { return Square{x - hw_, y - hh_, x - hw_ + bw_, y - hh_ + bh_}; }
    // The parts of the picture the strokes of a batch reach, none wider or taller than a cell, listed
    // by the cell that holds their top left corner: a part that meets another has its corner in one
    // of the 3 x 3 cells around the other's, and one that holds a pixel in one of the 2 x 2 cells up
    // and left from the pixel's.
    class BatchSquares {
    public:
        void start(int cell) {
            cell_ = std::max(1, cell);
            parts_.clear();
            strokes_.clear();
            next_.clear();
            head_.fill(-1);
        }
        void add(const Square& part, int stroke) {
            const int at = bucket(cellOf(part.x0), cellOf(part.y0));
            next_.push_back(head_[size_t(at)]);
            head_[size_t(at)] = int(parts_.size());
            parts_.push_back(part);
            strokes_.push_back(stroke);
        }
        bool anyHolds(int x, int y) const {
            const int cx = cellOf(x), cy = cellOf(y);
            for (int dy = -1; dy <= 0; ++dy)
                for (int dx = -1; dx <= 0; ++dx)
                    for (int i = head_[size_t(bucket(cx + dx, cy + dy))]; i >= 0; i = next_[size_t(i)])
                        if (parts_[size_t(i)].holds(x, y)) return true;
            return false;
        }
        // Calls f with the stroke of every part that meets `part` (a stroke once for each such part).
        template <class F>
        void meeting(const Square& part, F f) const {
            const int cx = cellOf(part.x0), cy = cellOf(part.y0);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    for (int i = head_[size_t(bucket(cx + dx, cy + dy))]; i >= 0; i = next_[size_t(i)])
                        if (parts_[size_t(i)].meets(part)) f(strokes_[size_t(i)]);
        }

    private:
        // Corners lie at most a cell left of or above the picture.
        int cellOf(int v) const { return (v + 2 * cell_) / cell_; }
        static int bucket(int cx, int cy) {
            return int((uint32_t(cx) * 73856093u ^ uint32_t(cy) * 19349663u) & (kBuckets - 1));
        }
        static constexpr int kBuckets = 256;
        int cell_ = 1;
        std::vector<Square> parts_;
        std::vector<int> strokes_, next_;  // per part its stroke, and the next part in its bucket or -1
        std::array<int, kBuckets> head_{};
    };
    // The blocks that judge and lay a stroke read, and write back unchanged, up to kSpanPadding bytes
    // past the end of a row of its square: this many pixels, which continue on the next row where the
    // square reaches the picture's right edge.
    static constexpr int kBlockReach = int(kSpanPadding + 2) / 3;
    // Draws a stroke position: a first pair, then up to 1001 more while the painting does not differ
    // there. With `probes` the pixels whose difference was read are recorded, with what was read; `skipped` tells that the
    // search was skipped because no pixel differed at all.
    // A probe is recorded as y shl 16 + x, with this bit set when the painting differed there.
    static constexpr uint32_t kProbeDiffers = 0x80000000u;
    void findPosition(int& x, int& y, std::vector<uint32_t>* probes, bool* skipped);
    // Whether the strokes between brush changes are made in runs (paintRun): once the differing pixels
    // are kept as bits, the drop proofs are allowed and enough pixels differ (one in runShare_) that a
    // search ends within a few pairs.
    bool runsFit() const {
        return tracking_ && !firstPhase_ && dropProofs_ && differing_ * runShare_ >= int64_t(W_) * H_;
    }
    int paintRun(int& j, int last);
    // The tiles the strokes kept so far in a stream of paintRun changed, as bits.
    bool tileMarked(int tx, int ty) const {
        const size_t t = size_t(ty) * size_t(tilesX_) + size_t(tx);
        return (marks_[t >> 6] >> (t & 63)) & 1u;
    }
    // The tiles a stroke at (x, y) lays on.
    void markTiles(int x, int y) {
        const int xa = std::max(0, x - hw_), xb = std::min(W_ - 1, x - hw_ + bw_ - 1);
        const int ya = std::max(0, y - hh_), yb = std::min(H_ - 1, y - hh_ + bh_ - 1);
        for (int ty = ya >> 3; ty <= yb >> 3; ++ty)
            for (int tx = xa >> 3; tx <= xb >> 3; ++tx) {
                const size_t t = size_t(ty) * size_t(tilesX_) + size_t(tx);
                if (!((marks_[t >> 6] >> (t & 63)) & 1u)) marked_.push_back(t);
                marks_[t >> 6] |= uint64_t(1) << (t & 63);
            }
    }
    void clearMarks() {
        for (const size_t t : marked_) marks_[t >> 6] = 0;
        marked_.clear();
    }
    // Whether proving and judging a stroke at (x, y) reads a marked tile: its pixels strictly inside
    // the picture, their bounds and the tiles' maxima.
    bool readsMarkedTile(int x, int y) const {
        const int xa = std::max(1, x - hw_), xb = std::min(W_ - 2, x - hw_ + bw_ - 1);
        const int ya = std::max(1, y - hh_), yb = std::min(H_ - 2, y - hh_ + bh_ - 1);
        for (int ty = ya >> 3; ty <= yb >> 3 && xa <= xb; ++ty)
            for (int tx = xa >> 3; tx <= xb >> 3; ++tx)
                if (tileMarked(tx, ty)) return true;
        return false;
    }
    // A pair of a stroke's position search and the generator after it.
    struct StreamPair {
        int x, y;
        uint32_t seedAfter;
    };
    // Draws the next `pairs` pairs (an even number) of the position stream from `seed` into `pair`,
    // their bits asked for; searchEnds lists the pairs at which searches end in them (at the first
    // pair whose pixel differs, or at a search's 1002nd pair; `drawn` is what the search in progress
    // has drawn) and tells how many.
    void drawStream(uint32_t& seed, int pairs, StreamPair* pair) const;
    int searchEnds(const StreamPair* pair, int pairs, uint32_t& drawn, int* ends) const;
    void changeBrush();
    Verdict judge(int x, int y) const { return surelyDropped(x, y) ? Verdict{} : judgeFully(x, y); }
    Verdict judgeFully(int x, int y) const;
    void lay(int x, int y, const Verdict& v);
    // Judges a stroke and lays it when it is kept; tells whether it was. `tiles` tells what the tiles
    // were found to prove when the position was searched for ahead: 1 dropped, 0 not, -1 not asked.
    bool stroke(int x, int y, int tiles = -1) {
        if (tiles == 1 || surelyDropped(x, y, tiles == 0)) return false;
        prefetchSquare(x, y);
        const Verdict v = judgeFully(x, y);
        if (v.keep) lay(x, y, v);
        return v.keep;
    }

    void darken(const Bitmap& edges, int P4);

    StyleContext& ctx_;
    Bitmap& src_;
    Bitmap& dst_;
    const bool pencil_;
    const int W_, H_;
    int P1_ = 0, P5_ = 0;
    int f_ = 0;
    bool firstPhase_ = false;

    Bitmap brush_, buffer_;
    Bitmap sheet24_;
    bool sheetRead_ = false, haveSheet_ = false;
    // The brush pixels (red below 250) as runs [begin, end) per row, and the blend weights of each,
    // repeated for its three bytes: a painted byte becomes (painting x keep + colour x mix) shr 8.
    struct Run {
        int begin, end;
    };
    std::vector<Run> runs_;
    std::vector<int> rowRuns_;  // runs of row k: rowRuns_[k] .. rowRuns_[k + 1] - 1
    std::vector<uint16_t> keep_, mix_;
    // The same as a mask (0xFF on the bytes of brush pixels), and per row the count of brush pixels
    // before each column: a stroke is judged over the span from a row's first run to its last, which
    // for the pencil's many short runs is far quicker than run by run.
    std::vector<uint8_t> inBrush_, inBrush1_;
    std::vector<int> before_;
    // The brush pixels in rows 0 .. k - 1 and columns 0 .. i - 1, at k x (width + 1) + i.
    std::vector<int> counted_;
    // Row tables of the source and the painting, fetched once both are final.
    std::vector<const uint8_t*> srcRows_;
    std::vector<uint8_t*> dstRows_;
    int bw_ = 0, bh_ = 0, hw_ = 0, hh_ = 0;
    // One bit per pixel: whether the painting still differs from the source there (the test the stroke
    // positions are drawn against), and how many do. The bits fit in the cache where the two pictures
    // do not, and with none set the whole search for a position is known to fail without running it.
    // Kept only once a search has failed or few strokes are kept: while most are kept, the upkeep
    // would cost more than the searches it saves.
    bool tracking_ = false;
    int t_ = 0;
    std::vector<uint64_t> differ_;
    int64_t differing_ = 0;
    // Kept with the bits: per pixel third(), in tiles of 8 x 8 pixels (one cache line each), so that a
    // small stroke, which is nearly always dropped, is told to be so from a few lines.
    std::unique_ptr<toolkit::LargePageBuffer> bound_;
    int tilesX_ = 0;
    // Per tile its largest bound byte; and the largest tile maximum under a stroke that still proves it
    // dropped (the brush's pixels times it stay within dropSum()).
    std::vector<uint8_t> tileMost_;
    int64_t tileAllowed_ = 0;
    const bool dropProofs_ = g_dropProofs.load();
    const int64_t runShare_ = g_runShare.load();
    // The generator state the prefetch stream of the position search was left at, and the state of the
    // draws it runs ahead of: a search that starts where the last one ended goes on with it.
    uint32_t aheadFrom_ = 0, aheadSeed_ = 0;
    // paintRun's marked tiles: bits, and the ones set.
    std::vector<uint64_t> marks_;
    std::vector<size_t> marked_;
};


void StampPainter::changeBrush() {
    Bitmap& brushImage = ctx_.main.BrushImage;
    if (pencil_) {
        toolkit::SmoothResize(pencilPicture(), brush_);
    } else {
        const Bitmap* custom = ctx_.panel.CheckBox5 ? ctx_.assets.find("CustomBrush") : nullptr;
        if (custom)
            brushImage.assign(*custom);
        else
            takeSheetTile(ctx_, sheet24(), RandomInt(kSheetTiles));
        toolkit::SmoothResize(brushImage, brush_);
    }
    const int a = RandomInt(360);
    toolkit::RotateBitmapByAngle(ctx_, brush_, buffer_, a);
    // An angle of 30 enlarges the turned picture: its centre keeps the brush's size.
    const int bw = brush_.width(), bh = brush_.height();
    const int left = (buffer_.width() - bw) >> 1, top = (buffer_.height() - bh) >> 1;
    Canvas(brush_).copyRect(Rect{0, 0, bw, bh}, buffer_, Rect{left, top, left + bw, top + bh});
    buffer_.setSize(bw, bh);
    readCover();
}

void StampPainter::findPosition(int& x, int& y, std::vector<uint32_t>* probes, bool* skipped) {
    // Where no pixel differs, a failed search ends on its 1001st pair, after 2000 draws passed over.
    static const toolkit::SeedJump skipSearch = toolkit::SeedJump::by(2000);
    auto probe = [&](int px, int py) {
        const bool d = differs(px, py);
        if (probes) probes->push_back(uint32_t(py) << 16 | uint32_t(px) | (d ? kProbeDiffers : 0u));
        return d;
    };
    if (!tracking_ || differing_ != 0) {
        // The pixels are read at places the generator already knows: what the next pairs read (the
        // bits' words, or the two pictures' red bytes) is asked for a few pairs ahead; those past the
        // pair found serve the next search. The draws are taken on a local copy of the generator, so
        // the chain of steps stays in registers.
        constexpr int kPairsAhead = 8;
        uint32_t seed = toolkit::RandSeed;
        const bool goOn = aheadFrom_ == seed;
        uint32_t ahead = goOn ? aheadSeed_ : seed;
        auto askNext = [&] {
            const uint32_t ax = toolkit::RandomAhead(ahead, uint32_t(W_)), ay = toolkit::RandomAhead(ahead, uint32_t(H_));
            if (tracking_) {
                prefetchLine(&differ_[(size_t(ay) * size_t(W_) + ax) >> 6]);
            } else {
                prefetchLine(srcRows_[ay] + 3 * size_t(ax) + 2);
                prefetchLine(dstRows_[ay] + 3 * size_t(ax) + 2);
            }
        };
        for (int k = goOn ? kPairsAhead - 1 : 0; k < kPairsAhead; ++k) askNext();
        auto draw = [&] {
            x = int(toolkit::RandomAhead(seed, uint32_t(W_)));
            y = int(toolkit::RandomAhead(seed, uint32_t(H_)));
        };
        // The first pair, then up to 1001 further pairs until one lands where the painting differs;
        // else the last one.
        draw();
        bool found = probe(x, y);
        for (int k = 0; k < 1001 && !found; ++k) {
            askNext();
            draw();
            found = probe(x, y);
        }
        toolkit::SetRandSeed(seed);
        aheadFrom_ = seed, aheadSeed_ = ahead;
        if (!found && !tracking_) startTracking();
        return;
    }
    // No pixel differs: the search fails, and its pairs are passed over in one jump.
    x = RandomInt(W_), y = RandomInt(H_);
    probe(x, y);
    if (skipped) *skipped = true;
    toolkit::SetRandSeed(skipSearch.apply(toolkit::RandSeed));
    x = RandomInt(W_);
    y = RandomInt(H_);
}

void StampPainter::drawStream(uint32_t& seed, int pairs, StreamPair* pair) const {
    const uint32_t W = uint32_t(W_), H = uint32_t(H_);
    const uint64_t* bits = differ_.data();
    // Two pairs at a time, each of their four draws taken straight from the generator before them: the
    // chain of steps from one pair to the next is then one step in four draws, and the other three are
    // worked beside it.
    constexpr toolkit::SeedJump j1 = toolkit::SeedJump::by(1), j2 = toolkit::SeedJump::by(2),
                                j3 = toolkit::SeedJump::by(3), j4 = toolkit::SeedJump::by(4);
    auto put = [&](int k, uint32_t sx, uint32_t sy) {
        const uint32_t x = uint32_t((uint64_t(W) * sx) >> 32), y = uint32_t((uint64_t(H) * sy) >> 32);
        pair[k] = StreamPair{int(x), int(y), sy};
        prefetchLine(bits + ((size_t(y) * W + x) >> 6));
    };
    for (int k = 0; k < pairs; k += 2) {
        const uint32_t s1 = j1.apply(seed), s2 = j2.apply(seed), s3 = j3.apply(seed), s4 = j4.apply(seed);
        put(k, s1, s2);
        put(k + 1, s3, s4);
        seed = s4;
    }
}

int StampPainter::searchEnds(const StreamPair* pair, int pairs, uint32_t& drawn, int* ends) const {
    const uint32_t W = uint32_t(W_);
    const uint64_t* bits = differ_.data();
    int count = 0;
    for (int k = 0; k < pairs; ++k) {
        const StreamPair& p = pair[k];
        const size_t at = size_t(uint32_t(p.y)) * W + uint32_t(p.x);
        // Without a branch: whether a pixel differs is a coin toss to the processor.
        const uint32_t end = (uint32_t(bits[at >> 6] >> (at & 63)) & 1u) | uint32_t(drawn == 1001);
        ends[count] = k;
        count += int(end);
        drawn = (drawn + 1) & (end - 1u);
    }
    return count;
}

// Makes strokes j + 1 .. last - 1 (none of them at a brush or size change) and tells how many it kept;
// j is left at the last one made. Each stroke is the one a search at a time gives: until a stroke is
// kept the bits and the tiles stay as they are, so the searches of the next strokes only depend on the
// generator. Its pairs are drawn ahead in one stream, in which a search ends at the first pair whose
// pixel differs (or at its 1002nd pair), and the tiles are asked about every stroke of the stream
// before the first is judged: each step is independent of the one before, where searching and asking
// stroke by stroke waits for every bit and tile in turn. A kept stroke changes the bits and the tiles
// under its square alone, so the stream goes on past it where the strokes after it do not meet them.
// The searches a stream drew past the last stroke made are not taken: the generator is left after the
// last one's search.
int StampPainter::paintRun(int& j, int last) {
    constexpr int kMostPairs = 256;
    std::array<StreamPair, kMostPairs> pair, found;
    std::array<int, kMostPairs> ends;
    std::array<bool, kMostPairs> tilesDrop;
    std::array<int, kMostPairs> judged;  // the strokes the tiles do not prove dropped
    uint32_t seed = toolkit::RandSeed;  // before the next pair of the stream
    uint32_t committed = seed;          // after the search of the last stroke made
    uint32_t drawn = 0;                 // pairs the search in progress has drawn
    int keptCount = 0;
    // A stream is made shorter where a search often reads what a kept stroke before it in the stream
    // changed, and longer where it does not.
    int pairs = 64;
    // The bound bytes of the strokes judged next are asked for this many strokes ahead.
    constexpr int kBoundsAhead = 8;
    constexpr int kSquaresAhead = 4;
    std::array<bool, kMostPairs> boundsDrop;  // per stroke to judge: its bounds prove it dropped
    while (j + 1 < last) {
        // The pairs first, with their bits asked for; then where each search ends.
        drawStream(seed, pairs, pair.data());
        int count = searchEnds(pair.data(), pairs, drawn, ends.data());
        count = std::min(count, last - 1 - j);
        for (int i = 0; i < count; ++i) found[size_t(i)] = pair[size_t(ends[size_t(i)])];
        int toJudge = 0;
        for (int i = 0; i < count; ++i) {
            const StreamPair& f = found[size_t(i)];
            const bool drop = surelyDroppedByTiles(f.x, f.y);
            tilesDrop[size_t(i)] = drop;
            judged[size_t(toJudge)] = i;
            toJudge += !drop;
        }
        for (int a = 0; a < std::min(toJudge, kBoundsAhead); ++a)
            prefetchBound(found[size_t(judged[size_t(a)])].x, found[size_t(judged[size_t(a)])].y);
        // The bounds of the strokes judged next are summed kSquaresAhead strokes ahead, and the pixels
        // of those they do not prove dropped asked for then: asked for only when a stroke was judged,
        // its first rows kept it waiting. Until a stroke is kept the bounds stay as they are.
        int told = 0;
        auto tell = [&](int upTo) {
            for (upTo = std::min(upTo, toJudge); told < upTo; ++told) {
                const StreamPair& g = found[size_t(judged[size_t(told)])];
                boundsDrop[size_t(told)] = surelyDropped(g.x, g.y, true);
                if (!boundsDrop[size_t(told)]) prefetchSquare(g.x, g.y);
            }
        };
        // A kept stroke changes the bits, the bounds and the tiles under its square only: these tiles
        // are marked, and the stream goes on. A later stroke whose search read a pixel in a marked
        // tile may end elsewhere: the stream is drawn again from the generator as the search before
        // it left it. One that reads a marked tile itself is proved and judged again as it comes.
        bool laidAny = false, cut = false;
        for (int i = 0, a = 0; i < count; ++i) {
            const StreamPair& f = found[size_t(i)];
            bool again = false;
            if (laidAny) {
                // Only the stream's first search began in an earlier stream, and no stroke came before it.
                for (int k = ends[size_t(i) - 1] + 1; k <= ends[size_t(i)] && !cut; ++k)
                    cut = tileMarked(pair[size_t(k)].x >> 3, pair[size_t(k)].y >> 3);
                if (cut) break;
                again = readsMarkedTile(f.x, f.y);
            }
            ++j;
            committed = f.seedAfter;
            if (tilesDrop[size_t(i)] && !again) continue;
            if (!tilesDrop[size_t(i)]) {
                if (a + kBoundsAhead < toJudge)
                    prefetchBound(found[size_t(judged[size_t(a + kBoundsAhead)])].x,
                                  found[size_t(judged[size_t(a + kBoundsAhead)])].y);
                tell(a + 1 + kSquaresAhead);
                if (boundsDrop[size_t(a++)] && !again) continue;
            }
            bool keptNow = false;
            if (again) {
                keptNow = stroke(f.x, f.y);
            } else {
                const Verdict v = judgeFully(f.x, f.y);
                if (v.keep) lay(f.x, f.y, v);
                keptNow = v.keep;
            }
            if (keptNow) {
                ++keptCount;
                laidAny = true;
                markTiles(f.x, f.y);
            }
        }
        clearMarks();
        if (laidAny) {
            seed = committed;
            drawn = 0;
            pairs = cut ? std::max(16, pairs / 2) : std::min(kMostPairs, pairs * 2);
            if (!runsFit()) break;
        } else {
            pairs = std::min(kMostPairs, pairs * 2);
        }
    }
    toolkit::SetRandSeed(committed);
    return keptCount;
}

// One stroke centred on (x, y): its colour is the source's mean under the brush; it is blended into a
// copy of the painting under it and kept only when that copy is closer to the source than the painting.
// The copy is never made: the blend is computed where it is compared, and written (lay) only when kept.
StampPainter::Verdict StampPainter::judgeFully(int x, int y) const {
    const int W = W_, H = H_, bw = bw_, bh = bh_;
    const int X0 = x - hw_, Y0 = y - hh_;

    // Brush pixels whose targets lie strictly inside the picture.
    const int i0 = std::max(0, 1 - X0), i1 = std::min(bw - 1, W - 2 - X0) + 1;
    const int k0 = std::max(0, 1 - Y0), k1 = std::min(bh - 1, H - 2 - Y0);

    RunSums sums;
    int64_t m = 0;
    for (int k = k0; k <= k1; ++k) {
        prefetchRows(x, y, k + kRowsAhead, k + kRowsAhead + 1);
        const int r0 = rowRuns_[size_t(k)], r1 = rowRuns_[size_t(k) + 1];
        if (r0 == r1) continue;
        const int b = std::max(runs_[size_t(r0)].begin, i0), e = std::min(runs_[size_t(r1 - 1)].end, i1);
        if (b >= e) continue;
        const int* before = before_.data() + size_t(k) * size_t(bw + 1);
        m += before[e] - before[b];
        const int o = 3 * (X0 + b);
        sums.add(srcRows_[size_t(Y0 + k)] + o, dstRows_[size_t(Y0 + k)] + o,
                 inBrush_.data() + (size_t(k) * size_t(bw) + size_t(b)) * 3, 3 * (e - b));
    }
    int64_t sumB = 0, sumG = 0, sumR = 0, oldError = 0;
    sums.total(sumB, sumG, sumR, oldError);
    Verdict v;
    if (m > 0) v.r = int(sumR / m), v.g = int(sumG / m), v.b = int(sumB / m);

    int64_t E0 = pencil_ ? 0 : (firstPhase_ ? 300000 : int64_t(P5_ - 255) * hw_);
    E0 += oldError;
    if (E0 < 0) E0 = 0;
    const int64_t L = (E0 >> 10) * f_;

    const BlendColour colour(v.b, v.g, v.r);
    int64_t newError = 0;
    for (int k = k0; k <= k1 && newError <= L; ++k) {
        const int r0 = rowRuns_[size_t(k)], r1 = rowRuns_[size_t(k) + 1];
        if (r0 == r1) continue;
        const int b = std::max(runs_[size_t(r0)].begin, i0), e = std::min(runs_[size_t(r1 - 1)].end, i1);
        if (b >= e) continue;
        const int o = 3 * (X0 + b);
        const size_t w = (size_t(k) * size_t(bw) + size_t(b)) * 3;
        newError += colour.error(srcRows_[size_t(Y0 + k)] + o, dstRows_[size_t(Y0 + k)] + o, keep_.data() + w,
                                 mix_.data() + w, inBrush_.data() + w, 3 * (e - b));
    }
    v.keep = newError < L;
    return v;
}

// Accepted: the blended copy replaces the painting wherever it lies on the picture.
void StampPainter::lay(int x, int y, const Verdict& v) {
    const int W = W_, H = H_, bw = bw_, bh = bh_;
    const int X0 = x - hw_, Y0 = y - hh_;
    const int pi0 = std::max(0, -X0), pi1 = std::min(bw - 1, W - 1 - X0) + 1;
    const int pk0 = std::max(0, -Y0), pk1 = std::min(bh - 1, H - 1 - Y0);
    const BlendColour colour(v.b, v.g, v.r);
    for (int k = pk0; k <= pk1; ++k) {
        const int r0 = rowRuns_[size_t(k)], r1 = rowRuns_[size_t(k) + 1];
        if (r0 == r1) continue;
        const int b = std::max(runs_[size_t(r0)].begin, pi0), e = std::min(runs_[size_t(r1 - 1)].end, pi1);
        if (b >= e) continue;
        const size_t w = (size_t(k) * size_t(bw) + size_t(b)) * 3;
        colour.paint(dstRows_[size_t(Y0 + k)] + 3 * (X0 + b), keep_.data() + w, mix_.data() + w, inBrush_.data() + w,
                     3 * (e - b));
        markDiffering(X0 + b, X0 + e, Y0 + k, Y0 + k + 1);
    }
    if (tracking_) {
        const int xa = X0 + pi0, xb = X0 + pi1 - 1, ya = Y0 + pk0, yb = Y0 + pk1;
        if (xa <= xb && ya <= yb)
            for (int ty = ya >> 3; ty <= yb >> 3; ++ty)
                for (int tx = xa >> 3; tx <= xb >> 3; ++tx) refreshTileMost(tx, ty);
    }
}

// Darkens the painting where it still differs from the source and along the edges; the last column
// and row keep their values.
void StampPainter::darken(const Bitmap& edges, int P4) {
    if (H_ < 2 || W_ < 2) return;
    const toolkit::WritableRows dst(dst_);
    const toolkit::ReadRows src(src_), edge(edges);
    toolkit::ParallelFor(0, H_ - 1, toolkit::RowGrain(H_ - 1, W_), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* dp = dst[y];
            const uint8_t* sp = src[y];
            const uint8_t* ep = edge[y];
            for (int x = 0; x <= W_ - 2; ++x) {
                const int o = 3 * x;
                int d = 0;
                for (int c = 0; c < 3; ++c) d += (absDiff(dp[o + c], sp[o + c]) + 2 * (255 - ep[o + c])) / 3;
                d /= 3;
                const int shade = d * P4 / 300;
                for (int c = 0; c < 3; ++c) dp[o + c] = toolkit::clampByte(dp[o + c] - shade);
            }
        }
    });
}

void StampPainter::run(int P1, int P2, int P3, int P4, int P5) {
    toolkit::MainState& main = ctx_.main;
    toolkit::PanelState& panel = ctx_.panel;
    const bool frame = main.DrawingFrame;
    const bool preview = panel.Visible;
    toolkit::checkLimits(W_, H_, pencil_ ? toolkit::kRowTable : toolkit::kRowTableLarge);

    if (!pencil_) ReportProgress(ctx_, 0, 10, 1, 2);
    toolkit::EnhanceLocalContrast(ctx_, src_, 10);

    int s0 = 0;
    int64_t B = 0;
    t_ = (255 - P5) / 10;
    P5_ = P5;
    if (pencil_) {
        f_ = P5 * 150 / 100 + 640;
        s0 = P2 + 6;
        if (panel.position(toolkit::TrackBar1) >= panel.position(toolkit::TrackBar2))
            MoveSliderForThisRun(ctx_, toolkit::TrackBar1, panel.position(toolkit::TrackBar2));
        P1 = loopP1();
        B = StrokeBudget(dst_.width(), dst_.height(), P1, P2, P3, 2, 5000000000LL, 1);
    } else {
        firstPhase_ = panel.StyleIndex == 15;
        toolkit::SetRandSeed(1969);
        f_ = 2 * P5 + 514;
        s0 = panel.CheckBox6 ? P2 * 194 / 100 + 5 : P2 + 6;
        if (P1 > P2) P1 = P2;
        B = StrokeBudget(dst_.width(), dst_.height(), P1, P2, P3, 4, 700000000LL,
                         panel.Label7Caption() == QStringLiteral("MAX") ? 3 : 1);
    }
    P1_ = P1;
    int s = s0;
    int64_t n = B / (int64_t(s) * s);

    dst_.setPixelFormat(PixelFormat::pf24bit);
    src_.setPixelFormat(PixelFormat::pf24bit);
    const Rgb background = pencil_ || panel.StyleIndex == 15 ? panel.ColorDialog1Color : panel.FrameFillColor;
    dst_.setBrushColor(background);
    // The new picture is filled with the brush colour: the background.
    dst_.setSize(W_, H_);

    // The edge strokes size their sheet themselves; a plain white one is made only where they are not
    // drawn. Each picture made at this size costs the system a first touch of every page.
    Bitmap edges;
    if (pencil_ || !frame)
        toolkit::DrawSobelStrokes(ctx_, src_, edges, 4, 180, 20);
    else
        edges = Bitmap(W_, H_);

    WorkPlane srcPlane(W_, H_), dstPlane(W_, H_);
    srcPlane.load(src_);
    dstPlane.load(dst_);
    srcRows_.resize(size_t(H_));
    dstRows_.resize(size_t(H_));
    for (int y = 0; y < H_; ++y) {
        srcRows_[size_t(y)] = srcPlane.row(y);
        dstRows_[size_t(y)] = dstPlane.row(y);
    }

    tracking_ = false;
    differ_.clear();
    differing_ = 0;

    sizeStamp(s);
    if (pencil_) {
        Canvas(brush_).stretchDraw(Rect{0, 0, s, s}, pencilPicture());
    } else {
        takeSheetTile(ctx_, sheet24(), 0);
        Canvas(brush_).stretchDraw(Rect{0, 0, s, s}, main.BrushImage);
    }
    readCover();
    toolkit::CanvasState& pen = panel.PreviewImage.canvasState();
    pen.penX = 0, pen.penY = 200, pen.pen.color = kPreviewPen;

    int j = pencil_ ? 0 : 1;
    auto countStroke = [&] {
        if (firstPhase_) {
            if (Random(100) <= 15) ++j;
        } else {
            ++j;
        }
    };
    // The strokes are worked out ahead on several threads: the positions of the next strokes are drawn
    // in order against the painting as it stands, every stroke is judged at once, and then they are
    // laid in order. A stroke whose square meets one laid before it in the same run ahead is judged
    // again; one whose position search read a pixel whose answer such a stroke changed is drawn again
    // from the generator state it started from, and the strokes after it with it. So the painting is the one a
    // single stroke at a time gives. Brush and size changes, pumping and progress only happen between
    // runs ahead (they come at multiples of 500 counts, which end a run ahead).
    struct Candidate {
        uint32_t seed;   // the generator before the stroke's first draw
        int jBefore, j;  // the counter before and after the stroke's count
        int x, y;
        size_t probes0, probes1;  // its probed pixels in `probes`
        bool skipped;
        Verdict verdict;
    };
    std::vector<Candidate> ahead;
    std::vector<uint32_t> probes;
    // Counts the next stroke and searches for its position, its probes recorded; at an abort, at the
    // end of the size or at a multiple of 500 counts, where a stroke must be made alone, the counter and
    // the generator go back to where they were and the search is not made.
    auto searchAhead = [&](Candidate& c) {
        c.seed = toolkit::RandSeed;
        c.jBefore = j;
        countStroke();
        if (ctx_.flags.AbortRequested || j >= n || j % 500 == 0) {
            toolkit::SetRandSeed(c.seed);
            j = c.jBefore;
            return false;
        }
        c.j = j;
        c.probes0 = probes.size();
        findPosition(c.x, c.y, &probes, &c.skipped);
        c.probes1 = probes.size();
        return true;
    };
    std::vector<Square> laid;
    BatchSquares batch;                 // the squares of a batch laid apart
    std::vector<int> after, afterFrom;  // per stroke of a batch laid apart: the earlier ones it waits for
    const int threads = toolkit::ThreadCount();
    const bool threaded = threads > 1;
    // How many strokes a run ahead works out: it doubles while runs go through and halves when one
    // has to be drawn again or many strokes meet (most strokes are dropped, so runs can be long; the
    // first phase keeps nearly all, and there they must be short).
    int span = 8;
    // Whether strokes are worked out ahead is decided between brush changes by the time a stroke took
    // each way at this size, so a busy machine, where handing work out can cost more than it saves,
    // paints one stroke at a time. The painting is the same either way. Below kAheadFrom a run ahead
    // never holds enough work.
    using Clock = std::chrono::steady_clock;
    constexpr int kAheadFrom = 16;
    // Laying strokes apart on all threads pays from this size on; a batch holds up to this many
    // strokes a thread.
    constexpr int kApartFrom = 16;
    constexpr int kApartBatch = 8;
    bool workAhead = threaded && g_aheadMode.load() == AheadMode::Always;
    std::array<double, 2> perStroke{0.0, 0.0};  // nanoseconds, one stroke at a time and ahead; 0 unknown
    int ratedSize = s, sinceSlower = 0;
    int64_t windowStrokes = 0;
    Clock::time_point windowStart = Clock::now();
    auto chooseWay = [&] {
        const Clock::time_point now = Clock::now();
        if (s != ratedSize) {
            perStroke = {0.0, 0.0};
            ratedSize = s;
        } else if (windowStrokes > 0) {
            const double t = double(std::chrono::duration_cast<std::chrono::nanoseconds>(now - windowStart).count()) /
                             double(windowStrokes);
            double& rate = perStroke[workAhead ? 1 : 0];
            rate = rate == 0.0 ? t : (rate + t) / 2;
        }
        windowStart = now;
        windowStrokes = 0;
        const AheadMode mode = g_aheadMode.load();
        if (!threaded || mode == AheadMode::Never)
            workAhead = false;
        else if (mode == AheadMode::Always)
            workAhead = true;
        else if (s < kAheadFrom)
            workAhead = false;
        else if (perStroke[0] == 0.0)
            workAhead = false;
        else if (perStroke[1] == 0.0)
            workAhead = true;
        else {
            // The clearly faster way, and now and then the other one again, in case the machine's
            // load changed. The more the other way lost by, the longer it waits: where handing work
            // out costs many times a stroke (a flat picture, where every stroke is proved dropped),
            // a retry every 16 brush changes took most of the time.
            const bool aheadFaster = perStroke[1] * 1.1 < perStroke[0];
            const double slower = aheadFaster ? perStroke[0] / perStroke[1] : perStroke[1] / perStroke[0];
            const bool retry = sinceSlower >= 16.0 * std::max(1.0, slower);
            workAhead = aheadFaster != retry;
            sinceSlower = retry ? 0 : sinceSlower + 1;
        }
    };
    // Strokes made and kept since the last brush change. Where few are kept, the differing pixels are
    // kept as bits from then on: their upkeep is small then, and the searches, which decide the
    // positions of a run ahead one after the other, read the bits from the cache instead of both
    // pictures at random places.
    int64_t made = 0, kept = 0;
    // Where the bits are kept and strokes are made one at a time, the positions of the next few strokes
    // are searched for ahead, as if the strokes before them were dropped (nearly all small ones are),
    // so their bound bytes can be asked for early. A kept stroke sends the generator back to where its
    // own search left it, and the searches after it are made again. They are never made past a brush
    // or size change, where other draws come between.
    struct Upcoming {
        int x, y;
        uint32_t seedAfter;  // the generator after this search
        bool tilesDrop;      // the tiles prove it dropped (they stay as they are until a stroke is kept)
    };
    constexpr int kQueue = 16;
    std::array<Upcoming, kQueue> upcoming{};
    int next = 0, queued = 0;
    uint32_t committed = 0;  // the generator after the search of the stroke being made
    // A picture without pixels has nowhere to lay a stroke.
    const bool paintable = W_ > 0 && H_ > 0;
    // Per stroke of a batch laid apart: it has been judged and laid.
    const std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[size_t(kApartBatch * threads)]);
    while (paintable && s >= loopP1() + 5) {
        if (!workAhead && queued == 0 && runsFit() && !ctx_.flags.AbortRequested) {
            // The strokes up to the next brush or size change.
            const int last = int(std::min<int64_t>(n, (int64_t(j) / 500 + 1) * 500));
            if (j + 1 < last) {
                const int before = j;
                kept += paintRun(j, last);
                made += j - before;
                windowStrokes += j - before;
                continue;
            }
        }
        if (threaded && !tracking_ && s >= kApartFrom && g_aheadMode.load() != AheadMode::Never) {
            // Before the differing pixels are kept as bits, a stroke reads and writes only its own
            // square (and the bytes its blocks reach past it). The next strokes are searched for in
            // order against the painting as it stands, as long as the pixels each search reads lie
            // outside the squares of the strokes before it in the batch; then they are judged and laid
            // at once, each on the thread that judged it, where its lines already are, after the
            // earlier strokes of the batch whose squares meet its own. A stroke whose search read such
            // a square is searched for again after the batch, from the generator state it started
            // from. So the painting is the one a single stroke at a time gives.
            ahead.clear();
            probes.clear();
            batch.start(std::max(bw_ + kBlockReach, bh_));
            after.clear();
            afterFrom.assign(1, 0);
            const int most = kApartBatch * threads;
            while (int(ahead.size()) < most) {
                Candidate c{};
                if (!searchAhead(c)) break;
                // A search that failed made the bits from the painting without the batch's strokes:
                // they are made again when the stroke is searched for again.
                bool apart = !tracking_;
                for (size_t p = c.probes0; p < c.probes1 && apart; ++p)
                    apart = !batch.anyHolds(int(probes[p] & 0x7FFFu), int((probes[p] >> 16) & 0x7FFFu));
                if (!apart) {
                    if (tracking_) stopTracking();
                    toolkit::SetRandSeed(c.seed);
                    j = c.jBefore;
                    break;
                }
                const Square sq = squareAt(c.x, c.y);
                const Square reach{sq.x0, sq.y0, sq.x1 + kBlockReach, sq.y1};
                const Square wrapped{0, sq.y0 + 1, reach.x1 - W_, sq.y1 + 1};
                const bool wraps = reach.x1 > W_;
                const int index = int(ahead.size());
                batch.meeting(reach, [&](int q) { after.push_back(q); });
                if (wraps) batch.meeting(wrapped, [&](int q) { after.push_back(q); });
                afterFrom.push_back(int(after.size()));
                ahead.push_back(c);
                batch.add(reach, index);
                if (wraps) batch.add(wrapped, index);
            }
            if (!ahead.empty()) {
                const size_t count = ahead.size();
                for (size_t i = 0; i < count; ++i) done[i].store(false, std::memory_order_relaxed);
                // The loop hands its strokes out in order, one at a time, so the earlier ones a stroke
                // waits for have been taken by running threads.
                toolkit::ParallelFor(0, int(count), 1, [&](int b, int e) {
                    for (int i = b; i < e; ++i) {
                        // Set however the stroke ends: a stroke after it may be waiting, and a stroke
                        // that throws would leave that one waiting for ever.
                        struct Done {
                            std::atomic<bool>& flag;
                            ~Done() { flag.store(true, std::memory_order_release); }
                        } doneWhenOver{done[size_t(i)]};
                        Candidate& c = ahead[size_t(i)];
                        prefetchSquare(c.x, c.y);
                        for (int d = afterFrom[size_t(i)]; d < afterFrom[size_t(i) + 1]; ++d)
                            awaitFlag(done[size_t(after[size_t(d)])]);
                        c.verdict = judgeFully(c.x, c.y);
                        if (c.verdict.keep) lay(c.x, c.y, c.verdict);
                    }
                });
                for (const Candidate& c : ahead) {
                    ++windowStrokes;
                    ++made;
                    kept += c.verdict.keep;
                }
                continue;
            }
        }
        if (workAhead) {
            ahead.clear();
            probes.clear();
            while (int(ahead.size()) < span && (ahead.empty() || s >= loopP1() + 5)) {
                Candidate c{};
                if (!searchAhead(c)) break;
                ahead.push_back(c);
            }
            if (!ahead.empty()) {
                const int count = int(ahead.size());
                toolkit::ParallelFor(0, count, std::max(1, count / (4 * threads)), [&](int b, int e) {
                    // Each stroke's pixels are asked for while the one before it is judged.
                    prefetchSquare(ahead[size_t(b)].x, ahead[size_t(b)].y);
                    for (int i = b; i < e; ++i) {
                        if (i + 1 < e) prefetchSquare(ahead[size_t(i) + 1].x, ahead[size_t(i) + 1].y);
                        ahead[size_t(i)].verdict = judge(ahead[size_t(i)].x, ahead[size_t(i)].y);
                    }
                });
                laid.clear();
                const uint32_t seedAfter = toolkit::RandSeed;
                bool redrawn = false;
                int rejudged = 0;
                for (const Candidate& c : ahead) {
                    bool moved = c.skipped && differing_ != 0;
                    // The search went the same way if every pixel it read under a stroke laid since
                    // still differs, or still does not, as it did then.
                    for (size_t p = c.probes0; p < c.probes1 && !moved; ++p) {
                        const int px = int(probes[p] & 0x7FFFu), py = int((probes[p] >> 16) & 0x7FFFu);
                        for (const Square& q : laid)
                            if (q.holds(px, py)) {
                                moved = differs(px, py) != ((probes[p] & kProbeDiffers) != 0);
                                break;
                            }
                    }
                    if (moved) {
                        toolkit::SetRandSeed(c.seed);
                        j = c.jBefore;
                        redrawn = true;
                        break;
                    }
                    const Square sq = squareAt(c.x, c.y);
                    bool met = false;
                    for (const Square& q : laid)
                        if (q.meets(sq)) {
                            met = true;
                            break;
                        }
                    const Verdict v = met ? judge(c.x, c.y) : c.verdict;
                    rejudged += met;
                    j = c.j;
                    ++windowStrokes;
                    ++made;
                    kept += v.keep;
                    if (v.keep) {
                        lay(c.x, c.y, v);
                        laid.push_back(sq);
                    }
                }
                if (!redrawn) toolkit::SetRandSeed(seedAfter);
                if (redrawn || rejudged * 8 > count)
                    span = std::max(8, span / 2);
                else
                    span = std::min(512, span * 2);
                continue;
            }
        }
        countStroke();
        if (ctx_.flags.AbortRequested) {
            if (queued > 0) toolkit::SetRandSeed(committed);
            dstPlane.store(dst_);
            ReportProgress(ctx_, 101, 100, 1, 1);
            if (pencil_) main.Busy = false;
            return;
        }
        int x = 0, y = 0, tiles = -1;
        if (queued > 0) {
            const Upcoming& u = upcoming[size_t(next)];
            x = u.x, y = u.y, committed = u.seedAfter, tiles = u.tilesDrop ? 1 : 0;
            next = (next + 1) % kQueue, --queued;
        } else {
            findPosition(x, y, nullptr, nullptr);
        }
        if (j >= n) {
            firstPhase_ = false;
            s = s * 90 / 100;
            n = B / (int64_t(s) * s);
            sizeStamp(s);
            readCover();
            j = 0;
        }
        if (j % 500 == 0) {
            firstPhase_ = false;
            if (!tracking_ && made >= 100 && kept * 20 < made) startTracking();
            made = kept = 0;
            changeBrush();
            chooseWay();
            ctx_.processMessages();
            if (!panel.Visible && (pencil_ || !main.DrawingFrame)) ReportProgress(ctx_, s0 - s, s0 - loopP1(), 2, 2);
        }
        if (tracking_ && !firstPhase_ && !workAhead && !runsFit()) {
            if (queued == 0) committed = toolkit::RandSeed;
            for (;;) {
                const int64_t jn = int64_t(j) + queued + 1;
                if (queued == kQueue || jn >= n || jn % 500 == 0) break;
                Upcoming& u = upcoming[size_t((next + queued) % kQueue)];
                findPosition(u.x, u.y, nullptr, nullptr);
                u.seedAfter = toolkit::RandSeed;
                u.tilesDrop = surelyDroppedByTiles(u.x, u.y);
                if (!u.tilesDrop) prefetchBound(u.x, u.y);
                ++queued;
            }
        } else {
            prefetchNext();
        }
        const bool keptNow = stroke(x, y, tiles);
        if (keptNow && queued > 0) {
            // The searches after a kept stroke may go another way: they are drawn again.
            toolkit::SetRandSeed(committed);
            queued = 0;
        }
        kept += keptNow;
        ++made;
        ++windowStrokes;
        if ((pencil_ ? j % 10000 : j % 2000) == 0) {
            ctx_.processMessages();
            if (preview && j % 25000 == 0) {
                dstPlane.store(dst_);
                toolkit::ShowPreviewProgress(ctx_, dst_, -1);
                pen.penX = 0, pen.penY = 198;
                pen.penX = 0, pen.penY = 199;
            }
        }
    }

    dstPlane.store(dst_);
    // The finishing steps work on the bitmaps: the planes go before they run, to keep the peak lower.
    srcRows_.clear();
    dstRows_.clear();
    srcPlane.release();
    dstPlane.release();
    differ_ = std::vector<uint64_t>();
    bound_.reset();
    tileMost_ = std::vector<uint8_t>();
    ReportProgress(ctx_, s0, s0, 2, 2);
    brush_ = Bitmap();
    sheet24_ = Bitmap();
    buffer_ = Bitmap();
    darken(edges, pencil_ ? panel.position(toolkit::TrackBar3) : P4);
    if (pencil_) {
        toolkit::AdjustSaturation(ctx_, dst_, 10);
        toolkit::EnhanceLocalContrast(ctx_, dst_, 10);
    }
    main.Busy = false;
}

}  // namespace

void PaintStampStrokes(StyleContext& ctx, Bitmap& Source, Bitmap& Destination, StampKind kind, int P1, int P2,
                       int P3, int P4, int P5) {
    if (kind == StampKind::BrushSheet && ctx.panel.Visible && ctx.main.DrawingFrame) return;
    StampPainter(ctx, Source, Destination, kind).run(P1, P2, P3, P4, P5);
}

void SetStrokesAhead(AheadMode mode) { g_aheadMode = mode; }

void SetDropProofs(bool allowed) { g_dropProofs = allowed; }

void SetRunShare(int64_t share) { g_runShare = share; }

void SetWideBlocks(bool allowed) {
#ifdef ARTEMOR_STROKES_AVX2
    g_wideAllowed = allowed;
#else
    (void)allowed;
#endif
}

void MoveSliderForThisRun(StyleContext& ctx, toolkit::Slider slider, int position) {
    toolkit::SetSliderPositionQuiet(ctx.panel, slider, position);
    const int style = ctx.panel.StyleIndex;
    if (style >= 0 && style < toolkit::kParamTable)
        ctx.panel.ParamValues[size_t(style)][size_t(slider)] = ctx.panel.position(slider);
}

void SizeResultAsSource(StyleContext& ctx) {
    toolkit::MainState& main = ctx.main;
    main.Image2.assign(main.Image1);
    main.Image2.setPixelFormat(PixelFormat::pf24bit);
    main.SourceWidth = main.Image1.width();
    main.SourceHeight = main.Image1.height();
    main.ResultWidth = main.SourceWidth;
    main.ResultHeight = main.SourceHeight;
    ctx.views.refreshResult();
    ctx.processMessages();
}

}  // namespace detail

void PaintRandomStrokes(StyleContext& ctx, Bitmap& Source, Bitmap& Destination, int P1, int P2, int P3, int P4,
                        int P5) {
    detail::PaintStampStrokes(ctx, Source, Destination, detail::StampKind::BrushSheet, P1, P2, P3, P4, P5);
}

namespace {

void previewRandomStrokes(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    Bitmap A = crop, B = crop;
    A.setPixelFormat(PixelFormat::pf24bit);
    B.setPixelFormat(PixelFormat::pf24bit);
    const int p2 = ctx.P(2);
    PaintRandomStrokes(ctx, A, B, std::min(ctx.P(1), p2), p2, ctx.P(3), ctx.P(4), ctx.P(5));
    toolkit::ApplySoftenAndTexture(ctx, B, dst);
}

void retouchRandomStrokes(StyleContext& ctx, Bitmap& patch, Bitmap& dst) {
    PaintRandomStrokes(ctx, patch, dst, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    patch.assign(dst);
    toolkit::ApplySoftenAndTexture(ctx, patch, dst);
}

}  // namespace

void ProcessRandomStrokes(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host);
    detail::SizeResultAsSource(ctx);
    // Lowering the minimum size to the maximum must not stop the run it is made for.
    if (ctx.P(2) < ctx.P(1)) detail::MoveSliderForThisRun(ctx, toolkit::TrackBar1, ctx.P(2));
    // The procedure raises its source's contrast: it works on a copy, so the user's picture is kept.
    Bitmap source = SourceCopy(ctx);
    PaintRandomStrokes(ctx, source, ctx.main.Image2, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    EndRun(ctx, host, &ctx.main.Image2);
}

void FillRandomStrokesRows(StyleRow& row) {
    if (row.index != 15) return;
    row.fullRun = ProcessRandomStrokes;
    row.preview = previewRandomStrokes;
    row.retouch = retouchRandomStrokes;
    row.painter = PaintRandomStrokes;
}

}  // namespace styles
