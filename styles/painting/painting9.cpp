#include "styles/painting/painting9.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "styles/run_common.h"
#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/numbers.h"
#include "toolkit/random.h"
#include "toolkit/resample.h"
#include "toolkit/sobel.h"
#include "toolkit/texture.h"

namespace styles {

using toolkit::Canvas;
using toolkit::PixelFormat;
using toolkit::Point;
using toolkit::Random;
using toolkit::RandomInt;
using toolkit::Rect;
using toolkit::ReportProgress;
using toolkit::Rgb;

namespace {

constexpr Rgb kPreviewPen{0x80, 0xBE, 0xFF};
constexpr int kRays = 150;

inline bool pureWhite(const uint8_t* p) { return p[0] + p[1] + p[2] >= 765; }
inline int l1(const uint8_t* p, Rgb c) { return std::abs(p[2] - c.r) + std::abs(p[1] - c.g) + std::abs(p[0] - c.b); }

void setPreviewPen(StyleContext& ctx, Rgb colour, int x, int y) {
    toolkit::CanvasState& st = ctx.panel.PreviewImage.canvasState();
    st.pen.color = colour;
    st.penX = x, st.penY = y;
}

}  // namespace

namespace detail {

Painting9Setup Painting9Numbers(int width, int height, int P1, int P2) {
    Painting9Setup s;
    s.rayCost = (255 - P2) / 20 + 1;
    s.blotSteps = int(std::clamp<int64_t>(int64_t(width) * height / 40000, 1, 100));
    s.iterations = 75 * P1 + 1;
    return s;
}

}  // namespace detail

void PaintPainting9(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination, int P1, int P2, int P3, int P4,
                    int P5) {
    toolkit::MainState& main = ctx.main;
    const bool preview = ctx.previewMode();
    const int W = Source.width(), H = Source.height();
    toolkit::checkLimits(W, H);
    const detail::Painting9Setup setup = detail::Painting9Numbers(W, H, P1, P2);
    const int v = setup.rayCost;
    ctx.panel.StyleIndex = 27;
    const bool erase = main.EraseBackground;
    FitToSize(Destination, W, H, erase);
    if (erase) Destination.fill(toolkit::kWhite);

    setPreviewPen(ctx, kPreviewPen, 0, 200);
    ctx.panel.PreviewImage.canvasState().brush.color = toolkit::kWhite;
    if (preview) {
        Canvas(ctx.panel.PreviewImage).fillRect(Rect{0, 0, 220, 220});
        ctx.processMessages();
    }

    toolkit::SetRandSeed(1969);
    std::array<float, kRays> cosT{}, sinT{};
    for (int i = 0; i < kRays; ++i) {
        cosT[size_t(i)] = float(std::cos(i * 0.0419));
        sinT[size_t(i)] = float(std::sin(i * 0.0419));
    }

    Bitmap src;
    src.assign(Source);
    src.setPixelFormat(PixelFormat::pf24bit);
    Bitmap scratch;
    scratch.assign(Destination);
    ReportProgress(ctx, 0, 100, 1, 2);
    Bitmap edges(W, H);
    if (P4 > 0 && W > 0 && H > 0) toolkit::DrawSobelStrokes(ctx, src, edges, 50 - P4 / 8, 210, 15);
    ctx.processMessages();
    if (W == 0 || H == 0) {
        ReportProgress(ctx, 101, 100, 2, 2);
        return;
    }

    const int mean = toolkit::WatercolorMean();
    std::vector<Point> polygon(kRays);
    std::vector<uint8_t> jitter;  // the blend's Random(5) draws, in their column-major order
    Destination.scanLine(0);      // own the pixels before row pointers are taken
    scratch.scanLine(0);

    for (int k = 0; k <= 75 * P1; ++k) {
        for (int step = 0; step <= setup.blotSteps; ++step) {
            const int t = RandomInt((105 - P3) * 6) + (105 - P3) * 2;
            int x = 0, y = 0, d = 0;
            Rgb c;
            bool taken = false;
            for (int tries = 0;;) {
                x = RandomInt(W - 1);
                y = RandomInt(H - 1);
                if (k < 12 * P1)
                    for (int extra = 0; extra < 4 && !pureWhite(Destination.scanLine(y) + 3 * x); ++extra) {
                        x = RandomInt(W - 1);
                        y = RandomInt(H - 1);
                    }
                c = toolkit::pixel24(src.scanLine(y), x);
                const uint8_t* dp = Destination.scanLine(y) + 3 * x;
                d = l1(dp, c);
                if (pureWhite(dp) && c.r + c.g + c.b < 700) {
                    taken = true;
                    break;
                }
                if (++tries >= 10) break;
                if (d > t) {
                    taken = true;
                    break;
                }
            }

            if (taken) {
                // Rays: each grows until its budget is spent on unlike colours or it leaves the picture.
                const int budget = (185000 - 2 * k) / 100;
                int left = x, right = x, top = y, bottom = y;
                int p = 0;
                for (int i = 0; i < kRays; ++i) {
                    const double cs = double(cosT[size_t(i)]), sn = double(sinT[size_t(i)]);
                    int r = 1;
                    int64_t b = budget;
                    while (b > 0) {
                        const int px = x + int(std::floor(cs * r)), py = y + int(std::floor(sn * r));
                        if (px < 0 || py < 0 || px >= W || py >= H) break;
                        left = std::min(left, px), right = std::max(right, px);
                        top = std::min(top, py), bottom = std::max(bottom, py);
                        int64_t e = l1(src.scanLine(py) + 3 * px, c) - l1(Destination.scanLine(py) + 3 * px, c) / 19;
                        if (e > 300)
                            e *= 4;
                        else if (e > 120)
                            e *= 2;
                        b -= e * v;
                        ++r;
                    }
                    if (p > 0) r = (r * 4 + p * 7) / 11;
                    r = r * (100 - RandomInt(6)) / 100;
                    p = r;
                    polygon[size_t(i)] = Point{x + int(std::floor(cs * r)), y + int(std::floor(sn * r))};
                }

                // The blot on the scratch copy, which holds the destination over the box.
                for (int yy = top; yy <= bottom; ++yy)
                    std::memcpy(scratch.scanLine(yy) + 3 * left, Destination.scanLine(yy) + 3 * left,
                                size_t(right - left + 1) * 3);
                {
                    Canvas canvas(scratch);
                    canvas.pen().color = c;
                    canvas.pen().style = toolkit::PenStyle::Solid;
                    canvas.pen().width = 1;
                    canvas.brush().color = c;
                    canvas.brush().style = toolkit::BrushStyle::Solid;
                    canvas.polygon(polygon);
                }

                if ((right - left) + (bottom - top) >= 20)
                    for (int yy = top; yy <= bottom; ++yy) {
                        uint8_t* q = scratch.scanLine(yy) + 3 * left;
                        for (int xx = left; xx <= right; ++xx, q += 3) {
                            if (q[0] != c.b || q[1] != c.g || q[2] != c.r) continue;
                            const int texel = toolkit::WatercolorTexture((xx + c.r) % 1023, yy % 767);
                            const int g = (mean - texel) * 64 / 255;
                            q[0] = toolkit::clampByte(c.b + g);
                            q[1] = toolkit::clampByte(c.g + g);
                            q[2] = toolkit::clampByte(c.r + g);
                        }
                    }

                // Blend, transparent toward the rim. The draws go column by column; the pixels are
                // visited row by row with the same draw each.
                const int a = RandomInt(30 - d * 30 / 765) + 5;
                const int bw = right - left + 1, bh = bottom - top + 1;
                jitter.resize(size_t(bw) * size_t(bh));
                for (size_t n = 0; n < jitter.size(); ++n) jitter[n] = uint8_t(Random(5));
                for (int yy = top; yy <= bottom; ++yy) {
                    uint8_t* q = Destination.scanLine(yy) + 3 * left;
                    const uint8_t* s = scratch.scanLine(yy) + 3 * left;
                    const int dy = yy - y;
                    for (int xx = left; xx <= right; ++xx, q += 3, s += 3) {
                        const int dx = xx - x;
                        int w = a + int(std::sqrt(double(dx * dx + dy * dy))) / 6 +
                                jitter[size_t(xx - left) * bh + size_t(yy - top)];
                        w = std::clamp(w, 0, 90);
                        for (int ch = 0; ch < 3; ++ch) q[ch] = uint8_t((w * q[ch] + (100 - w) * s[ch]) / 100);
                    }
                }
            }

            if (k % 25 == 0) {
                ReportProgress(ctx, k, 100 * P1, 2, 2);
                ctx.processMessages();
                // The growing painting is shown once in such an iteration (at its last step), not after
                // each of its steps: a full-size copy per step would cost more than the painting.
                if (k % 50 == 0 && step == setup.blotSteps && !main.ManualBrushActive) {
                    if (!preview) {
                        if (main.Busy) ctx.showWork(Destination);
                        ctx.views.refreshResult();
                    } else {
                        toolkit::ShowPreviewProgress(ctx, Destination, -1);
                        setPreviewPen(ctx, toolkit::kBlack, 1, 1);
                    }
                }
            }
            if (ctx.flags.AbortRequested) {
                ReportProgress(ctx, 101, 100, 2, 2);
                return;
            }
        }
    }
    scratch = Bitmap();

    if (!erase) {
        for (int yy = 0; yy < H; ++yy) {
            uint8_t* q = Destination.scanLine(yy);
            for (int xx = 0; xx < W; ++xx, q += 3) {
                uint16_t hue, lum, sat;
                toolkit::ColorRGBToHLS(Rgb{q[2], q[1], q[0]}, hue, lum, sat);
                if (P5 > 0) {
                    int g = ((240 - sat) * 2 + (lum - 128) / 2) * 255 / ((255 - P5) * 32 + 2);
                    g = std::max(g, 0);
                    lum = uint16_t(std::min(lum + g, 240));
                }
                const Rgb back = toolkit::ColorHLSToRGB(hue, lum, sat);
                q[0] = toolkit::clampByte(back.b + P5 / 5);
                q[1] = toolkit::clampByte(back.g + P5 / 5);
                q[2] = toolkit::clampByte(back.r + P5 / 5);
            }
        }
    }

    for (int yy = 0; yy <= H - 2; ++yy) {
        uint8_t* q = Destination.scanLine(yy);
        const uint8_t* e = edges.scanLine(yy);
        for (int xx = 0; xx <= W - 2; ++xx, q += 3, e += 3) {
            const int ev = (std::max<int>(e[2], 20) + std::max<int>(e[1], 20) + std::max<int>(e[0], 20)) / 3;
            for (int ch = 0; ch < 3; ++ch) q[ch] = uint8_t((q[ch] * (255 - P4) + (q[ch] * ev / 255) * P4) / 255);
        }
    }
    ReportProgress(ctx, 101, 100, 2, 2);
    ctx.views.refreshResult();
}

namespace {

void previewPainting9(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    Bitmap a;
    a.assign(crop);
    Bitmap b(crop.width(), crop.height());
    if (ctx.main.EraseBackground) {
        b.assign(crop);
    } else {
        // While it paints, the preview shows the same part of the current result.
        const toolkit::PanelState& p = ctx.panel;
        Canvas(crop).copyRect(Rect{0, 0, crop.width(), crop.height()}, ctx.main.Image2,
                              Rect{p.CropLeft, p.CropTop, p.CropLeft + crop.width(), p.CropTop + crop.height()});
        Bitmap& img = ctx.panel.PreviewImage;
        Canvas(img).stretchDraw(Rect{0, 0, img.width(), img.height()}, crop);
        ctx.views.refreshPreview();
    }
    if (toolkit::BitmapsEqual(ctx.main.Image1, ctx.main.Image2)) ctx.panel.EraseBkCheckBox = false;
    PaintPainting9(ctx, a, b, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    toolkit::ApplySoftenAndTexture(ctx, b, dst);
}

void retouchPainting9(StyleContext& ctx, Bitmap& patch, Bitmap& dst) {
    dst.setPixelFormat(PixelFormat::pf24bit);
    dst.setSize(patch.width(), patch.height());
    dst.fill(toolkit::kWhite);
    PaintPainting9(ctx, patch, dst, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    Canvas(patch).draw(0, 0, dst);
    toolkit::ApplySoftenAndTexture(ctx, patch, dst);
}

}  // namespace

void ProcessPainting9(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host, RunStart{false, true});
    toolkit::MainState& main = ctx.main;
    Bitmap copy = SourceCopy(ctx);
    // The canvas holds the current result at the source's size. A result of another size (framed or
    // re-rendered) is resampled rather than laid at (0, 0), so the blots meet the picture they belong to.
    Bitmap canvas = SourceBlank(ctx);
    if (main.Image2.isEmpty()) {
        canvas.assign(copy);
    } else if (main.Image2.width() == canvas.width() && main.Image2.height() == canvas.height()) {
        canvas.assign(main.Image2);
        canvas.setPixelFormat(PixelFormat::pf24bit);
    } else if (!canvas.isEmpty()) {
        Bitmap result;
        result.assign(main.Image2);
        result.setPixelFormat(PixelFormat::pf24bit);
        toolkit::SmoothResize(result, canvas);
    }
    ReportProgress(ctx, 0, 100, 1, 1);
    PaintPainting9(ctx, copy, canvas, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    toolkit::ApplySoftenAndTexture(ctx, canvas, copy);
    main.Image2.assign(copy);
    ReportProgress(ctx, 101, 100, 1, 1);
    EndRun(ctx, host, nullptr);
}

void FillPainting9Rows(StyleRow& row) {
    if (row.index != 27) return;
    row.fullRun = ProcessPainting9;
    row.preview = previewPainting9;
    row.retouch = retouchPainting9;
}

}  // namespace styles
