// Pen and pencil pictures: the hatching sheet, the two pencil strokes, the pencil texture and the
// pencil stamp.
#include <algorithm>
#include <cmath>

#include "assets/generate/core.h"
#include "assets/generate/pictures.h"
#include "assets/generate/strokes.h"

namespace assets::gen {

namespace {

// One family of hand-drawn hatching lines on a tile that repeats. Lines run along the closed
// direction (a x tileW, b x tileH), so each line meets itself after one turn round the tile and
// the pattern has no seam.
struct HatchFamily {
    int a, b;          // direction in whole tiles
    double spacing;    // distance between lines, pixels
    double radius;     // half width of the pen line
    double ink;        // darkness of one line
    double lengthMin, lengthMax, gapMin, gapMax;
};

void drawHatchFamily(Plane& sum, const HatchFamily& f, Rng& rng) {
    const double dx = f.a * double(sum.w), dy = f.b * double(sum.h);
    const double loop = Len(dx, dy);
    const double ux = dx / loop, uy = dy / loop, nx = -uy, ny = ux;
    const double passSpacing = double(sum.w) * sum.h / loop;  // between passes of one line
    const int lanes = std::max(1, int(passSpacing / f.spacing + 0.5));
    const double laneStep = passSpacing / lanes;
    for (int lane = 0; lane < lanes; ++lane) {
        const double t = lane * laneStep + rng.range(-0.2, 0.2) * laneStep;
        double s = rng.range(0, f.lengthMax);
        const double end = s + loop;
        while (s < end - f.gapMin) {
            const double len = std::min(rng.range(f.lengthMin, f.lengthMax), end - s - f.gapMin * 0.5);
            if (len < 2) break;
            // A hand line: slightly tilted, pressed harder in the middle.
            const double t0 = t + rng.range(-0.35, 0.35), t1 = t + rng.range(-0.35, 0.35);
            const double ink = f.ink * rng.range(0.8, 1.1);
            const int pieces = 3;
            for (int p = 0; p < pieces; ++p) {
                const double a0 = double(p) / pieces, a1 = double(p + 1) / pieces;
                const double s0 = s + len * a0, s1 = s + len * a1;
                const double tt0 = Lerp(t0, t1, a0), tt1 = Lerp(t0, t1, a1);
                const double r0 = f.radius * (p == 0 ? 0.65 : 1.0), r1 = f.radius * (p == pieces - 1 ? 0.6 : 1.0);
                AddLine(sum, s0 * ux + tt0 * nx, s0 * uy + tt0 * ny, s1 * ux + tt1 * nx, s1 * uy + tt1 * ny, r0, r1, ink,
                        true);
            }
            s += len + rng.range(f.gapMin, f.gapMax);
        }
    }
}

}  // namespace

QImage DrawHatchingSheet() {
    // Nine tiles of 100 x 200, dark to light, each brought to its mean grey.
    static const double kMeans[9] = {31, 56, 86, 159, 185, 203, 225, 243, 253};
    const std::vector<std::vector<HatchFamily>> tiles = {
        {{2, 1, 3.2, 0.95, 1.0, 25, 70, 1, 3}, {2, -1, 3.2, 0.95, 1.0, 25, 70, 1, 3}, {1, 0, 3.4, 0.9, 0.9, 20, 60, 1, 3},
         {0, 1, 3.6, 0.9, 0.9, 20, 60, 1, 3}},
        {{2, 1, 3.6, 0.9, 1.0, 25, 70, 2, 4}, {2, -1, 3.6, 0.9, 1.0, 25, 70, 2, 4}, {1, 0, 4.2, 0.85, 0.9, 20, 60, 2, 4}},
        {{2, 1, 4.0, 0.85, 1.0, 25, 70, 2, 5}, {2, -1, 4.2, 0.85, 1.0, 25, 70, 2, 5}, {1, 0, 7.0, 0.8, 0.8, 20, 50, 3, 6}},
        {{2, 1, 6.5, 0.75, 0.9, 20, 60, 3, 7}, {2, -1, 7.0, 0.75, 0.9, 20, 60, 3, 7}},
        {{1, 0, 8.0, 0.7, 0.9, 20, 60, 3, 8}, {0, 1, 8.5, 0.7, 0.9, 20, 60, 3, 8}},
        {{2, 1, 6.0, 0.7, 0.9, 18, 55, 3, 9}},
        {{1, 0, 6.0, 0.65, 0.8, 15, 45, 4, 12}},
        {{1, 0, 9.5, 0.55, 0.7, 12, 35, 6, 18}},
        {{1, 0, 20.0, 0.5, 0.55, 6, 18, 14, 40}},
    };
    Plane sheet(300, 600, 1.f);
    Noise grain(71);
    for (int k = 0; k < 9; ++k) {
        Rng rng(1000 + k);
        Plane sum(100, 200, 0.f);
        for (const HatchFamily& f : tiles[size_t(k)]) drawHatchFamily(sum, f, rng);
        Saturate(sum, 1.8);
        const int ox = 100 * (k % 3), oy = 200 * (k / 3);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 100; ++x) {
                // Slightly toothed paper under the ink; the grain repeats with the tile.
                const double g = grain.fbm(x / 100.0 * 25, y / 200.0 * 50, 2, 0.5, 25, 50);
                sheet.at(ox + x, oy + y) = float((1 - sum.at(x, y)) * (0.985 + 0.012 * g));
            }
        MatchMeanByGamma(sheet, ox, oy, 100, 200, kMeans[k]);
    }
    return ToGray(sheet);
}

QImage DrawPencilStroke(bool arched) {
    // One graphite line on white, confined to the stated box, with the grain of the paper in it.
    Plane img(100, 100, 1.f);
    Noise grain(arched ? 212 : 211), pressure(arched ? 214 : 213);
    const int x0 = arched ? 3 : 1, x1 = arched ? 97 : 99;
    const int y0 = arched ? 45 : 48, y1 = arched ? 55 : 54;
    for (int x = x0; x <= x1; ++x) {
        const double t = (x + 0.5 - 50) / (arched ? 47.5 : 49.5);  // -1 .. 1 along the stroke
        double centre, half;
        if (arched) {
            centre = 47.6 + 6.6 * t * t;
            half = 0.9 + 2.2 * std::sqrt(std::max(0.0, 1 - t * t));
        } else {
            centre = 51.5;
            half = 3.0 + 0.5 * (1 - t * t);
        }
        // Darker in the middle part, lighter where the pencil lands and lifts.
        const double press = (0.55 + 0.4 * (1 - t * t)) * (0.9 + 0.15 * pressure.at(x / 9.0, 0.3));
        for (int y = y0; y <= y1; ++y) {
            const double d = std::fabs(y + 0.5 - centre);
            const double cover = Clamp01(half + 0.5 - d);
            if (cover <= 0) continue;
            const double g = 0.5 + 0.5 * grain.fbm(x / 1.7, y / 1.7, 2, 0.6);
            const double dark = cover * press * (0.55 + 0.6 * g) * (1 - 0.25 * (d / (half + 0.5)));
            img.at(x, y) = float(1 - std::min(0.85, dark));
        }
    }
    // The stroke reaches every side of its box.
    auto touch = [&](int x, int y) { img.at(x, y) = std::min(img.at(x, y), 0.93f); };
    touch(x0, int(arched ? 54 : 51));
    touch(x1, int(arched ? 54 : 51));
    touch(50, y0);
    touch(arched ? 5 : 50, y1);
    return ToGray(img);
}

QImage DrawPencilTexture() {
    // Criss-cross pencil hatching whose tone runs from black at the left to white at the right:
    // column c has a mean grey of about c / 2, so a column picked from a luminance keeps its tone.
    const int W = 512, H = 166;
    Plane dark(W, H, 0.f);
    Rng rng(3301);
    Noise grain(3302), tone(3303);
    struct Family {
        double angle;  // radians
        double spacing, radius;
        double reach;  // rightmost column the family reaches
    };
    const Family families[] = {{0.70, 4.0, 0.9, 520}, {-0.70, 4.2, 0.9, 430}, {0.18, 4.5, 0.85, 330},
                               {1.25, 4.5, 0.85, 230}, {-0.35, 3.6, 0.9, 140}};
    for (const Family& f : families) {
        const double ux = Cos(f.angle), uy = Sin(f.angle), nx = -uy, ny = ux;
        const double span = Len(W, H) + 40;
        for (double t = -span / 2; t < span / 2; t += f.spacing * rng.range(0.8, 1.2)) {
            double s = -span / 2 + rng.range(0, 30);
            while (s < span / 2) {
                const double len = rng.range(25, 90);
                const double cx = W / 2.0 + (s + len / 2) * ux + t * nx, cy = H / 2.0 + (s + len / 2) * uy + t * ny;
                // Lines thin out toward the family's reach, so the tone falls off smoothly.
                const double keep = Smooth(f.reach + 40, f.reach - 120, cx);
                if (keep > 0 && rng.chance(keep) && cy > -10 && cy < H + 10) {
                    const double x0 = cx - len / 2 * ux, y0 = cy - len / 2 * uy, x1 = cx + len / 2 * ux, y1 = cy + len / 2 * uy;
                    AddLine(dark, x0, y0, x1, y1, f.radius * 0.7, f.radius, rng.range(0.35, 0.6));
                }
                s += len + rng.range(1, 6);
            }
        }
    }
    // A soft graphite layer under the darkest quarter, so the left edge can reach black.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double base = Smooth(200, 0, x) * (0.35 + 0.1 * tone.fbm(x / 40.0, y / 40.0, 3));
            float& d = dark.at(x, y);
            d += float(base);
        }
    Saturate(dark, 1.5);
    Plane img(W, H, 1.f);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Graphite lies on the tooth of the paper and skips its hollows.
            const double g = 0.5 + 0.5 * grain.fbm(x / 1.8, y / 1.8, 2, 0.6);
            const double d = dark.at(x, y) * (0.72 + 0.45 * g);
            img.at(x, y) = float(1 - Clamp01(d) * 0.97);
        }
    // Bring every column to its tone; the exponents are smoothed across columns so that no
    // vertical bands appear.
    std::vector<double> exps(W, 1.0);
    for (int x = 0; x < W; ++x) {
        const double target = std::min(255.0, x * 255.0 / 510.0);
        Plane column(1, H);
        for (int y = 0; y < H; ++y) column.at(0, y) = img.at(x, y);
        double lo = -8, hi = 8;
        for (int i = 0; i < 36; ++i) {
            const double mid = (lo + hi) / 2, g = Pow(2, mid);
            double s = 0;
            for (int y = 0; y < H; ++y) s += 255 * Pow(Clamp01(column.at(0, y)), g);
            if (s / H > target) lo = mid;
            else hi = mid;
        }
        exps[size_t(x)] = (lo + hi) / 2;
    }
    std::vector<double> smooth(W);
    for (int x = 0; x < W; ++x) {
        double s = 0, n = 0;
        for (int k = -3; k <= 3; ++k) {
            const int xx = std::clamp(x + k, 0, W - 1);
            s += exps[size_t(xx)];
            n += 1;
        }
        smooth[size_t(x)] = s / n;
    }
    for (int x = 0; x < W; ++x) {
        const double g = Pow(2, smooth[size_t(x)]);
        for (int y = 0; y < H; ++y) img.at(x, y) = float(Pow(Clamp01(img.at(x, y)), g));
        // The smoothed exponent lands near the tone; a last, small one per column lands on it.
        if (x < 508) MatchMeanByGamma(img, x, 0, 1, H, x * 255.0 / 510.0);
        if (x >= 508)
            for (int y = 0; y < H; ++y) img.at(x, y) = 1.f;  // the white end
    }
    return ToGray(img);
}

QImage DrawPencilStamp() {
    // A patch of broad, roughly parallel pencil strokes on white: the stamp of the oil pastel
    // sketch. The strokes keep inside a round area so that turning the stamp cuts nothing off.
    const int S = 500;
    Plane sum(S, S, 0.f);
    Rng rng(4401);
    const double angle = -0.55;
    const double ux = Cos(angle), uy = Sin(angle), nx = -uy, ny = ux;
    for (double t = -190; t <= 190; t += rng.range(20, 30)) {
        const double half = std::sqrt(std::max(0.0, 215.0 * 215.0 - t * t)) * rng.range(0.7, 0.95);
        if (half < 40) continue;
        const double s0 = -half + rng.range(0, 30), s1 = half - rng.range(0, 30);
        const double bend = rng.range(-12, 12);
        Point prev{};
        const int pieces = 12;
        for (int i = 0; i <= pieces; ++i) {
            const double a = double(i) / pieces, s = Lerp(s0, s1, a);
            const double tt = t + bend * 4 * a * (1 - a);
            const Point p{S / 2.0 + s * ux + tt * nx, S / 2.0 + s * uy + tt * ny};
            if (i > 0) {
                const double r = 5.5 * (0.55 + 0.45 * std::sqrt(4 * a * (1 - a) + 0.05));
                AddLine(sum, prev.x, prev.y, p.x, p.y, r, r, rng.range(0.8, 1.0));
            }
            prev = p;
        }
    }
    Saturate(sum, 1.6);
    ApplyChalkGrain(sum, 0.85, 2.2, 4402);
    Plane img(S, S, 1.f);
    for (size_t i = 0; i < img.v.size(); ++i) img.v[i] = float(1 - sum.v[i] * 0.78);
    return ToGray(img);
}

}  // namespace assets::gen
