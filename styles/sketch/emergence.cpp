#include "styles/sketch/emergence.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#ifdef __SSE2__
#include <emmintrin.h>
#include <xmmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ARTEMOR_EMERGENCE_AVX2 1
#endif
#include <stdexcept>
#include <utility>
#include <vector>

#include "styles/run_common.h"
#include "styles/sketch/graphic_rows.h"
#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/large_pages.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/row_access.h"
#include "toolkit/texture.h"
#include "toolkit/vector_level.h"

namespace styles {

using namespace toolkit;

// ---- the triangle shader ----

namespace {

struct ShadeError : std::runtime_error {
    ShadeError() : std::runtime_error("triangle shading") {}
};

// One edge walking down the rows: its column and colour, and their steps per row.
struct Edge {
    float x, r, g, b;
    float dx, dr, dg, db;
    static Edge between(const TShadedVertex& from, const TShadedVertex& to, float height) {
        return Edge{float(from.X),
                    from.R,
                    from.G,
                    from.B,
                    float(to.X - from.X) / height,
                    (to.R - from.R) / height,
                    (to.G - from.G) / height,
                    (to.B - from.B) / height};
    }
    void advance() {
        x = x + dx;
        r = r + dr;
        g = g + dg;
        b = b + db;
    }
};

float nonZero(float h) { return h == 0.0f ? 0.001f : h; }

// A channel that truncates outside 0..255 is an error of the fill.
[[maybe_unused]] bool inByte(int64_t t) { return t >= 0 && t <= 255; }

// The rows of a fitting's own picture, as the shader writes them.
struct PlaneRows {
    uint8_t* const* rows;
    int w, h;
    int width() const { return w; }
    int height() const { return h; }
    uint8_t* scanLine(int y) const { return rows[y]; }
};

// Where the shader writes: the rows of a bitmap, plus a note of the columns each row received.
// `RecordedRows` notes them in `lo`/`hi` (inclusive; lo > hi when the row got nothing).
struct PlainRows {
    void wrote(int, int64_t, int64_t) {}
};
struct RecordedRows {
    int* lo;
    int* hi;
    void wrote(int y, int64_t first, int64_t last) {
        lo[y] = int(first);
        hi[y] = int(last);
    }
};

// Where a row between two edges starts and ends, and its colours there and their steps.
struct RowSpan {
    float sr, sg, sb;
    float cr, cg, cb;
    int64_t start, end;
};

inline RowSpan rowSpan(int width, const Edge& L, const Edge& R) {
    float w = (R.x - L.x) + 1.0f;
    w = nonZero(w);
    const float sr = (R.r - L.r) / w, sg = (R.g - L.g) / w, sb = (R.b - L.b) / w;
    float cr = L.r, cg = L.g, cb = L.b;
    int64_t start;
    if (L.x < 0) {
        const float skipped = std::fabs(L.x);
        cr = cr + sr * skipped;
        cg = cg + sg * skipped;
        cb = cb + sb * skipped;
        start = 0;
    } else {
        start = Round(L.x);
    }
    const int64_t end = (R.x - 1.0f > float(width - 1)) ? int64_t(width - 1) : Round(R.x) - 1;
    return RowSpan{sr, sg, sb, cr, cg, cb, start, end};
}

// Whether every colour the row reaches stays within 0..255 once truncated: the running colour steps
// the same way at each pixel, so it lies between its first value and its last, which the float
// additions miss by far less than the margin here.
bool staysInBytes(const RowSpan& s) {
    const double n = double(s.end - s.start);
    const double margin = (n + 1.0) / 4096.0;
    const float first[3] = {s.cr, s.cg, s.cb}, step[3] = {s.sr, s.sg, s.sb};
    // (Written so that a value that is not a number fails.)
    auto inside = [&](double v) { return v - margin > -1.0 && v + margin < 256.0; };
    for (int c = 0; c < 3; ++c)
        if (!inside(double(first[c])) || !inside(double(first[c]) + n * double(step[c]))) return false;
    return true;
}

template <class Target, class Note>
void shadeRow(Target& target, int y, const Edge& L, const Edge& R, Note& note) {
    if (y >= kRowTable) throw ShadeError();
    const RowSpan span = rowSpan(target.width(), L, R);
    const float sr = span.sr, sg = span.sg, sb = span.sb;
    [[maybe_unused]] float cr = span.cr, cg = span.cg, cb = span.cb;
    const int64_t start = span.start, end = span.end;
    if (start > end) return;
    if (end >= kMaxColumns) throw ShadeError();
    uint8_t* row = target.scanLine(y);
#ifdef __SSE2__
    // The three running colours side by side: the same float additions, truncated together (a value
    // beyond the 32-bit range truncates to the lowest integer and is refused like any other).
    __m128 c = _mm_set_ps(0.0f, cr, cg, cb);
    const __m128 step = _mm_set_ps(0.0f, sr, sg, sb);
    const __m128i top = _mm_set1_epi32(255), zero = _mm_setzero_si128();
    if (staysInBytes(span)) {
        // No colour of the row can leave the byte range, so the checks are left out; each pixel but
        // the last is written 4 bytes at a time, the fourth overwritten by the next pixel.
        for (int64_t x = start; x < end; ++x) {
            const __m128i v = _mm_cvttps_epi32(c);
            const uint32_t bytes = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, v), zero)));
            std::memcpy(row + 3 * x, &bytes, 4);
            c = _mm_add_ps(c, step);
        }
        const __m128i v = _mm_cvttps_epi32(c);
        const uint32_t bytes = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, v), zero)));
        uint8_t* p = row + 3 * end;
        p[0] = uint8_t(bytes);
        p[1] = uint8_t(bytes >> 8);
        p[2] = uint8_t(bytes >> 16);
        note.wrote(y, start, end);
        return;
    }
    for (int64_t x = start; x <= end; ++x) {
        const __m128i v = _mm_cvttps_epi32(c);
        const __m128i bad = _mm_or_si128(_mm_cmpgt_epi32(v, top), _mm_cmplt_epi32(v, zero));
        if (_mm_movemask_epi8(bad) != 0) {
            note.wrote(y, start, x - 1);
            throw ShadeError();
        }
        const uint32_t bytes = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, v), zero)));
        uint8_t* p = row + 3 * x;
        p[0] = uint8_t(bytes);
        p[1] = uint8_t(bytes >> 8);
        p[2] = uint8_t(bytes >> 16);
        c = _mm_add_ps(c, step);
    }
#else
    for (int64_t x = start; x <= end; ++x) {
        const int64_t blue = Trunc(cb), green = Trunc(cg), red = Trunc(cr);
        if (!inByte(blue) || !inByte(green) || !inByte(red)) {
            note.wrote(y, start, x - 1);
            throw ShadeError();
        }
        uint8_t* p = row + 3 * x;
        p[0] = uint8_t(blue);
        p[1] = uint8_t(green);
        p[2] = uint8_t(red);
        cr = cr + sr;
        cg = cg + sg;
        cb = cb + sb;
    }
#endif
    note.wrote(y, start, end);
}

// The rows a triangle would shade, each with its two edges, collected instead of shaded, so that they
// may be shaded on several threads. A row that could meet an error of the fill (a column or row
// beyond the limits, or a colour that might leave the byte range) makes the whole triangle `unsure`:
// it is then shaded as one, row after row, to stop exactly where the error is.
struct RowCollector {
    struct Row {
        int y;
        Edge left, right;
    };
    int w, h;
    std::vector<Row> rows;
    bool unsure = false;
    int width() const { return w; }
    int height() const { return h; }
};

void shadeRow(RowCollector& target, int y, const Edge& L, const Edge& R, PlainRows&) {
    if (y >= kRowTable) {
        target.unsure = true;
        return;
    }
    const RowSpan span = rowSpan(target.width(), L, R);
    if (span.start > span.end) return;
    if (span.end >= kMaxColumns || !staysInBytes(span)) target.unsure = true;
    target.rows.push_back(RowCollector::Row{y, L, R});
}

// Rows first..last-1 between the two edges; false when the rows ran past the target's last row.
template <class Target, class Note>
bool shadeRows(Target& target, int first, int last, Edge& left, Edge& right, Note& note) {
    for (int y = first; y < last; ++y) {
        if (y > target.height() - 1) return false;
        if (y >= 0) shadeRow(target, y, left, right, note);
        left.advance();
        right.advance();
    }
    return true;
}

// The shader without its message: false when the fill stopped at an error (the rows written stay).
// Touches nothing but the target (and the note), so tries on separate targets may shade on several
// threads.
template <class Target, class Note>
bool shadeTriangle(Target& target, TShadedTriangle v, Note& note) {
    int lowest = 0;
    for (int i = 1; i < 3; ++i)
        if (v[size_t(i)].Y > v[size_t(lowest)].Y) lowest = i;
    std::swap(v[size_t(lowest)], v[2]);
    if (v[1].Y <= v[0].Y) std::swap(v[0], v[1]);
    const TShadedVertex &V0 = v[0], &V1 = v[1], &V2 = v[2];

    const float h02 = nonZero(float(V2.Y - V0.Y));
    const float h01 = nonZero(float(V1.Y - V0.Y));
    const float h12 = nonZero(float(V2.Y - V1.Y));
    const bool v1Right = double(V1.X) > double(V2.X - V0.X) * double(h01) / double(h02) + double(V0.X);

    try {
        Edge longEdge = Edge::between(V0, V2, h02);
        Edge shortEdge = Edge::between(V0, V1, h01);
        Edge& left = v1Right ? longEdge : shortEdge;
        Edge& right = v1Right ? shortEdge : longEdge;
        if (!shadeRows(target, V0.Y, V1.Y, left, right, note)) return true;
        shortEdge = Edge::between(V1, V2, h12);
        shadeRows(target, V1.Y, V2.Y, left, right, note);
    } catch (const ShadeError&) {
        return false;
    }
    return true;
}

bool shadeTriangle(Bitmap& target, const TShadedTriangle& v) {
    PlainRows plain;
    return shadeTriangle(target, v, plain);
}

}  // namespace

void ShadeTriangle(StyleContext& ctx, Bitmap& target, TShadedTriangle v) {
    if (!shadeTriangle(target, v)) ctx.views.showMessage(QStringLiteral("Error in triangle shading procedure"));
}

// ---- the schedule ----

int EmergenceIterations(int tb2, bool triangles) { return 128 * tb2 + (triangles ? 5000 : 4000); }

int EmergenceSpan(int t, int tb2, int tb3, int tb4) {
    if (t > 128 * tb2 + 2000) return 1000;
    return std::min(t / 128 + 2 * tb3 + 20, 2 * tb4 + 20);
}

int EmergenceDensity(int t, int tb2) { return t < 7000 ? (7000 - t) / (1315 - 5 * tb2) : 0; }

// ---- the fitting loop ----

namespace {

constexpr int kRefusalLimit = 800;
constexpr int kSearchAhead = 12;

// before += sum of |s - d|, after += sum of |s - p| over n bytes.
inline void addDifferences(const uint8_t* s, const uint8_t* d, const uint8_t* p, int n, int64_t& before,
                           int64_t& after, int i = 0) {
#ifdef __SSE2__
    __m128i b = _mm_setzero_si128(), a = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        b = _mm_add_epi64(b, _mm_sad_epu8(vs, _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i))));
        a = _mm_add_epi64(a, _mm_sad_epu8(vs, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))));
    }
    before += _mm_cvtsi128_si64(b) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(b, b));
    after += _mm_cvtsi128_si64(a) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(a, a));
#endif
    for (; i < n; ++i) {
        before += std::abs(s[i] - d[i]);
        after += std::abs(s[i] - p[i]);
    }
}

#ifdef ARTEMOR_EMERGENCE_AVX2
// 32 clear bytes, then 32 set ones: the 32 bytes from kTailMask + r keep the last r of 32.
alignas(64) constexpr uint8_t kTailMask[64] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                               0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                               0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0xFF,
                                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The same sums, 32 bytes at a time where the processor has the wider registers (whole numbers, so
// the order of the additions does not matter). The last part of 32 bytes or more is read as the last
// 32 bytes, those already summed masked off on both sides, so nothing before or past the n bytes is
// read; likewise of 16 to 31 bytes with 16-byte reads.
[[gnu::target("avx2")]] inline void addDifferencesWide(const uint8_t* s, const uint8_t* d, const uint8_t* p, int n,
                                                       int64_t& before, int64_t& after) {
    if (n < 16) return addDifferences(s, d, p, n, before, after);
    int i = 0;
    __m128i b2, a2;
    if (n >= 32) {
        __m256i b = _mm256_setzero_si256(), a = _mm256_setzero_si256();
        for (; i + 32 <= n; i += 32) {
            const __m256i vs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
            b = _mm256_add_epi64(b, _mm256_sad_epu8(vs, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i))));
            a = _mm256_add_epi64(a, _mm256_sad_epu8(vs, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i))));
        }
        if (i < n) {
            const __m256i keep = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kTailMask + (n - i)));
            const int e = n - 32;
            const __m256i vs = _mm256_and_si256(keep, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + e)));
            const __m256i vd = _mm256_and_si256(keep, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + e)));
            const __m256i vp = _mm256_and_si256(keep, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + e)));
            b = _mm256_add_epi64(b, _mm256_sad_epu8(vs, vd));
            a = _mm256_add_epi64(a, _mm256_sad_epu8(vs, vp));
        }
        b2 = _mm_add_epi64(_mm256_castsi256_si128(b), _mm256_extracti128_si256(b, 1));
        a2 = _mm_add_epi64(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
    } else {
        const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        b2 = _mm_sad_epu8(vs, _mm_loadu_si128(reinterpret_cast<const __m128i*>(d)));
        a2 = _mm_sad_epu8(vs, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        if (n > 16) {
            const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kTailMask + 16 + (n - 16)));
            const int e = n - 16;
            const __m128i ts = _mm_and_si128(keep, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + e)));
            const __m128i td = _mm_and_si128(keep, _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + e)));
            const __m128i tp = _mm_and_si128(keep, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + e)));
            b2 = _mm_add_epi64(b2, _mm_sad_epu8(ts, td));
            a2 = _mm_add_epi64(a2, _mm_sad_epu8(ts, tp));
        }
    }
    before += _mm_cvtsi128_si64(b2) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(b2, b2));
    after += _mm_cvtsi128_si64(a2) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(a2, a2));
}

// 64 bytes at a time, the last part through a masked load (which reads nothing past the end). The
// sums stay in eight lanes each, `lanes[0]` before and `lanes[1]` after, added up once a shape is
// judged.
[[gnu::target("avx512f,avx512bw")]] inline void addDifferencesWidest(const uint8_t* s, const uint8_t* d,
                                                                     const uint8_t* p, int n, int64_t (&lanes)[2][8]) {
    __m512i b = _mm512_load_si512(lanes[0]), a = _mm512_load_si512(lanes[1]);
    int i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i vs = _mm512_loadu_si512(s + i);
        b = _mm512_add_epi64(b, _mm512_sad_epu8(vs, _mm512_loadu_si512(d + i)));
        a = _mm512_add_epi64(a, _mm512_sad_epu8(vs, _mm512_loadu_si512(p + i)));
    }
    if (i < n) {
        const __mmask64 m = ~uint64_t(0) >> (64 - (n - i));
        const __m512i vs = _mm512_maskz_loadu_epi8(m, s + i);
        b = _mm512_add_epi64(b, _mm512_sad_epu8(vs, _mm512_maskz_loadu_epi8(m, d + i)));
        a = _mm512_add_epi64(a, _mm512_sad_epu8(vs, _mm512_maskz_loadu_epi8(m, p + i)));
    }
    _mm512_store_si512(lanes[0], b);
    _mm512_store_si512(lanes[1], a);
}
#endif

constexpr Rgb kPreviewPen{0x80, 0xBE, 0xFF};
// Shapes of a larger span are drawn straight onto the destination, untested.
constexpr int kTestedSpan = 500;
// Tries are judged in parallel batches only on pictures of at least this many of their boxes.
constexpr int64_t kSpreadBoxes = 32;

// The tries follow one another, each judged against the destination its forerunners left. Judging
// is most of the work, and a try reads and writes only its own box (and, while looking for its
// place, a few single pixels); so a batch of tries is drawn in order against the destination as it
// stands, judged on several threads, and then taken in order. A try whose box meets the box of a
// shape kept earlier in the batch is judged again at that point; a try whose search read a pixel
// in such a box that now answers the search differently, and every try after it, are drawn again
// from the random state before it. Either way each try sees exactly the destination it would have
// seen alone, so the bytes are the same for any number of threads.
class Fitting {
public:
    Fitting(StyleContext& ctx, Bitmap& source, Bitmap& destination, bool triangles)
        : ctx_(ctx), src_(source), dst_(destination), triangles_(triangles) {}

    void run();

private:
    // The part of the scratch patch a shape with corners in [minX, maxX] x [minY, maxY] (picture
    // coordinates) can change, widened by 2 pixels, within the patch and the picture. Outside it the
    // patch equals the destination, so those pixels add the same to both error sums and drawing them
    // back changes nothing; only this part is compared and drawn back.
    struct Area {
        int x0, y0, x1, y1;  // scratch coordinates, inclusive
        bool empty() const { return x1 < x0 || y1 < y0; }
    };

    // One try: where it fell, the shape it drew, and how it was judged.
    struct Try {
        int t = 0, l = 0, span = 0;
        uint32_t seedBefore = 0, seedAfter = 0;
        std::vector<int> reads;  // y * W + x of each pixel the search read
        bool lastQualified = false;  // how the last of them was found; all before it did not qualify
        bool made = false;       // the search found a place and the shape was drawn
        std::vector<Point> points, onScratch;
        Rgb colour{};
        TShadedTriangle tri{};
        int left = 0, top = 0, right = 0, bottom = 0;
        Area area{0, 0, -1, -1};
        // Picture coordinates of the area, inclusive.
        int bx0 = 0, by0 = 0, bx1 = -1, by1 = -1;
        bool accepted = false, shadeFailed = false;
        // The shape as drawn on the scratch patch (scratch coordinates), made once per draw: it does
        // not depend on the destination. Columns lo[y]..hi[y] of row y bound what it covers (lo > hi:
        // nothing). A polygon covers the pixels whose bits are set in `cover` (one bit a pixel,
        // `words` 64-bit words a row, the bits past the span always clear) and `paint` holds its
        // colour in pixel order; a triangle covers all of lo..hi, its colours in `scratch`.
        bool rendered = false;
        std::vector<int> lo, hi;
        std::vector<uint64_t> cover;
        int words = 0;
        std::vector<uint8_t> paint;
        Bitmap scratch;
    };

    Rgb src(int x, int y) const { return pixel24(srcRows_[size_t(y)], x); }
    int clampX(int64_t x) const { return int(std::clamp<int64_t>(x, 0, W_ - 1)); }
    int clampY(int64_t y) const { return int(std::clamp<int64_t>(y, 0, H_ - 1)); }
    // A draw of the process's generator, made on a copy of its seed: a batch may be drawn while
    // another thread judges the one before it, and the generator takes the seed once the batch is
    // taken.
    static int draw(uint32_t& seed, int n) {
        seed = seed * 134775813u + 1u;
        return int((uint64_t(uint32_t(n)) * seed) >> 32);
    }

    void buildDetailMap();
    void takeRows();
    void takePlanes();
    void publish();
    // Whether pixel (x, y) is far enough from the source to place a shape at iteration t.
    bool qualifies(int t, int x, int y) const;
    bool findCandidate(int t, int& x, int& y, std::vector<int>& reads, bool& lastQualified, uint32_t& seed) const;
    void drawTry(Try& tr, uint32_t& seed) const;
    void render(Try& tr) const;
    void renderPolygon(Try& tr) const;
    void judge(Try& tr) const;
    Area shapeArea(int left, int top, int span, int minX, int maxX, int minY, int maxY) const;
    void keep(const Try& tr);
    void paintDirect(Try& tr);
    void refused();
    void coverLastRowAndColumn();
    void finish();

    StyleContext& ctx_;
    Bitmap& src_;
    Bitmap& dst_;
    const bool triangles_;
#ifdef ARTEMOR_EMERGENCE_AVX2
    const bool wide_ = toolkit::CanUseVectors(toolkit::VectorLevel::Avx2);
    const bool widest_ = toolkit::CanUseVectors(toolkit::VectorLevel::Avx512);
#endif
    // The sums of one shape: two whole numbers, and on the widest registers eight lanes of each.
    struct Sums {
        int64_t before = 0, after = 0;
        alignas(64) int64_t lanes[2][8] = {};
        void total() {
            for (int k = 0; k < 8; ++k) before += lanes[0][k], after += lanes[1][k];
        }
    };
    void sums(const uint8_t* s, const uint8_t* d, const uint8_t* p, int n, Sums& sum) const {
        int64_t& before = sum.before;
        int64_t& after = sum.after;
#ifdef ARTEMOR_EMERGENCE_AVX2
        if (widest_) return addDifferencesWidest(s, d, p, n, sum.lanes);
        if (wide_) return addDifferencesWide(s, d, p, n, before, after);
#endif
        addDifferences(s, d, p, n, before, after);
    }
    int W_ = 0, H_ = 0;
    int tb1_ = 0, tb3_ = 0, tb4_ = 0;
    // The fit reads the source and reads and writes the destination at scattered places, a row of a
    // box at a time, so it works on copies of its own in large pages (with small ones nearly every
    // row would cost an address-translation miss); the destination picture takes the copy's pixels
    // whenever something shows it, and at the end.
    std::unique_ptr<LargePageBuffer> detailMemory_, srcPlane_, dstPlane_;
    const uint8_t* detail_ = nullptr;
    std::vector<const uint8_t*> srcRows_, dstRows_;
    std::vector<uint8_t> paintRow_;
    uint8_t* const* writableRows() { return const_cast<uint8_t* const*>(dstRows_.data()); }
    PlaneRows dstPlaneRows() { return PlaneRows{writableRows(), W_, H_}; }
    int refusals_ = 0;
};

void Fitting::buildDetailMap() {
    const size_t size = size_t(W_) * size_t(H_);
    detailMemory_ = std::make_unique<LargePageBuffer>(size);
    uint8_t* const detail = detailMemory_->data();
    detail_ = detail;
    // The outer rows and columns have no detail.
    std::memset(detail, 0, size_t(W_));
    std::memset(detail + size - size_t(W_), 0, size_t(W_));
    ParallelFor(0, H_, GrainFor(H_), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) detail[size_t(y) * size_t(W_)] = detail[size_t(y) * size_t(W_) + size_t(W_ - 1)] = 0;
    });
    ParallelFor(1, H_ - 1, GrainFor(H_ - 2), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* up = srcRows_[size_t(y - 1)];
            const uint8_t* cur = srcRows_[size_t(y)];
            const uint8_t* dn = srcRows_[size_t(y + 1)];
            uint8_t* out = detail + size_t(y) * size_t(W_);
            for (int x = 1; x <= W_ - 2; ++x) {
                int total = 0;
                for (int ch = 0; ch < 3; ++ch) {
                    const int o = 3 * x + ch;
                    const int n =
                        up[o - 3] + up[o] + up[o + 3] + cur[o - 3] + cur[o + 3] + dn[o - 3] + dn[o] + dn[o + 3];
                    total += std::abs(cur[o] - n / 8);
                }
                out[x] = uint8_t(total / 3);
            }
        }
    });
}

// Row pointers of the two pictures, for reading them before the fit works on its own copies.
void Fitting::takeRows() {
    const Bitmap& s = src_;
    const Bitmap& d = dst_;
    srcRows_.resize(size_t(H_));
    dstRows_.resize(size_t(H_));
    for (int y = 0; y < H_; ++y) {
        srcRows_[size_t(y)] = s.scanLine(y);
        dstRows_[size_t(y)] = d.scanLine(y);
    }
}

// The fit's own copies of the source and the destination, and their row pointers.
void Fitting::takePlanes() {
    const size_t row = size_t(3) * size_t(W_), size = row * size_t(H_);
    srcPlane_ = std::make_unique<LargePageBuffer>(size);
    dstPlane_ = std::make_unique<LargePageBuffer>(size);
    uint8_t* const s = srcPlane_->data();
    uint8_t* const d = dstPlane_->data();
    ParallelFor(0, H_, GrainFor(H_), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            std::memcpy(s + row * size_t(y), srcRows_[size_t(y)], row);
            std::memcpy(d + row * size_t(y), dstRows_[size_t(y)], row);
        }
    });
    for (int y = 0; y < H_; ++y) {
        srcRows_[size_t(y)] = s + row * size_t(y);
        dstRows_[size_t(y)] = d + row * size_t(y);
    }
}

// The destination picture takes the pixels of the fit's copy.
void Fitting::publish() {
    if (!dstPlane_) return;
    const size_t row = size_t(3) * size_t(W_);
    const WritableRows out(dst_);
    ParallelFor(0, H_, GrainFor(H_), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) std::memcpy(out[y], dstRows_[size_t(y)], row);
    });
}

bool Fitting::qualifies(int t, int x, int y) const {
    const uint8_t* s = srcRows_[size_t(y)] + 3 * x;
    const uint8_t* d = dstRows_[size_t(y)] + 3 * x;
    const int badness = std::abs(s[0] - d[0]) + std::abs(s[1] - d[1]) + std::abs(s[2] - d[2]) +
                        detail_[size_t(y) * size_t(W_) + size_t(x)];
    return badness > tb1_ - t / 256;
}

bool Fitting::findCandidate(int t, int& x, int& y, std::vector<int>& reads, bool& lastQualified,
                            uint32_t& seed) const {
    int drawn = 0;
    bool found = false;
    // The pixels are read at random: the draws a few pixels ahead are worked out on a copy of the
    // seed and their bytes asked for early.
    uint32_t ahead = seed;
    auto fetchNext = [&] {
        ahead = ahead * 134775813u + 1u;
        const int ax = int((uint64_t(uint32_t(W_)) * ahead) >> 32);
        ahead = ahead * 134775813u + 1u;
        const int ay = int((uint64_t(uint32_t(H_)) * ahead) >> 32);
#ifdef __SSE2__
        _mm_prefetch(reinterpret_cast<const char*>(srcRows_[size_t(ay)] + 3 * ax), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(dstRows_[size_t(ay)] + 3 * ax), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(detail_ + size_t(ay) * size_t(W_) + size_t(ax)),
                     _MM_HINT_T0);
#else
        (void)ax, (void)ay;
#endif
    };
    for (int k = 0; k < kSearchAhead; ++k) fetchNext();
    do {
        fetchNext();
        x = draw(seed, W_);
        y = draw(seed, H_);
        ++drawn;
        reads.push_back(y * W_ + x);
        found = qualifies(t, x, y);
    } while (!found && drawn < 76);
    lastQualified = found;
    // Only a pixel found within the first 74 draws makes a shape.
    return found && drawn <= 74;
}

Fitting::Area Fitting::shapeArea(int left, int top, int span, int minX, int maxX, int minY, int maxY) const {
    Area a;
    a.x0 = std::max(minX - left - 2, 0);
    a.y0 = std::max(minY - top - 2, 0);
    a.x1 = std::min({maxX - left + 2, span - 1, W_ - 1 - left});
    a.y1 = std::min({maxY - top + 2, span - 1, H_ - 1 - top});
    return a;
}

// The draws of one try, in their order: the search, then the shape's corners.
void Fitting::drawTry(Try& tr, uint32_t& seed) const {
    tr.seedBefore = seed;
    tr.reads.clear();
    tr.accepted = tr.shadeFailed = tr.rendered = false;
    int x = 0, y = 0;
    tr.made = findCandidate(tr.t, x, y, tr.reads, tr.lastQualified, seed);
    if (tr.made) {
        const int span = tr.span, half = span / 2;
        int minX, maxX, minY, maxY;
        if (!triangles_) {
            const int x1 = clampX(int64_t(x) + draw(seed, span) - half);
            const int x2 = clampX(int64_t(x) + draw(seed, span) - half);
            const int x3 = clampX(int64_t(x) + draw(seed, span) - half);
            const int y1 = clampY(int64_t(y) + draw(seed, span - 7) - half);
            const int y2 = clampY(int64_t(y) + draw(seed, span) - half);
            const int y3 = clampY(int64_t(y) + draw(seed, span) - half);
            const Rgb c0 = src(x, y), c1 = src(x1, y1), c2 = src(x2, y2), c3 = src(x3, y3);
            tr.colour = Rgb{uint8_t((c0.r + c1.r + c2.r + c3.r) / 4), uint8_t((c0.g + c1.g + c2.g + c3.g) / 4),
                            uint8_t((c0.b + c1.b + c2.b + c3.b) / 4)};
            tr.points.assign({{x, y}, {x1, y1}, {x2, y2}, {x3, y3}});
            minX = std::min({x, x1, x2, x3}), maxX = std::max({x, x1, x2, x3});
            minY = std::min({y, y1, y2, y3}), maxY = std::max({y, y1, y2, y3});
        } else {
            const int d = span / 16;
            const int x1 = clampX(int64_t(x) + d + draw(seed, span - d) - half);
            const int x2 = clampX(int64_t(x) + d + draw(seed, span - d) - half);
            const int y1 = clampY(int64_t(y) + d + draw(seed, span - d) - half);
            const int y2 = clampY(int64_t(y) + d + draw(seed, span - d) - half);
            auto corner = [&](int cx, int cy) {
                const Rgb c = src(cx, cy);
                return TShadedVertex{cx, cy, float(c.r), float(c.g), float(c.b)};
            };
            tr.tri = TShadedTriangle{corner(x, y), corner(x1, y1), corner(x2, y2)};
            minX = std::min({x, x1, x2}), maxX = std::max({x, x1, x2});
            minY = std::min({y, y1, y2}), maxY = std::max({y, y1, y2});
        }
        tr.left = std::max(x - half, 0), tr.top = std::max(y - half, 0);
        tr.right = std::min(x + half, W_), tr.bottom = std::min(y + half, H_);
        tr.area = shapeArea(tr.left, tr.top, span, minX, maxX, minY, maxY);
        tr.bx0 = tr.left + tr.area.x0, tr.bx1 = tr.left + tr.area.x1;
        tr.by0 = tr.top + tr.area.y0, tr.by1 = tr.top + tr.area.y1;
    }
    tr.seedAfter = seed;
}

// The pixels the canvas paints for a polygon with a solid brush, the alternate fill rule and a
// one-pixel solid pen, on a width x height bitmap: each row's spans of pixels whose centre lies
// inside (fillPolygonRows), then the outline (each edge without its end point; polygonOutline), as
// mark(y, x0, x1) with x1 excluded, clipped to the bitmap, and the spans to its rows
// rowBegin..rowEnd-1 when those are given. Pixels may be marked more than once.
template <class Mark>
void fillPolygonRows(const std::vector<Point>& pts, int width, int height, Mark&& mark, int rowBegin = 0,
                     int rowEnd = std::numeric_limits<int>::max()) {
    rowBegin = std::max(rowBegin, 0);
    rowEnd = std::min(rowEnd, height);
    auto clipped = [&](int y, int x0, int x1) {
        if (y < rowBegin || y >= rowEnd) return;
        x0 = std::max(x0, 0);
        x1 = std::min(x1, width);
        if (x0 < x1) mark(y, x0, x1);
    };
    const size_t n = pts.size();
    if (n >= 3) {
        int minY = pts[0].y, maxY = pts[0].y;
        for (const Point& p : pts) {
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        minY = std::max(minY, rowBegin);
        maxY = std::min(maxY, rowEnd);
        // The edges that are not level, in their order: rows ys in [y0, y1) cross them at
        // ax + (ys - ay) * dx / dy.
        struct Edge {
            double y0, y1, ax, ay, dx, dy;
        };
        Edge fixed[8];
        std::vector<Edge> more;
        Edge* edges = fixed;
        if (n > 8) {
            more.resize(n);
            edges = more.data();
        }
        size_t count = 0;
        for (size_t i = 0; i < n; ++i) {
            const Point& a = pts[i];
            const Point& b = pts[i + 1 == n ? 0 : i + 1];
            if (a.y == b.y) continue;
            edges[count++] = Edge{double(std::min(a.y, b.y)), double(std::max(a.y, b.y)), double(a.x), double(a.y),
                                  double(b.x - a.x), double(b.y - a.y)};
        }
        double fixedXs[8];
        std::vector<double> moreXs(n > 8 ? n : 0);
        double* xs = n > 8 ? moreXs.data() : fixedXs;
        for (int y = minY; y < maxY; ++y) {
            const double ys = y + 0.5;
            size_t k = 0;
            for (size_t i = 0; i < count; ++i) {
                const Edge& e = edges[i];
                if (ys < e.y0 || ys >= e.y1) continue;
                xs[k++] = e.ax + (ys - e.ay) * e.dx / e.dy;
            }
            // In order; equal crossings are the same number whichever comes first.
            auto order = [&](size_t i, size_t j) {
                const double a = xs[i], b = xs[j];
                xs[i] = std::min(a, b);
                xs[j] = std::max(a, b);
            };
            if (k == 2) {
                order(0, 1);
            } else if (k == 4) {
                order(0, 1), order(2, 3), order(0, 2), order(1, 3), order(1, 2);
            } else {
                for (size_t i = 1; i < k; ++i)
                    for (size_t j = i; j > 0 && xs[j] < xs[j - 1]; --j) std::swap(xs[j], xs[j - 1]);
            }
            for (size_t i = 0; i + 1 < k; i += 2)
                clipped(y, toolkit::CeilToInt(xs[i] - 0.5), toolkit::CeilToInt(xs[i + 1] - 0.5));
        }
    }
}

template <class Mark>
void polygonOutline(const std::vector<Point>& pts, int width, int height, Mark&& mark) {
    if (pts.empty()) return;
    int px = pts.back().x, py = pts.back().y;
    for (const Point& p : pts) {
        toolkit::WalkLine(px, py, p.x, p.y, [&](int x, int y) {
            if (y >= 0 && y < height && x >= 0 && x < width) mark(y, x, x + 1);
        });
        px = p.x, py = p.y;
    }
}

template <class Mark>
void rasterizePolygon(const std::vector<Point>& pts, int width, int height, Mark&& mark) {
    fillPolygonRows(pts, width, height, mark);
    polygonOutline(pts, width, height, mark);
}

// A row of n pixels of colour c, and 16 bytes more.
void colourRow(std::vector<uint8_t>& row, Rgb c, int n) {
    const size_t size = size_t(3) * size_t(n) + 16;
    row.resize(size);
    row[0] = c.b, row[1] = c.g, row[2] = c.r;
    for (size_t done = 3; done < size; done *= 2) std::memcpy(row.data() + done, row.data(), std::min(done, size - done));
}

// The polygon as drawn on the span x span patch, points shifted by (-left, -top); only which
// pixels it covers is kept.
void Fitting::renderPolygon(Try& tr) const {
    const int span = tr.span;
    std::vector<uint64_t>& cover = tr.cover;
    std::vector<int>&lo = tr.lo, &hi = tr.hi;
    // One word more than the span needs, so that every row ends in a clear bit.
    const int words = span / 64 + 1;
    if (tr.words != words || cover.size() != size_t(words) * size_t(span)) {
        tr.words = words;
        cover.assign(size_t(words) * size_t(span), 0);
        lo.assign(size_t(span), span);
        hi.assign(size_t(span), -1);
    } else {
        for (int y = 0; y < span; ++y)
            if (lo[size_t(y)] <= hi[size_t(y)]) {
                uint64_t* row = cover.data() + size_t(y) * size_t(words);
                for (int w = lo[size_t(y)] >> 6; w <= hi[size_t(y)] >> 6; ++w) row[w] = 0;
                lo[size_t(y)] = span;
                hi[size_t(y)] = -1;
            }
    }
    colourRow(tr.paint, tr.colour, span);
    std::vector<Point>& pts = tr.onScratch;
    pts = tr.points;
    for (Point& p : pts) p = Point{p.x - tr.left, p.y - tr.top};
    uint64_t* const bits = cover.data();
    int* const from = lo.data();
    int* const to = hi.data();
    rasterizePolygon(pts, span, span, [&](int y, int x0, int x1) {
        uint64_t* row = bits + size_t(y) * size_t(words);
        const int last = x1 - 1;
        const int w0 = x0 >> 6, w1 = last >> 6;
        const uint64_t head = ~uint64_t(0) << (x0 & 63), tail = ~uint64_t(0) >> (63 - (last & 63));
        if (w0 == w1) {
            row[w0] |= head & tail;
        } else {
            row[w0] |= head;
            for (int w = w0 + 1; w < w1; ++w) row[w] = ~uint64_t(0);
            row[w1] |= tail;
        }
        from[y] = std::min(from[y], x0);
        to[y] = std::max(to[y], last);
    });
}

// Calls f(x0, x1) for each run x0..x1 (inclusive) of set bits of the row within from..to.
template <class F>
void forEachRun(const uint64_t* row, int from, int to, F&& f) {
    int x = from;
    while (x <= to) {
        int w = x >> 6;
        uint64_t set = row[w] & (~uint64_t(0) << (x & 63));
        while (set == 0) {
            ++w;
            if (w << 6 > to) return;
            set = row[w];
        }
        const int start = (w << 6) + __builtin_ctzll(set);
        if (start > to) return;
        uint64_t clear = ~row[w] & (~uint64_t(0) << (start & 63));
        while (clear == 0) clear = ~row[++w];
        const int end = std::min((w << 6) + __builtin_ctzll(clear) - 1, to);
        f(start, end);
        x = end + 1;
    }
}

// Draws the try's shape on its scratch patch; nothing it does depends on the destination, so a try
// judged again is not drawn again.
void Fitting::render(Try& tr) const {
    tr.rendered = true;
    if (!triangles_) {
        renderPolygon(tr);
        return;
    }
    const int span = tr.span;
    Bitmap& scratch = tr.scratch;
    if (scratch.width() != span) {
        scratch.setPixelFormat(PixelFormat::pf24bit);
        scratch.setSize(span, span);
    }
    tr.lo.assign(size_t(span), span);
    tr.hi.assign(size_t(span), -1);
    TShadedTriangle tri = tr.tri;
    for (TShadedVertex& v : tri) v.X -= tr.left, v.Y -= tr.top;
    RecordedRows note{tr.lo.data(), tr.hi.data()};
    tr.shadeFailed = !shadeTriangle(scratch, tri, note);
}

// Judges the try's shape against the destination as it stands. The patch would hold the destination
// everywhere the shape did not draw; such pixels add the same to both sums (for a polygon, those that
// happen to have its colour), so only the shape's own pixels are summed. Reads the source, the
// destination (through the row pointers) and the try; writes only the try.
void Fitting::judge(Try& tr) const {
    if (!tr.rendered) render(tr);
    const int span = tr.span;
    const Area& a = tr.area;
    const int left = tr.left, top = tr.top;
    const int cx0 = std::max(left, left + a.x0), cx1 = std::min(tr.right - 1, left + a.x1);
    const int cy0 = std::max(top, top + a.y0), cy1 = std::min(tr.bottom - 1, top + a.y1);
    Sums sum;
    // The rows of a box lie far apart in the pictures: the bytes of the rows a few ahead are asked
    // for early.
    auto fetch = [&](int Y) {
#ifdef __SSE2__
        if (Y > cy1) return;
        const size_t y = size_t(Y - top);
        const int X0 = std::max(cx0, left + tr.lo[y]), X1 = std::min(cx1, left + tr.hi[y]);
        if (X0 > X1) return;
        const char* s = reinterpret_cast<const char*>(srcRows_[size_t(Y)]);
        const char* d = reinterpret_cast<const char*>(dstRows_[size_t(Y)]);
        for (int i = 3 * X0; i < 3 * (X1 + 1); i += 64) {
            _mm_prefetch(s + i, _MM_HINT_T0);
            _mm_prefetch(d + i, _MM_HINT_T0);
        }
        _mm_prefetch(s + 3 * (X1 + 1) - 1, _MM_HINT_T0);
        _mm_prefetch(d + 3 * (X1 + 1) - 1, _MM_HINT_T0);
#else
        (void)Y;
#endif
    };
    constexpr int kRowsAhead = 3;
    for (int Y = cy0; Y < cy0 + kRowsAhead; ++Y) fetch(Y);
    if (!triangles_) {
        for (int Y = cy0; Y <= cy1; ++Y) {
            fetch(Y + kRowsAhead);
            const size_t y = size_t(Y - top);
            const int X0 = std::max(cx0, left + tr.lo[y]), X1 = std::min(cx1, left + tr.hi[y]);
            if (X0 > X1) continue;
            const uint8_t* s = srcRows_[size_t(Y)];
            const uint8_t* d = dstRows_[size_t(Y)];
            forEachRun(tr.cover.data() + y * size_t(tr.words), X0 - left, X1 - left, [&](int r0, int r1) {
                const int x = left + r0;
                sums(s + 3 * x, d + 3 * x, tr.paint.data(), 3 * (r1 - r0 + 1), sum);
            });
        }
    } else {
        // The triangle must lower the error of its box by more than the margin.
        sum.before = -int64_t(tb1_ / 8) * span;
        for (int Y = cy0; Y <= cy1; ++Y) {
            fetch(Y + kRowsAhead);
            const size_t y = size_t(Y - top);
            const int X0 = std::max(cx0, left + tr.lo[y]), X1 = std::min(cx1, left + tr.hi[y]);
            if (X0 > X1) continue;
            const uint8_t* s = srcRows_[size_t(Y)] + 3 * X0;
            const uint8_t* d = dstRows_[size_t(Y)] + 3 * X0;
            const uint8_t* p = std::as_const(tr.scratch).scanLine(int(y)) + 3 * (X0 - left);
            sums(s, d, p, 3 * (X1 - X0 + 1), sum);
        }
    }
    sum.total();
    tr.accepted = sum.after < sum.before;
}

// The patch goes onto the destination over its area: only the pixels the shape drew differ.
void Fitting::keep(const Try& tr) {
    refusals_ = 0;
    const Area& a = tr.area;
    if (a.empty()) return;
    uint8_t* const* rows = writableRows();
    for (int y = a.y0; y <= a.y1; ++y) {
        const int x0 = std::max(a.x0, tr.lo[size_t(y)]), x1 = std::min(a.x1, tr.hi[size_t(y)]);
        if (x0 > x1) continue;
        uint8_t* row = rows[tr.top + y] + 3 * tr.left;
        if (triangles_) {
            std::memcpy(row + 3 * x0, tr.scratch.scanLine(y) + 3 * x0, size_t(3) * size_t(x1 - x0 + 1));
        } else {
            forEachRun(tr.cover.data() + size_t(y) * size_t(tr.words), x0, x1, [&](int r0, int r1) {
                std::memcpy(row + 3 * r0, tr.paint.data(), size_t(3) * size_t(r1 - r0 + 1));
            });
        }
    }
}

// A shape too large to test goes straight onto the destination.
void Fitting::paintDirect(Try& tr) {
    if (!triangles_) {
        // The destination's canvas is left set as drawing the polygon through it leaves it.
        Canvas c(dst_);
        c.brush() = Brush{tr.colour, BrushStyle::Solid};
        c.pen() = Pen{tr.colour, 1, PenStyle::Solid};
        c.setFillMode(FillMode::Alternate);
        int minX = tr.points[0].x, maxX = minX;
        for (const Point& p : tr.points) minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        colourRow(paintRow_, tr.colour, std::min(maxX - minX + 1, W_));
        uint8_t* const* rows = writableRows();
        // Every pixel it marks takes the same colour, so bands of rows of its inside are painted on
        // several threads (when there are enough of them to share), and the outline once after them.
        int minY = tr.points[0].y, maxY = minY;
        for (const Point& p : tr.points) minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        minY = std::max(minY, 0), maxY = std::min(maxY, H_ - 1);
        const auto paint = [&](int y, int x0, int x1) {
            std::memcpy(rows[y] + 3 * x0, paintRow_.data(), size_t(3) * size_t(x1 - x0));
        };
        ParallelFor(minY, maxY + 1, RowGrain(maxY - minY + 1, maxX - minX + 1, 64),
                    [&](int y0, int y1) { fillPolygonRows(tr.points, W_, H_, paint, y0, y1); });
        polygonOutline(tr.points, W_, H_, paint);
    } else {
        PlaneRows plane = dstPlaneRows();
        PlainRows plain;
        // Each row's colours follow from its two edges alone, so once the edges have been walked
        // down the rows, the rows are shaded on several threads.
        RowCollector collected{W_, H_, {}, false};
        shadeTriangle(collected, tr.tri, plain);
        if (collected.unsure) {
            if (!shadeTriangle(plane, tr.tri, plain))
                ctx_.views.showMessage(QStringLiteral("Error in triangle shading procedure"));
            return;
        }
        const std::vector<RowCollector::Row>& rows = collected.rows;
        ParallelFor(0, int(rows.size()), 64, [&](int b, int e) {
            PlainRows none;
            for (int i = b; i < e; ++i) shadeRow(plane, rows[size_t(i)].y, rows[size_t(i)].left, rows[size_t(i)].right, none);
        });
    }
}

void Fitting::refused() {
    ++refusals_;
    if (refusals_ >= kRefusalLimit) {
        ctx_.flags.AbortRequested = true;
        // This is how the search finishes, not a stop by the user: the finishing step still frames
        // and letters a full-size result that ends so.
        if (ctx_.main.Busy && !ctx_.panel.Visible) ctx_.main.RunEndedByStyle = true;
        if (!ctx_.main.ManualBrushActive) ctx_.views.showPanel();
    }
}

// The shader fills a triangle up to, not including, its right-most column and lowest row, and corners
// lie on the picture, so no triangle ever reaches the last column or the last row: they would stay as
// black as the starting sheet. They take the colours the shading reached next to them, as if the spans
// there went on by one pixel. Nothing reads them during the fit, so this changes no other pixel.
void Fitting::coverLastRowAndColumn() {
    if (W_ >= 2)
        for (int y = 0; y < H_; ++y) {
            uint8_t* row = dst_.scanLine(y);
            std::memcpy(row + 3 * (W_ - 1), row + 3 * (W_ - 2), 3);
        }
    if (H_ >= 2) {
        uint8_t* last = dst_.scanLine(H_ - 1);
        std::memcpy(last, dst_.scanLine(H_ - 2), size_t(3) * size_t(W_));
    }
}

// The end of a run, finished or stopped: the picture is complete as far as it was painted.
void Fitting::finish() {
    publish();
    detailMemory_.reset();
    srcPlane_.reset();
    dstPlane_.reset();
    detail_ = nullptr;
    srcRows_.clear();
    dstRows_.clear();
    if (triangles_) coverLastRowAndColumn();
}

void Fitting::run() {
    PanelState& panel = ctx_.panel;
    if (panel.position(TrackBar3) > panel.position(TrackBar4))
        MoveSliderForRun(ctx_, TrackBar4, panel.position(TrackBar3));

    W_ = src_.width();
    H_ = src_.height();
    checkLimits(W_, H_);
    src_.setPixelFormat(PixelFormat::pf24bit);
    dst_.setPixelFormat(PixelFormat::pf24bit);
    dst_.setBrushColor(kBlack);
    // Both pictures have the same size; the destination takes the source's, so no pixel read at a
    // source position lies outside it.
    if (dst_.width() != W_ || dst_.height() != H_) dst_.setSize(W_, H_);
    dst_.fill(kBlack);
    if (W_ == 0 || H_ == 0) return;

    panel.StyleIndex = triangles_ ? 25 : 22;
    panel.PreviewImage.canvasState().pen.color = kPreviewPen;
    SetRandSeed(1969);
    int multiplier = 1;

    src_.scanLine(0);  // own the pixels before row pointers are taken
    dst_.scanLine(0);
    takeRows();
    buildDetailMap();

    const int tb5 = panel.position(TrackBar5);
    EnhanceLocalContrast(ctx_, src_, 2 * tb5);
    AdjustBrightness(src_, tb5 / 8);
    src_.scanLine(0);
    takeRows();
    takePlanes();

    const bool preview = ctx_.previewMode();
    const int repeats = preview ? 0 : (W_ / 102 + H_ / 77) / 20 + 2;
    const int tb2 = panel.position(TrackBar2);
    tb1_ = panel.position(TrackBar1);
    tb3_ = panel.position(TrackBar3);
    tb4_ = panel.position(TrackBar4);
    const int S = EmergenceIterations(tb2, triangles_);
    ReportProgress(ctx_, 0, S, 1, 1);
    if (panel.Label6Caption() == QStringLiteral("MAX")) multiplier = 3;
    refusals_ = 0;

    // The schedule: iteration t makes tries(t) + 1 tries of span(t).
    auto triesOf = [&](int t) { return multiplier * (t < 7000 ? EmergenceDensity(t, tb2) : 0) * repeats; };
    auto spanOf = [&](int t) { return EmergenceSpan(t, tb2, tb3_, tb4_); };

    const int threads = ThreadCount();
    const size_t batchSize = threads > 1 ? size_t(std::min(6 * threads, 48)) : 1;
    // The batch being judged and taken, and the one drawn meanwhile.
    std::vector<Try> batches[2] = {std::vector<Try>(batchSize), std::vector<Try>(batchSize)};
    int current = 0;
    std::vector<size_t> toJudge;
    toJudge.reserve(batchSize);
    struct Box {
        int x0, y0, x1, y1;
    };
    std::vector<Box> kept, keptBefore;
    kept.reserve(batchSize);
    keptBefore.reserve(batchSize);
    auto meets = [](const Box& k, int x0, int y0, int x1, int y1) {
        return k.x0 <= x1 && x0 <= k.x1 && k.y0 <= y1 && y0 <= k.y1;
    };
    // The search's draws follow from its answers alone: while every pixel it read that a shape kept
    // since (one of `boxes`) may have changed gives the same answer now, it finds the same place with
    // the same draws.
    auto stale = [&](const Try& tr, const std::vector<Box>& boxes) {
        if (boxes.empty()) return false;
        for (size_t k = 0; k < tr.reads.size(); ++k) {
            const int x = tr.reads[k] % W_, y = tr.reads[k] / W_;
            bool changed = false;
            for (const Box& b : boxes)
                if (meets(b, x, y, x, y)) {
                    changed = true;
                    break;
                }
            if (!changed) continue;
            const bool expected = k + 1 == tr.reads.size() && tr.lastQualified;
            if (qualifies(tr.t, x, y) != expected) return true;
        }
        return false;
    };
    // On a picture only a few boxes wide most tries of a batch would meet a kept one and be judged
    // again alone: there the tries go one at a time.
    auto limitAt = [&](int t) {
        const int span = std::min(spanOf(t), kTestedSpan);
        return int64_t(W_) * H_ >= kSpreadBoxes * int64_t(span) * span ? batchSize : 1;
    };
    // Draws a batch from (t, l) on, against the destination as it stands; returns its length.
    auto drawBatch = [&](std::vector<Try>& into, int t, int l, uint32_t& seed) {
        const size_t limit = limitAt(t);
        size_t n = 0;
        while (n < limit && t >= 0) {
            const int span = spanOf(t);
            // An untested shape changes the destination anywhere: it ends a batch and is the only try in one.
            if (span > kTestedSpan && n > 0) break;
            Try& tr = into[n++];
            tr.t = t, tr.l = l, tr.span = span;
            drawTry(tr, seed);
            if (++l > triesOf(t)) --t, l = 0;
            if (span > kTestedSpan) break;
        }
        return n;
    };

    auto stop = [&] {
        finish();
        ReportProgress(ctx_, 110, 100, 1, 1);
    };

    // The next try to draw, and the tries drawn from it already (`drawn` of them in the current batch).
    int t = S, l = 0;
    size_t drawn = 0;
    while (t >= 0) {
        std::vector<Try>& batch = batches[current];
        if (drawn == 0) drawn = drawBatch(batch, t, l, RandSeed);
        const size_t n = drawn;
        drawn = 0;
        toJudge.clear();
        bool untested = false;
        for (size_t i = 0; i < n; ++i) {
            if (batch[i].span > kTestedSpan) untested = true;
            else if (batch[i].made) toJudge.push_back(i);
        }
        // While the batch is judged, the next one is drawn on a copy of the seed, against the
        // destination as it stands; once this batch is taken, the next one is kept up to its first
        // try whose search read a pixel that a shape kept here makes answer differently, and drawn
        // again from there.
        int nextT = batch[n - 1].t, nextL = batch[n - 1].l + 1;
        if (nextL > triesOf(nextT)) --nextT, nextL = 0;
        const bool ahead = !untested && nextT >= 0 && limitAt(nextT) > 1 && limitAt(t) > 1;
        std::vector<Try>& next = batches[1 - current];
        uint32_t nextSeed = RandSeed;
        size_t drawnAhead = 0;
        const int first = ahead ? -1 : 0;
        ParallelFor(first, int(toJudge.size()), 1, [&](int b, int e) {
            for (int i = b; i < e; ++i) {
                if (i < 0)
                    drawnAhead = drawBatch(next, nextT, nextL, nextSeed);
                else
                    judge(batch[toJudge[size_t(i)]]);
            }
        });

        // Take them in order.
        kept.clear();
        bool redrawn = false;
        for (size_t i = 0; i < n; ++i) {
            Try& tr = batch[i];
            if (stale(tr, kept)) {
                // This try's search would now go another way: draw again from here.
                RandSeed = tr.seedBefore;
                t = tr.t, l = tr.l;
                redrawn = true;
                break;
            }

            if (tr.l == 0) {
                if (tr.t % 300 == 0) ctx_.processMessages();
                if (tr.t % 100 == 0) {
                    if (tr.t % 500 == 0) ReportProgress(ctx_, S - tr.t, S, 1, 1);
                    if (ctx_.pumpAndPoll()) {
                        RandSeed = tr.seedBefore;
                        return stop();
                    }
                }
            }
            if (tr.made) {
                if (tr.span > kTestedSpan) {
                    paintDirect(tr);
                } else {
                    bool judgedOnStale = false;
                    for (const Box& k : kept)
                        if (meets(k, tr.bx0, tr.by0, tr.bx1, tr.by1)) judgedOnStale = true;
                    if (judgedOnStale) judge(tr);
                    if (tr.shadeFailed) ctx_.views.showMessage(QStringLiteral("Error in triangle shading procedure"));
                    if (tr.accepted) {
                        keep(tr);
                        kept.push_back(Box{tr.bx0, tr.by0, tr.bx1, tr.by1});
                    } else {
                        refused();
                    }
                }
            }
            // Tries between every fiftieth are not followed by a poll.
            if (tr.l % 50 == 0) {
                if (tr.made && tr.t % 250 == 0) {
                    ReportProgress(ctx_, S - tr.t, S, 1, 1);
                    const bool sameSize = dst_.width() == ctx_.main.Image2.width() &&
                                          dst_.height() == ctx_.main.Image2.height();
                    if (!panel.Visible && !ctx_.main.ManualBrushActive) {
                        // Sharing the destination with the result view would make the next kept
                        // shape copy the whole picture: the view gets its own copy, and only when
                        // it shows one.
                        if (sameSize && dst_.pixelFormat() == ctx_.main.Image2.pixelFormat()) {
                            if (ctx_.showGrowingWork() && ctx_.views.showsWork()) publish();
                            ctx_.showWork(dst_);
                        } else if (!triangles_) {
                            publish();
                            DrawOnResult(ctx_, dst_);
                        }
                    } else if (tr.t % 1000 == 0 && panel.Visible && !ctx_.main.ManualBrushActive) {
                        publish();
                        ShowPreviewProgress(ctx_, dst_, -1);
                    }
                }
                if (ctx_.pumpAndPoll()) {
                    RandSeed = tr.seedAfter;
                    return stop();
                }
            }
            // Taken: the next try to draw follows it.
            t = tr.t, l = tr.l + 1;
            if (l > triesOf(t)) --t, l = 0;
        }
        if (redrawn || drawnAhead == 0) continue;
        // The batch drawn ahead starts where this one ended; it holds up to its first try whose
        // search a shape kept here changed.
        keptBefore.swap(kept);
        size_t valid = 0;
        while (valid < drawnAhead && !stale(next[valid], keptBefore)) ++valid;
        RandSeed = valid == drawnAhead ? nextSeed : next[valid].seedBefore;
        drawn = valid;
        if (valid > 0) current = 1 - current;
    }
    finish();
}

template <bool kTriangles>
void fit(StyleContext& ctx, Bitmap& source, Bitmap& destination) {
    Fitting(ctx, source, destination, kTriangles).run();
}

template <bool kTriangles>
void runFull(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host);
    Bitmap copy = SourceCopy(ctx);
    Bitmap second = SourceCopy(ctx);
    fit<kTriangles>(ctx, copy, second);
    EndRun(ctx, host, &second);
}

template <bool kTriangles>
void preview(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    ctx.panel.PreviewImage.canvasState().pen.color = kWhite;
    Bitmap a, b;
    a.assign(crop);
    b.assign(crop);
    fit<kTriangles>(ctx, a, b);
    ApplySoftenAndTexture(ctx, b, dst);
}

template <bool kTriangles>
void retouch(StyleContext& ctx, Bitmap& region, Bitmap& target) {
    Bitmap a, b;
    a.assign(region);
    b.assign(region);
    fit<kTriangles>(ctx, a, b);
    ApplySoftenAndTexture(ctx, b, target);
}

}  // namespace

namespace detail {

bool SumKindAvailable(SumKind kind) {
#ifdef ARTEMOR_EMERGENCE_AVX2
    if (kind == SumKind::Wide) return toolkit::CanUseVectors(toolkit::VectorLevel::Avx2);
    if (kind == SumKind::Widest) return toolkit::CanUseVectors(toolkit::VectorLevel::Avx512);
#endif
    return kind == SumKind::Plain;
}

void AddDifferences(SumKind kind, const uint8_t* s, const uint8_t* d, const uint8_t* p, int n, int64_t& before,
                    int64_t& after) {
#ifdef ARTEMOR_EMERGENCE_AVX2
    if (kind == SumKind::Wide) return addDifferencesWide(s, d, p, n, before, after);
    if (kind == SumKind::Widest) {
        alignas(64) int64_t lanes[2][8] = {};
        addDifferencesWidest(s, d, p, n, lanes);
        for (int k = 0; k < 8; ++k) before += lanes[0][k], after += lanes[1][k];
        return;
    }
#endif
    (void)kind;
    addDifferences(s, d, p, n, before, after);
}

}  // namespace detail

void DrawRandomPolygons(StyleContext& ctx, Bitmap& source, Bitmap& destination) { fit<false>(ctx, source, destination); }
void DrawShadedTriangles(StyleContext& ctx, Bitmap& source, Bitmap& destination) { fit<true>(ctx, source, destination); }

void RunRandomPolygons(StyleContext& ctx, RunHost& host) { runFull<false>(ctx, host); }
void PreviewRandomPolygons(StyleContext& ctx, Bitmap& crop, Bitmap& dst) { preview<false>(ctx, crop, dst); }
void RetouchRandomPolygons(StyleContext& ctx, Bitmap& region, Bitmap& target) { retouch<false>(ctx, region, target); }
void RunShadedTriangles(StyleContext& ctx, RunHost& host) { runFull<true>(ctx, host); }
void PreviewShadedTriangles(StyleContext& ctx, Bitmap& crop, Bitmap& dst) { preview<true>(ctx, crop, dst); }
void RetouchShadedTriangles(StyleContext& ctx, Bitmap& region, Bitmap& target) { retouch<true>(ctx, region, target); }

}  // namespace styles
