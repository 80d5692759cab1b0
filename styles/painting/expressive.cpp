#include "styles/painting/expressive.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include "styles/painting/random_strokes.h"
#include "styles/run_common.h"
#include "toolkit/canvas.h"
#include "toolkit/filters.h"
#include "toolkit/large_pages.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/resample.h"
#include "toolkit/rotate.h"
#include "toolkit/row_access.h"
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

constexpr int kNoScore = 99999999;   // never evaluated, or already used by the tile scan
constexpr int kBrushLimit = 245;     // a brush pixel whose red is below this belongs to the brush
constexpr int kAngles = 10;          // brushes turned by 0, 18, ..., 162 degrees
constexpr int kMaxBrush = 256;
constexpr int kMaxDensity = 2500;
constexpr Rgb kPreviewPen{0x80, 0xBE, 0xFF};

inline int absDiff(int a, int b) { return a > b ? a - b : b - a; }

struct TMatch {
    int32_t Score = kNoScore;
    uint8_t AngleIndex = 0;
    uint8_t red = 0, green = 0, blue = 0;
};

// One turned brush: its red bytes (s x s, row-major) and, for the pixels that belong to it, their place
// and weight 255 - red.
struct TurnedBrush {
    std::vector<uint8_t> red;
    struct Cell {
        int16_t i, j;     // column and row in the brush
        int32_t offset;   // byte offset of the target from the stroke square's top-left source pixel
        int32_t weight;   // 255 - red, above 10
    };
    std::vector<Cell> cells;
    // The same weights laid out densely, 16 pixels to a block, for the evaluation of squares: weight (0
    // outside the brush) and a byte mask (0xFF inside), `stride` to a row. A row's blocks start at its
    // first brush column, so a row of up to 16 columns takes one block wherever it lies.
    std::vector<uint16_t> weight;
    std::vector<uint16_t> weight256;  // weight shl 8 (at most 62720)
    std::vector<uint8_t> mask;
    struct Span {
        int16_t start, end;  // the row's lanes 0 .. end - 1 (whole blocks) are brush columns start + lane
    };
    std::vector<Span> spans;
    // The red bytes again, each three times, to blend interleaved pixels a channel at a time.
    std::vector<uint8_t> red3;
    // Per row, the first and last column that belongs to the brush (first > last when none does).
    std::vector<std::array<int16_t, 2>> columns;
    // The rows that hold any brush pixel: first .. last - 1 (first == last when none does).
    int rowsFirst = 0, rowsLast = 0;
};

constexpr int kBlock = 16;

void movePreviewPen(StyleContext& ctx) {
    toolkit::CanvasState& pen = ctx.panel.PreviewImage.canvasState();
    pen.penX = 0, pen.penY = 198;
    pen.penX = 0, pen.penY = 199;
}

// Storage whose new elements are left unset, for a table the code then writes in full: a vector of
// the picture's size, cleared first, would be cleared by one thread before any of its rows is written.
template <typename T>
struct LeftUnset : std::allocator<T> {
    LeftUnset() = default;
    template <typename U>
    LeftUnset(const LeftUnset<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using EdgeMap = std::vector<uint8_t, LeftUnset<uint8_t>>;

// Edge strength of every interior pixel: per channel |centre - (sum of the 8 neighbours) shr 3|,
// averaged over the three channels; the outer ring is 0.
EdgeMap edgeMap(const Bitmap& src) {
    const int W = src.width(), H = src.height();
    EdgeMap e(size_t(W) * size_t(H));
    toolkit::PreferLargePagesWhenTouched(e.data(), e.size());
    const toolkit::ReadRows rows(src);
    // Each row (the outer ring's among them) is written by one chunk and reads only the source.
    toolkit::ParallelFor(0, H, toolkit::RowGrain(H, W), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            uint8_t* out = e.data() + size_t(y) * size_t(W);
            if (y == 0 || y == H - 1) {
                std::memset(out, 0, size_t(W));
                continue;
            }
            out[0] = 0, out[W - 1] = 0;
            const uint8_t* a = rows[y - 1];
            const uint8_t* m = rows[y];
            const uint8_t* b = rows[y + 1];
            for (int x = 1; x <= W - 2; ++x) {
                int sum = 0;
                for (int c = 0; c < 3; ++c) {
                    const int o = 3 * x + c;
                    const int around = a[o - 3] + a[o] + a[o + 3] + m[o - 3] + m[o + 3] + b[o - 3] + b[o] + b[o + 3];
                    sum += absDiff(m[o], around >> 3);
                }
                out[x] = uint8_t(sum / 3);
            }
        }
    });
    return e;
}

// A stroke's colour (blue, green, red) for blendRow, made once per stroke.
struct BlendColour {
    int colour[3];
#if defined(__SSE2__)
    __m128i lo[3], hi[3];  // 16 pixels' channels as 16-bit lanes
#endif
    BlendColour(int b, int g, int r) : colour{b, g, r} {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (int k = 0; k < 3; ++k) {
            // Byte q of block k holds channel (16 k + q) mod 3.
            const int c0 = colour[(16 * k) % 3], c1 = colour[(16 * k + 1) % 3], c2 = colour[(16 * k + 2) % 3];
            const __m128i v = _mm_setr_epi8(char(c0), char(c1), char(c2), char(c0), char(c1), char(c2), char(c0), char(c1),
                                            char(c2), char(c0), char(c1), char(c2), char(c0), char(c1), char(c2), char(c0));
            lo[k] = _mm_unpacklo_epi8(v, zero), hi[k] = _mm_unpackhi_epi8(v, zero);
        }
#endif
    }
};

// Pixels 0..n - 1 of a row: where the brush byte b is below 245 each channel p becomes
// (p x b + colour x (255 - b)) shr 8; bytes3 holds b once per channel. p x b + colour x (255 - b) is
// at most 255 x 255, so 16-bit lanes hold it exactly. The row has room for `room` pixels from dp, and
// bytes3 may be read 48 bytes past pixel n.
inline void blendRow(uint8_t* dp, const uint8_t* bytes3, const BlendColour& bc, int n, int room) {
    int x = 0;
    const int* colour = bc.colour;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i limit = _mm_set1_epi8(char(kBrushLimit));
    const __m128i* cl = bc.lo;
    const __m128i* ch = bc.hi;
    // 16 pixels; bytes at 255 (no paint) leave their pixel as it is.
    auto block = [&](uint8_t* d16, const __m128i b16[3]) {
        for (int k = 0; k < 3; ++k) {
            uint8_t* d = d16 + 16 * k;
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
            const __m128i b = b16[k];
            const __m128i bl = _mm_unpacklo_epi8(b, zero), bh = _mm_unpackhi_epi8(b, zero);
            const __m128i lo = _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), bl), _mm_mullo_epi16(cl[k], _mm_sub_epi16(full, bl))), 8);
            const __m128i hi = _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), bh), _mm_mullo_epi16(ch[k], _mm_sub_epi16(full, bh))), 8);
            const __m128i keep = _mm_cmpeq_epi8(_mm_max_epu8(b, limit), b);  // b >= 245
            const __m128i out = _mm_or_si128(_mm_and_si128(keep, p), _mm_andnot_si128(keep, _mm_packus_epi16(lo, hi)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), out);
        }
    };
    __m128i b16[3];
    for (; x + 16 <= n; x += 16) {
        for (int k = 0; k < 3; ++k) b16[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes3 + 3 * x + 16 * k));
        block(dp + 3 * x, b16);
    }
    if (x < n && x + 16 <= room) {
        // The last few pixels in a whole block, whose pixels past n get no paint: the row has them.
        const int used = 3 * (n - x);
        for (int k = 0; k < 3; ++k) {
            alignas(16) static constexpr uint8_t kRamp[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
            const __m128i at = _mm_add_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(kRamp)), _mm_set1_epi8(char(16 * k)));
            // Bytes at or past `used` become 255 (signed compare is fine: all values are below 48).
            const __m128i past = _mm_cmpgt_epi8(at, _mm_set1_epi8(char(used - 1)));
            b16[k] = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes3 + 3 * x + 16 * k)), past);
        }
        block(dp + 3 * x, b16);
        x = n;
    }
#else
    (void)room;
#endif
    for (; x < n; ++x) {
        const int b = bytes3[3 * x];
        if (b >= kBrushLimit) continue;
        const int nb = 255 - b;
        uint8_t* p = dp + 3 * x;
        for (int c = 0; c < 3; ++c) p[c] = uint8_t((p[c] * b + colour[c] * nb) >> 8);
    }
}

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define ARTEMOR_EXPRESSIVE_AVX2 1
// Mean colour and score of one brush over a square wholly on the picture, sixteen pixels to a step in
// 16-bit lanes: the same integer sums as the two-step loops of the general evaluation.
__attribute__((target("avx2"))) inline int total256(__m256i v) {
    const __m128i h = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return int(_mm_cvtsi128_si32(h) + _mm_cvtsi128_si32(_mm_srli_si128(h, 8)));
}

__attribute__((target("avx2"))) inline int32_t sum256(__m256i acc) {
    __m128i h = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    h = _mm_add_epi32(h, _mm_srli_si128(h, 8));
    h = _mm_add_epi32(h, _mm_srli_si128(h, 4));
    return _mm_cvtsi128_si32(h);
}

// A square that reaches past the picture passes the rows each sum covers (the mean stops one row and
// one column short of the last) and, per brush column, masks of the columns on the picture: 0xFF for
// the mean, 0xFFFF for the score. Then the count is that of the brush pixels the mean covers.
struct Clip {
    int meanRows[2], scoreRows[2];   // brush rows [first, last)
    const uint8_t* meanColumns;      // nullptr: every column
    const uint16_t* scoreColumns;
};

__attribute__((target("avx2"))) void meanAndScoreAvx2(const TurnedBrush& tb, const uint8_t* planes, const int* ringOffset,
                                                     int pw, int stride, const Clip& clip, int count, int& mr,
                                                     int& mg, int& mb, int32_t& S) {
    const __m256i zero = _mm256_setzero_si256();
    const bool clipped = clip.meanColumns != nullptr;
    __m256i ar = zero, ag = zero, ab = zero, an = zero;
    const __m256i one8 = _mm256_set1_epi8(1);
    const int meanLast = std::min(clip.meanRows[1], tb.rowsLast);
    for (int j = std::max(clip.meanRows[0], tb.rowsFirst); j < meanLast; ++j) {
        const TurnedBrush::Span sp = tb.spans[size_t(j)];
        const uint8_t* r = planes + ringOffset[j] + sp.start;
        const uint8_t* m = tb.mask.data() + size_t(j) * size_t(stride);
        int q = 0;
        const int end = sp.end;
        if (clipped) {
            for (; q < end; q += kBlock) {
                const __m128i z = _mm_setzero_si128();
                const __m128i mk = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + q)),
                                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(clip.meanColumns + sp.start + q)));
                const __m128i vr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + q));
                const __m128i vg = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + pw + q));
                const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 2 * pw + q));
                ar = _mm256_add_epi64(ar, _mm256_zextsi128_si256(_mm_sad_epu8(_mm_and_si128(vr, mk), z)));
                ag = _mm256_add_epi64(ag, _mm256_zextsi128_si256(_mm_sad_epu8(_mm_and_si128(vg, mk), z)));
                ab = _mm256_add_epi64(ab, _mm256_zextsi128_si256(_mm_sad_epu8(_mm_and_si128(vb, mk), z)));
                an = _mm256_add_epi64(an, _mm256_zextsi128_si256(_mm_sad_epu8(_mm_and_si128(mk, _mm256_castsi256_si128(one8)), z)));
            }
            continue;
        }
        for (; q + 2 * kBlock <= end; q += 2 * kBlock) {
            const __m256i mk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + q));
            const __m256i vr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + q));
            const __m256i vg = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + pw + q));
            const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + 2 * pw + q));
            ar = _mm256_add_epi64(ar, _mm256_sad_epu8(_mm256_and_si256(vr, mk), zero));
            ag = _mm256_add_epi64(ag, _mm256_sad_epu8(_mm256_and_si256(vg, mk), zero));
            ab = _mm256_add_epi64(ab, _mm256_sad_epu8(_mm256_and_si256(vb, mk), zero));
        }
        if (q < end) {
            const __m128i z = _mm_setzero_si128();
            const __m128i mk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + q));
            const __m128i vr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + q));
            const __m128i vg = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + pw + q));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 2 * pw + q));
            ar = _mm256_add_epi64(ar, _mm256_zextsi128_si256(_mm_sad_epu8(_mm_and_si128(vr, mk), z)));
            ag = _mm256_add_epi64(ag, _mm256_zextsi128_si256(_mm_sad_epu8(_mm_and_si128(vg, mk), z)));
            ab = _mm256_add_epi64(ab, _mm256_zextsi128_si256(_mm_sad_epu8(_mm_and_si128(vb, mk), z)));
        }
    }
    if (clipped) count = total256(an);
    if (count > 0) mr = total256(ar) / count, mg = total256(ag) / count, mb = total256(ab) / count;
    else mr = mg = mb = 0;
    const __m256i vmr = _mm256_set1_epi16(int16_t(mr)), vmg = _mm256_set1_epi16(int16_t(mg)),
                  vmb = _mm256_set1_epi16(int16_t(mb));
    const __m256i ones = _mm256_set1_epi16(1);
    __m256i acc = zero;
    const __m256i allColumns = _mm256_set1_epi16(-1);
    const int scoreLast = std::min(clip.scoreRows[1], tb.rowsLast);
    for (int j = std::max(clip.scoreRows[0], tb.rowsFirst); j < scoreLast; ++j) {
        const TurnedBrush::Span sp = tb.spans[size_t(j)];
        const uint8_t* r = planes + ringOffset[j] + sp.start;
        const uint16_t* w = tb.weight256.data() + size_t(j) * size_t(stride);
        for (int q = 0; q < sp.end; q += kBlock) {
            const __m256i on = clipped ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(clip.scoreColumns + sp.start + q))
                                       : allColumns;
            const __m256i vr = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + q)));
            const __m256i vg = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + pw + q)));
            const __m256i vb = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 2 * pw + q)));
            const __m256i d = _mm256_add_epi16(_mm256_add_epi16(_mm256_abs_epi16(_mm256_sub_epi16(vr, vmr)),
                                                                _mm256_abs_epi16(_mm256_sub_epi16(vg, vmg))),
                                               _mm256_abs_epi16(_mm256_sub_epi16(vb, vmb)));
            const __m256i wv = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + q)), on);
            // (d shl 3) x (a shl 8) = d x a x 2048 and both factors fit 16 bits (d <= 765, a <= 245), so
            // the high half of the product is (d x a) shr 5.
            const __m256i p = _mm256_mulhi_epu16(_mm256_slli_epi16(d, 3), wv);
            acc = _mm256_add_epi32(acc, _mm256_madd_epi16(p, ones));
        }
    }
    S = sum256(acc);
}
#endif

class Engine {
public:
    Engine(StyleContext& ctx, const Bitmap& src, Bitmap& dst, int s, int density, int range, int pass)
        : ctx_(ctx), src_(src), dst_(dst), W_(src.width()), H_(src.height()), s_(s), h_(s / 2),
          density_(density), range_(range), pass_(pass), bpl_(int(src.bytesPerLine())) {}

    void run();
    // run() in two parts: begin() does all of it that draws from the generator, reads the source or
    // reports to the context (through the first scan); rest() chooses the tile strokes and paints every
    // stroke, touching only the destination and the engine. Gives whether the first scan ran to its end.
    bool begin();
    void rest(bool scanned);
    // The tile scan neither pumps, reports nor looks for a stop: rest() may then run on a thread of its own.
    bool quiet = false;

private:
    void prepareBrushes();
    // Tries the ten brushes at (x, y) and keeps the best in the cell.
    void evaluate(int x, int y, TMatch& cell);
    // A stroke as the scans decide it: painted at once, or listed and painted at the end by bands of rows
    // on the pool. Each stroke blends into what the strokes before it left, so each band takes the
    // strokes that reach it in their order.
    struct Stroke {
        int32_t x, y;    // the first scan's pixel, or the tile stroke's centre
        int16_t dx, dy;  // the first scan's offset
        int16_t rank;    // the tile stroke's rank; -1 for the first scan
        TMatch cell;
    };
    void paint(const Stroke& stroke);
    void paintRows(const Stroke& stroke, const toolkit::WritableRows& rows, int r0, int r1) const;
    void applyStrokes();
    void paintFirstScan(const toolkit::WritableRows& rows, int x, int y, const TMatch& cell, int dx, int dy, int r0,
                        int r1) const;
    bool firstScan();
    void tileScan();
    void paintTileStroke(const toolkit::WritableRows& rows, int bx, int by, const TMatch& cell, int rank, int r0,
                         int r1) const;
    bool defer_ = false;
    std::vector<Stroke> strokes_;
    // The source's rows as three planes (red, green, blue) in a ring of s rows: the rows a square of the
    // first scan can cover, each padded by a block so whole blocks can be read.
    void planeRowsUpTo(int y);
    bool evaluateInside(int X0, int Y0, TMatch& cell);
#if defined(ARTEMOR_EXPRESSIVE_AVX2)
    void evaluateClipped(int X0, int Y0, TMatch& cell);
    std::vector<uint8_t> clipMean_;
    std::vector<uint16_t> clipScore_;
#endif

    StyleContext& ctx_;
    const Bitmap& src_;
    Bitmap& dst_;
    const int W_, H_, s_, h_, density_, range_, pass_, bpl_;
    // The cells the first scan evaluated, row by row in column order: the tile scan's candidates. Only a
    // few in a hundred pixels are evaluated, so a table over every pixel would mostly be written to say
    // "none" (and cost the first scan a picture-sized fill).
    struct Evaluated {
        int x;
        TMatch cell;
    };
    std::vector<std::vector<Evaluated>> evaluated_;
    EdgeMap edge_;
    std::array<TurnedBrush, kAngles> brushes_;
    int C_ = 0;
    toolkit::ReadRows srcRows_{src_};
    int stride_ = 0;             // dense brush row length, a whole number of blocks
    int planeLeft_ = 0;          // columns of padding left of column 0 (s + one block)
    int planeWidth_ = 0;         // planeLeft_ + W + s + two blocks
    int planeRows_ = 0;          // rows already in the ring
    std::vector<uint8_t> planes_;  // ring slot r: red at 3 r planeWidth_, then green, then blue
    std::vector<int> ringOffset_;  // per brush row of one evaluation
#if defined(ARTEMOR_EXPRESSIVE_AVX2)
    const bool avx2_ = toolkit::CanUseVectors(toolkit::VectorLevel::Avx2);
#endif
};

void Engine::prepareBrushes() {
    toolkit::MainState& main = ctx_.main;
    Bitmap& brushImage = main.BrushImage;
    const Bitmap* custom = ctx_.panel.CheckBox5 ? ctx_.assets.find("CustomBrush") : nullptr;
    if (custom) {
        brushImage.assign(*custom);
    } else {
        brushImage.setPixelFormat(PixelFormat::pf24bit);
        if (brushImage.width() != 250 || brushImage.height() != 250) brushImage.setSize(250, 250);
        if (const Bitmap* sheet = ctx_.assets.find("Form1ImageList2"))
            toolkit::CopyImageTile(*sheet, brushImage, 250, 250, 1, pass_ == 1 ? 2 : 7);
        else
            brushImage.fill(toolkit::kWhite);  // no sheet: a brush without paint
    }
    const int s = s_;
    Bitmap work(s * 142 / 100, s * 142 / 100);
    for (int k = 0; k < kAngles; ++k) {
        Bitmap brush(s, s);
        toolkit::SmoothResize(brushImage, brush);
        if (k > 0) {
            if (k == 5)
                toolkit::RotateBitmap90To(90, brush, work);
            else
                toolkit::RotateBitmapByAngle(ctx_, brush, work, 18 * k);
            const int left = (work.width() - s) >> 1, top = (work.height() - s) >> 1;
            Canvas(brush).copyRect(Rect{0, 0, s, s}, work, Rect{left, top, left + s, top + s});
        }
        TurnedBrush& tb = brushes_[size_t(k)];
        tb.red.resize(size_t(s) * size_t(s));
        tb.cells.clear();
        tb.weight.assign(size_t(s) * size_t(stride_), 0);
        tb.weight256.assign(size_t(s) * size_t(stride_), 0);
        tb.mask.assign(size_t(s) * size_t(stride_), 0);
        tb.spans.assign(size_t(s), TurnedBrush::Span{0, 0});
        tb.columns.assign(size_t(s), {int16_t(s), int16_t(-1)});
        tb.red3.assign(size_t(s) * size_t(s) * 3 + 48, 255);  // read a block past the last pixel
        for (int j = 0; j < s; ++j) {
            const uint8_t* r = brush.scanLine(j);
            int first = s, last = -1;
            for (int i = 0; i < s; ++i) {
                const uint8_t red = r[3 * i + 2];
                tb.red[size_t(j) * size_t(s) + size_t(i)] = red;
                for (int c = 0; c < 3; ++c) tb.red3[(size_t(j) * size_t(s) + size_t(i)) * 3 + size_t(c)] = red;
                if (red < kBrushLimit) {
                    tb.cells.push_back({int16_t(i), int16_t(j), j * bpl_ + 3 * i, 255 - int32_t(red)});
                    first = std::min(first, i), last = i;
                }
            }
            for (int i = first; i <= last; ++i) {
                const uint8_t red = r[3 * i + 2];
                if (red >= kBrushLimit) continue;
                const size_t at = size_t(j) * size_t(stride_) + size_t(i - first);
                tb.weight[at] = uint16_t(255 - red);
                tb.weight256[at] = uint16_t((255 - red) << 8);
                tb.mask[at] = 0xFF;
            }
            if (last >= 0) tb.spans[size_t(j)] = {int16_t(first), int16_t((last - first) / kBlock * kBlock + kBlock)};
            tb.columns[size_t(j)] = {int16_t(first), int16_t(last)};
        }
        tb.rowsFirst = tb.rowsLast = 0;
        for (int j = 0; j < s; ++j)
            if (tb.spans[size_t(j)].end > 0) {
                if (tb.rowsLast == 0) tb.rowsFirst = j;
                tb.rowsLast = j + 1;
            }
    }
}

void Engine::planeRowsUpTo(int y) {
    const int W = W_, pw = planeWidth_;
    for (; planeRows_ <= y && planeRows_ < H_; ++planeRows_) {
        const uint8_t* p = srcRows_[planeRows_];
        uint8_t* r = planes_.data() + size_t(planeRows_ % s_) * 3 * size_t(pw) + planeLeft_;
        uint8_t* g = r + pw;
        uint8_t* b = g + pw;
        for (int x = 0; x < W; ++x) b[x] = p[3 * x], g[x] = p[3 * x + 1], r[x] = p[3 * x + 2];
    }
}

// Mean and score of every brush over a square with all its pixels at columns 0..W - 2 and rows
// 0..H - 2. The sums are integer sums, so their order does not matter; (d x a) shr 5 is taken per pixel
// as in the general case.
bool Engine::evaluateInside(int X0, int Y0, TMatch& cell) {
#if defined(__SSE2__)
    const int s = s_, pw = planeWidth_;
    int slot = Y0 % s;
    for (int j = 0; j < s; ++j) {
        ringOffset_[size_t(j)] = slot * 3 * pw + planeLeft_ + X0;
        if (++slot == s) slot = 0;
    }
    const uint8_t* planes = planes_.data();
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    for (int k = 0; k < kAngles; ++k) {
        const TurnedBrush& tb = brushes_[size_t(k)];
        const int count = int(tb.cells.size());
        int mr = 0, mg = 0, mb = 0;
        int32_t S = 0;
#if defined(ARTEMOR_EXPRESSIVE_AVX2)
        if (count > 0 && avx2_) {
            const Clip all{{0, s}, {0, s}, nullptr, nullptr};
            meanAndScoreAvx2(tb, planes, ringOffset_.data(), pw, stride_, all, count, mr, mg, mb, S);
        } else
#endif
        if (count > 0) {
            __m128i ar = zero, ag = zero, ab = zero;
            for (int j = tb.rowsFirst; j < tb.rowsLast; ++j) {
                const TurnedBrush::Span sp = tb.spans[size_t(j)];
                const uint8_t* r = planes + ringOffset_[size_t(j)] + sp.start;
                const uint8_t* m = tb.mask.data() + size_t(j) * size_t(stride_);
                for (int q = 0; q < sp.end; q += kBlock) {
                    const __m128i mk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + q));
                    const __m128i vr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + q));
                    const __m128i vg = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + pw + q));
                    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 2 * pw + q));
                    ar = _mm_add_epi64(ar, _mm_sad_epu8(_mm_and_si128(vr, mk), zero));
                    ag = _mm_add_epi64(ag, _mm_sad_epu8(_mm_and_si128(vg, mk), zero));
                    ab = _mm_add_epi64(ab, _mm_sad_epu8(_mm_and_si128(vb, mk), zero));
                }
            }
            auto total = [](__m128i v) {
                return int(_mm_cvtsi128_si32(v) + _mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
            };
            mr = total(ar) / count, mg = total(ag) / count, mb = total(ab) / count;
            const __m128i vmr = _mm_set1_epi8(char(mr)), vmg = _mm_set1_epi8(char(mg)), vmb = _mm_set1_epi8(char(mb));
            __m128i acc = zero;
            for (int j = tb.rowsFirst; j < tb.rowsLast; ++j) {
                const TurnedBrush::Span sp = tb.spans[size_t(j)];
                const uint8_t* r = planes + ringOffset_[size_t(j)] + sp.start;
                const uint16_t* w = tb.weight.data() + size_t(j) * size_t(stride_);
                for (int q = 0; q < sp.end; q += kBlock) {
                    const __m128i vr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + q));
                    const __m128i vg = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + pw + q));
                    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 2 * pw + q));
                    const __m128i dr = _mm_or_si128(_mm_subs_epu8(vr, vmr), _mm_subs_epu8(vmr, vr));
                    const __m128i dg = _mm_or_si128(_mm_subs_epu8(vg, vmg), _mm_subs_epu8(vmg, vg));
                    const __m128i db = _mm_or_si128(_mm_subs_epu8(vb, vmb), _mm_subs_epu8(vmb, vb));
                    const __m128i dlo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(dr, zero), _mm_unpacklo_epi8(dg, zero)),
                                                      _mm_unpacklo_epi8(db, zero));
                    const __m128i dhi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(dr, zero), _mm_unpackhi_epi8(dg, zero)),
                                                      _mm_unpackhi_epi8(db, zero));
                    const __m128i wlo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + q));
                    const __m128i whi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + q + 8));
                    // d <= 765 and a <= 245: the product has 18 bits, so (d x a) shr 5 is
                    // (high half shl 11) or (low half shr 5) and fits 16 bits.
                    const __m128i plo = _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epu16(dlo, wlo), 11),
                                                     _mm_srli_epi16(_mm_mullo_epi16(dlo, wlo), 5));
                    const __m128i phi = _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epu16(dhi, whi), 11),
                                                     _mm_srli_epi16(_mm_mullo_epi16(dhi, whi), 5));
                    acc = _mm_add_epi32(acc, _mm_add_epi32(_mm_madd_epi16(plo, ones), _mm_madd_epi16(phi, ones)));
                }
            }
            acc = _mm_add_epi32(acc, _mm_srli_si128(acc, 8));
            acc = _mm_add_epi32(acc, _mm_srli_si128(acc, 4));
            S = _mm_cvtsi128_si32(acc);
        }
        if (S < cell.Score) {
            cell.AngleIndex = uint8_t(k);
            cell.Score = S;
            cell.red = uint8_t(mr), cell.green = uint8_t(mg), cell.blue = uint8_t(mb);
        }
    }
    return true;
#else
    (void)X0, (void)Y0, (void)cell;
    return false;
#endif
}

void Engine::evaluate(int x, int y, TMatch& cell) {
    const int W = W_, H = H_, h = h_;
    const int X0 = x - h, Y0 = y - h;
    // The whole square lies where both the mean and the score read it.
    const bool inside = X0 >= 0 && Y0 >= 0 && X0 + s_ - 1 <= W - 2 && Y0 + s_ - 1 <= H - 2;
    if (inside && evaluateInside(X0, Y0, cell)) return;
#if defined(ARTEMOR_EXPRESSIVE_AVX2)
    if (!inside && avx2_) {
        evaluateClipped(X0, Y0, cell);
        return;
    }
#endif
    const uint8_t* base = inside ? srcRows_[Y0] + 3 * X0 : nullptr;
    for (int k = 0; k < kAngles; ++k) {
        const std::vector<TurnedBrush::Cell>& cells = brushes_[size_t(k)].cells;
        int sr = 0, sg = 0, sb = 0, count = 0;
        int64_t S = 0;
        int mr = 0, mg = 0, mb = 0;
        if (inside) {
            for (const TurnedBrush::Cell& c : cells) {
                const uint8_t* p = base + c.offset;
                sb += p[0], sg += p[1], sr += p[2];
            }
            count = int(cells.size());
            if (count > 0) mr = sr / count, mg = sg / count, mb = sb / count;
            int32_t S32 = 0;
            for (const TurnedBrush::Cell& c : cells) {
                const uint8_t* p = base + c.offset;
                S32 += ((absDiff(p[2], mr) + absDiff(p[1], mg) + absDiff(p[0], mb)) * c.weight) >> 5;
            }
            S = S32;
        } else {
            for (const TurnedBrush::Cell& c : cells) {
                const int tx = X0 + c.i, ty = Y0 + c.j;
                if (tx < 0 || ty < 0 || tx > W - 2 || ty > H - 2) continue;
                const uint8_t* p = srcRows_[ty] + 3 * tx;
                sb += p[0], sg += p[1], sr += p[2];
                ++count;
            }
            if (count > 0) mr = sr / count, mg = sg / count, mb = sb / count;
            for (const TurnedBrush::Cell& c : cells) {
                const int tx = X0 + c.i, ty = Y0 + c.j;
                if (tx < 0 || ty < 0 || tx >= W || ty >= H) continue;
                const uint8_t* p = srcRows_[ty] + 3 * tx;
                S += ((absDiff(p[2], mr) + absDiff(p[1], mg) + absDiff(p[0], mb)) * c.weight) >> 5;
            }
        }
        if (S < cell.Score) {
            cell.AngleIndex = uint8_t(k);
            cell.Score = int32_t(S);
            cell.red = uint8_t(mr), cell.green = uint8_t(mg), cell.blue = uint8_t(mb);
        }
    }
}

#if defined(ARTEMOR_EXPRESSIVE_AVX2)
// A square that reaches past the picture: the mean covers columns 0..W - 2 and rows 0..H - 2, the
// score columns 0..W - 1 and rows 0..H - 1.
void Engine::evaluateClipped(int X0, int Y0, TMatch& cell) {
    const int s = s_, pw = planeWidth_, W = W_, H = H_;
    // A row's blocks reach at most a block past column s - 1.
    clipMean_.resize(size_t(s + stride_));
    clipScore_.resize(size_t(s + stride_));
    for (int i = 0; i < s + stride_; ++i) {
        const int tx = X0 + i;
        clipMean_[size_t(i)] = tx >= 0 && tx <= W - 2 ? 0xFF : 0;
        clipScore_[size_t(i)] = tx >= 0 && tx <= W - 1 ? 0xFFFF : 0;
    }
    Clip clip{{std::max(0, -Y0), std::min(s, H - 1 - Y0)}, {std::max(0, -Y0), std::min(s, H - Y0)}, clipMean_.data(),
              clipScore_.data()};
    for (int j = clip.scoreRows[0]; j < clip.scoreRows[1]; ++j)
        ringOffset_[size_t(j)] = ((Y0 + j) % s) * 3 * pw + planeLeft_ + X0;
    for (int k = 0; k < kAngles; ++k) {
        int mr = 0, mg = 0, mb = 0;
        int32_t S = 0;
        meanAndScoreAvx2(brushes_[size_t(k)], planes_.data(), ringOffset_.data(), pw, stride_, clip, 0, mr, mg, mb, S);
        if (S < cell.Score) {
            cell.AngleIndex = uint8_t(k);
            cell.Score = S;
            cell.red = uint8_t(mr), cell.green = uint8_t(mg), cell.blue = uint8_t(mb);
        }
    }
}
#endif

// Rows r0 .. r1 - 1 of the stroke.
void Engine::paintFirstScan(const toolkit::WritableRows& rows, int x, int y, const TMatch& cell, int dx, int dy, int r0,
                            int r1) const {
    const int h = h_, s = s_;
    const int adx = std::abs(dx), ady = std::abs(dy);
    const int ya = std::max({y - h + ady, 0, r0}), yb = std::min({y + h - 1 - ady, H_ - 1, r1 - 1});
    const int xa = std::max(x - h + adx, 0), xb = std::min(x + h - 1 - adx, W_ - 1);
    const TurnedBrush& tb = brushes_[cell.AngleIndex];
    const BlendColour colour(cell.blue, cell.green, cell.red);
    const int left = x - h + dx;  // the destination column of brush column 0
    for (int yy = ya; yy <= yb; ++yy) {
        const int jb = yy - y + h - dy;
        const int from = std::max(xa, left + tb.columns[size_t(jb)][0]);
        const int to = std::min(xb, left + tb.columns[size_t(jb)][1]);
        if (from > to) continue;
        blendRow(rows[yy] + 3 * from, tb.red3.data() + (size_t(jb) * size_t(s) + size_t(from - left)) * 3, colour,
                 to - from + 1, W_ - from);
    }
}

// Returns false when stopped. The generator's seed lives in a local during the scan (each pixel's two
// draws then follow from it side by side instead of one after the other through memory); it is handed
// back around every call that could draw, and at the end.
bool Engine::firstScan() {
    toolkit::PanelState& panel = ctx_.panel;
    const int W = W_, H = H_;
    const toolkit::SeedJump two = toolkit::SeedJump::by(2);
    uint32_t seed = toolkit::RandSeed;
    auto handOver = [&] { toolkit::RandSeed = seed; };
    auto takeBack = [&] { seed = toolkit::RandSeed; };
    int pause = 0;
    for (int y = 0; y < H; ++y) {
        if (!panel.Visible && y % 10 == 0 && panel.StyleIndex == 20) {
            handOver();
            ReportProgress(ctx_, y, H, 2 * pass_ - 1, 4);
            takeBack();
        }
        const uint8_t* edgeRow = edge_.data() + size_t(y) * size_t(W);
        std::vector<Evaluated>& evaluatedRow = evaluated_[size_t(y)];
        planeRowsUpTo(y + h_ - 1);
        for (int x = 0; x < W; ++x) {
            // t = C + Random(C shr 3), then r = Random(Range): the second seed is the first stepped once.
            const uint32_t first = seed * 134775813u + 1u, second = two.apply(seed);
            seed = second;
            const int t = C_ + int((uint64_t(uint32_t(C_ >> 3)) * first) >> 32);
            const int e = edgeRow[x];
            if (e >= 5) pause = 0;
            if (pause > 0) --pause;
            const int r = int((uint64_t(uint32_t(range_)) * second) >> 32);
            if (r < 97 - e || pause != 0) continue;
            if (ctx_.flags.AbortRequested) {
                handOver();
                return false;
            }
            TMatch& cell = evaluatedRow.emplace_back(Evaluated{x, TMatch{}}).cell;
            evaluate(x, y, cell);
            if (cell.Score > t) continue;
            if (cell.Score <= (t >> 3)) pause = 33 - (panel.position(toolkit::TrackBar2) >> 3);
            const int J = 14 - std::min(e, 12);
            const int dx = int(toolkit::RandomAhead(seed, uint32_t(J))) - J / 2;
            const int dy = int(toolkit::RandomAhead(seed, uint32_t(J))) - J / 2;
            paint(Stroke{x, y, int16_t(dx), int16_t(dy), -1, cell});
        }
        handOver();
        if (y % 15 == 0) {
            if (y % 45 == 0) ctx_.views.refreshResult();
            ctx_.processMessages();
        }
        if (panel.Visible && y % 10 == 0 && panel.StyleIndex == 20) {
            toolkit::ShowPreviewProgress(ctx_, dst_, -1);
            ctx_.processMessages();
            if (pass_ == 1) movePreviewPen(ctx_);
        }
        takeBack();
    }
    handOver();
    return true;
}

void Engine::paintTileStroke(const toolkit::WritableRows& rows, int bx, int by, const TMatch& cell, int rank, int r0,
                             int r1) const {
    const int h = h_, s = s_;
    const int ya = std::max({by - h, 0, r0}), yb = std::min({by + h - 1, H_ - 1, r1 - 1});
    const int xa = std::max(bx - h, 0), xb = std::min(bx + h - 1, W_ - 1);
    const TurnedBrush& tb = brushes_[cell.AngleIndex];
    const uint8_t* red = tb.red.data();
    const int col[3] = {cell.blue, cell.green, cell.red};
    // The three best matches of a tile on an edge get a firmer stroke, lifted by their rank.
    const bool firm = rank <= 2 && edge_[size_t(by) * size_t(W_) + size_t(bx)] >= 10;
    int lifted[3];
    for (int c = 0; c < 3; ++c) lifted[c] = toolkit::clampByte(col[c] + (rank - 1));
    const BlendColour plain(cell.blue, cell.green, cell.red);
    const int left = bx - h;
    for (int yy = ya; yy <= yb; ++yy) {
        uint8_t* dp = rows[yy];
        const int jb = yy - by + h;
        const uint8_t* br = red + size_t(jb) * size_t(s);
        const int from = std::max(xa, left + tb.columns[size_t(jb)][0]);
        const int to = std::min(xb, left + tb.columns[size_t(jb)][1]);
        if (firm) {
            for (int xx = from; xx <= to; ++xx) {
                const int b = br[xx - left];
                if (b >= 240) continue;
                const int nb = 255 - b;
                uint8_t* p = dp + 3 * xx;
                for (int c = 0; c < 3; ++c)
                    p[c] = uint8_t(((p[c] * 50 + lifted[c] * 50) / 100 + ((p[c] * b + col[c] * nb) >> 8)) >> 1);
            }
        } else if (from <= to) {
            blendRow(dp + 3 * from, tb.red3.data() + (size_t(jb) * size_t(s) + size_t(from - left)) * 3, plain, to - from + 1,
                     W_ - from);
        }
    }
}

void Engine::tileScan() {
    toolkit::PanelState& panel = ctx_.panel;
    const int W = W_, H = H_, s = s_, h = h_;
    const int C = C_ * 100 / 250;
    // Windows j = H / s - 1 down to 1 (bands of rows), in each i = W / s - 1 down to 1 (right to left).
    const int bandsOfWindows = H / s - 1, columns = W / s - 1;
    if (bandsOfWindows < 1 || columns < 1) return;
    const int windows = bandsOfWindows * columns;
    auto placeOf = [&](int w, int& i, int& j) { j = bandsOfWindows - w / columns, i = columns - w % columns; };
    // Each window is its own set of cells (the windows do not overlap) and choosing its strokes only
    // reads the first scan's matches, so the windows choose on the pool; their strokes are painted, with
    // each window's progress, pump and stop check, in the scan's order.
    std::vector<std::vector<Stroke>> chosen(static_cast<size_t>(windows));
    toolkit::ParallelFor(0, windows, std::max(64, windows / 256), [&](int w0, int w1) {
        struct Candidate {
            int32_t score;
            int32_t order;  // column-major place in the window: the earlier one wins a tie
            int x, y;
            const TMatch* cell;
        };
        std::vector<Candidate> found;
        // Per row of the band, the cells left of the window at hand: a band's windows go right to left,
        // so each row's cells are handed out from the end, found afresh where a band starts.
        std::vector<size_t> before(size_t(s), 0);
        for (int w = w0; w < w1; ++w) {
            int i = 0, j = 0;
            placeOf(w, i, j);
            const int x0 = i * s - h, y0 = j * s - h;
            if (w == w0 || i == columns)
                for (int k = 0; k < s; ++k) {
                    const std::vector<Evaluated>& row = evaluated_[size_t(y0 + k)];
                    before[size_t(k)] = size_t(std::lower_bound(row.begin(), row.end(), x0 + s,
                                                                [](const Evaluated& a, int x) { return a.x < x; }) -
                                               row.begin());
                }
            found.clear();
            for (int k = 0; k < s; ++k) {
                const std::vector<Evaluated>& row = evaluated_[size_t(y0 + k)];
                size_t n = before[size_t(k)];
                for (; n > 0 && row[n - 1].x >= x0; --n) {
                    const Evaluated& e = row[n - 1];
                    if (e.cell.Score < kNoScore) found.push_back({e.cell.Score, (e.x - x0) * s + k, e.x, y0 + k, &e.cell});
                }
                before[size_t(k)] = n;
            }
            // Repeatedly taking the smallest score, the earliest on a tie, is taking them in sorted order.
            std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
                return a.score != b.score ? a.score < b.score : a.order < b.order;
            });
            // Selection d = Density down to 0 stops at the first score above C (not painted); when the
            // window runs out, the next selection finds nothing, whose "score" is kNoScore.
            int accepted = 0;
            for (int d = density_; d >= 0; --d) {
                const int rank = density_ - d;
                const int score = rank < int(found.size()) ? found[size_t(rank)].score : kNoScore;
                if (score > C) break;
                ++accepted;
            }
            // Every selected cell is used up, the one that stopped the selection too; as no other window
            // holds them, nothing needs to mark them. The best match of the tile is painted last.
            const int real = std::min(accepted, int(found.size()));
            for (int rank = real - 1; rank >= 0; --rank) {
                const Candidate& c = found[size_t(rank)];
                if (c.x == 0 || c.y == 0) continue;
                chosen[size_t(w)].push_back(Stroke{c.x, c.y, 0, 0, int16_t(rank), *c.cell});
            }
        }
    });
    for (int w = 0; w < windows; ++w) {
        int i = 0, j = 0;
        placeOf(w, i, j);
        for (const Stroke& stroke : chosen[size_t(w)]) paint(stroke);
        std::vector<Stroke>().swap(chosen[size_t(w)]);
        if (quiet) continue;
        if (panel.Visible && panel.StyleIndex == 20) {
            toolkit::ShowPreviewProgress(ctx_, dst_, -1);
            if (pass_ == 1) movePreviewPen(ctx_);
        }
        if (i == 1) ctx_.processMessages();
        if (ctx_.flags.AbortRequested) {
            ReportProgress(ctx_, 101, 100, 1, 1);
            return;
        }
        if (!panel.Visible) {
            if (panel.StyleIndex == 20)
                ReportProgress(ctx_, H - j * s, H, 2 * pass_, 4);
            else if (panel.StyleIndex == 4)
                ReportProgress(ctx_, H - j * s, H, 3, 4);
        }
    }
}

void Engine::paintRows(const Stroke& st, const toolkit::WritableRows& rows, int r0, int r1) const {
    if (st.rank < 0)
        paintFirstScan(rows, st.x, st.y, st.cell, st.dx, st.dy, r0, r1);
    else
        paintTileStroke(rows, st.x, st.y, st.cell, st.rank, r0, r1);
}

void Engine::paint(const Stroke& stroke) {
    if (defer_) {
        strokes_.push_back(stroke);
        return;
    }
    const toolkit::WritableRows rows(dst_);
    paintRows(stroke, rows, 0, H_);
}

// The listed strokes, band by band on the pool, each band's in their order.
void Engine::applyStrokes() {
    if (strokes_.empty()) return;
    const int band = std::max(toolkit::RowGrain(H_, W_), s_);
    const int bands = (H_ + band - 1) / band;
    std::vector<std::vector<uint32_t>> reaching(static_cast<size_t>(bands));
    for (size_t i = 0; i < strokes_.size(); ++i) {
        const Stroke& st = strokes_[i];
        // Rows y - h .. y + h - 1 hold every row a stroke paints (a first-scan stroke fewer).
        const int a = std::max(st.y - h_, 0), b = std::min(st.y + h_ - 1, H_ - 1);
        for (int k = a / band; k <= b / band; ++k) reaching[size_t(k)].push_back(uint32_t(i));
    }
    const toolkit::WritableRows rows(dst_);
    toolkit::ParallelFor(0, bands, 1, [&](int k0, int k1) {
        for (int k = k0; k < k1; ++k)
            for (const uint32_t i : reaching[size_t(k)]) paintRows(strokes_[i], rows, k * band, std::min(H_, (k + 1) * band));
    });
    strokes_.clear();
    strokes_.shrink_to_fit();
}

void Engine::run() {
    rest(begin());
    ctx_.processMessages();
}

bool Engine::begin() {
    toolkit::SetRandSeed(1969);
    evaluated_.assign(size_t(H_), {});
    edge_ = edgeMap(src_);
    ctx_.processMessages();
    stride_ = (s_ + kBlock - 1) / kBlock * kBlock;
    planeLeft_ = s_ + kBlock;
    planeWidth_ = planeLeft_ + W_ + s_ + 2 * kBlock;
    planes_.assign(size_t(s_) * 3 * size_t(planeWidth_), 0);
    ringOffset_.assign(size_t(s_), 0);
    prepareBrushes();
    int64_t C = 0;
    for (const TurnedBrush::Cell& c : brushes_[0].cells) C += c.weight;
    C_ = int(C * (125 - ctx_.panel.position(toolkit::TrackBar5)) / 5);
    if (C_ < 0) C_ = 0;
    // Nothing shows the destination while the scans run when it is not the result view's picture (or no
    // window shows that) and no preview shows the work: the strokes are then listed and painted at the
    // end, by bands on the pool.
    const toolkit::PanelState& panel = ctx_.panel;
    defer_ = (&dst_ != &ctx_.main.Image2 || !ctx_.eventsHandled()) && !(panel.Visible && panel.StyleIndex == 20);
    return firstScan();
}

void Engine::rest(bool scanned) {
    if (scanned) tileScan();
    applyStrokes();
}

}  // namespace

namespace {

// The engine for the arguments, or none when there is nothing to paint; the checks of
// ExpressiveBrushStrokes. `holder` takes the source's copy when the engine must read one.
std::unique_ptr<Engine> engineFor(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination, int Size, int Density,
                                  int Range, int Pass, Bitmap& holder) {
    if (ctx.flags.AbortRequested) return nullptr;
    int s = Size % 2 != 0 ? Size + 1 : Size;
    if (s < 2) s = 2;  // a brush needs two pixels to have a centre; 0 would divide by zero
    toolkit::checkLimits(Source.width(), Source.height(), toolkit::kRowTable);
    if (s > kMaxBrush || Density > kMaxDensity || Density < 0) throw toolkit::RangeError();
    if (Destination.width() != Source.width() || Destination.height() != Source.height())
        throw toolkit::RangeError("Bitmap dimensions do not match");
    toolkit::CanvasState& pen = ctx.panel.PreviewImage.canvasState();
    pen.pen.color = kPreviewPen, pen.pen.width = 1, pen.penX = 0, pen.penY = 200;
    if (Source.isEmpty()) return nullptr;
    const Bitmap* src = &Source;
    // The strokes may be painted after the scans that read the source: a source that is the destination
    // itself is read as it was.
    if (Source.pixelFormat() != PixelFormat::pf24bit || &Source == &Destination) {
        holder.assign(Source);
        holder.setPixelFormat(PixelFormat::pf24bit);
        src = &holder;
    }
    Destination.setPixelFormat(PixelFormat::pf24bit);
    return std::make_unique<Engine>(ctx, *src, Destination, s, Density, Range, Pass);
}

}  // namespace

void ExpressiveBrushStrokes(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination, int Size, int Density,
                            int Range, int Pass) {
    Bitmap holder;
    if (const std::unique_ptr<Engine> engine = engineFor(ctx, Source, Destination, Size, Density, Range, Pass, holder))
        engine->run();
}

std::function<void()> ExpressiveBrushStrokesSplit(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination,
                                                  int Size, int Density, int Range, int Pass) {
    Bitmap holder;
    std::shared_ptr<Engine> engine = engineFor(ctx, Source, Destination, Size, Density, Range, Pass, holder);
    if (!engine) return [] {};
    engine->quiet = true;
    const bool scanned = engine->begin();
    return [engine, scanned] { engine->rest(scanned); };
}

void PaintExpressive(StyleContext& ctx, Bitmap& Source, Bitmap& Destination) {
    toolkit::PanelState& panel = ctx.panel;
    panel.StyleIndex = 20;
    if (!panel.Visible) ctx.main.Busy = true;
    const int P1 = ctx.P(1), P2 = ctx.P(2), P3 = ctx.P(3), P4 = ctx.P(4), P5 = ctx.P(5);
    Source.setPixelFormat(PixelFormat::pf24bit);
    toolkit::EnhanceLocalContrast(ctx, Source, P4 / 5);
    Destination.setBrushColor(toolkit::kWhite);
    const int a = P1 / 4 + 15;
    // Large brushes with a high precision ask for up to 6060 strokes a tile; the engine takes at most
    // 2500, so the count is held there rather than ending the run with a range error.
    const int Density = std::min((P3 * a * a) / 256, kMaxDensity);
    ExpressiveBrushStrokes(ctx, Source, Destination, a, Density, P2 / 4 + 98, 1);
    if (ctx.flags.AbortRequested) {
        ReportProgress(ctx, 101, 100, 4, 4);
        return;
    }
    toolkit::Sharpen3x3(Destination);
    if (P5 > 0) ExpressiveBrushStrokes(ctx, Source, Destination, a * 100 / 185, Density, P5 / 3 + 25, 2);
    toolkit::EnhanceLocalContrast(ctx, Destination, P4 / 4);
    ReportProgress(ctx, 101, 100, 4, 4);
}

namespace {

void previewExpressive(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    Bitmap A = crop, B = crop;
    A.setPixelFormat(PixelFormat::pf24bit);
    B.setPixelFormat(PixelFormat::pf24bit);
    PaintExpressive(ctx, A, B);
    toolkit::ApplySoftenAndTexture(ctx, B, dst);
}

void retouchExpressive(StyleContext& ctx, Bitmap& patch, Bitmap& dst) {
    // The strokes are painted over a copy of the patch.
    if (dst.width() != patch.width() || dst.height() != patch.height()) dst.assign(patch);
    PaintExpressive(ctx, patch, dst);
    patch.assign(dst);
    toolkit::ApplySoftenAndTexture(ctx, patch, dst);
}

}  // namespace

void ProcessExpressivePainting(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host);
    detail::SizeResultAsSource(ctx);
    // The procedure raises its source's contrast: it works on a copy, so the user's picture is kept.
    Bitmap source = SourceCopy(ctx);
    PaintExpressive(ctx, source, ctx.main.Image2);
    EndRun(ctx, host, &ctx.main.Image2);
    ctx.panel.PreviewStyle = 0;
}

void FillExpressiveRows(StyleRow& row) {
    if (row.index != 20) return;
    row.fullRun = ProcessExpressivePainting;
    row.preview = previewExpressive;
    row.retouch = retouchExpressive;
}

}  // namespace styles
