#include "styles/sketch/sobel_sketch.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "styles/run_common.h"
#include "toolkit/colour.h"
#include "toolkit/numbers.h"
#include "toolkit/random.h"
#include "toolkit/sobel.h"
#include "toolkit/texture.h"

namespace styles {

using namespace toolkit;

namespace {

enum class Kind { Grey, Colour };

// Where a stroke point off the sheet lands: mirrored back in at the edge it crossed, as the stroke of
// a pixel beyond the edge of a mirrored picture would land; -1 when even that lies off.
inline int foldIn(int v, int n) {
    if (v < 0) v = -v - 1;
    if (v > n - 1) v = 2 * n - 1 - v;
    return v >= 0 && v < n ? v : -1;
}

// The sheet the strokes are laid on. Every row and column takes strokes, the last ones as well as the
// first, and the parts of strokes that run off an edge are folded back in, so the outer rows and
// columns get as many strokes as those inside instead of staying lighter. While `deferFolded` is set
// the folded parts are kept aside and laid by layDeferred: a stroke only ever darkens, clamped at 0,
// so laying them later gives the same pixels, and the inside's test for already black pixels (style
// 2), on which its random sequence depends, sees what it would see without them.
class Sheet {
public:
    Sheet(std::vector<uint8_t*>& rows, int w, int h) : rows_(rows), w_(w), h_(h) {}
    bool deferFolded = false;

    // One step of a stroke on both sides of (x, y): the points (x -/+ dx, y -/+ dy) lose q in every
    // channel.
    void twoSidedPoint(int x, int y, int dx, int dy, int q) {
        point(x - dx, y - dy, q);
        point(x + dx, y + dy, q);
    }

    void layDeferred() {
        for (const Deferred& d : deferred_) darken(d.x, d.y, d.q);
        deferred_.clear();
    }

private:
    struct Deferred {
        int x, y, q;
    };

    void point(int x, int y, int q) {
        const int fx = foldIn(x, w_), fy = foldIn(y, h_);
        if (fx < 0 || fy < 0) return;
        if (deferFolded && (fx != x || fy != y))
            deferred_.push_back(Deferred{fx, fy, q});
        else
            darken(fx, fy, q);
    }
    void darken(int x, int y, int q) {
        uint8_t* px = rows_[size_t(y)] + 3 * x;
        px[2] = clampByte(px[2] - q);
        px[1] = clampByte(px[1] - q);
        px[0] = clampByte(px[0] - q);
    }

    std::vector<uint8_t*>& rows_;
    const int w_, h_;
    std::vector<Deferred> deferred_;
};

void drawSketch(StyleContext& ctx, const Bitmap& source, Bitmap& dst, Kind kind) {
    // A shared handle on the source keeps it readable when the caller passes one bitmap for both.
    Bitmap src;
    src.assign(source);
    src.setPixelFormat(PixelFormat::pf24bit);
    const int W = src.width(), H = src.height();
    checkLimits(W, H);

    // The sheet: the source's size, white.
    dst.setPixelFormat(PixelFormat::pf24bit);
    dst.setBrushColor(kWhite);
    dst.setSize(W, H);
    dst.fill(kWhite);
    if (W == 0 || H == 0) return;

    std::vector<uint8_t*> rows(static_cast<size_t>(H));
    std::vector<const uint8_t*> srows(static_cast<size_t>(H));
    for (int y = 0; y < H; ++y) {
        rows[size_t(y)] = dst.scanLine(y);
        srows[size_t(y)] = src.scanLine(y);
    }

    const int P1 = ctx.P(1), P2 = ctx.P(2), P3 = ctx.P(3), P4 = ctx.P(4), P5 = ctx.P(5);
    const bool colour = kind == Kind::Colour;
    const bool preview = ctx.panel.Visible;
    const int darkness = colour ? (130 - P2) / 4 : (150 - P2) / 4;

    // Shading strokes run at a whole number of radians, 0 .. 2 + 255 div 8.
    std::array<double, 34> shadeCos{}, shadeSin{};
    for (int a = 0; a < 34; ++a) shadeCos[size_t(a)] = std::cos(double(a)), shadeSin[size_t(a)] = std::sin(double(a));

    Sheet sheet(rows, W, H);
    sheet.deferFolded = true;

    // The strokes of the pixel (x, y) from the luminances of its 3 x 3 block, rows above, own and below.
    auto strokesAt = [&](int x, int y, const int la[3], const int lc[3], const int lb[3]) {
        if (colour) {
            const uint8_t* p = rows[size_t(y)] + 3 * x;
            if (p[0] + p[1] + p[2] == 0) return;
        }
        int gx = (la[0] + 2 * lc[0] + lb[0] - la[2] - 2 * lc[2] - lb[2]) / 4;
        int gy = (la[0] + 2 * la[1] + la[2] - lb[0] - 2 * lb[1] - lb[2]) / 4;
        gx = clampTo(gx, -255, 255);
        gy = clampTo(gy, -255, 255);
        const int m = (std::abs(gx) + std::abs(gy)) / 2;

        if (m >= P1 && std::abs(std::abs(gx) - std::abs(gy)) >= 2) {
            const int n = ((m / 4) * P3) / 50;
            const int q0 = colour ? ((m / 2) * P3) / 50 - darkness : (m * P3) / 100 - darkness;
            if (q0 <= 0) return;
            sheet.twoSidedPoint(x, y, 0, 0, q0);
            if (n < 1 || q0 - 1 <= 0) return;
            const double theta = colour ? (gx == 0 ? 3.14159 : std::atan(double(gy) / double(gx)) + 1.5707)
                                        : AngleTable(gx, gy);
            const double c = std::cos(theta), s = std::sin(theta);
            for (int j = 1; j <= n; ++j) {
                const int q = q0 - j;
                if (q <= 0) break;
                sheet.twoSidedPoint(x, y, int(std::floor(j * c)), int(std::floor(j * s)), q);
            }
        } else {
            int s = 382 - P4 - 2 * lc[1];
            if (s < 0) s = 0;
            const int a = int(Random(3)) + lc[1] / 8;
            const double c = shadeCos[size_t(a)], sn = shadeSin[size_t(a)];
            const int steps = s / 32;
            for (int j = 0; j <= steps; ++j) {
                const int q = s / 12 - j;
                if (q <= 0) break;
                sheet.twoSidedPoint(x, y, int(std::floor(j * c)), int(std::floor(j * sn)), q);
            }
        }
    };

    // Luminances of the three source rows around the current one.
    std::vector<int> lum[3];
    for (auto& v : lum) v.assign(size_t(W), 0);
    auto fillLum = [&](std::vector<int>& v, int y) {
        const uint8_t* r = srows[size_t(y)];
        for (int x = 0; x < W; ++x) v[size_t(x)] = (30 * r[3 * x + 2] + 59 * r[3 * x + 1] + 11 * r[3 * x]) / 100;
    };
    if (H >= 3) {
        fillLum(lum[0], 0);
        fillLum(lum[1], 1);
    }

    for (int y = 1; y <= H - 2; ++y) {
        fillLum(lum[(y + 1) % 3], y + 1);
        const int* la = lum[(y - 1) % 3].data();
        const int* lc = lum[y % 3].data();
        const int* lb = lum[(y + 1) % 3].data();
        for (int x = 1; x <= W - 2; ++x) strokesAt(x, y, la + x - 1, lc + x - 1, lb + x - 1);

        if (!colour || !preview) ReportProgress(ctx, y * 100 / H, 99, 1, 1);
        if (y % 20 == 0 && !preview) {
            ctx.processMessages();
            ctx.views.refreshResult();
            if (ctx.flags.AbortRequested) {
                sheet.layDeferred();  // the strokes laid so far, whole
                return;
            }
        }
    }

    // The outer rows and columns draw their strokes too, after the inside (so the inside's random
    // sequence is the same as without them), their 3 x 3 blocks taking the nearest pixel of the picture
    // where they stick out. Without them the edges of the sheet would stay lighter than the drawing
    // next to them: a white line along dark parts.
    sheet.layDeferred();
    sheet.deferFolded = false;
    auto lumAt = [&](int x, int y) {
        const uint8_t* r = srows[size_t(std::clamp(y, 0, H - 1))] + 3 * std::clamp(x, 0, W - 1);
        return (30 * r[2] + 59 * r[1] + 11 * r[0]) / 100;
    };
    auto outerStrokesAt = [&](int x, int y) {
        int l[3][3];
        for (int b = 0; b < 3; ++b)
            for (int a = 0; a < 3; ++a) l[b][a] = lumAt(x - 1 + a, y - 1 + b);
        strokesAt(x, y, l[0], l[1], l[2]);
    };
    for (int x = 0; x < W; ++x) outerStrokesAt(x, 0);
    if (H >= 2)
        for (int x = 0; x < W; ++x) outerStrokesAt(x, H - 1);
    for (int y = 1; y <= H - 2; ++y) {
        outerStrokesAt(0, y);
        if (W >= 2) outerStrokesAt(W - 1, y);
    }

    if (colour) {
        // Strokes over the colours: P5 = 0 gives the screen blend (light), 255 the multiply blend (dark).
        // Every pixel is blended, so the outer rows and columns take the colours like the rest.
        for (int y = 0; y < H; ++y) {
            uint8_t* d = rows[size_t(y)];
            const uint8_t* c = srows[size_t(y)];
            for (int k = 0; k < 3 * W; ++k) {
                const int s = ((255 - c[k]) * (255 - d[k])) / 256;
                d[k] = clampByte(((255 - s) * (255 - P5) + P5 * ((d[k] * c[k]) / 256)) / 256);
            }
        }
        AdjustSaturation(ctx, dst, 25);
    }

    // "Soften edges" and "Texture", exactly as the common finishing step lays them.
    ApplySoftenAndTexture(ctx, dst, dst);
}

void runSketch(StyleContext& ctx, RunHost& host, Kind kind) {
    BeginRun(ctx, host, RunStart{false, false});
    drawSketch(ctx, ctx.main.Image1, ctx.main.Image2, kind);
    EndRun(ctx, host, nullptr);
}

void runGrey(StyleContext& ctx, RunHost& host) { runSketch(ctx, host, Kind::Grey); }
void runColour(StyleContext& ctx, RunHost& host) { runSketch(ctx, host, Kind::Colour); }
void previewGrey(StyleContext& ctx, Bitmap& crop, Bitmap& dst) { drawSketch(ctx, crop, dst, Kind::Grey); }
void previewColour(StyleContext& ctx, Bitmap& crop, Bitmap& dst) { drawSketch(ctx, crop, dst, Kind::Colour); }

}  // namespace

void DrawSobelSketch(StyleContext& ctx, const Bitmap& source, Bitmap& destination) {
    drawSketch(ctx, source, destination, Kind::Grey);
}

void DrawColourSobelSketch(StyleContext& ctx, const Bitmap& source, Bitmap& destination) {
    drawSketch(ctx, source, destination, Kind::Colour);
}

void FillSobelSketchRows(StyleRow& row) {
    if (row.index == 1) {
        row.fullRun = runGrey;
        row.preview = previewGrey;
        row.retouch = previewGrey;  // the brush draws the patch exactly as the preview draws a crop
    } else if (row.index == 2) {
        row.fullRun = runColour;
        row.preview = previewColour;
        row.retouch = previewColour;
    }
}

}  // namespace styles
