#include "styles/sketch/pen_ink_trace.h"

#include <cstdint>
#include <vector>

#include "styles/run_common.h"
#include "toolkit/canvas.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/texture.h"

namespace styles {

using namespace toolkit;

namespace {

constexpr int kPad = 9;     // margin of the trace's padded copy
constexpr int kSmooth = 3;  // margin of the smoothing's copy

// Channel sums of every pixel of a 24-bit picture, as a plane.
std::vector<int> channelSums(const Bitmap& b) {
    const int w = b.width(), h = b.height();
    std::vector<int> out(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uint8_t* r = b.scanLine(y);
        int* o = out.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) o[x] = r[3 * x] + r[3 * x + 1] + r[3 * x + 2];
    }
    return out;
}

void runTrace(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host, RunStart{false, true});
    Bitmap copy = SourceCopy(ctx);
    DrawPenAndInkTrace(ctx, copy);
    DrawInkSmoothing(ctx, copy);
    EndRun(ctx, host, &copy);
}

void previewTrace(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    Bitmap a;
    a.assign(crop);
    DrawPenAndInkTrace(ctx, a);
    DrawInkSmoothing(ctx, a);
    ApplySoftenAndTexture(ctx, a, dst);
}

// The brush cleans its small patch harder: three smoothing passes.
void retouchTrace(StyleContext& ctx, Bitmap& patch, Bitmap& dst) {
    DrawPenAndInkTrace(ctx, patch);
    for (int k = 0; k < 3; ++k) DrawInkSmoothing(ctx, patch);
    ApplySoftenAndTexture(ctx, patch, dst);
}

}  // namespace

void DrawPenAndInkTrace(StyleContext& ctx, Bitmap& B) {
    B.setPixelFormat(PixelFormat::pf24bit);
    const int W = B.width(), H = B.height();
    checkLimits(W + 2 * kPad, H);
    if (B.isEmpty()) return;

    ctx.views.setCursor(CursorShape::HourGlass);
    const bool preview = ctx.panel.Visible;
    if (!preview) ReportProgress(ctx, 0, H - 1, 1, 2);

    Bitmap S;
    S.assign(B);
    SoftenBitmap(S);

    // B at offset (9, 9); the top and left margins repeat B's first rows and columns (not mirrored),
    // the right and bottom margins stay white.
    const int EW = W + 2 * kPad, EH = H + 2 * kPad;
    Bitmap E(EW, EH);
    {
        Canvas c(E);
        c.draw(0, 0, B);
        c.draw(kPad, 0, B);
        c.draw(0, kPad, B);
        c.draw(kPad, kPad, B);
    }
    SoftenBitmap(E);

    const int P1 = ctx.P(1), P2 = ctx.P(2);
    const int64_t mean[3] = {ctx.main.MeanBlue, ctx.main.MeanGreen, ctx.main.MeanRed};
    const int64_t bias = 192 - P2;

    // Threshold pass: 9 x 9 window sums of E, kept as column sums of nine rows per channel.
    std::vector<int> col(size_t(EW) * 3, 0);
    auto addRow = [&](int r, int sign) {
        const uint8_t* row = E.scanLine(r);
        for (int k = 0; k < 3 * EW; ++k) col[size_t(k)] += sign * row[k];
    };
    for (int r = 5; r < 5 + 9; ++r) addRow(r, +1);  // rows around E row 9, B's row 0

    for (int y = 0; y < H; ++y) {
        if (y > 0) {
            addRow(y + 4, -1);
            addRow(y + 13, +1);
        }
        const uint8_t* centreRow = E.scanLine(y + kPad);
        uint8_t* out = B.scanLine(y);
        // Window columns x + 5 .. x + 13 of E.
        int sum[3] = {0, 0, 0};
        for (int cx = 5; cx < 14; ++cx)
            for (int c = 0; c < 3; ++c) sum[c] += col[size_t(3 * cx + c)];
        for (int x = 0; x < W; ++x) {
            if (x > 0)
                for (int c = 0; c < 3; ++c) sum[c] += col[size_t(3 * (x + 13) + c)] - col[size_t(3 * (x + 4) + c)];
            const uint8_t* e = centreRow + 3 * (x + kPad);
            int64_t T = 0;
            for (int c = 0; c < 3; ++c) {
                const int64_t a = (sum[c] - e[c]) / 20;
                T += (a + mean[c] + bias) / 6;
            }
            const int ev = e[0] + e[1] + e[2];
            const uint8_t v = ev > T ? 255 : 0;
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
        }
        const int er = y + 5;
        if (er % 50 == 0 && ctx.main.Busy) ctx.processMessages();
        if (er % 25 == 0 && !preview) ReportProgress(ctx, er, H - 1, 1, 2);
        if (ctx.flags.AbortRequested) return;
    }

    // Edge pass on the softened entry picture: the kernel is -1 over 5 x 5, 30 at the centre and -5
    // two rows below it, so the response is 31 x centre - 4 x below2 - the 5 x 5 sum, over the channels.
    if (W >= 5 && H >= 5) {
        const std::vector<int> cs = channelSums(S);
        const int limit = (P1 - 15) * 5;
        std::vector<int> vs(size_t(W), 0);  // vertical 5-sums of the channel sums
        for (int y = 2; y <= H - 3; ++y) {
            for (int x = 0; x < W; ++x) {
                int v = 0;
                for (int d = -2; d <= 2; ++d) v += cs[size_t(y + d) * size_t(W) + size_t(x)];
                vs[size_t(x)] = v;
            }
            const int* mid = cs.data() + size_t(y) * size_t(W);
            const int* below = cs.data() + size_t(y + 2) * size_t(W);
            uint8_t* out = B.scanLine(y);
            int box = vs[0] + vs[1] + vs[2] + vs[3] + vs[4];
            for (int x = 2; x <= W - 3; ++x) {
                if (x > 2) box += vs[size_t(x + 2)] - vs[size_t(x - 3)];
                const int response = 31 * mid[x] - 4 * below[x] - box;
                if (response < limit) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = 0;
            }
        }
    }
    ctx.views.setCursor(CursorShape::Default);
}

void DrawInkSmoothing(StyleContext& ctx, Bitmap& B) {
    const int P3 = ctx.P(3);
    if (P3 == 0 || ctx.flags.AbortRequested) {
        ReportProgress(ctx, 101, 100, 2, 2);
        return;
    }
    B.setPixelFormat(PixelFormat::pf24bit);
    const int W = B.width(), H = B.height();
    checkLimits(W + 2 * kSmooth, H + 2 * kSmooth);
    if (B.isEmpty()) {
        ReportProgress(ctx, 101, 100, 2, 2);
        return;
    }
    if (!ctx.panel.Visible) ReportProgress(ctx, 0, H * 10, 2, 2);
    const int lo = P3 * 175, hi = (255 - P3) * 175;

    // F: the red channel of B at the start of a sweep, on a white margin of 3 pixels.
    const int FW = W + 2 * kSmooth, FH = H + 2 * kSmooth;
    std::vector<int> F(size_t(FW) * size_t(FH), 255);
    // For a row r of F: H7 = the 7-wide sum and HT = the sum weighted 1, 2, 3, 4, 3, 2, 1 around each
    // column of B. The weight 7 - |dx| - |dy| of the 7 x 7 window is HT's weight plus 3 - |dy|, so
    // D = sum over dy of HT(row) + (3 - |dy|) x H7(row).
    std::vector<int> ring7(size_t(7) * size_t(W)), ringT(size_t(7) * size_t(W));
    auto rowSums = [&](int r) {
        const int* f = F.data() + size_t(r) * size_t(FW);
        int* s7 = ring7.data() + size_t(r % 7) * size_t(W);
        int* st = ringT.data() + size_t(r % 7) * size_t(W);
        for (int x = 0; x < W; ++x) {
            const int* p = f + x;  // F columns x .. x + 6 around B's column x
            s7[x] = p[0] + p[1] + p[2] + p[3] + p[4] + p[5] + p[6];
            st[x] = p[0] + 2 * p[1] + 3 * p[2] + 4 * p[3] + 3 * p[4] + 2 * p[5] + p[6];
        }
    };

    for (int s = 0; s < 11; ++s) {
        int changes = 0;
        for (int y = 0; y < H; ++y) {
            const uint8_t* row = B.scanLine(y);
            int* f = F.data() + size_t(y + kSmooth) * size_t(FW) + kSmooth;
            for (int x = 0; x < W; ++x) f[x] = row[3 * x + 2];
        }
        for (int r = 0; r < 6; ++r) rowSums(r);
        for (int y = 0; y < H; ++y) {
            rowSums(y + 6);
            uint8_t* row = B.scanLine(y);
            const int* t[7];
            const int* h7[7];
            for (int k = 0; k < 7; ++k) {
                t[k] = ringT.data() + size_t((y + k) % 7) * size_t(W);
                h7[k] = ring7.data() + size_t((y + k) % 7) * size_t(W);
            }
            for (int x = 0; x < W; ++x) {
                const int D = t[0][x] + t[1][x] + t[2][x] + t[3][x] + t[4][x] + t[5][x] + t[6][x] + h7[1][x] +
                              2 * h7[2][x] + 3 * h7[3][x] + 2 * h7[4][x] + h7[5][x];
                uint8_t& red = row[3 * x + 2];
                if (D <= lo && red == 255) {
                    red = 0;
                    ++changes;
                } else if (D >= hi && red == 0) {
                    red = 255;
                    ++changes;
                }
            }
            if (y % 50 == 0 && ctx.main.Busy) {
                ReportProgress(ctx, y + H * s, H * 10, 2, 2);
                ctx.processMessages();
            }
            if (ctx.flags.AbortRequested) {
                ReportProgress(ctx, 101, 100, 2, 2);
                return;
            }
        }
        if (changes < 20) break;
    }

    for (int y = 0; y < H; ++y) {
        uint8_t* row = B.scanLine(y);
        for (int x = 0; x < W; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2];
    }
    ReportProgress(ctx, 101, 100, 2, 2);
}

void FillPenInkTraceRows(StyleRow& row) {
    if (row.index != 21) return;
    row.fullRun = runTrace;
    row.preview = previewTrace;
    row.retouch = retouchTrace;
}

}  // namespace styles
