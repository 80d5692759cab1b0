#include "styles/sketch/pencil_sketch5.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "styles/run_common.h"
#include "styles/sketch/merge.h"
#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/random.h"
#include "toolkit/texture.h"

namespace styles {

using namespace toolkit;

namespace {

constexpr int kMaxSteps = 5000;
constexpr int kProgressStrokes = 7500;
// Refused start points in a row after which the picture is taken to offer none (it is white, or all
// but white): the run then stops laying strokes. Normal pictures accept a point within a few tries.
constexpr int kMaxRefusedStarts = 1 << 22;
constexpr int kRefusedPump = 1 << 16;
constexpr int kCandidates = 16;

// The turns tried by the darkness search, -1.2 upward in sevenths of 1.2, summed step by step.
const std::array<double, kCandidates>& candidateTurns() {
    static const std::array<double, kCandidates> turns = [] {
        std::array<double, kCandidates> t{};
        double a = -1.2;
        for (int k = 0; k < kCandidates; ++k, a += 0.17142857142857143) t[size_t(k)] = a;
        return t;
    }();
    return turns;
}

void runPencilSketch5(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host);
    Bitmap copy = SourceCopy(ctx);
    Bitmap resultCopy;
    resultCopy.assign(ctx.main.Image2);
    resultCopy.setPixelFormat(PixelFormat::pf24bit);
    DrawPencilSketch5(ctx, copy, resultCopy, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    ctx.main.Image2.assign(resultCopy);
    EndRun(ctx, host, &ctx.main.Image2);
}

void previewPencilSketch5(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    DrawPencilSketch5(ctx, crop, dst, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    ApplySoftenAndTexture(ctx, dst, dst);
}

void retouchPencilSketch5(StyleContext& ctx, Bitmap& region, Bitmap& target) {
    DrawPencilSketch5(ctx, region, target, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
}

// Tints the grey drawing with the (contrast-enhanced) source, merges the two and boosts the colours.
void colourPass(const Bitmap& source, Bitmap& d, int P5) {
    Bitmap T;
    T.assign(source);
    const int W = d.width(), H = d.height();
    for (int y = 0; y < H; ++y) {
        const uint8_t* g = d.scanLine(y);
        uint8_t* t = T.scanLine(y);
        for (int x = 0; x < W; ++x) {
            const double grey = g[3 * x + 2];
            const double keep = 1.0 - grey / 255.0;
            for (int c = 0; c < 3; ++c) t[3 * x + c] = clampByteD(double(t[3 * x + c]) * keep + grey);
        }
    }
    MergeSourceAndResultEx(d, T, P5, P5 / 4, 50);
    d.assign(T);
    ApplyVibrance(d, d, 55);
}

}  // namespace

int PencilSketch5StrokeCount(int width, int height, int p1) {
    const double fw = std::min(double(width) / 200.0, 35.0);
    const double fh = std::min(double(height) / 200.0, 35.0);
    return int(Round(double(p1 * 100 + 1000) * fw * fh));
}

void DrawPencilSketch5(StyleContext& ctx, Bitmap& source, Bitmap& destination, int P1, int P2, int P3, int P4,
                       int P5, PencilSketch5Stats* stats) {
    PencilSketch5Stats local;
    PencilSketch5Stats& st = stats ? *stats : local;
    st = PencilSketch5Stats{};

    source.setPixelFormat(PixelFormat::pf24bit);
    const int SW = source.width(), SH = source.height();
    checkLimits(SW, SH);
    destination.setPixelFormat(PixelFormat::pf24bit);
    destination.setBrushColor(kWhite);
    if (destination.width() != SW || destination.height() != SH) destination.setSize(SW, SH);
    destination.fill(kWhite);

    EnhanceLocalContrast(ctx, source, P4);

    const int W = destination.width(), H = destination.height();
    std::vector<const uint8_t*> srcRows(static_cast<size_t>(H));
    std::vector<uint8_t*> dstRows(static_cast<size_t>(H));
    for (int y = 0; y < H; ++y) {
        srcRows[size_t(y)] = std::as_const(source).scanLine(y);
        dstRows[size_t(y)] = destination.scanLine(y);
    }
    ReportProgress(ctx, 0, 100, 1, 1);

    const int N = PencilSketch5StrokeCount(SW, SH, P1);
    const double decay = double(P2) / 2000.0 + 0.7;
    const int darkDivisor = (255 - P2) / 8 + 8;
    const int searchTolerance = P3 / 3;
    const auto& turns = candidateTurns();
    const bool preview = ctx.previewMode();

    auto stopped = [&] {
        if (!ctx.flags.AbortRequested) return false;
        ReportProgress(ctx, 101, 100, 1, 1);
        return true;
    };

    // A picture without inner pixels has nowhere to start a stroke.
    const bool strokes = W >= 3 && H >= 3;
    for (int i = 0; strokes && i <= N; ++i) {
        // The start: a random point, accepted the more often the darker the source is there.
        double x = 0, y = 0;
        int px = 0, py = 0;
        int refused = 0;
        const uint8_t* s = nullptr;
        for (;;) {
            x = Random(uint32_t(W));
            y = Random(uint32_t(H));
            px = int(x), py = int(y);
            if (px < 1) px = 1;
            if (px >= W - 1) px = W - 2;
            if (py < 1) py = 1;
            if (py >= H - 1) py = H - 2;
            s = srcRows[size_t(py)] + 3 * px;
            if (int(Random(255)) > (s[0] + s[1] + s[2]) / 3) break;
            if (++refused % kRefusedPump == 0) {
                ctx.processMessages();
                if (stopped()) return;
                if (refused >= kMaxRefusedStarts) break;
            }
        }
        if (refused >= kMaxRefusedStarts) {
            st.startsRunOut = true;
            break;
        }

        // Direction from the 3-10-3 gradients, the largest (signed) over the channels.
        const uint8_t* up = srcRows[size_t(py - 1)] + 3 * px;
        const uint8_t* mid = srcRows[size_t(py)] + 3 * px;
        const uint8_t* dn = srcRows[size_t(py + 1)] + 3 * px;
        int G1 = 0, G2 = 0;
        for (int c = 0; c < 3; ++c) {
            const int v = 3 * up[c - 3] + 10 * up[c] + 3 * up[c + 3] - 3 * dn[c - 3] - 10 * dn[c] - 3 * dn[c + 3];
            const int h = 3 * up[c - 3] + 10 * mid[c - 3] + 3 * dn[c - 3] - 3 * up[c + 3] - 10 * mid[c + 3] - 3 * dn[c + 3];
            if (c == 0 || v > G1) G1 = v;
            if (c == 0 || h > G2) G2 = h;
        }
        const int m = std::abs(G1) + std::abs(G2);
        double theta;
        if (m > P3 + 1) {
            theta = double(std::atan2(float(G1), float(G2))) + 1.5707;
        } else if (Random(100) < 27) {
            theta = Random(100) > 50 ? 0.670795 : 3.812385;
        } else {
            theta = Random(100) > 50 ? -0.4 : 2.74159;
        }
        const bool wobble = m < P3 + 1;
        double ink = double((768 - (s[0] + s[1] + s[2])) / 64);

        if (i % kProgressStrokes == 0) {
            ReportProgress(ctx, int(Round(i * 0.95)), N, 1, 1);
            if (!ctx.main.ManualBrushActive) {
                if (preview) {
                    ShowPreviewProgress(ctx, destination, N > 0 ? int(int64_t(i) * 100 / N) : 0);
                } else if (destination.width() == ctx.main.Image2.width()) {
                    Canvas(ctx.main.Image2).draw(0, 0, destination);
                    ctx.views.refreshResult();
                }
            }
            ctx.processMessages();
        }

        // The directions of this stroke's search candidates, worked out when a search first needs them.
        std::array<double, kCandidates> cosT, sinT;
        bool directions = false;
        const double cosTheta = std::cos(theta), sinTheta = std::sin(theta);

        int steps = 0;
        while (steps < kMaxSteps) {
            if (stopped()) return;
            uint8_t* d = dstRows[size_t(py)] + 3 * px;
            const uint8_t* sp = srcRows[size_t(py)] + 3 * px;
            const int e = (d[0] - sp[0]) + (d[1] - sp[1]) + (d[2] - sp[2]);
            int dd = e / darkDivisor;
            if (dd >= -4) {
                if (dd < 0) dd = 0;
                for (int c = 0; c < 3; ++c) d[c] = uint8_t((d[c] * (255 - dd)) / 256);
            } else {
                d[0] = d[1] = d[2] = uint8_t(std::min<int64_t>(Round(sp[2] * 1.1), 255));
            }

            const double sx = x, sy = y;
            int best = 768;
            int chosen = -1;  // the candidate turn taken; none: straight on along theta
            // The search draws its number in every step; its outcome only matters when no wobble
            // replaces the turn it finds.
            if (Random(100) >= 25 && !wobble) {
                if (!directions) {
                    for (int k = 0; k < kCandidates; ++k) {
                        cosT[size_t(k)] = std::cos(theta + turns[size_t(k)]);
                        sinT[size_t(k)] = std::sin(theta + turns[size_t(k)]);
                    }
                    directions = true;
                }
                // The candidates' pixels first (independent of each other), then the choice in order.
                int cxs[kCandidates], cys[kCandidates];
                for (int k = 0; k < kCandidates; ++k) {
                    cxs[k] = int(Round(sx + cosT[size_t(k)]));
                    cys[k] = int(Round(sy + sinT[size_t(k)]));
                }
                for (int k = 0; k < kCandidates; ++k) {
                    const int cx = cxs[k], cy = cys[k];
                    if (unsigned(cx - 1) > unsigned(W - 3) || unsigned(cy - 1) > unsigned(H - 3)) continue;
                    const uint8_t* q = srcRows[size_t(cy)] + 3 * cx;
                    const int sum = q[0] + q[1] + q[2];
                    const bool darker = sum - best < searchTolerance;
                    best = darker ? sum : best;
                    chosen = darker ? k : chosen;
                }
            }
            if (wobble) {
                const double turn = RandomFloat() * 0.3 - 0.15;
                x = sx + std::cos(theta + turn);
                y = sy + std::sin(theta + turn);
            } else if (chosen >= 0) {
                x = sx + cosT[size_t(chosen)];
                y = sy + sinT[size_t(chosen)];
            } else {
                x = sx + cosTheta;
                y = sy + sinTheta;
            }
            px = int(Round(x));
            py = int(Round(y));
            ++steps;
            ink *= decay;
            if (ink < 0.01 || px < 0 || py < 0 || px >= W || py >= H) break;
        }
        ++st.strokes;
        st.steps += steps;
        st.longestWalk = std::max(st.longestWalk, steps);
    }

    if (P5 > 0) colourPass(source, destination, P5);

    ctx.views.refreshResult();
    ctx.processMessages();
    ReportProgress(ctx, 101, 100, 1, 1);
    ctx.main.Busy = false;
}

void FillPencilSketch5Rows(StyleRow& row) {
    if (row.index != 24) return;
    row.fullRun = runPencilSketch5;
    row.preview = previewPencilSketch5;
    row.retouch = retouchPencilSketch5;
}

}  // namespace styles
