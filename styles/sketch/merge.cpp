#include "styles/sketch/merge.h"

#include <QImage>
#include <new>
#include <vector>

#include "styles/run_common.h"
#include "toolkit/canvas.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/row_access.h"
#include "toolkit/texture.h"

namespace styles {

using namespace toolkit;

namespace {

// The mix of every pair of channel values, at (a << 8) | b. Each channel value depends only on the two
// values of that channel, so the linear mix and the multiply layer are worked out once for every pair
// (65 536 of them, against one division by a divisor only known now for every channel of every pixel)
// and looked up.
std::vector<uint8_t> mixTable(int mix, int multiplyWeight, int lighten) {
    if (lighten > 113) lighten = 113;
    const int divisor = 455 - 4 * lighten;
    std::vector<uint8_t> table(65536);
    ParallelFor(0, 256, 32, [&](int a0, int a1) {
        for (int av = a0; av < a1; ++av)
            for (int bv = 0; bv < 256; ++bv) {
                const int t = (bv * mix) / 255 + (av * (255 - mix)) / 255;
                int d = (av * bv) / divisor;
                if (d > 255) d = 255;
                table[size_t(av) << 8 | size_t(bv)] = clampByte((d * multiplyWeight) / 255 + (t * (255 - multiplyWeight)) / 255);
            }
    });
    return table;
}

// Rows of out become the mix of the same rows of a and b (out may be b).
void mixRows(const Bitmap& a, const Bitmap& b, Bitmap& out, const std::vector<uint8_t>& table) {
    const int W = a.width(), H = a.height();
    const ReadRows from(a), with(b);
    const WritableRows rows(out);
    const uint8_t* lookup = table.data();
    ParallelFor(0, H, RowGrain(H, W), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* pa = from[y];
            const uint8_t* pb = with[y];
            uint8_t* po = rows[y];
            for (int k = 0; k < 3 * W; ++k) po[k] = lookup[size_t(pa[k]) << 8 | pb[k]];
        }
    });
}

// Returns false (and changes nothing) when the sizes differ.
bool merge(const Bitmap& a, Bitmap& b, int mix, int multiplyWeight, int lighten) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    checkLimits(a.width(), a.height());
    Bitmap src;
    src.assign(a);  // a shared handle: b may be a itself
    src.setPixelFormat(PixelFormat::pf24bit);
    b.setPixelFormat(PixelFormat::pf24bit);
    const std::vector<uint8_t> table = mixTable(mix, multiplyWeight, lighten);
    // The rows to write are taken first: b's own pixels, so reading b's rows after that reads them too.
    const WritableRows own(b);
    mixRows(src, b, b, table);
    return true;
}

void runMerge(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host, RunStart{false, false});
    const Bitmap& result = ctx.main.Image2;
    const int sw = ctx.main.Image1.width(), sh = ctx.main.Image1.height();
    const int dx = (result.width() - sw) / 2, dy = (result.height() - sh) / 2;
    Bitmap copy = SourceCopy(ctx);
    Bitmap crop;
    if (sw > 0 && sh > 0 && result.width() == sw && result.height() == sh && result.pixelFormat() == PixelFormat::pf24bit) {
        // Without a frame the result is already the source's size: the mix is written straight into a
        // new picture from the source and the result, without a blank picture and a copy first.
        ReportProgress(ctx, 0, 100, 1, 1);
        checkLimits(sw, sh);
        crop = Bitmap::fromImage(QImage(sw, sh, QImage::Format_BGR888));
        if (crop.isEmpty()) throw std::bad_alloc();
        mixRows(copy, result, crop, mixTable(ctx.P(1), ctx.P(2), ctx.P(3)));
        ReportProgress(ctx, 100, 100, 1, 1);
        ctx.views.setCursor(CursorShape::Default);
        ctx.main.Busy = false;
    } else {
        // The centre of the result (a frame made it larger), scaled to the source's size.
        crop = SourceBlank(ctx);
        Canvas(crop).copyRect(Rect{0, 0, sw, sh}, result, Rect{dx, dy, result.width() - dx, result.height() - dy});
        DrawMergeSourceAndResult(ctx, copy, crop);
    }
    EndRun(ctx, host, &crop);
}

void previewMerge(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    // The same rectangle of the result view as the crop took of the source view.
    const int w = crop.width(), h = crop.height();
    const int l = ctx.panel.CropLeft, t = ctx.panel.CropTop;
    Bitmap part(w, h);
    Canvas(part).copyRect(Rect{0, 0, w, h}, ctx.main.Image2, Rect{l, t, l + w, t + h});
    dst = std::move(part);
    DrawMergeSourceAndResult(ctx, crop, dst);
    ApplySoftenAndTexture(ctx, dst, dst);
}

void retouchMerge(StyleContext& ctx, Bitmap& patch, Bitmap& dst) {
    // dst arrives holding the result under the brush.
    DrawMergeSourceAndResult(ctx, patch, dst);
    Canvas(patch).draw(0, 0, dst);
    ApplySoftenAndTexture(ctx, patch, dst);
}

}  // namespace

void MergeSourceAndResultEx(const Bitmap& a, Bitmap& b, int mix, int multiplyWeight, int lighten) {
    merge(a, b, mix, multiplyWeight, lighten);
}

void DrawMergeSourceAndResult(StyleContext& ctx, const Bitmap& a, Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) return;
    ReportProgress(ctx, 0, 100, 1, 1);
    merge(a, b, ctx.P(1), ctx.P(2), ctx.P(3));
    ReportProgress(ctx, 100, 100, 1, 1);
    ctx.views.setCursor(CursorShape::Default);
    ctx.main.Busy = false;
}

void FillMergeRows(StyleRow& row) {
    if (row.index != 13) return;
    row.fullRun = runMerge;
    row.preview = previewMerge;
    row.retouch = retouchMerge;
}

}  // namespace styles
