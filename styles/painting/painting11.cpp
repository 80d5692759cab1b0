#include "styles/painting/painting11.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "styles/run_common.h"
#include "toolkit/numbers.h"
#include "toolkit/random.h"
#include "toolkit/resample.h"
#include "toolkit/rotate.h"
#include "toolkit/sobel.h"
#include "toolkit/texture.h"

namespace styles {

using toolkit::PixelFormat;
using toolkit::RandomInt;
using toolkit::Rect;
using toolkit::ReportProgress;
using toolkit::Rgb;

namespace {

constexpr Rgb kPreviewPen{0x80, 0xBE, 0xFF};
constexpr int kTile = 256;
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
    int coveredW = 0, coveredH = 0;
    if (atlas && !atlas->isEmpty() && n > 0) {
        const int column = (n - 1) % 8, row = (n - 1) / 8;
        toolkit::CopyImageTile32(*atlas, tile, kTile, kTile, column, row);
        coveredW = std::max(0, std::min(kTile * (column + 1), atlas->width() - 1) - kTile * column + 1);
        coveredH = std::max(0, std::min(kTile * (row + 1), atlas->height() - 1) - kTile * row + 1);
    } else {
        tile.setSize(kTile + 1, kTile + 1);
    }
    // What no atlas pixel covered is clear: brush 0 (the one-column tile left of the atlas) and the
    // margin past the atlas's right and bottom edges carry no paint.
    for (int y = 0; y < tile.height(); ++y) {
        uint8_t* p = tile.scanLine(y);
        const int from = y < coveredH ? coveredW : 0;
        for (int x = from; x < tile.width(); ++x) p[4 * x] = p[4 * x + 1] = p[4 * x + 2] = p[4 * x + 3] = 0;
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
    Bitmap stamp(512, 512, PixelFormat::pf32bit), scratch(512, 512, PixelFormat::pf32bit);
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

    const uint16_t* roots = roundedRoots().data();
    // The distance of every destination pixel from the source, kept up to date as stamps are laid.
    std::vector<uint16_t> dist(size_t(W) * size_t(H));
    for (int y = 0; y < H; ++y) {
        const uint8_t* a = src.scanLine(y);
        const uint8_t* b = std::as_const(Destination).scanLine(y);
        for (int x = 0; x < W; ++x) dist[size_t(y) * W + x] = uint16_t(euclid(roots, a + 3 * x, b + 3 * x));
    }
    std::vector<uint8_t> alpha;
    std::vector<int> spanFrom, spanTo;  // per stamp row, the columns that hold paint
    const Bitmap& dstView = Destination;  // reads that need not own the pixels
    const int V = setup.search;

    for (int r = 1000; r >= 0; --r) {
        int k;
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
        detail::TakeAtlasTile(atlas.picture, n, tile);

        stamp.setPixelFormat(PixelFormat::pf32bit);
        stamp.setSize(k, k);
        const int64_t Tk = int64_t(k) * k / 5;
        toolkit::StretchNearest32(tile, stamp);
        for (int y = 0; y < stamp.height(); ++y) {
            uint8_t* p = stamp.scanLine(y);
            for (int x = 0; x < stamp.width(); ++x) p[4 * x + 3] = uint8_t((p[4 * x + 3] * (255 - P4)) >> 8);
        }
        const int angle = RandomInt(360);
        if (main.PlgBltWorks) {
            toolkit::RotateBitmapPlgBlt(stamp, float(angle), true, toolkit::kBlack);
        } else {
            toolkit::RotateBitmapAlpha(stamp, scratch, angle);
            std::swap(stamp, scratch);
        }
        k = std::max(stamp.width(), stamp.height());
        const int sw = stamp.width(), sh = stamp.height();
        alpha.resize(size_t(sw) * size_t(sh));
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

        for (int rep = 0; rep <= setup.repeats; ++rep) {
            const int N = std::max(setup.density * (256 - k) / 50, 0);
            for (int st = 0; st <= N; ++st) {
                int x = 0, y = 0;
                if (r > 970) {
                    x = RandomInt(W - 2) + 1;
                    y = RandomInt(H - 2) + 1;
                } else {
                    const int candidates = (1000 - r) / V + 1;
                    int best = -1;
                    for (int c = 0; c < candidates; ++c) {
                        const int cx = RandomInt(W - 6) + 5, cy = RandomInt(H - 6) + 5;
                        int score = 3 * (255 - edges.scanLine(cy)[3 * cx + 2]);
                        for (int yy = cy - 1; yy <= cy + 1; ++yy) {
                            const uint8_t* a = src.scanLine(yy) + 3 * (cx - 1);
                            const uint8_t* b = dstView.scanLine(yy) + 3 * (cx - 1);
                            score += PixelDistanceL1(a, b) + PixelDistanceL1(a + 3, b + 3) +
                                     PixelDistanceL1(a + 6, b + 6);
                        }
                        if (score > best) best = score, x = cx, y = cy;
                    }
                }
                const uint8_t* sp = src.scanLine(y) + 3 * x;
                for (int c = 0; c < 3; ++c) toolkit::Random(0);
                // The tint (TintByAlpha32 with the source colour) is computed as the stamp is laid.
                const int tint[3] = {sp[0], sp[1], sp[2]};

                // Trial: only the stamp's pixels inside the keep rectangle change the distance.
                const int h2 = k / 2;
                const int ox = x - h2, oy = y - h2;
                const int ty0 = std::max(oy, 0), ty1 = std::min({y + h2, H - 1, oy + sh});
                const int tx0 = std::max(ox, 0), tx1 = std::min({x + h2, W - 1, ox + sw});
                int64_t gain = 0;
                for (int yy = ty0; yy < ty1; ++yy) {
                    const uint8_t* s = src.scanLine(yy);
                    const uint8_t* d = dstView.scanLine(yy);
                    const uint16_t* dr = dist.data() + size_t(yy) * W;
                    const uint8_t* al = alpha.data() + size_t(yy - oy) * sw;
                    const int xa = std::max(tx0, ox + spanFrom[size_t(yy - oy)]);
                    const int xb = std::min(tx1, ox + spanTo[size_t(yy - oy)]);
                    for (int xx = xa; xx < xb; ++xx) {
                        const int a = al[xx - ox];
                        if (a == 0) continue;  // a clear stamp pixel leaves the trial as the destination
                        const uint8_t* dp = d + 3 * xx;
                        const uint8_t trial[3] = {over((tint[0] * a) >> 8, dp[0], a), over((tint[1] * a) >> 8, dp[1], a),
                                                  over((tint[2] * a) >> 8, dp[2], a)};
                        gain += int(dr[xx]) - euclid(roots, s + 3 * xx, trial);
                    }
                }
                if (double(gain) >= double(Tk)) {
                    const int y0 = std::max(oy, 0), y1 = std::min(oy + sh, H);
                    const int x0 = std::max(ox, 0), x1 = std::min(ox + sw, W);
                    for (int yy = y0; yy < y1; ++yy) {
                        const int xa = std::max(x0, ox + spanFrom[size_t(yy - oy)]);
                        const int xb = std::min(x1, ox + spanTo[size_t(yy - oy)]);
                        if (xa >= xb) continue;
                        uint8_t* d = Destination.scanLine(yy);
                        const uint8_t* s = src.scanLine(yy);
                        uint16_t* dr = dist.data() + size_t(yy) * W;
                        const uint8_t* al = alpha.data() + size_t(yy - oy) * sw;
                        for (int xx = xa; xx < xb; ++xx) {
                            const int a = al[xx - ox];
                            if (a == 0) continue;
                            uint8_t* dp = d + 3 * xx;
                            for (int c = 0; c < 3; ++c) dp[c] = over((tint[c] * a) >> 8, dp[c], a);
                            dr[xx] = uint16_t(euclid(roots, s + 3 * xx, dp));
                        }
                    }
                }
                if (ctx.flags.AbortRequested) {
                    ReportProgress(ctx, 1001, 1000, 2, 2);
                    return;
                }
            }

            const auto t = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - watch).count();
            if (t > 500) ctx.processMessages();
            if (t > 1500 - E) {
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
        }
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
