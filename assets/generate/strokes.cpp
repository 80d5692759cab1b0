#include "assets/generate/strokes.h"

#include <algorithm>
#include <cmath>

namespace assets::gen {

namespace {

// Catmull-Rom curve through the points, sampled about every half pixel, with its normals.
struct Sample {
    double x, y, nx, ny, u;  // u: 0..1 along the length
};

std::vector<Sample> samplePath(const std::vector<Point>& pts) {
    std::vector<Point> dense;
    const int n = int(pts.size());
    for (int i = 0; i + 1 < n; ++i) {
        const Point p0 = pts[std::max(i - 1, 0)], p1 = pts[i], p2 = pts[i + 1], p3 = pts[std::min(i + 2, n - 1)];
        for (int k = 0; k < 64; ++k) {
            const double t = k / 64.0, t2 = t * t, t3 = t2 * t;
            auto cr = [&](double a, double b, double c, double d) {
                return 0.5 * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
            };
            dense.push_back({cr(p0.x, p1.x, p2.x, p3.x), cr(p0.y, p1.y, p2.y, p3.y)});
        }
    }
    dense.push_back(pts.back());
    std::vector<double> acc(dense.size(), 0);
    for (size_t i = 1; i < dense.size(); ++i) {
        const double dx = dense[i].x - dense[i - 1].x, dy = dense[i].y - dense[i - 1].y;
        acc[i] = acc[i - 1] + std::sqrt(dx * dx + dy * dy);
    }
    const double total = std::max(acc.back(), 1e-9);
    const int m = std::max(2, int(total * 2));
    std::vector<Sample> out;
    out.reserve(size_t(m) + 1);
    size_t j = 0;
    for (int i = 0; i <= m; ++i) {
        const double s = total * i / m;
        while (j + 2 < dense.size() && acc[j + 1] < s) ++j;
        const double seg = std::max(acc[j + 1] - acc[j], 1e-9);
        const double t = Clamp01((s - acc[j]) / seg);
        const double x = Lerp(dense[j].x, dense[j + 1].x, t), y = Lerp(dense[j].y, dense[j + 1].y, t);
        double tx = dense[j + 1].x - dense[j].x, ty = dense[j + 1].y - dense[j].y;
        const double tl = std::max(std::sqrt(tx * tx + ty * ty), 1e-9);
        tx /= tl;
        ty /= tl;
        out.push_back({x, y, -ty, tx, s / total});
    }
    return out;
}

}  // namespace

void AddBristleStroke(Plane& sum, const StrokeSpec& spec, Rng& rng) {
    const std::vector<Sample> path = samplePath(spec.path);
    const double length = double(path.size() - 1) / 2;
    Noise sideNoise(uint32_t(rng.next64()));
    const double half = spec.width / 2;
    auto envelope = [&](double u) {
        const double a = spec.taperStart > 0 ? Smooth(0, spec.taperStart, u) : 1;
        const double b = spec.taperEnd > 0 ? Smooth(0, spec.taperEnd, 1 - u) : 1;
        return std::sqrt(std::max(0.0, a * b));
    };
    // Solid body first: the paint under the bristles, with ragged sides.
    if (spec.body > 0) {
        for (size_t i = 0; i < path.size(); i += 2) {
            const Sample& s = path[i];
            const double e = envelope(s.u);
            // A disc reaching back past the stroke's start (or on past its end) would paint a
            // halo there: its radius is held to the distance from either end.
            const double fromEnd = std::min(s.u, 1 - s.u) * length;
            const double r = std::max(0.5, std::min(fromEnd, half * e * (0.82 + spec.raggedness * sideNoise.at(s.u * length / 30, 0.5))));
            const double load = Lerp(spec.loadStart, spec.loadEnd, s.u);
            // Discs one pixel apart: a point inside lies under about 2r of them.
            AddDisc(sum, s.x, s.y, r, spec.body * load * 0.25 / std::max(1.0, r), spec.wrap);
        }
    }
    // Bristles: each a trace beside the centre line, with its own load, start, end and gaps.
    for (int b = 0; b < spec.bristles; ++b) {
        const double v = ((b + rng.uniform()) / spec.bristles) * 2 - 1;  // stratified across the width
        const double radius = spec.bristleRadius * rng.range(0.6, 1.5);
        const double ink = rng.range(0.45, 1.0);
        const double edge = std::fabs(v);
        const double u0 = rng.uniform() * (0.02 + 0.1 * edge * edge) + spec.taperStart * edge * 0.5;
        const double u1 = 1 - rng.uniform() * (0.03 + spec.dryness * 0.45 * (0.4 + edge)) - spec.taperEnd * edge * 0.4;
        const uint32_t gapSeed = uint32_t(rng.next64());
        Noise gaps(gapSeed);
        const double gapScale = rng.range(10, 30);
        const double wobblePhase = rng.range(0, 100);
        double px = 0, py = 0;
        bool have = false;
        for (size_t i = 0; i < path.size(); ++i) {
            const Sample& s = path[i];
            if (s.u < u0 || s.u > u1) {
                have = false;
                continue;
            }
            const double e = envelope(s.u);
            // Each side of the stroke wavers as one, so the bristles run side by side, never across.
            const double side = sideNoise.at(s.u * length / 30, v > 0 ? 3.5 : 7.5) + 0.3 * sideNoise.at(s.u * length / 7, v > 0 ? 5.5 : 9.5);
            const double off = v * half * e * (1 + spec.raggedness * side * std::fabs(v) * 1.5) +
                               0.3 * sideNoise.at(s.u * length / 60 + wobblePhase, 11.5);
            const double x = s.x + s.nx * off, y = s.y + s.ny * off;
            const double load = Lerp(spec.loadStart, spec.loadEnd, s.u);
            // Dry strokes break up where the bristle runs out of paint.
            const double g = gaps.at(s.u * length / gapScale, 0.5) + 0.5;
            const double broken = Smooth(spec.dryness * 0.9 - 0.15, spec.dryness * 0.9 + 0.1, g + load * 0.35 - 0.2);
            const double a = ink * load * (spec.dryness > 0 ? broken : 1.0);
            if (have && a > 0.01) AddLine(sum, px, py, x, y, radius, radius, a, spec.wrap);
            px = x;
            py = y;
            have = true;
        }
    }
}

void PaintBristleStroke(Plane& cover, const StrokeSpec& spec, Rng& rng) {
    Plane sum(cover.w, cover.h, 0.f);
    AddBristleStroke(sum, spec, rng);
    Saturate(sum, spec.gain);
    for (size_t i = 0; i < cover.v.size(); ++i) cover.v[i] = 1 - (1 - cover.v[i]) * (1 - sum.v[i]);
}

void PaintDab(Plane& cover, double cx, double cy, double radius, double density, Rng& rng, uint32_t seed) {
    Noise edge(seed);
    Plane sum(cover.w, cover.h, 0.f);
    // Tips are at least about a pixel wide; small dabs get more of them, so that the share of
    // the disc they cover does not depend on the dab's size.
    const double meanTip = std::max(0.9, radius * 0.048);
    const int tips = int(radius * radius * 0.8 * density * (radius * 0.048 / meanTip) * (radius * 0.048 / meanTip) *
                         (meanTip > radius * 0.048 ? 1.6 : 1.0));
    for (int i = 0; i < tips; ++i) {
        // Denser in the middle: radius drawn from a distribution leaning inward.
        const double spread = std::sqrt(rng.uniform());  // drawn first: the operands of * have no fixed order
        const double r = radius * spread * rng.range(0.75, 1.0);
        const double a = rng.range(0, 2 * kPi);
        const double x = cx + r * Cos(a), y = cy + r * Sin(a);
        const double reach = 1 + 0.22 * edge.at(x / radius * 3, y / radius * 3);
        if (Len(x - cx, y - cy) > radius * reach) continue;
        const double tip = std::max(0.9, radius * rng.range(0.025, 0.07));
        AddDisc(sum, x, y, tip, rng.range(0.25, 0.7) * (1.1 - 0.5 * r / radius));
    }
    Saturate(sum, 1.3);
    for (size_t i = 0; i < cover.v.size(); ++i) cover.v[i] = 1 - (1 - cover.v[i]) * (1 - sum.v[i]);
}

void ApplyChalkGrain(Plane& cover, double pressure, double grainScale, uint32_t seed) {
    Noise grain(seed);
    for (int y = 0; y < cover.h; ++y)
        for (int x = 0; x < cover.w; ++x) {
            float& c = cover.at(x, y);
            if (c <= 0) continue;
            const double g = 0.5 + 0.5 * grain.fbm(x / grainScale, y / grainScale, 3, 0.55);
            // The harder the press (more cover), the deeper into the tooth the chalk reaches.
            const double reach = c * pressure;
            c = float(c * Smooth(1 - reach - 0.12, 1 - reach + 0.12, g));
        }
}

}  // namespace assets::gen
