#include "styles/sketch/vintage.h"

#include <algorithm>
#include <vector>

#include "styles/run_common.h"
#include "toolkit/canvas.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/row_access.h"
#include "toolkit/texture.h"

namespace styles {

using namespace toolkit;

void ApplyVignette(Bitmap& bitmap) {
    const int W = bitmap.width(), H = bitmap.height();
    if (W <= 0 || H <= 0) return;
    checkLimits(W, H);
    Bitmap mask(W, H, PixelFormat::pf24bit, kWhite);
    {
        Canvas c(mask);
        c.pen().style = PenStyle::Solid;
        c.pen().width = 2;
        c.brush().style = BrushStyle::Clear;
        const int h = std::max(W, H) / 2;
        // A 1 x 1 picture has h = 0: no ring to draw (the grey would divide by zero).
        if (h > 0) {
            for (int i = 0; i <= h; ++i) {
                const int level = h - (16 * i) / 10;
                const int v = level * 255 / h;
                c.pen().color = v < 0 ? kBlack : Rgb{uint8_t(v), uint8_t(v), uint8_t(v)};
                c.ellipse(Rect{-i, -i, W + i, H + i});
            }
        }
    }
    const WritableRows rows(bitmap);
    const ReadRows masks(mask);
    ParallelFor(0, H, RowGrain(H, W), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* row = rows[y];
            const uint8_t* m = masks[y];
            for (int i = 0; i < 3 * W; ++i) row[i] = uint8_t((row[i] * m[i]) >> 8);
        }
    });
}

namespace {

// One blur pass in place: inner pixels against their 8 neighbours, then the edges (without their
// corners) against their 5 neighbours inside the picture. Pixels already changed feed the next ones.
// Edges whose neighbours lie outside a picture of one row or one column are left as they are.
void blurPass(std::vector<uint8_t*>& rows, int W, int H, int weight, const std::vector<uint16_t>& div8,
              const std::vector<uint16_t>& div5) {
    const int oEnd = 3 * (W - 1);
    auto inner = [&](const uint8_t* up, uint8_t* cur, const uint8_t* dn, int o) {
        const int s = up[o - 3] + up[o] + up[o + 3] + cur[o - 3] + cur[o + 3] + dn[o - 3] + dn[o] + dn[o + 3];
        cur[o] = uint8_t(div8[size_t(s + weight * cur[o])]);
    };
    // Each byte waits for the one before it in its row, so two rows go at once, the lower one two
    // pixels behind: it then reads the upper row's bytes already changed and its own row below as
    // it was, and the upper row reads the lower one before it changes, as row after row would.
    int top = 1;
    for (; top + 1 <= H - 2; top += 2) {
        const uint8_t* up = rows[size_t(top - 1)];
        uint8_t* a = rows[size_t(top)];
        uint8_t* b = rows[size_t(top + 1)];
        const uint8_t* dn = rows[size_t(top + 2)];
        const int lead = std::min(9, oEnd);
        for (int o = 3; o < lead; ++o) inner(up, a, b, o);
        for (int o = 9; o < oEnd; ++o) {
            inner(up, a, b, o);
            inner(a, b, dn, o - 6);
        }
        for (int o = std::max(3, oEnd - 6); o < oEnd; ++o) inner(a, b, dn, o);
    }
    if (top <= H - 2)
        for (int o = 3; o < oEnd; ++o) inner(rows[size_t(top - 1)], rows[size_t(top)], rows[size_t(top + 1)], o);
    auto edgeRow = [&](int y, int other) {
        uint8_t* cur = rows[size_t(y)];
        const uint8_t* nb = rows[size_t(other)];
        for (int o = 3; o < 3 * (W - 1); ++o) {
            const int s = cur[o - 3] + cur[o + 3] + nb[o - 3] + nb[o] + nb[o + 3];
            cur[o] = uint8_t(div5[size_t(s + weight * cur[o])]);
        }
    };
    if (H >= 2) {
        edgeRow(0, 1);
        edgeRow(H - 1, H - 2);
    }
    auto edgeColumn = [&](int x, int other) {
        for (int y = 1; y <= H - 2; ++y) {
            const uint8_t* up = rows[size_t(y - 1)];
            uint8_t* cur = rows[size_t(y)];
            const uint8_t* dn = rows[size_t(y + 1)];
            for (int ch = 0; ch < 3; ++ch) {
                const int o = 3 * x + ch, n = 3 * other + ch;
                const int s = up[o] + dn[o] + up[n] + cur[n] + dn[n];
                cur[o] = uint8_t(div5[size_t(s + weight * cur[o])]);
            }
        }
    };
    if (W >= 2) {
        edgeColumn(0, 1);
        edgeColumn(W - 1, W - 2);
    }
}

std::vector<uint16_t> divisionTable(int neighbours, int weight) {
    const int divisor = weight + neighbours;
    std::vector<uint16_t> t(size_t(255 * divisor + 1));
    for (size_t n = 0; n < t.size(); ++n) t[n] = uint16_t(int(n) / divisor);
    return t;
}

}  // namespace

void DrawVintagePhoto(StyleContext& ctx, Bitmap& source, Bitmap& destination) {
    ctx.main.Busy = true;
    const bool preview = ctx.previewMode();
    const int W = source.width(), H = source.height();
    checkLimits(W, H);
    source.setPixelFormat(PixelFormat::pf24bit);
    if (!preview) ApplyVignette(source);

    Bitmap paper;
    if (const Bitmap* picture = ctx.assets.find(kOldPaperPicture)) {
        paper.assign(*picture);
        paper.setPixelFormat(PixelFormat::pf24bit);
    }

    destination.setPixelFormat(PixelFormat::pf24bit);
    destination.setBrushColor(kWhite);
    destination.canvasState().pen.color = kWhite;
    destination.setSize(W, H);
    destination.fill(kWhite);

    const int P1 = ctx.P(1), P2 = ctx.P(2), P3 = ctx.P(3), P4 = ctx.P(4), P5 = ctx.P(5);
    const int weight = 255 - P2;
    const int passes = P2 / 10 + 1;
    if (!preview) ReportProgress(ctx, 0, passes, 1, 2);

    std::vector<uint8_t*> rows(size_t(std::max(H, 0)));
    for (int y = 0; y < H; ++y) rows[size_t(y)] = source.scanLine(y);
    const std::vector<uint16_t> div8 = divisionTable(8, weight), div5 = divisionTable(5, weight);
    for (int i = 0; i < passes; ++i) {
        if (!preview) ReportProgress(ctx, i, passes, 1, 2);
        ctx.processMessages();
        blurPass(rows, W, H, weight, div8, div5);
    }

    if (!preview) ReportProgress(ctx, 0, W - 1, 2, 2);

    // The paper repeats every (width - 1) columns and (height - 1) rows: its last column and row are
    // never used.
    const bool hasPaper = !paper.isEmpty();
    const int paperW = hasPaper ? std::max(1, paper.width() - 1) : 1;
    const int paperH = hasPaper ? std::max(1, paper.height() - 1) : 1;
    std::vector<int> paperColumn(size_t(std::max(W, 0)));
    for (int x = 0; x < W; ++x) paperColumn[size_t(x)] = 3 * (x % paperW) + 2;

    const int shift = P5 - 127;
    // Each pixel is toned from its own source pixel and paper pixel alone, so the rows of a group of
    // columns are toned on the pool; each column still gets its own pump and progress step, in column
    // order, as the per-column sweep would give them.
    constexpr int kGroup = 512;
    const ReadRows sourceRows(source), paperRows(paper);
    const WritableRows destinationRows(destination);
    for (int x0 = 0; x0 < W; x0 += kGroup) {
        const int x1 = std::min(W, x0 + kGroup);
        ParallelFor(0, H, RowGrain(H, x1 - x0), [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const uint8_t* s = sourceRows[y];
                uint8_t* d = destinationRows[y];
                const uint8_t* p = hasPaper ? paperRows[y % paperH] : nullptr;
                for (int x = x0; x < x1; ++x) {
                    const int B = s[3 * x], G = s[3 * x + 1], R = s[3 * x + 2];
                    const int pv = p ? p[paperColumn[size_t(x)]] : 190;
                    const int dd = (190 - pv) * P3 / 50;
                    const int R1 = clampByte(R + dd), G1 = clampByte(G + dd), B1 = clampByte(B + dd);
                    const int SR = clampByte((420 * R1 + 769 * G1 + 189 * B1) / 1000);
                    const int SG = clampByte((349 * R1 + 686 * G1 + 168 * B1) / 1000);
                    const int SB = clampByte((272 * R1 + 534 * G1 + 131 * B1) / 1000);
                    const int TR = SR * P1 / 255 + R * (255 - P1) / 255;
                    const int TG = SG * P1 / 255 + G * (255 - P1) / 255;
                    const int TB = SB * P1 / 255 + B * (255 - P1) / 255;
                    const int grey = (R1 + G1 + B1) / 3;
                    const int greyPart = grey * (255 - P4) / 255;
                    d[3 * x + 2] = clampByte(shift + TR * P4 / 255 + greyPart);
                    d[3 * x + 1] = clampByte(shift + TG * P4 / 255 + greyPart);
                    d[3 * x] = clampByte(shift + TB * P4 / 255 + greyPart);
                }
            }
        });
        for (int x = x0; x < x1; ++x) {
            ctx.processMessages();
            if (!preview) ReportProgress(ctx, x, W - 1, 2, 2);
        }
    }

    if (!preview) ReportProgress(ctx, 100, 100, 2, 2);
    ctx.main.Busy = false;
}

void RunVintagePhoto(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host);
    Bitmap copy = SourceCopy(ctx);
    Bitmap blank = SourceBlank(ctx);
    DrawVintagePhoto(ctx, copy, blank);
    EndRun(ctx, host, &blank);
}

void PreviewVintagePhoto(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    // The preview runs this style with Busy set, as a full-size run would.
    ctx.main.Busy = true;
    DrawVintagePhoto(ctx, crop, dst);
    ApplySoftenAndTexture(ctx, dst, dst);
}

void RetouchVintagePhoto(StyleContext& ctx, Bitmap& region, Bitmap& target) {
    DrawVintagePhoto(ctx, region, target);
    region.assign(target);
    ApplySoftenAndTexture(ctx, region, target);
}

}  // namespace styles
