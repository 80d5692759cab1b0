// The busy spinner: eight frames of 111 x 111 side by side, a ring of dots whose bright head
// moves on by one dot per frame.
#include "assets/generate/core.h"
#include "assets/generate/pictures.h"

namespace assets::gen {

QImage DrawSpinnerStrip() {
    const int F = 111, N = 8;
    // Premultiplied layers, composited front over back, then stored with straight alpha.
    Plane r(F * N, F, 0.f), g(F * N, F, 0.f), b(F * N, F, 0.f), a(F * N, F, 0.f);
    auto over = [&](int x, int y, double cr, double cg, double cb, double ca) {
        r.at(x, y) = float(cr * ca + r.at(x, y) * (1 - ca));
        g.at(x, y) = float(cg * ca + g.at(x, y) * (1 - ca));
        b.at(x, y) = float(cb * ca + b.at(x, y) * (1 - ca));
        a.at(x, y) = float(ca + a.at(x, y) * (1 - ca));
    };
    for (int f = 0; f < N; ++f) {
        const double cx = f * F + 55.5, cy = 55.5;
        for (int i = 0; i < N; ++i) {
            // Clockwise from the top; dot (f) is the head, the others fade behind it.
            const int age = WrapInt(f - i, N);
            const double ang = -kPi / 2 + i * 2 * kPi / N;
            const double dx = cx + 34 * Cos(ang), dy = cy + 34 * Sin(ang);
            const double rad = 10.5 - 0.6 * age, fade = 1.0 - age * 0.11;
            for (int y = int(dy - rad - 4); y <= int(dy + rad + 4); ++y)
                for (int x = int(dx - rad - 4); x <= int(dx + rad + 4); ++x) {
                    const double d = Len(x + 0.5 - dx, y + 0.5 - dy);
                    const double halo = Clamp01(rad + 2.5 - d) * 0.45 * fade;  // dark rim: shows on white
                    const double dot = Clamp01(rad + 0.5 - d) * fade;
                    if (halo > 0) over(x, y, 0.08, 0.16, 0.32, halo);
                    if (dot > 0) {
                        // Light blue, whiter toward the dot's upper left.
                        const double hl = Clamp01(1 - Len(x + 0.5 - (dx - rad * 0.35), y + 0.5 - (dy - rad * 0.35)) / rad);
                        over(x, y, Lerp(0.50, 1.0, hl * 0.7), Lerp(0.75, 1.0, hl * 0.7), 1.0, dot);
                    }
                }
        }
    }
    for (size_t i = 0; i < a.v.size(); ++i)
        if (a.v[i] > 0) {
            r.v[i] /= a.v[i];
            g.v[i] /= a.v[i];
            b.v[i] /= a.v[i];
        }
    return ToRgba(r, g, b, a);
}

}  // namespace assets::gen
