#include "styles/painting/painting1.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include "styles/painting/expressive.h"
#include "styles/run_common.h"
#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/random.h"
#include "toolkit/sobel.h"
#include "toolkit/texture.h"

namespace styles {

using toolkit::PixelFormat;
using toolkit::RandomInt;
using toolkit::ReportProgress;
using toolkit::Rgb;

namespace {

constexpr int kNone = -100;  // no direction

inline int absDiff(int a, int b) { return a > b ? a - b : b - a; }

// The random walkers over the painting: one walker, carried from step to step and sweep to sweep.
class Walker {
public:
    Walker(Bitmap& dst, int P1, int P3) : W_(dst.width()), H_(dst.height()), P1_(P1), P3_(P3), rows_(size_t(H_)) {
        for (int y = 0; y < H_; ++y) rows_[size_t(y)] = dst.scanLine(y);
    }

    // One step; `counter` is the step's number within its sweep.
    void step(int64_t counter);

private:
    uint8_t* at(int x, int y) { return rows_[size_t(y)] + 3 * x; }
    void jump() {
        x_ = RandomInt(W_ - 2) + 1;
        y_ = RandomInt(H_ - 2) + 1;
    }

    const int W_, H_, P1_, P3_;
    std::vector<uint8_t*> rows_;  // the painting's row table
    int x_ = 0, y_ = 0, dx_ = kNone, dy_ = kNone;
    int D_ = 10000;
};

void Walker::step(int64_t counter) {
    if (D_ < P1_ && D_ > 3) {
        x_ += dx_;
        y_ += dy_;
    } else {
        jump();
    }
    if (x_ < 1 || x_ > W_ - 2 || y_ < 1 || y_ > H_ - 2) jump();

    const uint8_t* here = at(x_, y_);
    int wr = here[2], wg = here[1], wb = here[0];
    if (counter % (P3_ / 2 + 210 - P1_ / 2) == 0) {
        uint16_t h = 0, l = 0, s = 0;
        toolkit::ColorRGBToHLS(Rgb{uint8_t(wr), uint8_t(wg), uint8_t(wb)}, h, l, s);
        s = uint16_t(std::min(s * 102 / 100, 240));
        const Rgb c = toolkit::ColorHLSToRGB(h, l, s);
        wr = c.r, wg = c.g, wb = c.b;
    }

    D_ = 500;
    dx_ = dy_ = kNone;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) {
            if (i == 0 && j == 0) continue;
            const uint8_t* n = at(x_ + i, y_ + j);
            const int d = absDiff(n[0], here[0]) + absDiff(n[1], here[1]) + absDiff(n[2], here[2]);
            const int r = RandomInt(3);
            if (d > 3 && d <= D_ - r) {
                D_ = d;
                dx_ = i, dy_ = j;
            }
        }

    if (D_ > P1_ + 15) return;  // also when no neighbour was chosen
    uint8_t* n = at(x_ + dx_, y_ + dy_);
    if (D_ <= P1_ / 5 + 5) {
        n[0] = uint8_t(wb), n[1] = uint8_t(wg), n[2] = uint8_t(wr);
        return;
    }
    uint8_t* p = at(x_, y_);
    const int lift = int(counter % 8) / 5;
    const int w[3] = {wb, wg, wr};
    for (int c = 0; c < 3; ++c) {
        const uint8_t v = toolkit::clampByte((w[c] + n[c]) / 2 + lift);
        p[c] = v;
        n[c] = v;
    }
}

void movePreviewPen(StyleContext& ctx) {
    toolkit::CanvasState& pen = ctx.panel.PreviewImage.canvasState();
    pen.penX = 0, pen.penY = 198;
    pen.penX = 0, pen.penY = 199;
}

// The finishing steps after the walks.
void finish(StyleContext& ctx, Bitmap& dst, const Bitmap& shade, int P2, int P4, int P5) {
    const int W = dst.width(), H = dst.height();
    toolkit::AdjustBrightness(dst, (P4 - 127) / 3);
    for (int y = 0; y < H; ++y) {
        uint8_t* p = dst.scanLine(y);
        for (int x = 0; x < W; ++x, p += 3) {
            const int grey = (p[0] + p[1] + p[2]) / 3;
            for (int c = 0; c < 3; ++c) p[c] = toolkit::clampByte(p[c] + (p[c] - grey) * 12 / 100);
        }
    }
    toolkit::EnhanceLocalContrast(ctx, dst, 25);
    if (P2 > 10) {
        for (int y = 0; y < H; ++y) {
            uint8_t* p = dst.scanLine(y);
            const uint8_t* s = shade.scanLine(y);
            for (int x = 0; x < W; ++x, p += 3, s += 3) {
                if (s[2] >= 254) continue;
                for (int c = 0; c < 3; ++c) {
                    const int t = p[c] * s[c] / 255;
                    p[c] = uint8_t((p[c] * (255 - P2) + t * P2) / 255);
                }
            }
        }
    }
    // Paper grain. Each channel of each pixel takes two draws that give 0: the generator advances the same
    // whichever way the pixels are visited, so rows are walked outermost.
    const int mean = toolkit::WatercolorMean();
    for (int y = 0; y < H; ++y) {
        uint8_t* p = dst.scanLine(y);
        for (int x = 0; x < W; ++x, p += 3) {
            for (int k = 0; k < 6; ++k) toolkit::Random(1);
            const int delta = (mean - toolkit::WatercolorTexture(x % 1023, y % 767)) * P5 / 255;
            for (int c = 0; c < 3; ++c) p[c] = toolkit::clampByte(p[c] + delta);
        }
    }
}

void paint(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination, std::optional<Bitmap>& shade) {
    toolkit::MainState& main = ctx.main;
    toolkit::PanelState& panel = ctx.panel;
    const int P1 = ctx.P(1), P2 = ctx.P(2), P3 = ctx.P(3), P4 = ctx.P(4), P5 = ctx.P(5);
    const int W = Source.width(), H = Source.height();
    toolkit::checkLimits(W, H, toolkit::kRowTable);

    ReportProgress(ctx, 0, 100, 1, 4);
    shade.emplace(W, H);
    {
        Bitmap sketch(W, H);
        if (P2 > 10) {
            toolkit::DrawSobelStrokes(ctx, Source, sketch, 15, P2 / 20 + 180, P2 / 20 + 15);
            ctx.processMessages();
            toolkit::EnhanceLocalContrast(ctx, sketch, 35);
            ReportProgress(ctx, 100, 100, 2, 4);
            ctx.processMessages();
            ExpressiveBrushStrokes(ctx, sketch, *shade, 10, 100, 100, 2);
            ctx.processMessages();
            toolkit::EnhanceLocalContrast(ctx, *shade, 35);
            ctx.processMessages();
        }
    }
    Destination.setPixelFormat(PixelFormat::pf24bit);
    Destination.assign(Source);
    Destination.setPixelFormat(PixelFormat::pf24bit);

    // A picture narrower or lower than 3 pixels has no interior for the walkers to move in.
    const bool walkable = W >= 3 && H >= 3;
    Walker walker(Destination, P1, P3);
    const int64_t steps = int64_t(W) * H;
    for (int sweep = 0; walkable && sweep <= P3; ++sweep) {
        if (panel.Visible && P3 > 0) {
            toolkit::ShowPreviewProgress(ctx, Destination, -1);
            movePreviewPen(ctx);
        } else {
            ReportProgress(ctx, (P3 + sweep) / 2, P3, 4, 4);
        }
        ctx.processMessages();
        for (int64_t counter = 0; counter <= steps;) {
            walker.step(counter);
            if (ctx.flags.AbortRequested) {
                shade.reset();
                ReportProgress(ctx, 101, 100, 4, 4);
                return;
            }
            ++counter;
            if (counter % 100 == 0) ctx.processMessages();
        }
        if (sweep >= 3 && !main.ManualBrushActive) {
            if (panel.Visible && !main.Busy) {
                toolkit::ShowPreviewProgress(ctx, Destination, -1);
            } else if (main.Busy && Destination.width() != 200 && Destination.height() != 200) {
                toolkit::Canvas(main.Image2).draw(0, 0, Destination);
                ctx.views.refreshResult();
            }
            ctx.processMessages();
        }
    }

    finish(ctx, Destination, *shade, P2, P4, P5);
    ReportProgress(ctx, 101, 100, 4, 4);
    shade.reset();
    main.Busy = false;
}

}  // namespace

void PaintPainting1(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination) {
    toolkit::CanvasState& pen = ctx.panel.PreviewImage.canvasState();
    pen.penX = 0, pen.penY = 200, pen.pen.color = Rgb{0x80, 0xBE, 0xFF};
    std::optional<Bitmap> shade;
    try {
        paint(ctx, Source, Destination, shade);
    } catch (...) {
        shade.reset();
        ReportProgress(ctx, 101, 100, 4, 4);
        ctx.processMessages();
        ctx.views.showMessage(QString::fromUtf8(toolkit::kNotEnoughMemoryMessage));
        ctx.views.refreshResult();
    }
}

namespace {

void previewPainting1(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    PaintPainting1(ctx, crop, dst);
    toolkit::ApplySoftenAndTexture(ctx, dst, dst);
}

void retouchPainting1(StyleContext& ctx, Bitmap& patch, Bitmap& dst) {
    PaintPainting1(ctx, patch, dst);
    toolkit::ApplySoftenAndTexture(ctx, dst, dst);
}

}  // namespace

void ProcessPainting(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host);
    Bitmap copy = SourceCopy(ctx);
    Bitmap blank = SourceBlank(ctx);
    PaintPainting1(ctx, copy, blank);
    EndRun(ctx, host, &blank);
}

void FillPainting1Rows(StyleRow& row) {
    if (row.index != 4) return;
    row.fullRun = ProcessPainting;
    row.preview = previewPainting1;
    row.retouch = retouchPainting1;
}

}  // namespace styles
