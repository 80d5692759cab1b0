/*
 * Implements the generator's numeric core: sine, exponent, logarithm and arctangent from range
 * reduction plus fixed-length series, gradient noise and its fractal sums, additive drawing into
 * float planes, box blur, and conversion of planes to image bytes. Noise looks up a gradient table
 * built once with this file's own Cos and Sin. Every conversion rounds through toByte, which
 * MatchMeanByGamma also uses, so the mean it matches is the mean of the bytes actually stored.
 */
#include "assets/generate/core.h"

#include <algorithm>
#include <cmath>

namespace assets::gen {

namespace {
constexpr double kHalfPiHi = 1.57079632673412561417;  // pi/2 split in two for an exact reduction
constexpr double kHalfPiLo = 6.07710050650619224932e-11;
constexpr double kLn2 = 0.69314718055994530942;

// Taylor series to the r^19 term, each term made from the previous one: for k = 1, t = r * -r^2/6
// = -r^3/6. Sin only passes |r| up to about pi/4.
double sinPoly(double r) {
    const double r2 = r * r;
    double t = r, s = r;
    for (int k = 1; k <= 9; ++k) {
        t *= -r2 / double((2 * k) * (2 * k + 1));
        s += t;
    }
    return s;
}
// Same recurrence for cosine, to the r^18 term: for k = 1, t = -r^2/2.
double cosPoly(double r) {
    const double r2 = r * r;
    double t = 1, s = 1;
    for (int k = 1; k <= 9; ++k) {
        t *= -r2 / double((2 * k - 1) * (2 * k));
        s += t;
    }
    return s;
}
double atanSmall(double x) {
    // Two halvings bring |x| <= 1 below tan(pi/16); the series then converges fast.
    int scale = 1;
    for (int i = 0; i < 2; ++i) {
        // atan(x) = 2 atan(x / (1 + sqrt(1 + x^2))); from x = 1 this gives 0.4142 (tan pi/8), then
        // 0.1989 (tan pi/16), with scale 4.
        x = x / (1 + std::sqrt(1 + x * x));
        scale *= 2;
    }
    const double x2 = x * x;
    double t = x, s = x;
    for (int k = 1; k <= 12; ++k) {
        t *= -x2;
        s += t / double(2 * k + 1);
    }
    return s * scale;
}

uint32_t hash3(uint32_t a, uint32_t b, uint32_t c) {
    // Each coordinate is multiplied by its own odd constant and the three are XORed; the
    // shift-multiply rounds then spread the bits, so the low byte used by Noise::at depends on all
    // inputs.
    uint32_t h = a * 0x8DA6B343u ^ b * 0xD8163841u ^ c * 0xCB1AB31Fu;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// 256 unit gradients evenly spaced around the circle.
struct GradTable {
    double gx[256], gy[256];
    GradTable() {
        for (int i = 0; i < 256; ++i) {
            gx[i] = Cos(2 * kPi * i / 256.0);
            gy[i] = Sin(2 * kPi * i / 256.0);
        }
    }
};
const GradTable& grads() {
    static const GradTable table;
    return table;
}
// Quintic 6t^5 - 15t^4 + 10t^3: 0 at 0, 0.5 at 0.5, 1 at 1, with flat first and second derivatives
// at the ends, so noise has no creases at cell edges.
double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
}  // namespace

double Sin(double x) {
    // k is the nearest multiple of pi/2 and q = k mod 4, kept non-negative because fmod keeps the
    // sign. For x = 3: k = 2, r = -0.1416, q = 2, result -sinPoly(r) = 0.1411.
    const double k = std::floor(x / (2 * kHalfPiHi) * 2 + 0.5);
    const double r = (x - k * kHalfPiHi) - k * kHalfPiLo;
    const int q = int(std::fmod(k, 4.0) + 4) % 4;
    switch (q) {
        case 0: return sinPoly(r);
        case 1: return cosPoly(r);
        case 2: return -sinPoly(r);
        default: return -cosPoly(r);
    }
}

double Cos(double x) { return Sin(x + kHalfPiHi + kHalfPiLo); }

double Exp(double x) {
    // Below -700 the result is 0; above 700 x is held at 700 so that ldexp stays within double
    // range.
    if (x < -700) return 0;
    if (x > 700) x = 700;
    // x = k ln2 + r with |r| <= ln2/2. For x = 1: k = 1, r = 0.3069, e^r = 1.3591, times 2 gives
    // 2.718.
    const double k = std::floor(x / kLn2 + 0.5);
    const double r = x - k * kLn2;
    double t = 1, s = 1;
    for (int i = 1; i <= 16; ++i) {
        t *= r / i;
        s += t;
    }
    return std::ldexp(s, int(k));
}

double Log(double x) {
    // Zero and negative inputs give a huge negative number instead of NaN, which Exp then turns
    // into 0.
    if (x <= 0) return -1e300;
    int e = 0;
    const double m = std::frexp(x, &e);  // x = m * 2^e, m in [0.5, 1)
    // ln m = 2 atanh((m - 1)/(m + 1)) with s in [-1/3, 0). For x = 8: m = 0.5, e = 4, s = -1/3, 2
    // * sum = -0.693, plus 4 ln2 gives 2.079.
    const double s = (m - 1) / (m + 1);
    const double s2 = s * s;
    double t = s, sum = s;
    for (int k = 1; k <= 14; ++k) {
        t *= s2;
        sum += t / double(2 * k + 1);
    }
    return 2 * sum + e * kLn2;
}

// Any a <= 0 gives 0, even when b is 0.
double Pow(double a, double b) { return a <= 0 ? 0 : Exp(b * Log(a)); }

double Atan2(double y, double x) {
    if (x == 0 && y == 0) return 0;
    const double ax = std::fabs(x), ay = std::fabs(y);
    // The smaller of the two ratios goes into the series, keeping its argument within [0, 1]; the
    // signs then place the angle in (-pi, pi]. For y = x = -1: pi/4, then 3pi/4, then -3pi/4.
    double a = ay <= ax ? atanSmall(ay / ax) : kPi / 2 - atanSmall(ax / ay);
    if (x < 0) a = kPi - a;
    return y < 0 ? -a : a;
}

Noise::Noise(uint32_t seed) : seed_(seed) {}

double Noise::at(double x, double y, int px, int py) const {
    const double fx0 = std::floor(x), fy0 = std::floor(y);
    int ix = int(fx0), iy = int(fy0);
    const double fx = x - fx0, fy = y - fy0;
    int ix1 = ix + 1, iy1 = iy + 1;
    // With a period the right or bottom corner wraps to index 0: for x = 3.25 and px = 4, corners
    // 3 and 4 become 3 and 0, so the noise repeats every px cells.
    if (px > 0) {
        ix = WrapInt(ix, px);
        ix1 = WrapInt(ix1, px);
    }
    if (py > 0) {
        iy = WrapInt(iy, py);
        iy1 = WrapInt(iy1, py);
    }
    const GradTable& g = grads();
    auto dot = [&](int cx, int cy, double dx, double dy) {
        const uint32_t h = hash3(uint32_t(cx), uint32_t(cy), seed_) & 255u;
        return g.gx[h] * dx + g.gy[h] * dy;
    };
    const double n00 = dot(ix, iy, fx, fy), n10 = dot(ix1, iy, fx - 1, fy);
    const double n01 = dot(ix, iy1, fx, fy - 1), n11 = dot(ix1, iy1, fx - 1, fy - 1);
    const double u = fade(fx), w = fade(fy);
    return Lerp(Lerp(n00, n10, u), Lerp(n01, n11, u), w);
}

double Noise::fbm(double x, double y, int octaves, double gain, int px, int py) const {
    double sum = 0, amp = 1, norm = 0, f = 1;
    for (int o = 0; o < octaves; ++o) {
        // Octave o samples at frequency 2^o and multiplies the period by the same factor, so the
        // sum still repeats every px, py units of x and y; a period of 0 stays 0.
        sum += amp * at(x * f, y * f, px * int(f), py * int(f));
        norm += amp;
        amp *= gain;
        f *= 2;
    }
    // norm is the sum of the amplitudes: for three octaves at gain 0.5 it is 1.75.
    return sum / norm * 1.6;
}

double Plane::mean() const { return mean(0, 0, w, h); }

double Plane::mean(int x0, int y0, int cw, int ch) const {
    double s = 0;
    // at() does not check bounds, so the rectangle has to lie inside the plane.
    for (int y = y0; y < y0 + ch; ++y)
        for (int x = x0; x < x0 + cw; ++x) s += at(x, y);
    return s / (double(cw) * ch);
}

void AddDisc(Plane& p, double cx, double cy, double r, double a, bool wrap) {
    const int x0 = int(std::floor(cx - r - 1)), x1 = int(std::ceil(cx + r + 1));
    const int y0 = int(std::floor(cy - r - 1)), y1 = int(std::ceil(cy + r + 1));
    for (int y = y0; y <= y1; ++y) {
        int yy = y;
        if (wrap) yy = WrapInt(y, p.h);
        else if (y < 0 || y >= p.h) continue;
        const double dy = y + 0.5 - cy;
        for (int x = x0; x <= x1; ++x) {
            int xx = x;
            if (wrap) xx = WrapInt(x, p.w);
            else if (x < 0 || x >= p.w) continue;
            const double dx = x + 0.5 - cx;
            const double d = std::sqrt(dx * dx + dy * dy);
            // Pixel centres within r - 0.5 of the centre get full weight, falling to none over one
            // pixel: for r = 2 a centre 2 pixels away gets 0.5. Weights add, so overlapping discs
            // build up.
            const double c = Clamp01(r + 0.5 - d);
            if (c > 0) p.at(xx, yy) += float(a * c);
        }
    }
}

void AddLine(Plane& p, double x0, double y0, double x1, double y1, double r0, double r1, double a, bool wrap) {
    const double len = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
    const double rmin = std::max(0.35, std::min(r0, r1));
    const double step = std::max(0.3, rmin * 0.6);
    const int n = std::max(1, int(len / step));
    for (int i = 0; i <= n; ++i) {
        const double t = double(i) / n;
        const double r = Lerp(r0, r1, t);
        // Weight per disc so that the line's darkness does not depend on the step.
        const double w = a * std::min(1.0, (len / n) / (2 * std::max(r, 0.5)));
        // The first disc gets half weight. A line of zero length draws two half-weight discs at
        // one point, which add up to a.
        AddDisc(p, Lerp(x0, x1, t), Lerp(y0, y1, t), r, i == 0 || len < 1e-9 ? a * 0.5 : w, wrap);
    }
}

void Blur(Plane& p, int radius, int passes, bool wrap) {
    if (radius <= 0) return;
    // Separable: a horizontal pass into tmp, then a vertical pass back into p; each output is the
    // mean of 2 * radius + 1 samples. Edges repeat the border pixel, or wrap.
    std::vector<float> tmp(p.v.size());
    const double norm = 1.0 / (2 * radius + 1);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                double s = 0;
                for (int k = -radius; k <= radius; ++k) {
                    int xx = x + k;
                    xx = wrap ? WrapInt(xx, p.w) : std::clamp(xx, 0, p.w - 1);
                    s += p.at(xx, y);
                }
                tmp[size_t(y) * p.w + x] = float(s * norm);
            }
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                double s = 0;
                for (int k = -radius; k <= radius; ++k) {
                    int yy = y + k;
                    yy = wrap ? WrapInt(yy, p.h) : std::clamp(yy, 0, p.h - 1);
                    s += tmp[size_t(yy) * p.w + x];
                }
                p.at(x, y) = float(s * norm);
            }
    }
}

void Saturate(Plane& p, double gain) {
    for (float& f : p.v) f = float(1 - Exp(-gain * f));
}

namespace {
int toByte(float v) {
    // Rounds half up and clamps: 0.5 gives 128, values below 0 give 0, values above 1 give 255.
    const double s = double(v) * 255.0 + 0.5;
    return s <= 0 ? 0 : (s >= 255 ? 255 : int(s));
}
}  // namespace

QImage ToGray(const Plane& g) {
    QImage img(g.w, g.h, QImage::Format_Grayscale8);
    for (int y = 0; y < g.h; ++y) {
        // Written row by row through scanLine, since QImage rows may carry padding bytes.
        uchar* row = img.scanLine(y);
        for (int x = 0; x < g.w; ++x) row[x] = uchar(toByte(g.at(x, y)));
    }
    return img;
}

QImage ToRgb(const Plane& r, const Plane& g, const Plane& b) {
    QImage img(r.w, r.h, QImage::Format_RGB888);
    for (int y = 0; y < r.h; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < r.w; ++x) {
            row[3 * x] = uchar(toByte(r.at(x, y)));
            row[3 * x + 1] = uchar(toByte(g.at(x, y)));
            row[3 * x + 2] = uchar(toByte(b.at(x, y)));
        }
    }
    return img;
}

QImage ToBlackAlpha(const Plane& a) {
    QImage img(a.w, a.h, QImage::Format_ARGB32);
    for (int y = 0; y < a.h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        // Colour bits stay zero, giving black; the alpha byte goes in the top eight bits of the
        // non-premultiplied ARGB32 pixel.
        for (int x = 0; x < a.w; ++x) row[x] = uint32_t(toByte(a.at(x, y))) << 24;
    }
    return img;
}

QImage ToRgba(const Plane& r, const Plane& g, const Plane& b, const Plane& a) {
    QImage img(r.w, r.h, QImage::Format_ARGB32);
    for (int y = 0; y < r.h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < r.w; ++x) {
            const int al = toByte(a.at(x, y));
            // A fully clear pixel is stored as 0 whatever its colour planes hold.
            row[x] = al == 0 ? 0u
                             : (uint32_t(al) << 24) | (uint32_t(toByte(r.at(x, y))) << 16) |
                                   (uint32_t(toByte(g.at(x, y))) << 8) | uint32_t(toByte(b.at(x, y)));
        }
    }
    return img;
}

double MatchMeanByGamma(Plane& p, int x0, int y0, int cw, int ch, double target) {
    // Means of the bytes the picture will hold, so that the stored picture meets the target.
    auto meanAt = [&](double g) {
        double s = 0;
        for (int y = y0; y < y0 + ch; ++y)
            for (int x = x0; x < x0 + cw; ++x) s += toByte(float(Pow(Clamp01(p.at(x, y)), g)));
        return s / (double(cw) * ch);
    };
    // Raising values in 0..1 to a larger power lowers the mean, so a mean above target moves lo
    // up. Forty halvings of the range 12 leave it about 1e-11 wide; a target out of reach ends at
    // exponent 1/64 or 64.
    double lo = -6, hi = 6;  // log2 of the exponent
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        if (meanAt(Pow(2, mid)) > target) lo = mid;
        else hi = mid;
    }
    const double g = Pow(2, (lo + hi) / 2);
    for (int y = y0; y < y0 + ch; ++y)
        for (int x = x0; x < x0 + cw; ++x) p.at(x, y) = float(Pow(Clamp01(p.at(x, y)), g));
    // The plane has already been raised to g, so exponent 1 measures the bytes that will be
    // stored.
    return meanAt(1.0);
}

}  // namespace assets::gen
