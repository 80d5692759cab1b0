// Paper and paint-surface pictures: the ten paper tiles, the old paper, the watercolour and the
// impasto grain. Each repeats without a seam at the period its readers use.
#include <algorithm>
#include <cmath>

#include "assets/generate/core.h"
#include "assets/generate/pictures.h"
#include "assets/generate/strokes.h"

namespace assets::gen {

namespace {

// Copies a P x Q periodic plane into a (P + 1) x (Q + 1) picture whose last column and row repeat
// the first: the readers take columns mod P and rows mod Q.
Plane extendByOne(const Plane& p) {
    Plane out(p.w + 1, p.h + 1);
    for (int y = 0; y <= p.h; ++y)
        for (int x = 0; x <= p.w; ++x) out.at(x, y) = p.at(x % p.w, y % p.h);
    return out;
}

// Shifts and scales a plane to a mean and deviation (in 0..1 units).
void normalise(Plane& p, double mean, double deviation) {
    double m = p.mean(), var = 0;
    for (float v : p.v) var += (v - m) * (v - m);
    const double sd = std::sqrt(var / double(p.v.size()));
    const double k = sd > 1e-9 ? deviation / sd : 0;
    for (float& v : p.v) v = float(Clamp01(mean + (v - m) * k));
}

// A thread of a weave: 1 on its crest, 0 between threads.
double thread(double phase) {
    const double f = phase - std::floor(phase);
    const double d = std::fabs(f - 0.5) * 2;  // 0 at the crest .. 1 at the gap
    return 1 - d * d;
}

// One paper tile of the given kind, 255 x 255 and periodic.
Plane paperTile(int kind) {
    const int P = 255;
    Plane p(P, P, 0.f);
    Noise n(uint32_t(700 + kind)), m(uint32_t(800 + kind));
    Rng rng(uint64_t(900 + kind));
    auto fbmP = [&](const Noise& no, double x, double y, int cells, int oct, double gain = 0.5) {
        return no.fbm(x * cells / double(P), y * cells / double(P), oct, gain, cells, cells);
    };
    double deviation = 0.09;
    switch (kind) {
        case 0:  // fine drawing paper
            for (int y = 0; y < P; ++y)
                for (int x = 0; x < P; ++x) p.at(x, y) = float(fbmP(n, x, y, 64, 3, 0.6) + 0.3 * fbmP(m, x, y, 8, 3));
            deviation = 0.07;
            break;
        case 1:  // canvas weave
        {
            const double threads = 51;
            for (int y = 0; y < P; ++y)
                for (int x = 0; x < P; ++x) {
                    const double u = x * threads / P + 0.15 * fbmP(n, x, y, 15, 2), v = y * threads / P + 0.15 * fbmP(m, x, y, 15, 2);
                    const bool over = (int(std::floor(u)) + int(std::floor(v))) % 2 == 0;
                    const double warp = thread(u), weft = thread(v);
                    const double top = over ? warp * (0.6 + 0.4 * thread(v + 0.5)) : weft * (0.6 + 0.4 * thread(u + 0.5));
                    p.at(x, y) = float(top + 0.15 * fbmP(n, x, y, 85, 2));
                }
            deviation = 0.11;
            break;
        }
        case 2:  // rough watercolour paper
            for (int y = 0; y < P; ++y)
                for (int x = 0; x < P; ++x) {
                    const double b = fbmP(n, x, y, 17, 4, 0.55);
                    p.at(x, y) = float(b + 0.5 * b * std::fabs(b) + 0.2 * fbmP(m, x, y, 85, 2));
                }
            deviation = 0.11;
            break;
        case 3:  // laid paper: fine laid lines and wide chain lines
            for (int y = 0; y < P; ++y)
                for (int x = 0; x < P; ++x) {
                    const double laid = thread(y * 85.0 / P + 0.1 * fbmP(n, x, y, 5, 2));
                    const double chain = Smooth(0.9, 1.0, thread(x * 6.0 / P));
                    p.at(x, y) = float(0.6 * laid - 0.5 * chain + 0.5 * fbmP(m, x, y, 32, 3));
                }
            deviation = 0.07;
            break;
        case 4:  // crumpled paper: creases of several sizes
            for (int y = 0; y < P; ++y)
                for (int x = 0; x < P; ++x) {
                    double v = 0, amp = 1;
                    for (int o = 0; o < 3; ++o) {
                        const int cells = 3 << o;
                        v += amp * (1 - 2 * std::fabs(n.at(x * cells / double(P), y * cells / double(P), cells, cells)));
                        amp *= 0.5;
                    }
                    p.at(x, y) = float(v + 0.4 * fbmP(m, x, y, 3, 2) + 0.15 * fbmP(m, x, y, 64, 2));
                }
            deviation = 0.1;
            break;
        case 5:  // cardboard: fibres along the rows
        {
            Plane f(P, P, 0.f);
            for (int i = 0; i < 900; ++i) {
                const double x = rng.range(0, P), y = rng.range(0, P), len = rng.range(6, 22), a = rng.range(-0.25, 0.25);
                AddLine(f, x, y, x + len * Cos(a), y + len * Sin(a), 0.5, 0.5, rng.range(-0.8, 0.8), true);
            }
            for (int y = 0; y < P; ++y)
                for (int x = 0; x < P; ++x)
                    p.at(x, y) = float(0.6 * f.at(x, y) + n.fbm(x * 16.0 / P, y * 64.0 / P, 3, 0.5, 16, 64) * 0.5 + 0.3 * fbmP(m, x, y, 5, 2));
            deviation = 0.09;
            break;
        }
        case 6:  // linen: fine irregular weave with slubs
        {
            const double threads = 85;
            for (int y = 0; y < P; ++y)
                for (int x = 0; x < P; ++x) {
                    const double slubX = 1 + 0.4 * n.at(0.5, y * 17.0 / P, 0, 17), slubY = 1 + 0.4 * m.at(x * 17.0 / P, 0.5, 17, 0);
                    const double u = x * threads / P, v = y * threads / P;
                    const bool over = (int(std::floor(u)) + int(std::floor(v))) % 2 == 0;
                    const double top = over ? thread(u) * slubY : thread(v) * slubX;
                    p.at(x, y) = float(top + 0.3 * fbmP(n, x, y, 51, 2));
                }
            deviation = 0.08;
            break;
        }
        case 7:  // grit: sand grains
        {
            Plane g(P, P, 0.f);
            // One draw a statement, the last argument's first: a call's arguments have no fixed order.
            for (int i = 0; i < 5000; ++i) {
                const double a = rng.range(-1, 1), r = rng.range(0.5, 1.4), y = rng.range(0, P), x = rng.range(0, P);
                AddDisc(g, x, y, r, a, true);
            }
            for (size_t i = 0; i < p.v.size(); ++i) p.v[i] = g.v[i];
            for (int y = 0; y < P; ++y)
                for (int x = 0; x < P; ++x) p.at(x, y) += float(0.25 * fbmP(n, x, y, 15, 3));
            deviation = 0.1;
            break;
        }
        case 8:  // parchment: clouds and veins
            for (int y = 0; y < P; ++y)
                for (int x = 0; x < P; ++x) {
                    const double clouds = fbmP(n, x, y, 4, 5, 0.55);
                    const double veins = Smooth(0.06, 0.0, std::fabs(fbmP(m, x, y, 5, 4)));
                    p.at(x, y) = float(clouds - 0.5 * veins + 0.1 * fbmP(m, x, y, 64, 2));
                }
            deviation = 0.08;
            break;
        default:  // burlap: coarse weave with open holes
        {
            const double threads = 17;
            for (int y = 0; y < P; ++y)
                for (int x = 0; x < P; ++x) {
                    const double u = x * threads / P + 0.08 * fbmP(n, x, y, 10, 2), v = y * threads / P + 0.08 * fbmP(m, x, y, 10, 2);
                    const bool over = (int(std::floor(u)) + int(std::floor(v))) % 2 == 0;
                    const double tu = thread(u), tv = thread(v);
                    double top = over ? tu : tv;
                    top = std::max(top, (over ? tv : tu) * 0.7);
                    const double fibre = 0.15 * n.at(x * 85.0 / P, y * 85.0 / P, 85, 85);
                    p.at(x, y) = float(Smooth(0.0, 0.6, top) + fibre);
                }
            deviation = 0.13;
            break;
        }
    }
    normalise(p, 128.0 / 255.0, deviation);
    return p;
}

}  // namespace

QImage DrawPaperTiles() {
    // Ten tiles of 256 x 256, five to a row. Their mean is 128, the grey that the texture formula
    // leaves unchanged, and each repeats every 255 pixels, as the texture pass takes them.
    Plane sheet(1280, 512, 0.5f);
    for (int n = 0; n < 10; ++n) {
        const Plane tile = extendByOne(paperTile(n));
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) sheet.at(256 * (n % 5) + x, 256 * (n / 5) + y) = tile.at(x, y);
    }
    return ToGray(sheet);
}

QImage DrawOldPaper() {
    // Worn, mottled paper: light grey with clouds, stains with darker rims, specks and fibres.
    // It repeats every 1451 columns and 1031 rows, as the vintage style reads it.
    const int P = 1451, Q = 1031;
    Plane p(P, Q, 0.f);
    Noise clouds(61), warp(62), fine(63);
    Rng rng(64);
    for (int y = 0; y < Q; ++y)
        for (int x = 0; x < P; ++x) {
            const double c = clouds.fbm(x * 7.0 / P, y * 5.0 / Q, 5, 0.55, 7, 5);
            const double f = fine.fbm(x * 360.0 / P, y * 256.0 / Q, 2, 0.5, 360, 256);
            p.at(x, y) = float(0.79 + 0.045 * c + 0.012 * f);
        }
    // Stains: irregular patches, a little darker inside and darkest at their dried rim.
    for (int i = 0; i < 26; ++i) {
        const double cx = rng.range(0, P), cy = rng.range(0, Q), r = rng.range(25, 140);
        const double depth = rng.range(0.03, 0.09), rim = rng.range(0.02, 0.07);
        const int x0 = int(cx - r * 1.6), x1 = int(cx + r * 1.6), y0 = int(cy - r * 1.6), y1 = int(cy + r * 1.6);
        const uint32_t seed = uint32_t(rng.next64());
        Noise edge(seed);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double wx = x + 18 * edge.fbm(x / 40.0, y / 40.0, 4), wy = y + 18 * edge.fbm(x / 40.0 + 9, y / 40.0, 4);
                const double d = Len(wx - cx, wy - cy) / r;
                if (d > 1.3) continue;
                const double inside = Smooth(1.0, 0.9, d);
                const double ring = Exp(-((d - 0.97) * (d - 0.97)) / 0.0016);
                p.at(WrapInt(x, P), WrapInt(y, Q)) -= float(depth * inside * (0.6 + 0.4 * d) + rim * ring);
            }
    }
    // Foxing: small rusty spots; specks of dirt; a few lighter rubbed spots.
    for (int i = 0; i < 180; ++i) {
        const double x = rng.range(0, P), y = rng.range(0, Q), r = rng.range(2, 7);
        const double depth = rng.range(0.04, 0.12);
        for (int yy = int(y - 2 * r); yy <= int(y + 2 * r); ++yy)
            for (int xx = int(x - 2 * r); xx <= int(x + 2 * r); ++xx) {
                const double d = Len(xx + 0.5 - x, yy + 0.5 - y) / r;
                if (d < 2) p.at(WrapInt(xx, P), WrapInt(yy, Q)) -= float(depth * Exp(-d * d * 1.5));
            }
    }
    Plane specks(P, Q, 0.f);
    for (int i = 0; i < 2600; ++i) {  // one draw a statement, the last argument's first
        const double a = rng.chance(0.85) ? rng.range(0.1, 0.45) : -0.12;
        const double r = rng.range(0.4, 1.6), y = rng.range(0, Q), x = rng.range(0, P);
        AddDisc(specks, x, y, r, a, true);
    }
    for (int i = 0; i < 500; ++i) {
        const double x = rng.range(0, P), y = rng.range(0, Q), a = rng.range(0, 2 * kPi), l = rng.range(5, 25);
        AddLine(specks, x, y, x + l * Cos(a), y + l * Sin(a), 0.45, 0.45, rng.range(0.03, 0.1), true);
    }
    // A fold across the sheet, darker on one side of its crest, lighter on the other.
    for (int y = 0; y < Q; ++y)
        for (int x = 0; x < P; ++x) {
            const double dv = WrapDelta(x - P * 0.62 - 6 * warp.at(y / 80.0, 0.5), P);
            const double fold = -0.05 * Exp(-dv * dv / 6) + 0.025 * Exp(-(dv - 3) * (dv - 3) / 10);
            p.at(x, y) = float(Clamp01(p.at(x, y) + fold - specks.at(x, y)));
        }
    return ToGray(extendByOne(p));
}

QImage DrawWatercolourTexture() {
    // Watercolour paper under washes: the tooth of cold-pressed paper, pigment settled in its
    // hollows, and blooms: pools with pale middles and dark, cauliflower edges.
    const int P = 1023, Q = 767;
    Plane p(P, Q, 0.f);
    Noise tooth(81), wash(82), warp(83), gran(84);
    for (int y = 0; y < Q; ++y)
        for (int x = 0; x < P; ++x) {
            const double t = tooth.fbm(x * 170.0 / P, y * 128.0 / Q, 3, 0.55, 170, 128);
            const double w = wash.fbm(x * 4.0 / P, y * 3.0 / Q, 5, 0.55, 4, 3);
            const double g = gran.fbm(x * 340.0 / P, y * 256.0 / Q, 1, 0.5, 340, 256);
            p.at(x, y) = float(0.60 + 0.09 * w + 0.055 * t + 0.03 * g * Smooth(0.2, -0.3, t));
        }
    Rng rng(85);
    for (int i = 0; i < 46; ++i) {
        const double cx = rng.range(0, P), cy = rng.range(0, Q), r = rng.range(30, 150);
        const double pale = rng.range(0.05, 0.13), rim = rng.range(0.07, 0.16);
        const int x0 = int(cx - r * 1.5), x1 = int(cx + r * 1.5), y0 = int(cy - r * 1.5), y1 = int(cy + r * 1.5);
        const double ws = r * 0.5, amp = r * 0.28;
        const double ox = rng.range(0, 50), oy = rng.range(0, 50);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double wx = x + amp * warp.fbm(x / ws + ox, y / ws, 5, 0.6), wy = y + amp * warp.fbm(x / ws, y / ws + oy, 5, 0.6);
                const double d = Len(wx - cx, wy - cy) / r;
                if (d > 1.2) continue;
                const double inside = Smooth(1.0, 0.95, d);
                const double edge = Exp(-((d - 0.985) * (d - 0.985)) / 0.0009);
                float& v = p.at(WrapInt(x, P), WrapInt(y, Q));
                v = float(v + pale * inside * (0.5 + 0.5 * d * d) - rim * edge);
            }
    }
    for (float& v : p.v) v = float(Clamp01(v));
    return ToGray(extendByOne(p));
}

QImage DrawImpastoTexture() {
    // Thick paint: overlapping knife and brush strokes with raised ridges along their sides and
    // bristle grooves along their length, lit from the upper left.
    const int P = 1023, Q = 767;
    Plane height(P, Q, 0.f);
    Noise base(91), groove(92), edge(93);
    for (int y = 0; y < Q; ++y)
        for (int x = 0; x < P; ++x) height.at(x, y) = float(0.3 * base.fbm(x * 8.0 / P, y * 6.0 / Q, 4, 0.5, 8, 6));
    Rng rng(94);
    for (int i = 0; i < 260; ++i) {
        const double cx = rng.range(0, P), cy = rng.range(0, Q);
        const double lean = rng.range(-0.9, 0.9);  // drawn first: the operands of + have no fixed order
        const double ang = lean + (rng.chance(0.3) ? kPi / 2 : 0);
        const double L = rng.range(40, 130), Wd = rng.range(14, 40);
        const double ux = Cos(ang), uy = Sin(ang);
        const double thick = rng.range(0.5, 1.0), curv = rng.range(-0.004, 0.004);
        const double gp = rng.range(0, 100);
        const int ext = int(L + Wd + 4);
        for (int y = int(cy) - ext; y <= int(cy) + ext; ++y)
            for (int x = int(cx) - ext; x <= int(cx) + ext; ++x) {
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                const double s = dx * ux + dy * uy;
                const double t = -dx * uy + dy * ux + curv * s * s;
                const double halfW = Wd * (0.85 + 0.15 * edge.at(s / 20 + gp, 0.5)) * Smooth(L * 1.05, L * 0.6, std::fabs(s) - (s > 0 ? L * 0.1 : 0));
                if (halfW <= 0.5) continue;
                const double q = std::fabs(t) / halfW;
                if (q >= 1) continue;
                const double cover = Smooth(1.0, 0.85, q);
                // Paint pushed to the sides, combed by the bristles, heaped where the stroke ends.
                const double ridge = 0.35 * Exp(-((q - 0.86) * (q - 0.86)) / 0.006);
                const double combs = 0.12 * groove.at(t / 2.2 + gp, s / 30);
                const double heap = 0.3 * Smooth(L * 0.4, L * 0.95, s) * (1 - q);
                const double h = thick * (0.7 + ridge + combs + heap);
                float& v = height.at(WrapInt(x, P), WrapInt(y, Q));
                v = float(v * (1 - cover) + (v * 0.3 + h) * cover);
            }
    }
    Plane img(P, Q);
    for (int y = 0; y < Q; ++y)
        for (int x = 0; x < P; ++x) {
            const double gx = height.at(WrapInt(x + 1, P), y) - height.at(WrapInt(x - 1, P), y);
            const double gy = height.at(x, WrapInt(y + 1, Q)) - height.at(x, WrapInt(y - 1, Q));
            // Light from the upper left: slopes facing it are bright.
            const double light = -(gx * 0.7 + gy * 0.7) * 2.2;
            img.at(x, y) = float(Clamp01(0.58 + light * 0.5 + 0.08 * height.at(x, y)));
        }
    return ToGray(extendByOne(img));
}

}  // namespace assets::gen
