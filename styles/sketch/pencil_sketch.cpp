#include "styles/sketch/pencil_sketch.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "styles/run_common.h"
#include "toolkit/canvas.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/rotate.h"
#include "toolkit/row_access.h"
#include "toolkit/texture.h"

namespace styles {

using namespace toolkit;

namespace {

constexpr int kTilt = 30;

// A 24-bit view of a picture: the picture itself, or a converted copy held in `keep`.
const Bitmap& as24(const Bitmap& b, Bitmap& keep) {
    if (b.pixelFormat() == PixelFormat::pf24bit) return b;
    keep.assign(b);
    keep.setPixelFormat(PixelFormat::pf24bit);
    return keep;
}

// The pencil texture. Columns up to 510 and rows up to its height - 2 are read; a picture that cannot
// give them (none loaded) is replaced by blank paper of the real texture's size, so the random draws,
// which depend on the height, stay those of the real texture.
const Bitmap& pencilTexture(const StyleContext& ctx, Bitmap& keep) {
    const Bitmap& t = ctx.main.Image3;
    if (!t.isEmpty() && t.width() >= 511 && t.height() >= 3) return as24(t, keep);
    keep = Bitmap(512, 166);
    return keep;
}

// "Soften edges": near-white pixels (and those of mean exactly 1) become (2 x centre + 8 neighbours)
// div 10, in place, so earlier candidates feed later ones.
void softenPass(Bitmap& d) {
    const int w = d.width(), h = d.height();
    for (int i = 1; i <= h - 2; ++i) {
        uint8_t* up = d.scanLine(i - 1);
        uint8_t* mid = d.scanLine(i);
        uint8_t* dn = d.scanLine(i + 1);
        for (int x = 1; x <= w - 2; ++x) {
            uint8_t* p = mid + 3 * x;
            const int m = (p[0] + p[1] + p[2]) / 3;
            if (m != 1 && m < 254) continue;
            for (int c = 0; c < 3; ++c) {
                const int o = 3 * x + c;
                const int sum = 2 * mid[o] + up[o - 3] + up[o] + up[o + 3] + mid[o - 3] + mid[o + 3] + dn[o - 3] +
                                dn[o] + dn[o + 3];
                mid[o] = clampByte(sum / 10);
            }
        }
    }
}

// Paper texture: unlike the common finishing step, this style's tile repeats every tile width and
// height (its last row and column included); row 0 and column 0 are left alone.
void texturePass(const StyleContext& ctx, Bitmap& d) {
    Bitmap keep;
    const Bitmap& tile = as24(ctx.main.Image4, keep);
    if (tile.isEmpty()) return;
    const int D = TextureStrength(ctx.panel.TextureListIndex);
    const int K = (D * 10) / 128;
    const int tw = tile.width(), th = tile.height();
    const int w = d.width(), h = d.height();
    for (int i = 1; i <= h - 1; ++i) {
        uint8_t* row = d.scanLine(i);
        const uint8_t* t = tile.scanLine(i % th);
        for (int x = 1; x <= w - 1; ++x) {
            const uint8_t* tp = t + 3 * (x % tw);
            uint8_t* p = row + 3 * x;
            for (int c = 0; c < 3; ++c) p[c] = clampByte(p[c] + D - (tp[c] * K) / 10);
        }
    }
}

// The sketch is drawn on the picture turned by 30 degrees, whose corners the turn fills with a plain
// colour; softened and sketched, the step from the picture to that colour would become a dark line
// along every edge of the drawing. So the picture is first widened on each side by this many pixels
// that repeat its outer rows and columns: the step then lies in the margin, which the crop back to the
// picture's size cuts away, and the outer rows and columns are drawn like those next to them.
constexpr int kTiltMargin = 6;

// A 24-bit copy of the picture with kTiltMargin more pixels on every side, each a copy of the nearest
// pixel of the picture.
Bitmap widened(const Bitmap& picture) {
    Bitmap keep;
    const Bitmap& src = as24(picture, keep);
    const int w = src.width(), h = src.height(), m = kTiltMargin;
    if (w == 0 || h == 0) return Bitmap(w, h);
    Bitmap out(w + 2 * m, h + 2 * m);
    for (int y = 0; y < h + 2 * m; ++y) {
        const uint8_t* s = src.scanLine(std::clamp(y - m, 0, h - 1));
        uint8_t* d = out.scanLine(y);
        for (int x = 0; x < m; ++x) std::memcpy(d + 3 * x, s, 3);
        std::memcpy(d + 3 * m, s, size_t(3) * size_t(w));
        for (int x = m + w; x < w + 2 * m; ++x) std::memcpy(d + 3 * x, s + 3 * (w - 1), 3);
    }
    return out;
}

// dst becomes a picture of width x height, white, holding the centre of `turned`: turned drawn at
// minus half the size difference (each half truncated toward zero).
void takeCentre(const Bitmap& turned, int width, int height, Bitmap& dst) {
    Bitmap out(width, height);
    Canvas(out).draw(-((turned.width() - width) / 2), -((turned.height() - height) / 2), turned);
    dst = std::move(out);
}

// The tilt, sketch and turn back of the preview and the retouch brush, from `start` (a copy of the
// crop or the patch) into dst at the start's size.
void tiltedSketch(StyleContext& ctx, const Bitmap& start, Bitmap& dst) {
    const int w = start.width(), h = start.height();
    Bitmap a, b = widened(start);
    RotateBitmapByAngle(ctx, b, a, kTilt);
    SoftenBitmap(a);
    DrawPencilSketch(ctx, a, b);
    RotateBitmapByAngle(ctx, b, a, -kTilt);
    takeCentre(a, w, h, dst);
}

// The full run turns the widened source by kTilt and its drawing back: the blit turn grows each
// picture to its bounding box, so the turn back is the larger; the per-pixel turn grows only the first.
qint64 largestPicture(const StyleContext& ctx, int width, int height) {
    const int w = width + 2 * kTiltMargin, h = height + 2 * kTiltMargin;
    if (ctx.main.PlgBltWorks) {
        const QSize turned = PlgBltEnlargedSize(w, h, float(kTilt));
        const QSize back = PlgBltEnlargedSize(turned.width(), turned.height(), float(-kTilt));
        return qint64(back.width()) * back.height();
    }
    const QSize turned = RotatedBoundingBox(w, h, kTilt);
    return qint64(turned.width()) * turned.height();
}

}  // namespace

void DrawPencilSketch(StyleContext& ctx, const Bitmap& source, Bitmap& destination) {
    Bitmap srcKeep, texKeep;
    const Bitmap& src = as24(source, srcKeep);
    const int W = src.width(), H = src.height();
    // No row table here: only the column addressing limits the picture.
    if (W > kMaxColumns) throw RangeError();

    SetRandSeed(1969);
    bool lightStreak = false;

    destination.setPixelFormat(PixelFormat::pf24bit);
    destination.canvasState().pen.color = kWhite;
    destination.setBrushColor(kWhite);
    destination.setSize(W, H);
    destination.fill(kWhite);

    const Bitmap& tex = pencilTexture(ctx, texKeep);
    const int texH = tex.height();

    const int P1 = ctx.P(1), P2 = ctx.P(2), P3 = ctx.P(3), P4 = ctx.P(4), P5 = ctx.P(5);
    const bool soften = ctx.panel.CheckBox2;
    const int edgeOffset = 255 - 2 * P2;
    const int shadeOffset = 2 * (P4 - 127);

    // The drawing takes its draws from one sequence, pixel after pixel, and how many a pixel takes
    // depends on the draws themselves and on whether the pixel lies on an edge. So each block of rows
    // is done in three steps: the edge tests (from the source alone) on the pool; one walk through the
    // block's draws on this thread, keeping the generator and the light-streak flag at each row's start;
    // then the rows themselves on the pool, each replaying its own draws from where its row starts.
    const int words = (W + 63) / 64;
    constexpr int kBlockRows = 32;
    std::vector<uint64_t> edges(size_t(kBlockRows) * size_t(words));
    std::array<uint32_t, kBlockRows> rowSeed{};
    std::array<bool, kBlockRows> rowStreak{};
    const ReadRows srcRows(src);
    const WritableRows outRows(destination);
    const int texDraw = texH - 3;
    auto isEdge = [&](int i, int x, int& gx, int& gy) {
        const uint8_t* c = srcRows[i] + 3 * x;
        const uint8_t* left = c - 3;
        const uint8_t* upLeft = srcRows[i - 1] + 3 * x - 3;
        const uint8_t* above = srcRows[i - 1] + 3 * x;
        const uint8_t* downLeft = srcRows[i + 1] + 3 * x - 3;
        int sx = 0, sy = 0;
        for (int k = 0; k < 3; ++k) {
            sx += std::abs(c[k] - left[k]) + std::abs(c[k] - upLeft[k]);
            sy += std::abs(c[k] - above[k]) + std::abs(c[k] - downLeft[k]);
        }
        gx = sx / 4;
        gy = sy / 4;
        return gx >= P1 || gy >= P1;
    };
    const int rowGrain = std::max(1, 32768 / std::max(W, 1));

    for (int first = 1; first <= H - 2; first += kBlockRows) {
        if (ctx.main.Busy) {
            ReportProgress(ctx, first - 1, H - 3, 2, 3);
            ctx.processMessages();
        }
        if (ctx.flags.AbortRequested) return;
        const int last = std::min(H - 2, first + kBlockRows - 1);

        ParallelFor(first, last + 1, rowGrain, [&](int b, int e) {
            for (int i = b; i < e; ++i) {
                uint64_t* bits = edges.data() + size_t(i - first) * size_t(words);
                std::fill(bits, bits + words, uint64_t(0));
                int gx, gy;
                for (int x = 1; x <= W - 2; ++x)
                    if (isEdge(i, x, gx, gy)) bits[x >> 6] |= uint64_t(1) << (x & 63);
            }
        });

        for (int i = first; i <= last; ++i) {
            rowSeed[size_t(i - first)] = RandSeed;
            rowStreak[size_t(i - first)] = lightStreak;
            const uint64_t* bits = edges.data() + size_t(i - first) * size_t(words);
            for (int x = 1; x <= W - 2; ++x) {
                if (Random(100) >= 92) {
                    Random(uint32_t(texDraw));
                    lightStreak = Random(100) > 50;
                }
                if ((bits[x >> 6] >> (x & 63)) & 1) {
                    lightStreak = Random(100) > 50;
                    Random(uint32_t(texDraw));
                } else {
                    Random(1);
                    Random(1);
                    Random(1);
                }
            }
        }

        ParallelFor(first, last + 1, rowGrain, [&](int b, int e) {
            for (int i = b; i < e; ++i) {
                uint32_t seed = rowSeed[size_t(i - first)];
                bool streak = rowStreak[size_t(i - first)];
                auto draw = [&seed](uint32_t n) {
                    seed = seed * 134775813u + 1u;
                    return uint32_t((uint64_t(n) * seed) >> 32);
                };
                const uint8_t* texRow = tex.scanLine((i % (texH - 2)) + 1);
                const uint8_t* mid = srcRows[i];
                uint8_t* out = outRows[i - 1];
                for (int x = 1; x <= W - 2; ++x) {
                    const uint8_t* c = mid + 3 * x;  // centre (b, g, r)
                    const uint8_t* left = c - 3;     // (x - 1, y)
                    const int l = (3 * c[2] + 6 * c[1] + c[0]) / 10;

                    if (draw(100) >= 92) {
                        texRow = tex.scanLine(int(draw(uint32_t(texDraw))) + 1);
                        streak = draw(100) > 50;
                    }

                    int gx, gy;
                    const bool edge = isEdge(i, x, gx, gy);
                    uint8_t* o = out + 3 * (x - 1);

                    if (edge) {
                        streak = draw(100) > 50;
                        texRow = tex.scanLine(int(draw(uint32_t(texDraw))) + 1);
                        const int b1 = clampByte(left[0] + edgeOffset - gx - gy);
                        const int g1 = clampByte(left[1] + edgeOffset - gx - gy);
                        const int r1 = clampByte(left[2] + edgeOffset - gx - gy);
                        const int grey = ((100 - P3) * (r1 + g1 + b1)) / 3;
                        o[0] = clampByte((P3 * b1 + grey) / 100);
                        o[1] = clampByte((P3 * g1 + grey) / 100);
                        o[2] = clampByte((P3 * r1 + grey) / 100);
                    } else {
                        // Always 0, but each advances the generator, and the drawing depends on the sequence.
                        const int db = int(draw(1)), dr = int(draw(1)), dg = int(draw(1));
                        const int T =
                            (texRow[3 * (2 * l + db)] + texRow[3 * (2 * l + dr) + 2] + texRow[3 * (2 * l + dg) + 1]) / 3;
                        const int b10 = (left[0] / 10) * 10, g10 = (left[1] / 10) * 10, r10 = (left[2] / 10) * 10;
                        const int m10 = (r10 + g10 + b10) / 3;
                        int d = l - T + shadeOffset;
                        if (streak && !soften) d += l / 2;
                        d += (l * P5) / 64 - P5;
                        const int grey = clampByte(m10 + d) * (100 - P3);
                        o[0] = clampByte((clampByte(b10 + d) * P3 + grey) / 100);
                        o[1] = clampByte((clampByte(g10 + d) * P3 + grey) / 100);
                        o[2] = clampByte((clampByte(r10 + d) * P3 + grey) / 100);
                    }
                }
            }
        });
    }

    if (ctx.panel.CheckBox2) softenPass(destination);
    if (ctx.panel.CheckBox3) texturePass(ctx, destination);
}

void RunPencilSketch(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host);
    MainState& m = ctx.main;
    const int sw = m.Image1.width(), sh = m.Image1.height();
    try {
        Bitmap work = SourceBlank(ctx);
        ReportProgress(ctx, 0, 100, 1, 3);
        ctx.processMessages();

        Bitmap wide = widened(m.Image1);
        if (m.PlgBltWorks) {
            m.Image2 = std::move(wide);
            RotateBitmapPlgBlt(m.Image2, float(kTilt), true, kBlack);
        } else {
            RotateBitmapByAngle(ctx, wide, m.Image2, kTilt);
            wide = Bitmap();
        }
        SoftenBitmap(m.Image2);
        DrawPencilSketch(ctx, m.Image2, work);
        if (m.PlgBltWorks) {
            // The turned source has been drawn; the turn back is the largest picture of the run.
            m.Image2 = Bitmap();
            RotateBitmapPlgBlt(work, float(-kTilt), true, kBlack);
            m.Image2 = std::move(work);
        } else {
            RotateBitmapByAngle(ctx, work, m.Image2, -kTilt);
        }
        work = Bitmap();
        ctx.processMessages();

        // The turns leave a larger picture; its source-sized centre is the drawing.
        takeCentre(m.Image2, sw, sh, m.Image2);

        ReportProgress(ctx, 95, 100, 3, 3);
        ctx.processMessages();
        ReportProgress(ctx, 100, 100, 3, 3);
        ctx.processMessages();
        ctx.views.refreshResult();
        host.finalize();
        m.Busy = false;
    } catch (...) {
        // Whatever went wrong (most likely the memory for the turned pictures), the user gets the
        // memory message and no frame or text.
        // The turned source is let go before the turn back; should that turn fail, the result shows
        // the source (shared, no memory needed) rather than nothing.
        if (m.Image2.isEmpty()) m.Image2.assign(m.Image1);
        ReportProgress(ctx, 101, 100, 3, 3);
        ctx.processMessages();
        m.Busy = false;
        host.showMessage(QString::fromLatin1(kNotEnoughMemoryMessage));
        ctx.views.refreshResult();
    }
}

void PreviewPencilSketch(StyleContext& ctx, Bitmap& crop, Bitmap& dst) { tiltedSketch(ctx, crop, dst); }

void RetouchPencilSketch(StyleContext& ctx, Bitmap& patch, Bitmap& dst) {
    // The brush hands over the target holding a copy of the patch; the tilt starts from it.
    const bool targetReady = dst.width() == patch.width() && dst.height() == patch.height();
    Bitmap start;
    start.assign(targetReady ? dst : patch);
    tiltedSketch(ctx, start, dst);
}

void FillPencilSketchRows(StyleRow& row) {
    if (row.index != 0) return;
    row.fullRun = RunPencilSketch;
    row.preview = PreviewPencilSketch;
    row.retouch = RetouchPencilSketch;
    row.largestPicture = largestPicture;
}

}  // namespace styles
