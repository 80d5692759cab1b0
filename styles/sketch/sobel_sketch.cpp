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

// Lays one step of a stroke on both sides of (x, y): the points (x -/+ dx, y -/+ dy) lose q in every
// channel; the last row and column are never stroked.
inline void twoSidedPoint(uint8_t* const* rows, int wd, int hd, int x, int y, int dx, int dy, int q) {
    const int pts[2][2] = {{x - dx, y - dy}, {x + dx, y + dy}};
    for (const auto& p : pts) {
        if (p[1] < 0 || p[1] > hd - 2 || p[0] < 0 || p[0] > wd - 2) continue;
        uint8_t* px = rows[p[1]] + 3 * p[0];
        px[2] = clampByte(px[2] - q);
        px[1] = clampByte(px[1] - q);
        px[0] = clampByte(px[0] - q);
    }
}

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
        const uint8_t* own = rows[size_t(y)];

        for (int x = 1; x <= W - 2; ++x) {
            if (colour) {
                const uint8_t* p = own + 3 * x;
                if (p[0] + p[1] + p[2] == 0) continue;
            }
            int gx = (la[x - 1] + 2 * lc[x - 1] + lb[x - 1] - la[x + 1] - 2 * lc[x + 1] - lb[x + 1]) / 4;
            int gy = (la[x - 1] + 2 * la[x] + la[x + 1] - lb[x - 1] - 2 * lb[x] - lb[x + 1]) / 4;
            gx = clampTo(gx, -255, 255);
            gy = clampTo(gy, -255, 255);
            const int m = (std::abs(gx) + std::abs(gy)) / 2;

            if (m >= P1 && std::abs(std::abs(gx) - std::abs(gy)) >= 2) {
                const int n = ((m / 4) * P3) / 50;
                const int q0 = colour ? ((m / 2) * P3) / 50 - darkness : (m * P3) / 100 - darkness;
                if (q0 <= 0) continue;
                twoSidedPoint(rows.data(), W, H, x, y, 0, 0, q0);
                if (n < 1 || q0 - 1 <= 0) continue;
                const double theta = colour ? (gx == 0 ? 3.14159 : std::atan(double(gy) / double(gx)) + 1.5707)
                                            : AngleTable(gx, gy);
                const double c = std::cos(theta), s = std::sin(theta);
                for (int j = 1; j <= n; ++j) {
                    const int q = q0 - j;
                    if (q <= 0) break;
                    twoSidedPoint(rows.data(), W, H, x, y, int(std::floor(j * c)), int(std::floor(j * s)), q);
                }
            } else {
                int s = 382 - P4 - 2 * lc[x];
                if (s < 0) s = 0;
                const int a = int(Random(3)) + lc[x] / 8;
                const double c = shadeCos[size_t(a)], sn = shadeSin[size_t(a)];
                const int steps = s / 32;
                for (int j = 0; j <= steps; ++j) {
                    const int q = s / 12 - j;
                    if (q <= 0) break;
                    twoSidedPoint(rows.data(), W, H, x, y, int(std::floor(j * c)), int(std::floor(j * sn)), q);
                }
            }
        }

        if (!colour || !preview) ReportProgress(ctx, y * 100 / H, 99, 1, 1);
        if (y % 20 == 0 && !preview) {
            ctx.processMessages();
            ctx.views.refreshResult();
            if (ctx.flags.AbortRequested) return;
        }
    }

    if (colour) {
        // Strokes over the colours: P5 = 0 gives the screen blend (light), 255 the multiply blend (dark).
        for (int y = 1; y <= H - 2; ++y) {
            uint8_t* d = rows[size_t(y)];
            const uint8_t* c = srows[size_t(y)];
            for (int k = 3; k < 3 * (W - 1); ++k) {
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
