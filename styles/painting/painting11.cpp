#include "styles/painting/painting11.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "styles/run_common.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/resample.h"
#include "toolkit/rotate.h"
#include "toolkit/row_access.h"
#include "toolkit/sobel.h"
#include "toolkit/texture.h"
#include "toolkit/vector_level.h"

namespace styles {

using toolkit::PixelFormat;
using toolkit::RandomInt;
using toolkit::Rect;
using toolkit::ReportProgress;
using toolkit::Rgb;

namespace {

constexpr Rgb kPreviewPen{0x80, 0xBE, 0xFF};
constexpr int kTile = 256;
// Kept stamps covering at least this many pixels together are laid on the pool, in bands of rows.
constexpr int64_t kSplitArea = 64 * 1024;
// A cycle whose strokes cover fewer stamp pixels than this takes them one after another, not ahead.
constexpr int64_t kSpreadArea = 64 * 1024;
constexpr int kBandRows = 32;

constexpr const char* kBuiltInAtlases[] = {"Default_Brushes", "Crosshatch_brushes", "Pastel_Brushes"};

std::optional<uint32_t> fixedSeed;

// Round(sqrt(i)) for every sum of three squared channel differences.
const std::vector<uint16_t>& roundedRoots() {
    static const std::vector<uint16_t> table = [] {
        std::vector<uint16_t> t(3 * 255 * 255 + 1);
        for (size_t i = 0; i < t.size(); ++i) t[i] = uint16_t(toolkit::Round(std::sqrt(double(i))));
        return t;
    }();
    return table;
}

inline int euclid(const uint16_t* roots, const uint8_t* a, const uint8_t* b) {
    const int d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    return roots[d0 * d0 + d1 * d1 + d2 * d2];
}

// A 32-bit stamp pixel laid over a 24-bit pixel: the stamp's colour is already scaled by its alpha
// (premultiplied), so the canvas keeps (255 - alpha) / 255 of itself.
inline uint8_t over(int premultiplied, int canvas, int alpha) {
    return toolkit::clampByte(premultiplied + (canvas * (255 - alpha) + 127) / 255);
}

#if defined(__x86_64__)
// Shuffles that bring channel c of the four pixels in each 16-byte half (after the spread below) into
// the low bytes of its four 32-bit lanes.
struct PickTable {
    alignas(32) int8_t bytes[3][32];
    constexpr PickTable() : bytes{} {
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 32; ++i) bytes[c][i] = (i % 4 == 0) ? int8_t((i % 16) / 4 * 3 + c) : int8_t(-1);
    }
};
constexpr PickTable kPick;
constexpr const int8_t (&kPickChannel)[3][32] = kPick.bytes;

// The trial of one row (see rowGain below) for pixels xa .. from the start, 8 at a time: s, d, dr and
// al point at pixel xa of their rows, reads from pixel i < `safe` of 32 bytes stay inside the rows,
// and dr and al may be read 8 entries past pixel n. A last group of fewer than 8 pixels leaves its
// other lanes out of the sum. The distance's root is taken in single precision: for every sum of three
// squared byte differences it rounds to the same whole number as the table. Returns the pixels done.
[[gnu::target("avx2")]] int trialGainAvx2(const uint8_t* s, const uint8_t* d, const uint16_t* dr, const uint8_t* al,
                                          int n, int safe, const int t[3], int64_t& gain) {
    const __m256i spread = _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6);
    const __m256i pick[3] = {_mm256_load_si256(reinterpret_cast<const __m256i*>(kPickChannel[0])),
                             _mm256_load_si256(reinterpret_cast<const __m256i*>(kPickChannel[1])),
                             _mm256_load_si256(reinterpret_cast<const __m256i*>(kPickChannel[2]))};
    const __m256i tint[3] = {_mm256_set1_epi32(t[0]), _mm256_set1_epi32(t[1]), _mm256_set1_epi32(t[2])};
    const __m256i k255 = _mm256_set1_epi32(255), k127 = _mm256_set1_epi32(127), kDiv = _mm256_set1_epi32(32897);
    const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i acc = _mm256_setzero_si256();
    int i = 0;
    for (; i < n && i < safe; i += 8) {
        const __m256i a = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(al + i)));
        const __m256i inv = _mm256_sub_epi32(k255, a);
        const __m256i dv = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 3 * i)), spread);
        const __m256i sv = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 3 * i)), spread);
        __m256i sq = _mm256_setzero_si256();
        for (int c = 0; c < 3; ++c) {
            const __m256i dc = _mm256_shuffle_epi8(dv, pick[c]);
            const __m256i sc = _mm256_shuffle_epi8(sv, pick[c]);
            const __m256i pre = _mm256_srli_epi32(_mm256_mullo_epi32(tint[c], a), 8);
            // (canvas * (255 - alpha) + 127) div 255, exact for these products.
            const __m256i keep = _mm256_srli_epi32(
                _mm256_mullo_epi32(_mm256_add_epi32(_mm256_mullo_epi32(dc, inv), k127), kDiv), 23);
            const __m256i trial = _mm256_min_epi32(_mm256_add_epi32(pre, keep), k255);
            const __m256i diff = _mm256_sub_epi32(sc, trial);
            sq = _mm256_add_epi32(sq, _mm256_mullo_epi32(diff, diff));
        }
        const __m256i root = _mm256_cvtps_epi32(_mm256_sqrt_ps(_mm256_cvtepi32_ps(sq)));
        const __m256i before = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dr + i)));
        __m256i gained = _mm256_sub_epi32(before, root);
        if (i + 8 > n) gained = _mm256_and_si256(gained, _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), laneIndex));
        acc = _mm256_add_epi32(acc, gained);
    }
    i = std::min(i, n);
    alignas(32) int32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), acc);
    for (int32_t v : lanes) gain += v;
    return i;
}

bool haveAvx2() {
    static const bool avx2 = toolkit::CanUseVectors(toolkit::VectorLevel::Avx2);
    return avx2;
}
#endif

// An atlas of the repository as a 32-bit picture (converted once when it is not).
struct Atlas {
    const Bitmap* picture = nullptr;
    Bitmap holder;
    int count = 41;
};

void loadAtlas(StyleContext& ctx, std::string_view name, int count, Atlas& a) {
    a.count = count;
    a.picture = ctx.assets.find(name);
    if (a.picture && a.picture->pixelFormat() != PixelFormat::pf32bit) {
        a.holder.assign(*a.picture);
        a.holder.setPixelFormat(PixelFormat::pf32bit);
        a.picture = &a.holder;
    }
}

void convertAtlases(StyleContext& ctx) {
    for (const char* name : kBuiltInAtlases)
        if (Bitmap* p = ctx.assets.writable(name)) p->setPixelFormat(PixelFormat::pf32bit);
}

}  // namespace

void SetPainting11Seed(std::optional<uint32_t> seed) { fixedSeed = seed; }

int PixelDistanceL1(const uint8_t* a, const uint8_t* b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

void TintByAlpha32(Bitmap& bitmap, uint32_t colour) {
    if (bitmap.pixelFormat() != PixelFormat::pf32bit) return;
    const uint32_t red = colour & 255, green = (colour >> 8) & 255, blue = (colour >> 16) & 255;
    for (int y = 0; y < bitmap.height(); ++y) {
        uint8_t* p = bitmap.scanLine(y);
        for (int x = 0; x < bitmap.width(); ++x, p += 4) {
            const uint32_t a = p[3];
            if (a == 0) continue;
            p[0] = uint8_t((blue * a) >> 8);
            p[1] = uint8_t((green * a) >> 8);
            p[2] = uint8_t((red * a) >> 8);
        }
    }
}

int64_t RegionDistance(const Bitmap& A, const Bitmap& B, Rect R) {
    const uint16_t* roots = roundedRoots().data();
    const int y0 = std::max(R.top, 0), y1 = std::min({R.bottom, B.height() - 1, A.height()});
    const int x0 = std::max(R.left, 0), x1 = std::min({R.right, B.width() - 1, A.width()});
    int64_t sum = 0;
    for (int y = y0; y < y1; ++y) {
        const uint8_t* a = A.scanLine(y) + 3 * x0;
        const uint8_t* b = B.scanLine(y) + 3 * x0;
        for (int x = x0; x < x1; ++x, a += 3, b += 3) sum += euclid(roots, a, b);
    }
    return sum;
}

namespace detail {

Painting11Setup Painting11Numbers(int width, int height, int P1, int P2, int P3, int P5) {
    Painting11Setup s;
    const int A = std::min(P1, P2);
    s.smin = std::min(2 * A + 5, 512);
    s.smax = std::max(std::min(2 * P2 + 5, 512), s.smin);
    s.density = P3 / 10;
    s.search = std::max(300 - P5, 1);
    int rp = std::max(width / 200, height / 200);
    if (rp < 0) rp = 0;
    if (rp > 24) rp = 25;
    s.repeats = rp;
    return s;
}

void TakeAtlasTile(const Bitmap* atlas, int n, Bitmap& tile) {
    tile.setPixelFormat(PixelFormat::pf32bit);
    // Every pixel of the tile is either the atlas's or clear, so a tile of the right size is simply
    // written over: no fresh picture, no fill, one pass (a tile is taken every cycle).
    const bool paints = atlas && !atlas->isEmpty() && n > 0;
    if (tile.width() == kTile + 1 && tile.height() == kTile + 1 && !paints) {
        for (int y = 0; y <= kTile; ++y) std::memset(tile.scanLine(y), 0, size_t(kTile + 1) * 4);
        return;
    }
    if (paints && atlas->pixelFormat() == PixelFormat::pf32bit && tile.width() == kTile + 1 &&
        tile.height() == kTile + 1) {
        const int column = (n - 1) % 8, row = (n - 1) / 8;
        const int64_t x0 = int64_t(kTile) * column, y0 = int64_t(kTile) * row;
        const int64_t x1 = std::min<int64_t>(x0 + kTile, atlas->width() - 1);
        const int64_t y1 = std::min<int64_t>(y0 + kTile, atlas->height() - 1);
        const int coveredW = int(std::max<int64_t>(0, x1 - x0 + 1)), coveredH = int(std::max<int64_t>(0, y1 - y0 + 1));
        const size_t bytes = size_t(tile.width()) * 4;
        for (int y = 0; y < tile.height(); ++y) {
            uint8_t* p = tile.scanLine(y);
            size_t from = 0;
            if (y < coveredH && coveredW > 0) {
                from = size_t(coveredW) * 4;
                std::memcpy(p, atlas->scanLine(int(y0 + y)) + size_t(x0) * 4, from);
            }
            std::memset(p + from, 0, bytes - from);
        }
        return;
    }
    int coveredW = 0, coveredH = 0;
    if (paints) {
        const int column = (n - 1) % 8, row = (n - 1) / 8;
        toolkit::CopyImageTile32(*atlas, tile, kTile, kTile, column, row);
        coveredW = std::max(0, std::min(kTile * (column + 1), atlas->width() - 1) - kTile * column + 1);
        coveredH = std::max(0, std::min(kTile * (row + 1), atlas->height() - 1) - kTile * row + 1);
    } else {
        tile.setSize(kTile + 1, kTile + 1);
    }
    // What no atlas pixel covered is clear: brush 0 (the one-column tile left of the atlas) and the
    // margin past the atlas's right and bottom edges carry no paint.
    const int tw = tile.width(), th = tile.height();
    for (int y = 0; y < th; ++y) {
        uint8_t* p = tile.scanLine(y);
        const int from = y < coveredH ? coveredW : 0;
        for (int x = from; x < tw; ++x) p[4 * x] = p[4 * x + 1] = p[4 * x + 2] = p[4 * x + 3] = 0;
    }
}

}  // namespace detail

void PaintPainting11(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination, int P1, int P2, int P3, int P4,
                     int P5) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point watch = Clock::now();
    int E = 1200;
    if (fixedSeed)
        toolkit::SetRandSeed(*fixedSeed);
    else
        toolkit::Randomize();

    const int W = Source.width(), H = Source.height();
    toolkit::checkLimits(W, H, toolkit::kRowTableLarge);
    const detail::Painting11Setup setup = detail::Painting11Numbers(W, H, P1, P2, P3, P5);
    double S = setup.smax;
    ReportProgress(ctx, 0, 1000, 1, 1);

    toolkit::MainState& main = ctx.main;
    toolkit::PanelState& panel = ctx.panel;
    const bool preview = ctx.previewMode();
    const bool fill = main.EraseBackground || preview;
    FitToSize(Destination, W, H, fill);
    if (fill) Destination.fill(panel.ColorDialog1Color);

    // The 3 x 3 scores around a candidate need five pixels of margin.
    const bool paintable = W >= 7 && H >= 7;
    if (!paintable) {
        ReportProgress(ctx, 1001, 1000, 1, 1);
        return;
    }
    Bitmap src;
    src.assign(Source);
    src.setPixelFormat(PixelFormat::pf24bit);
    // The brush sized for the cycle (kept while the size stays: the stretch writes every pixel), and
    // turned: the stamp.
    Bitmap brush, stamp;
    brush.setPixelFormat(PixelFormat::pf32bit);
    Bitmap edges(W, H);
    toolkit::DrawSobelStrokes(ctx, src, edges, 4, 180, 20);
    Destination.scanLine(0);  // own the pixels

    Atlas atlases[4];  // Default, Crosshatch, Pastel, the user's
    loadAtlas(ctx, "Default_Brushes", 41, atlases[0]);
    loadAtlas(ctx, "Crosshatch_brushes", 30, atlases[1]);
    loadAtlas(ctx, "Pastel_Brushes", 14, atlases[2]);
    loadAtlas(ctx, "Painting11Custom_brushes", panel.AtlasBrushCount + 1, atlases[3]);
    Bitmap localTile;
    Bitmap* repoTile = ctx.assets.writable("BrushImage");
    Bitmap& tile = repoTile ? *repoTile : localTile;
    // A brush that lies whole inside its atlas is stretched straight from the atlas; the tile picture
    // is made only when the run ends, however it ends, so it holds the last brush as always.
    struct LastTile {
        Bitmap& tile;
        const Bitmap* atlas = nullptr;
        int n = 0;
        bool stretchWhole(const Bitmap* a, int brush, Bitmap& stamp) {
            atlas = nullptr;
            if (!a || a->pixelFormat() != PixelFormat::pf32bit || brush <= 0) return false;
            const int64_t x0 = int64_t(kTile) * ((brush - 1) % 8), y0 = int64_t(kTile) * ((brush - 1) / 8);
            if (x0 + kTile > a->width() - 1 || y0 + kTile > a->height() - 1) return false;
            toolkit::StretchNearest32Block(*a, int(x0), int(y0), kTile + 1, kTile + 1, stamp);
            atlas = a, n = brush;
            return true;
        }
        ~LastTile() {
            if (!atlas) return;
            try {
                detail::TakeAtlasTile(atlas, n, tile);
            } catch (...) {
                // Only the repository's copy of the last brush is missing; the painting is whole.
            }
        }
    } shownTile{tile};

    const uint16_t* roots = roundedRoots().data();
#if defined(__x86_64__)
    const bool avx2 = haveAvx2();
#endif
    // The distance of every destination pixel from the source, kept up to date as stamps are laid.
    // (8 entries more, which the trial's last group of a row may read and leave out.)
    std::vector<uint16_t> dist(size_t(W) * size_t(H) + 8);
    for (int y = 0; y < H; ++y) {
        const uint8_t* a = src.scanLine(y);
        const uint8_t* b = std::as_const(Destination).scanLine(y);
        for (int x = 0; x < W; ++x) dist[size_t(y) * W + x] = uint16_t(euclid(roots, a + 3 * x, b + 3 * x));
    }
    std::vector<uint8_t> alpha;
    std::vector<int> spanFrom, spanTo;  // per stamp row, the columns that hold paint
    const int V = setup.search;
    const toolkit::ReadRows srcRows(src), edgeRows(edges);
    toolkit::WritableRows dstRows(Destination);

    // A stroke's gain and its laying depend on the destination only inside its own rectangles, and its
    // place only on the 3 x 3 windows around its candidates; every random draw of a cycle comes first.
    // So the strokes of a cycle are worked out at once, each against the destination as the cycle
    // found it, and then taken in order: a stroke whose windows an earlier kept stroke of the cycle
    // touched chooses again, and the rows of its gain that such a stroke touched are summed again.
    // Gains are integer sums, so every order gives the same total and the bytes do not change.
    int sw = 0, sh = 0, k = 0;
    struct Place {
        int x, y;
    };
    struct Box {  // rows y0..y1-1, columns x0..x1-1
        int x0, y0, x1, y1;
    };
    std::vector<Place> candidates, places;
    std::vector<int64_t> rowGains;       // per stroke, the gain of each row of its keep rectangle
    std::vector<Box> kept;               // where the kept strokes of this cycle laid paint
    std::vector<uint8_t> staleRows(size_t(H), 0);
    int perStroke = 1;                   // candidates per stroke (1: the place is drawn)
    bool searching = false;

    const auto choose = [&](int m) {
        const Place* c = candidates.data() + size_t(m) * perStroke;
        if (!searching) return c[0];
        Place best = c[0];
        int bestScore = -1;
        for (int i = 0; i < perStroke; ++i) {
            const int cx = c[i].x, cy = c[i].y;
            int score = 3 * (255 - edgeRows[cy][3 * cx + 2]);
            for (int yy = cy - 1; yy <= cy + 1; ++yy) {
                const uint8_t* a = srcRows[yy] + 3 * (cx - 1);
                const uint8_t* b = dstRows[yy] + 3 * (cx - 1);
                score += PixelDistanceL1(a, b) + PixelDistanceL1(a + 3, b + 3) + PixelDistanceL1(a + 6, b + 6);
            }
            if (score > bestScore) bestScore = score, best = c[i];
        }
        return best;
    };
    // The keep rectangle's rows and columns, where the trial measures the gain.
    const auto keepBox = [&](Place p) {
        const int h2 = k / 2, ox = p.x - h2, oy = p.y - h2;
        return Box{std::max(ox, 0), std::max(oy, 0), std::min({p.x + h2, W - 1, ox + sw}),
                   std::min({p.y + h2, H - 1, oy + sh})};
    };
    // What laying the stamp at p would change in row yy of the distance sum: the trial of one row.
    const auto rowGain = [&](Place p, const Box& b, int yy) {
        const int h2 = k / 2, ox = p.x - h2, oy = p.y - h2;
        // The tint (TintByAlpha32 with the source colour) is computed as the stamp is laid.
        const uint8_t* tint = srcRows[p.y] + 3 * p.x;
        const int t0 = tint[0], t1 = tint[1], t2 = tint[2];
        [[maybe_unused]] const int t[3] = {t0, t1, t2};
        const uint8_t* s = srcRows[yy];
        const uint8_t* d = dstRows[yy];
        const uint16_t* dr = dist.data() + size_t(yy) * W;
        const uint8_t* al = alpha.data() + size_t(yy - oy) * sw;
        const int xa = std::max(b.x0, ox + spanFrom[size_t(yy - oy)]);
        const int xb = std::min(b.x1, ox + spanTo[size_t(yy - oy)]);
        int64_t gain = 0;
        int xx = xa;
#if defined(__x86_64__)
        if (avx2 && xb > xa) {
            // 32-byte reads from pixel x stay inside the row while 3 x + 32 <= 3 W (none when the row
            // is shorter).
            const int safe = 3 * W >= 32 ? std::max(0, (3 * W - 32) / 3 + 1 - xa) : 0;
            xx += trialGainAvx2(s + 3 * xa, d + 3 * xa, dr + xa, al + (xa - ox), xb - xa, safe, t, gain);
        }
#endif
        for (; xx < xb; ++xx) {
            // A clear stamp pixel leaves the trial as the destination and adds 0, since dist holds
            // each pixel's distance: no test for it, which the patchy tiles would mispredict.
            const int a = al[xx - ox];
            const uint8_t* dp = d + 3 * xx;
            const uint8_t trial[3] = {over((t0 * a) >> 8, dp[0], a), over((t1 * a) >> 8, dp[1], a),
                                      over((t2 * a) >> 8, dp[2], a)};
            gain += int(dr[xx]) - euclid(roots, s + 3 * xx, trial);
        }
        return gain;
    };
    const auto allRows = [&](int m) {
        const Box b = keepBox(places[size_t(m)]);
        int64_t* g = rowGains.data() + size_t(m) * sh;
        for (int yy = b.y0; yy < b.y1; ++yy) g[yy - b.y0] = b.x1 > b.x0 ? rowGain(places[size_t(m)], b, yy) : 0;
    };
    // Rows of one stroke's gain to sum again, each written to its own slot.
    std::vector<int> staleList;
    struct Resum {
        Place p;
        Box box;
        int64_t* gains;
    } resum{};
    const std::function<void(int, int)> resumRows = [&](int i0, int i1) {
        for (int i = i0; i < i1; ++i) {
            const int yy = staleList[size_t(i)];
            resum.gains[yy - resum.box.y0] = rowGain(resum.p, resum.box, yy);
        }
    };
    const std::function<void(int, int)> workOut = [&](int m0, int m1) {
        for (int m = m0; m < m1; ++m) {
            places[size_t(m)] = choose(m);
            allRows(m);
        }
    };
    // Kept stamps are laid when something is about to read where they go: a stroke whose windows or
    // rectangle they touch, the display, the next cycle, a stop. Then the pending stamps are laid in
    // bands of rows, each band laying them in stroke order, so every pixel sees the same sequence.
    struct Laying {
        int ox, oy, x0, x1, y0, y1;
        int t[3];
    };
    std::vector<Laying> pending;
    int pendingTop = H, pendingBottom = 0;
    const auto layRows = [&](const Laying& l, int y0, int y1) {
        for (int yy = y0; yy < y1; ++yy) {
            const int xa = std::max(l.x0, l.ox + spanFrom[size_t(yy - l.oy)]);
            const int xb = std::min(l.x1, l.ox + spanTo[size_t(yy - l.oy)]);
            if (xa >= xb) continue;
            uint8_t* d = dstRows[yy];
            const uint8_t* s = srcRows[yy];
            uint16_t* dr = dist.data() + size_t(yy) * W;
            const uint8_t* al = alpha.data() + size_t(yy - l.oy) * sw;
            for (int xx = xa; xx < xb; ++xx) {
                const int a = al[xx - l.ox];
                if (a == 0) continue;
                uint8_t* dp = d + 3 * xx;
                for (int c = 0; c < 3; ++c) dp[c] = over((l.t[c] * a) >> 8, dp[c], a);
                dr[xx] = uint16_t(euclid(roots, s + 3 * xx, dp));
            }
        }
    };
    std::vector<Laying> under;           // the stamps a band lays: pending, or those under a read
    const std::vector<Laying>* bandList = &pending;
    const std::function<void(int, int)> layBand = [&](int y0, int y1) {
        for (const Laying& l : *bandList) {
            const int ya = std::max(y0, l.y0), yb = std::min(y1, l.y1);
            if (ya < yb) layRows(l, ya, yb);
        }
    };
    const auto layPending = [&] {
        if (pending.empty()) return;
        int64_t area = 0;
        for (const Laying& l : pending) area += int64_t(l.y1 - l.y0) * (l.x1 - l.x0);
        bandList = &pending;
        if (area >= kSplitArea)
            toolkit::ParallelFor(pendingTop, pendingBottom, kBandRows, layBand);
        else
            layBand(pendingTop, pendingBottom);
        pending.clear();
        pendingTop = H, pendingBottom = 0;
    };
    const auto overlaps = [](const Box& a, int x0, int y0, int x1, int y1) {
        return a.x0 < x1 && x0 < a.x1 && a.y0 < y1 && y0 < a.y1;
    };
    // Lays only the pending stamps under R, and the earlier ones under those, so the rest may wait.
    std::vector<int> chosen;
    const auto layTouching = [&](const Box& R) {
        chosen.clear();
        for (int i = int(pending.size()) - 1; i >= 0; --i) {
            const Laying& l = pending[size_t(i)];
            bool under = overlaps(R, l.x0, l.y0, l.x1, l.y1);
            for (size_t j = 0; j < chosen.size() && !under; ++j) {
                const Laying& later = pending[size_t(chosen[j])];
                under = overlaps(Box{later.x0, later.y0, later.x1, later.y1}, l.x0, l.y0, l.x1, l.y1);
            }
            if (under) chosen.push_back(i);
        }
        if (chosen.empty()) return;
        under.clear();
        int64_t area = 0;
        int top = H, bottom = 0;
        for (size_t j = chosen.size(); j-- > 0;) {
            const Laying& l = pending[size_t(chosen[j])];
            under.push_back(l);
            area += int64_t(l.y1 - l.y0) * (l.x1 - l.x0);
            top = std::min(top, l.y0), bottom = std::max(bottom, l.y1);
        }
        bandList = &under;
        if (area >= kSplitArea)
            toolkit::ParallelFor(top, bottom, kBandRows, layBand);
        else
            layBand(top, bottom);
        size_t kept = 0, next = chosen.size();  // chosen runs from the last index to the first
        pendingTop = H, pendingBottom = 0;
        for (size_t i = 0; i < pending.size(); ++i) {
            if (next > 0 && size_t(chosen[next - 1]) == i) {
                --next;
                continue;
            }
            pending[kept++] = pending[i];
            pendingTop = std::min(pendingTop, pending[i].y0), pendingBottom = std::max(pendingBottom, pending[i].y1);
        }
        pending.resize(kept);
    };
    const auto keep = [&](Place p) {
        const int h2 = k / 2;
        Laying l;
        l.ox = p.x - h2, l.oy = p.y - h2;
        const uint8_t* tint = srcRows[p.y] + 3 * p.x;
        l.t[0] = tint[0], l.t[1] = tint[1], l.t[2] = tint[2];
        l.y0 = std::max(l.oy, 0), l.y1 = std::min(l.oy + sh, H);
        l.x0 = std::max(l.ox, 0), l.x1 = std::min(l.ox + sw, W);
        if (l.y0 >= l.y1 || l.x0 >= l.x1) return;
        kept.push_back(Box{l.x0, l.y0, l.x1, l.y1});
        pending.push_back(l);
        pendingTop = std::min(pendingTop, l.y0), pendingBottom = std::max(pendingBottom, l.y1);
    };

    for (int r = 1000; r >= 0; --r) {
        if (r >= 999) {
            k = !panel.EraseBkCheckBox ? std::min(2 * setup.smax, 512) : int(toolkit::Round(S)) + setup.smin;
        } else {
            if (r % 100 == 0) S *= 0.5;
            k = int(toolkit::Round(S)) + setup.smin;
        }
        k = std::max(k, setup.smin);
        k = std::min(k, W / 2);
        k = std::min(k, H / 2);

        int kind = RandomInt(V / 90 + 3);
        if (panel.BrushAtlasLoaded) kind = 1000;
        const Atlas& atlas = kind == 1 ? atlases[1] : kind == 2 ? atlases[2] : kind == 1000 ? atlases[3] : atlases[0];
        const int n = RandomInt(atlas.count);

        if (brush.width() != k || brush.height() != k) brush.setSize(k, k);
        const int64_t Tk = int64_t(k) * k / 5;
        if (!shownTile.stretchWhole(atlas.picture, n, brush)) {
            detail::TakeAtlasTile(atlas.picture, n, tile);
            toolkit::StretchNearest32(tile, brush);
        }
        for (int y = 0; y < k; ++y) {
            uint8_t* p = brush.scanLine(y);
            for (int x = 0; x < k; ++x) p[4 * x + 3] = uint8_t((p[4 * x + 3] * (255 - P4)) >> 8);
        }
        const int angle = RandomInt(360);
        if (main.PlgBltWorks) {
            stamp.assign(brush);  // the turn leaves the brush's pixels as they are
            toolkit::RotateBitmapPlgBlt(stamp, float(angle), true, toolkit::kBlack);
        } else {
            toolkit::RotateBitmapAlpha(brush, stamp, angle);
        }
        k = std::max(stamp.width(), stamp.height());
        sw = stamp.width();
        sh = stamp.height();
        alpha.resize(size_t(sw) * size_t(sh) + 8);
        spanFrom.assign(size_t(sh), 0);
        spanTo.assign(size_t(sh), 0);
        for (int y = 0; y < sh; ++y) {
            const uint8_t* p = std::as_const(stamp).scanLine(y);
            int from = sw, to = 0;
            for (int x = 0; x < sw; ++x) {
                const uint8_t a = p[4 * x + 3];
                alpha[size_t(y) * sw + x] = a;
                if (a) from = std::min(from, x), to = x + 1;
            }
            if (from < to) spanFrom[size_t(y)] = from, spanTo[size_t(y)] = to;
        }

        const int N = std::max(setup.density * (256 - k) / 50, 0);
        const int perRep = N + 1, M = (setup.repeats + 1) * perRep;
        searching = r <= 970;
        perStroke = searching ? (1000 - r) / V + 1 : 1;
        candidates.resize(size_t(M) * perStroke);
        places.resize(size_t(M));
        rowGains.resize(size_t(M) * size_t(sh));
        kept.clear();
        for (int m = 0; m < M; ++m) {
            Place* c = candidates.data() + size_t(m) * perStroke;
            if (!searching) {
                c[0].x = RandomInt(W - 2) + 1;
                c[0].y = RandomInt(H - 2) + 1;
            } else {
                for (int i = 0; i < perStroke; ++i) {
                    c[i].x = RandomInt(W - 6) + 5;
                    c[i].y = RandomInt(H - 6) + 5;
                }
            }
            for (int i = 0; i < 3; ++i) toolkit::Random(0);
        }
        dstRows = toolkit::WritableRows(Destination);  // the display may have shared the pixels
        // With one thread, or too little work to share, the strokes simply go one after another.
        const bool ahead = toolkit::ThreadCount() > 1 && int64_t(M) * sw * sh >= kSpreadArea;
        if (ahead) toolkit::ParallelFor(0, M, 1, workOut);

        for (int m = 0; m < M; ++m) {
            if (!ahead) {
                layPending();
                workOut(m, m + 1);
                kept.clear();
            }
            Place p = places[size_t(m)];
            bool fresh = false;
            if (!kept.empty() && searching) {
                bool touched = false;
                const Place* c = candidates.data() + size_t(m) * perStroke;
                for (int i = 0; i < perStroke && !touched; ++i)
                    for (const Box& b : kept)
                        if (overlaps(b, c[i].x - 1, c[i].y - 1, c[i].x + 2, c[i].y + 2)) {
                            touched = true;
                            break;
                        }
                if (touched) {
                    for (int i = 0; i < perStroke; ++i) layTouching(Box{c[i].x - 1, c[i].y - 1, c[i].x + 2, c[i].y + 2});
                    const Place q = choose(m);
                    if (q.x != p.x || q.y != p.y) places[size_t(m)] = p = q, fresh = true;
                }
            }
            const Box box = keepBox(p);
            int64_t* g = rowGains.data() + size_t(m) * sh;
            if (fresh) {
                layTouching(box);
                allRows(m);
            } else if (!kept.empty() && box.x1 > box.x0) {
                bool stale = false;
                for (const Box& b : kept)
                    if (overlaps(b, box.x0, box.y0, box.x1, box.y1)) {
                        std::fill(staleRows.begin() + std::max(b.y0, box.y0), staleRows.begin() + std::min(b.y1, box.y1),
                                  uint8_t(1));
                        stale = true;
                    }
                if (stale) {
                    layTouching(box);
                    staleList.clear();
                    for (int yy = box.y0; yy < box.y1; ++yy)
                        if (staleRows[size_t(yy)]) staleList.push_back(yy), staleRows[size_t(yy)] = 0;
                    resum.p = p, resum.box = box, resum.gains = g;
                    const int n = int(staleList.size());
                    const int width = box.x1 - box.x0;
                    if (int64_t(n) * width >= kSplitArea)
                        toolkit::ParallelFor(0, n, std::max(4, kBandRows * 1024 / width), resumRows);
                    else
                        resumRows(0, n);
                }
            }
            int64_t gain = 0;
            for (int yy = box.y0; yy < box.y1; ++yy) gain += g[yy - box.y0];
            if (double(gain) >= double(Tk)) keep(p);
            if (ctx.flags.AbortRequested) {
                layPending();
                ReportProgress(ctx, 1001, 1000, 2, 2);
                return;
            }
            if (m % perRep != perRep - 1) continue;

            const auto t = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - watch).count();
            if (t > 500) ctx.processMessages();
            if (t > 1500 - E) {
                layPending();
                watch = Clock::now();
                E = 0;
                if (preview) {
                    panel.PreviewImage.canvasState().pen.color = kPreviewPen;
                    toolkit::ShowPreviewProgress(ctx, Destination, (1000 - r) / 10);
                    E = 1000;
                } else if (main.Busy && r < 1000) {
                    ctx.showWork(Destination);
                    ctx.processMessages();
                    ReportProgress(ctx, 1000 - r, 1000, 2, 2);
                }
            }
            dstRows = toolkit::WritableRows(Destination);
        }
        layPending();
    }
    ReportProgress(ctx, 1001, 1000, 1, 1);
}

namespace {

void previewPainting11(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    convertAtlases(ctx);
    if (toolkit::BitmapsEqual(ctx.main.Image1, ctx.main.Image2)) ctx.panel.EraseBkCheckBox = false;
    Bitmap a, b;
    a.assign(crop);
    b.assign(crop);
    PaintPainting11(ctx, a, b, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    toolkit::ApplySoftenAndTexture(ctx, b, dst);
}

void retouchPainting11(StyleContext& ctx, Bitmap& patch, Bitmap& dst) {
    dst.setPixelFormat(PixelFormat::pf24bit);
    dst.setSize(patch.width(), patch.height());
    dst.fill(toolkit::kWhite);
    PaintPainting11(ctx, patch, dst, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    toolkit::Canvas(patch).draw(0, 0, dst);
    toolkit::ApplySoftenAndTexture(ctx, patch, dst);
}

}  // namespace

void ProcessPainting11(StyleContext& ctx, RunHost& host) {
    toolkit::MainState& main = ctx.main;
    host.prepareNaturalSize();
    if (main.Image1.width() != main.Image2.width() || main.Image1.height() != main.Image2.height()) {
        main.Image2.assign(main.Image1);
        ctx.processMessages();
        ctx.views.refreshResult();
    }
    host.centerImages();
    ctx.processMessages();
    main.Busy = true;
    convertAtlases(ctx);
    ReportProgress(ctx, 0, 100, 1, 2);
    Bitmap copy = SourceCopy(ctx);
    Bitmap canvas(copy.width(), copy.height());
    if (main.EraseBackground) {
        main.Image2.assign(main.Image1);
    } else if (canvas.width() == main.Image2.width() && canvas.height() == main.Image2.height()) {
        canvas.assign(main.Image2);
        canvas.setPixelFormat(PixelFormat::pf24bit);
    } else if (!canvas.isEmpty()) {
        Bitmap result;
        result.assign(main.Image2);
        result.setPixelFormat(PixelFormat::pf24bit);
        toolkit::SmoothResize(result, canvas);
        main.Image2.assign(canvas);
    }
    PaintPainting11(ctx, copy, canvas, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    main.Image2.assign(canvas);
    ReportProgress(ctx, 101, 100, 2, 2);
    toolkit::ApplySoftenAndTexture(ctx, main.Image2, main.Image2);
    EndRun(ctx, host, nullptr);
}

void FillPainting11Rows(StyleRow& row) {
    if (row.index != 30) return;
    row.fullRun = ProcessPainting11;
    row.preview = previewPainting11;
    row.retouch = retouchPainting11;
}

}  // namespace styles
