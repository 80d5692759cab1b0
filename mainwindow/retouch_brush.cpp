/*
 * Implements the retouch brush in three parts: arithmetic on bitmaps and the coverage map,
 * RetouchStroke for one stroke's backup and mask, and RetouchBrush, which ties them to the main
 * window's result view. A press calls begin and each move with the left button calls dab. A
 * release goes through finishStroke, which dabs once more and calls render: the backup is
 * restored, the current style is rendered over the touched box and blended in, and end clears the
 * stroke. The coverage map in MainState is shared: dabs lower its cells, TouchedRegion and
 * BlendThroughCoverage read them, and finishStroke sets them back to 255.
 */
#include "mainwindow/retouch_brush.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>
#include <cstring>

#include "mainwindow/commands.h"
#include "mainwindow/main_window.h"
#include "platform/questions.h"
#include "styles/registry.h"
#include "toolkit/canvas.h"
#include "toolkit/numbers.h"
#include "toolkit/resample.h"
#include "toolkit/vector_state.h"

namespace mainwindow {

using toolkit::Bitmap;
using toolkit::CoverageMap;

namespace {

// StampManualBrush throws RangeError for a patch or mask taller than this, before it changes any
// pixel.
constexpr int kPatchRows = 512;     // the dab's row tables
// render throws RangeError for a touched region taller than kRegionRows or at least kRegionColumns
// wide.
constexpr int kRegionRows = 15001;  // the region's row tables
constexpr int kRegionColumns = 32768;
constexpr int kMargin = 10;         // pixels rendered around the touched box

// View pixels to picture pixels, with the zoom in percent: 300 at zoom 200 gives 150. The 64-bit
// product cannot overflow, and a zoom below 1 counts as 1.
int toPicture(int viewPosition, int zoom) { return int(int64_t(viewPosition) * 100 / std::max(1, zoom)); }

// Whether every cell of the row is 255, eight at a time.
bool untouched(const uint8_t* row, int width) {
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        uint64_t v;
        // memcpy reads eight bytes at any alignment; all 64 bits set means eight cells of 255. For
        // a width of 13, one word is checked here and the last 5 cells below.
        std::memcpy(&v, row + x, 8);
        if (v != ~uint64_t(0)) return false;
    }
    for (; x < width; ++x)
        if (row[x] != 255) return false;
    return true;
}

// A copy of the picture's rectangle (x, y, w, h); the part outside the picture is white.
Bitmap copyOf(const Bitmap& picture, int x, int y, int w, int h) {
    Bitmap part(w, h);
    // Both rectangles are given by their two corners, so the source ends at x + w and y + h.
    toolkit::Canvas(part).copyRect(toolkit::Rect{0, 0, w, h}, picture, toolkit::Rect{x, y, x + w, y + h});
    return part;
}

}  // namespace

// The round cursor over the result view: the picture of cursor 2, its hot spot on the pointer. It lets
// the mouse through to the view beneath.
class BrushRing : public QWidget {
public:
    explicit BrushRing(QWidget* parent) : QWidget(parent) {
        // Mouse events pass through the ring to the view beneath, and with no system background
        // only the picture's pixels are painted; the ring stays hidden until placeRing shows it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }
    void setPicture(const QImage& picture) {
        picture_ = picture;
        // The widget takes the picture's size, so the picture drawn at (0, 0) fills it exactly.
        resize(picture.size());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, picture_);
    }

private:
    QImage picture_;
};

// ---------------------------------------------------------------------------------------------
// The arithmetic

int BrushMaskSide(int size, bool doubled) {
    // Size 7 gives 8, or 16 doubled; size 10 stays 10, or 20 doubled.
    const int even = size % 2 == 0 ? size : size + 1;
    return doubled ? 2 * even : even;
}

void StampManualBrush(Bitmap& patch, const Bitmap& mask, CoverageMap& coverage, int X0, int Y0, int strength) {
    if (patch.height() > kPatchRows || mask.height() > kPatchRows) throw toolkit::RangeError();
    // Only the part where the patch and the mask overlap is stamped.
    const int w = std::min(patch.width(), mask.width()), h = std::min(patch.height(), mask.height());
    for (int i = 0; i < h; ++i) {
        const uint8_t* m = mask.scanLine(i);
        uint8_t* p = patch.scanLine(i);
        const int y = Y0 + i;
        // Rows outside the map still tint the patch, but no coverage is recorded for them.
        uint8_t* cells = y >= 0 && y < coverage.height() ? coverage.row(y) : nullptr;
        for (int j = 0; j < w; ++j) {
            // Each pixel is three bytes in the order blue, green, red.
            const int mB = m[3 * j], mG = m[3 * j + 1], mR = m[3 * j + 2];
            // Mask red below 250 counts as dark. With mask channels at 100, a patch red of 30
            // becomes max(50, 30) = 50. A mask green of 20 pulls a patch green of 200 down to 60.
            if (mR < 250) {
                // A marker on screen only: red and blue up, green down, most where the mask is darkest.
                p[3 * j + 2] = uint8_t(std::max(150 - mR, int(p[3 * j + 2])));
                p[3 * j + 1] = uint8_t(std::min(3 * mG, int(p[3 * j + 1])));
                p[3 * j] = uint8_t(std::max(150 - mB, int(p[3 * j])));
            }
            const int x = X0 + j;
            if (cells && x >= 0 && x < coverage.width()) {
                // A cell is only ever lowered, so where dabs overlap it keeps the strongest cover;
                // lower means more of the rendered style in BlendThroughCoverage.
                const int v = panel::ApplyStrength(mR, strength);
                if (v < cells[x]) cells[x] = uint8_t(v);
            }
        }
    }
}

QRect TouchedRegion(const CoverageMap& coverage) {
    const int W = coverage.width(), H = coverage.height();
    // left starts at W and right at -1, so the first touched row sets both.
    int top = -1, bottom = -1, left = W, right = -1;
    for (int y = 0; y < H; ++y) {
        const uint8_t* row = coverage.row(y);
        if (untouched(row, W)) continue;
        if (top < 0) top = y;
        bottom = y;
        int x = 0;
        while (row[x] == 255) ++x;
        left = std::min(left, x);
        x = W - 1;
        while (row[x] == 255) --x;
        right = std::max(right, x);
    }
    if (top < 0) return QRect();
    // One touched cell at (50, 30) gives top 20, left 40, bottom 40 and right 60, so QRect(40, 20,
    // 20, 20); the bottom and right clamp at H and W.
    top = std::max(top - kMargin, 0);
    left = std::max(left - kMargin, 0);
    bottom = std::min(bottom + kMargin, H);
    right = std::min(right + kMargin, W);
    return QRect(left, top, right - left, bottom - top);
}

QPoint RetouchFrameOffset(QSize sourceView, QSize resultView, int zoom, QPoint framedPicture, int margin) {
    // When the result view is no larger in either direction, there is no offset.
    if (sourceView.width() >= resultView.width() || sourceView.height() >= resultView.height()) return QPoint();
    // A custom frame position above 0 in either coordinate wins: margin 40 with a position of (15,
    // 0) gives (35, 20).
    if (framedPicture.x() > 0 || framedPicture.y() > 0)
        return QPoint(margin / 2 + framedPicture.x(), margin / 2 + framedPicture.y());
    // Otherwise, half the view difference in picture pixels: views of 400 x 300 and 600 x 500 at
    // zoom 200 give (50, 50).
    return QPoint(toPicture((resultView.width() - sourceView.width()) / 2, zoom),
                  toPicture((resultView.height() - sourceView.height()) / 2, zoom));
}

void BlendThroughCoverage(Bitmap& region, const Bitmap& target, const CoverageMap& coverage, QPoint origin) {
    const int w = std::min(region.width(), target.width()), h = std::min(region.height(), target.height());
    for (int y = 0; y < h; ++y) {
        const int cy = origin.y() + y;
        if (cy < 0 || cy >= coverage.height()) continue;
        const uint8_t* cells = coverage.row(cy);
        uint8_t* r = region.scanLine(y);
        const uint8_t* t = target.scanLine(y);
        // Columns are clipped to the map: with origin.x at -5, the blend starts at x = 5.
        const int x0 = std::max(0, -origin.x()), x1 = std::min(w, coverage.width() - origin.x());
        for (int x = x0; x < x1; ++x) {
            const int m = cells[origin.x() + x];
            // 255 keeps the region pixel. With m = 128, target 200 and region 100, the channel
            // becomes (200 x 127 + 100 x 128) / 255 = 149.
            if (m == 255) continue;
            for (int c = 3 * x; c < 3 * x + 3; ++c) r[c] = uint8_t((t[c] * (255 - m) + r[c] * m) / 255);
        }
    }
}

void ProcessManualBrush(toolkit::StyleContext& ctx, Bitmap& region, Bitmap& target) {
    const styles::StyleRow* row = styles::FindStyle(ctx.panel.StyleIndex);
    toolkit::CleanVectorState();  // the events handled before may have left them in use
    // With no style row, or a row without a retouch variant, target stays as it came.
    if (row && row->retouch) row->retouch(ctx, region, target);
}

// ---------------------------------------------------------------------------------------------
// The stroke

void RetouchStroke::begin(toolkit::StyleContext& ctx, const Bitmap& brushShape, int maskSide) {
    toolkit::MainState& m = ctx.main;
    // A copy of its own now, so that the first dab does not pay for it.
    ManualBrushBackup.assign(m.Image2);
    ManualBrushBackup.image().detach();
    ManualBrushStroking = true;
    // Cells are indexed in result-picture pixels, so the map takes the result's size.
    m.BrushCoverageMap.resize(m.Image2.width(), m.Image2.height());
    ManualBrushMask = Bitmap(maskSide, maskSide);
    // The brush shape is resampled to S x S.
    toolkit::SmoothResize(brushShape, ManualBrushMask);
}

QRect RetouchStroke::dab(toolkit::StyleContext& ctx, int px, int py, int strength) {
    toolkit::MainState& m = ctx.main;
    // With S = 20, half is 10, so a dab at (100, 100) covers 90 to 109.
    const int S = ManualBrushMask.width(), half = S / 2;
    // After end the mask is empty, so a dab then changes nothing and returns an empty rectangle.
    if (S <= 0 || m.Image2.isEmpty()) return QRect();
    const int x0 = px - half, y0 = py - half;
    // The pixels under the dab are copied, stamped and drawn back, so the tint lands in the result
    // itself until render restores the backup.
    Bitmap patch = copyOf(m.Image2, x0, y0, S, S);
    StampManualBrush(patch, ManualBrushMask, m.BrushCoverageMap, x0, y0, strength);
    toolkit::Canvas(m.Image2).draw(x0, y0, patch);
    // Clipped to the picture: a dab at (3, 3) with S = 20 starts at (-7, -7) and returns (0, 0,
    // 13, 13).
    return QRect(x0, y0, S, S) & QRect(0, 0, m.Image2.width(), m.Image2.height());
}

QRect RetouchStroke::render(toolkit::StyleContext& ctx, QPoint offset, const std::function<void()>& beforeRender) {
    toolkit::MainState& m = ctx.main;
    // Read before the backup is restored; restoring the picture does not touch the map.
    const QRect region = TouchedRegion(m.BrushCoverageMap);
    // The tinted dabs go: the result is as the stroke found it.
    if (!ManualBrushBackup.isEmpty()) m.Image2.assign(ManualBrushBackup);
    // The backup is dropped whatever happens next, so a second render has nothing to restore.
    ManualBrushBackup = Bitmap();
    if (region.isEmpty()) return region;
    if (region.height() > kRegionRows || region.width() >= kRegionColumns) throw toolkit::RangeError();
    const int l = region.x(), t = region.y(), w = region.width(), h = region.height();
    // Result pixel (l, t) matches source pixel (l, t) minus the frame offset.
    Bitmap source = copyOf(m.Image1, l - offset.x(), t - offset.y(), w, h);
    // Style 13 renders onto a copy of the result part; every other style renders onto a copy of
    // the source part.
    Bitmap target = ctx.panel.StyleIndex == 13 ? copyOf(m.Image2, l, t, w, h) : source;
    if (beforeRender) beforeRender();
    ProcessManualBrush(ctx, source, target);
    // These are the result's pixels with the tint already undone, blended with the rendering and
    // drawn back at the region's corner.
    Bitmap before = copyOf(m.Image2, l, t, w, h);
    BlendThroughCoverage(before, target, m.BrushCoverageMap, QPoint(l, t));
    toolkit::Canvas(m.Image2).draw(l, t, before);
    return region;
}

void RetouchStroke::end() {
    // Once the mask and backup are cleared, dab does nothing until the next begin.
    ManualBrushMask = Bitmap();
    ManualBrushBackup = Bitmap();
    ManualBrushStroking = false;
}

// ---------------------------------------------------------------------------------------------
// The main window's side

RetouchBrush::RetouchBrush(MainWindow& window) : w_(window) {
    // A child of ScrollBox2, so placeRing works in the box's coordinates.
    ring_ = new BrushRing(w_.ScrollBox2);
    Commands& c = w_.commands();
    c.brushSize = [this] { return settings.TrackBar1; };
    c.setBrushSize = [this](int size) {
        // When Form13 exists, its own setBrushSize handles the size; otherwise the size is
        // clamped, the cursor rebuilt and shown here.
        if (panel::RetouchForm* f = form()) {
            f->setBrushSize(size);
            return;
        }
        settings.TrackBar1 = std::clamp(size, panel::kBrushSizeMin, panel::kBrushSizeMax);
        panel::CreateCursor(settings, viewZoom());
        setResultCursor(2);
    };
}

RetouchBrush::~RetouchBrush() = default;

panel::RetouchForm* RetouchBrush::form() const {
    // Null when Form13 is not registered or is not a RetouchForm.
    return dynamic_cast<panel::RetouchForm*>(w_.commands().window(QStringLiteral("Form13")));
}

QWidget* RetouchBrush::ring() const { return ring_; }

int RetouchBrush::viewZoom() const { return w_.zoom(); }

QRect RetouchBrush::mainWindowFrame() const { return w_.frameGeometry(); }

void RetouchBrush::showPanel() { w_.showPanel(); }

void RetouchBrush::setResultCursor(int number) {
    // The ring is shown only for cursor 2, with the mode on and a cursor picture present; every
    // other case shows cursor 3, the open hand.
    const bool ringShown = number == 2 && w_.ctx.main.ManualBrushActive && !settings.Cursor2.isNull();
    resultCursor_ = ringShown ? 2 : 3;
    if (ringShown) {
        ring_->setPicture(settings.Cursor2);
        // Mouse tracking lets moves without a button reach mouseMove, so the ring follows the
        // pointer.
        w_.Image2->setMouseTracking(true);
        w_.Image2->setCursor(Qt::BlankCursor);
        const QPoint inBox = w_.ScrollBox2->mapFromGlobal(QCursor::pos());
        // The ring is placed at once only if the pointer is over the view; otherwise the next move
        // places it.
        if (w_.Image2->geometry().contains(inBox) && w_.Image2->underMouse()) placeRing(inBox);
    } else {
        ring_->hide();
        w_.Image2->setMouseTracking(false);
        w_.Image2->setCursor(Qt::OpenHandCursor);
    }
}

void RetouchBrush::placeRing(QPoint inBox) {
    if (resultCursor_ != 2) return;
    // With the pointer at (100, 80) and a hot spot at (12, 12), the ring goes to (88, 68).
    ring_->move(inBox - settings.Cursor2HotSpot);
    ring_->show();
    ring_->raise();
}

void RetouchBrush::mouseLeft() { ring_->hide(); }

void RetouchBrush::zoomChanged() {
    if (!w_.ctx.main.ManualBrushActive) return;
    // The old cursor is destroyed before one is built for the new zoom.
    panel::DestroyCursor(settings);
    panel::CreateCursor(settings, viewZoom());
    setResultCursor(2);
}

void RetouchBrush::Button4Click() {
    toolkit::MainState& m = w_.ctx.main;
    if (!m.ManualBrushActive) {
        // A stroke whose release never came (refused while busy, or the mode ended under it) does not
        // carry its picture into the new mode.
        stroke.end();
        w_.closePanel();
        w_.ctx.flags.AbortRequested = true;  // a running preview stops
        panel::CreateCursor(settings, viewZoom());
        m.ManualBrushActive = true;
        // This must follow setting ManualBrushActive, because setResultCursor shows the ring only
        // while the mode is on.
        setResultCursor(2);
        // Sized to the result picture: the view is that picture times the zoom, which at a large zoom
        // would ask for a map a hundred times too big.
        m.BrushCoverageMap.resize(m.Image2.width(), m.Image2.height());
        w_.SaveToHistory(2);  // the first stroke can be undone
        // The retouch window is shown only when it is registered.
        if (form()) w_.commands().showWindow(QStringLiteral("Form13"));
        return;
    }
    m.ManualBrushActive = false;
    // Turning the mode off frees the map; the next Button4Click sizes it again.
    m.BrushCoverageMap.release();
    panel::DestroyCursor(settings);
    if (panel::RetouchForm* f = form(); f && f->isVisible()) f->close();  // its close handler runs
    setResultCursor(3);
}

bool RetouchBrush::mouseDown(QPoint) {
    toolkit::StyleContext& ctx = w_.ctx;
    if (!ctx.main.ManualBrushActive) return false;
    // A second press during a stroke is taken and ignored.
    if (stroke.ManualBrushStroking) return true;
    if (w_.panelVisible()) {
        ctx.flags.AbortRequested = true;
        w_.closePanel();
        // Pending events run, so the panel's close finishes before the stroke starts.
        QCoreApplication::processEvents();
    }
    stroke.begin(ctx, settings.Image4, BrushMaskSide(settings.TrackBar1, settings.CheckBox1));
    return true;
}

bool RetouchBrush::mouseMove(QPoint position, Qt::MouseButtons buttons) {
    toolkit::StyleContext& ctx = w_.ctx;
    toolkit::MainState& m = ctx.main;
    if (!m.ManualBrushActive) return false;
    // While a frame is being drawn, the brush takes the event and does nothing.
    if (m.DrawingFrame) return true;
    ImageControl* image = w_.Image2;
    // The position is on the picture control; adding the control's position gives box coordinates.
    const QPoint inBox = position + image->pos();
    placeRing(inBox);

    // Busy keeps moves from re-entering a dab; moves that arrive while busy are dropped.
    if (stroke.ManualBrushStroking && (buttons & Qt::LeftButton) && !m.Busy) {
        m.Busy = true;
        const int z = w_.zoom();
        const QRect changed = stroke.dab(ctx, toPicture(position.x(), z), toPicture(position.y(), z), settings.TrackBar2);
        image->pictureAreaChanged(changed);
        m.Busy = false;
    }

    // Near an edge of the box the result scrolls, the faster the nearer, while it reaches beyond it;
    // the source follows, centred on the result.
    const int W = w_.ScrollBox2->width(), H = w_.ScrollBox2->height();
    const int cx = inBox.x(), cy = inBox.y();
    bool moved = false;
    auto shift = [&](int dx, int dy) {
        image->move(image->x() + dx, image->y() + dy);
        moved = true;
    };
    // Scrolling needs the picture to still reach past that edge. At cy = 20 the picture moves (50
    // - 20) / 3 + 1 = 11 pixels down; with H = 400 and cy = 390, it moves 40 / 3 + 1 = 14 pixels
    // up.
    if (cy < 50 && image->y() < 0) shift(0, (50 - cy) / 3 + 1);
    if (cx < 50 && image->x() < 0) shift((50 - cx) / 3 + 1, 0);
    if (cy > H - 50 && image->y() + image->height() > H) shift(0, -(std::abs((H - 50 - cy) / 3) + 1));
    if (cx > W - 50 && image->x() + image->width() > W) shift(-(std::abs((W - 50 - cx) / 3) + 1), 0);
    if (moved) {
        // The source is centred on the result, so the two views keep scrolling together.
        w_.Image1->move(image->x() + (image->width() - w_.Image1->width()) / 2,
                        image->y() + (image->height() - w_.Image1->height()) / 2);
        w_.ScrollBox1->update();
        w_.ScrollBox2->update();
    }
    return true;
}

bool RetouchBrush::mouseUp(QPoint position) {
    toolkit::StyleContext& ctx = w_.ctx;
    if (!ctx.main.ManualBrushActive) return false;
    // The drag flags are cleared on every release in this mode.
    w_.MouseDragging = false;
    w_.TextDragging = false;
    // While busy or while a preview is pending, the stroke stays open, and a later release
    // finishes it.
    if (ctx.main.Busy || ctx.panel.PreviewStyle != 0) return true;
    if (stroke.ManualBrushStroking) finishStroke(position);
    return true;
}

void RetouchBrush::finishStroke(QPoint position) {
    toolkit::StyleContext& ctx = w_.ctx;
    toolkit::MainState& m = ctx.main;
    toolkit::PanelState& p = ctx.panel;
    p.PreviewStyle = p.StyleIndex;  // the preview and the conversion timer wait
    m.Busy = true;
    const int z = w_.zoom();
    // Without a frames window, the custom frame position counts as (0, 0).
    const QPoint framed = framedPicturePosition ? framedPicturePosition() : QPoint();
    const QPoint offset = RetouchFrameOffset(w_.Image1->size(), w_.Image2->size(), z, framed, m.Frame.Margin);
    QRect region;
    try {
        // One last dab at the release point before the re-render.
        stroke.dab(ctx, toPicture(position.x(), z), toPicture(position.y(), z), settings.TrackBar2);
        region = stroke.render(ctx, offset, [this] {
            // A visible panel would make the styles draw their preview instead.
            if (QWidget* panelWindow = w_.commands().window(QStringLiteral("Form4")); panelWindow && panelWindow->isVisible())
                panelWindow->hide();
        });
    } catch (const std::exception& e) {
        // The stroke ends cleanly: the result as it was, and the brush ready for the next one.
        if (!stroke.ManualBrushBackup.isEmpty()) m.Image2.assign(stroke.ManualBrushBackup);
        // An empty region makes the whole picture repaint below.
        region = QRect();
        platform::ShowMessage(&w_, QString::fromUtf8(e.what()));
    }
    if (!region.isEmpty()) {
        w_.Label4->setText(w_.panelStyleName() + QStringLiteral("   "));
        w_.Image2->pictureAreaChanged(region);
    } else {
        w_.Image2->pictureChanged();
    }
    m.Busy = false;
    // The map stays allocated and goes back to 255 for the next stroke.
    if (!m.BrushCoverageMap.empty()) m.BrushCoverageMap.fill(255);
    // Only for style 13 is PreviewStyle reset here; for other styles it keeps the style index, and
    // mouseUp ignores releases until it is 0 again.
    if (p.StyleIndex == 13) {
        m.Busy = false;
        p.PreviewStyle = 0;
    }
    // A stroke that touched no pixel of the picture changed nothing and stores no step.
    if (!region.isEmpty()) w_.SaveToHistory(2);
    // Focus goes back to the retouch window if it is open.
    if (panel::RetouchForm* f = form(); f && f->isVisible()) {
        f->activateWindow();
        f->setFocus();
    }
    // end runs last, after dab and render have used the mask and the backup.
    stroke.end();
}

}  // namespace mainwindow
