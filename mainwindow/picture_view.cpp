/*
 * Paints the main window's picture views. Each paint builds a fresh bitmap of the view's size: a
 * skin colour, slanted hatch lines and, unless it is turned off, a darkened and blurred shadow
 * along the picture's bottom and right edges. The picture control keeps a copy of its bitmap
 * converted to RGB32. When the control is smaller in both directions, it also keeps a smooth copy
 * at the control's size, cached for that size. pictureAreaChanged patches both copies for one
 * changed rectangle instead of rebuilding them. The view gets its remaining paint settings, and
 * its drop and hover handling, through callbacks its owner sets.
 */
#include "mainwindow/picture_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QUrl>
#include <cmath>
#include <cstring>

#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"

namespace mainwindow {

namespace {

struct SkinColours {
    toolkit::Rgb fill, even, odd;
};

// Skins 1, 2 and 3 have their own colours; any other number takes the last set. even and odd
// colour the alternate hatch lines.
SkinColours coloursOf(int skin) {
    switch (skin) {
    case 1: return {{44, 44, 44}, {50, 50, 50}, {50, 50, 50}};
    case 3: return {{50, 50, 50}, {62, 62, 62}, {62, 62, 62}};
    case 2: return {{171, 171, 173}, {154, 154, 154}, {156, 156, 156}};
    default: return {{232, 232, 232}, {213, 213, 223}, {197, 197, 223}};
    }
}

// Applies `fn` to the part of `out` inside the rectangle (right and bottom excluded), through a copy.
template <typename Fn>
void onRegion(toolkit::Bitmap& out, int left, int top, int right, int bottom, Fn fn) {
    // Clamped to the bitmap. A region left empty after clamping does nothing, so callers may pass
    // rectangles that run past the edges. Rows are copied at 3 bytes per pixel.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, out.width());
    bottom = std::min(bottom, out.height());
    if (right <= left || bottom <= top) return;
    toolkit::Bitmap part(right - left, bottom - top);
    for (int y = top; y < bottom; ++y)
        std::memcpy(part.scanLine(y - top), out.scanLine(y) + 3 * left, size_t(right - left) * 3);
    fn(part);
    for (int y = top; y < bottom; ++y)
        std::memcpy(out.scanLine(y) + 3 * left, part.scanLine(y - top), size_t(right - left) * 3);
}

}  // namespace

void ComposeViewPicture(toolkit::Bitmap& out, const ViewPaintParams& p) {
    const SkinColours c = coloursOf(p.skinNumber);
    out.fill(c.fill);
    const int pw = out.width(), ph = out.height();
    {
        toolkit::Canvas canvas(out);
        canvas.pen().width = 1;
        // Each line leans left by half the main window's width over the view's height, so lines
        // start beyond the right edge to cover it. Example: pw 800 and width 1600 give last = 200,
        // with tops at x 0 to 1600 and bottoms at x -800 to 800.
        const int last = pw / 8 + p.mainWindowWidth / 16;
        for (int i = 0; i <= last; ++i) {
            canvas.pen().color = i % 2 == 0 ? c.even : c.odd;
            canvas.moveTo(8 * i, 0);
            canvas.lineTo(8 * i - p.mainWindowWidth / 2, ph);
        }
    }
    const int L = p.picture.x(), T = p.picture.y(), W = p.picture.width(), H = p.picture.height();
    // No shadow when the picture is hidden, while the zoom repeats, or when the picture reaches
    // past both the right and bottom edges, where no shadow would show.
    if (!p.pictureVisible || p.repeatingZoom || (L + W >= pw && T + H >= ph)) return;

    // Shadow depth: H/35 for pictures under 201 rows, otherwise 7. H = 100 gives n = 2, and H
    // under 35 gives n = 0, which still leaves the single pass j = 0.
    const int n = H < 201 ? H / 35 : 7;
    for (int j = 0; j <= n; ++j) {
        const int s = p.sourceView ? j / 2 : 0;
        // Runs from -35 next to the picture up to -35 + 5n, so the shadow lightens outward. With n
        // = 7 the last pass changes nothing.
        const int percent = j * 5 - 35;
        // The row below the picture, and the column right of it.
        onRegion(out, L + 2 * n + s, T + H + j, L + W + j + 1, T + H + j + 1,
                 [&](toolkit::Bitmap& b) { toolkit::AdjustBrightness(b, percent); });
        onRegion(out, L + W + j, T + 2 * n + s, L + W + j + 1, T + H + j,
                 [&](toolkit::Bitmap& b) { toolkit::AdjustBrightness(b, percent); });
    }
    auto blurTwice = [](toolkit::Bitmap& b) {
        toolkit::BoxBlur3x3(b);
        toolkit::BoxBlur3x3(b);
    };
    // The n-deep bands below and right of the picture are blurred twice, which smooths the steps
    // between the darkened rows.
    onRegion(out, L, T + H, L + W, T + H + n, blurTwice);
    onRegion(out, L + W, T, L + W + n, T + H, blurTwice);
}

ImageControl::ImageControl(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::OpenHandCursor);
}

void ImageControl::setPicture(const toolkit::Bitmap* picture) {
    picture_ = picture;
    pictureChanged();
}

QSize ImageControl::pictureSize() const {
    return picture_ && !picture_->isEmpty() ? QSize(picture_->width(), picture_->height()) : QSize(0, 0);
}

void ImageControl::pictureChanged() {
    // Rebuilt from the bitmap. The cached reduced copy is dropped, so the next reduced paint
    // scales afresh.
    display_ = picture_ && !picture_->isEmpty() ? picture_->toImage().convertToFormat(QImage::Format_RGB32) : QImage();
    scaled_ = QImage();
    if (autoSize_) resize(pictureSize());
    update();
}

void ImageControl::pictureAreaChanged(const QRect& changed) {
    // Falls back to a full rebuild when there is no picture or copy yet, or when the picture's
    // size has changed.
    if (!picture_ || display_.isNull() || display_.size() != pictureSize()) {
        pictureChanged();
        return;
    }
    const QRect area = changed & display_.rect();
    if (area.isEmpty()) return;
    {
        QPainter p(&display_);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // Source mode replaces the copy's pixels instead of blending them in.
        p.drawImage(area.topLeft(), picture_->image().copy(area).convertToFormat(QImage::Format_RGB32));
    }
    // The same part of the control, one pixel wider for the rounding of the scale.
    const double sx = double(width()) / display_.width(), sy = double(height()) / display_.height();
    // Maps the area to control coordinates, widened one pixel on each side. Example: a 100-pixel
    // picture in a 50-pixel control gives sx 0.5, and columns 10 to 19 map to 4 to 11.
    const QRect shown = QRect(QPoint(int(std::floor(area.left() * sx)) - 1, int(std::floor(area.top() * sy)) - 1),
                              QPoint(int(std::ceil((area.right() + 1) * sx)) + 1,
                                     int(std::ceil((area.bottom() + 1) * sy)) + 1)) &
                        rect();
    // The reduced copy is patched only when it exists at the current size. Otherwise the next
    // paint rebuilds it whole.
    if (!scaled_.isNull() && scaled_.size() == size() && !shown.isEmpty()) {
        // The shown part mapped back to picture pixels, widened to whole pixels and clipped to the
        // picture.
        const QRect from = QRectF(shown.x() / sx, shown.y() / sy, shown.width() / sx, shown.height() / sy)
                               .toAlignedRect() &
                           display_.rect();
        QPainter p(&scaled_);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(shown.topLeft(),
                    display_.copy(from).scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    update(shown);
}

void ImageControl::setAutoSize(bool on) {
    autoSize_ = on;
    // Turning auto-size off keeps the current size.
    if (on) resize(pictureSize());
}

void ImageControl::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    if (display_.isNull()) {
        p.fillRect(event->rect(), Qt::white);
        return;
    }
    const QSize target = size();
    if (target == display_.size()) {
        p.drawImage(event->rect(), display_, event->rect());
        return;
    }
    // Both sides must be smaller. A control smaller in only one direction takes the enlarged path
    // below.
    if (target.width() < display_.width() && target.height() < display_.height()) {
        // Reduced: a smooth copy at the control's size, made once per size.
        if (scaled_.size() != target)
            scaled_ = display_.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        p.drawImage(event->rect(), scaled_, event->rect());
        return;
    }
    // Enlarged: only the exposed part is drawn, so a large zoom never builds a huge picture.
    const QRect r = event->rect();
    // The exposed rectangle scaled back to picture coordinates.
    const double sx = double(display_.width()) / target.width();
    const double sy = double(display_.height()) / target.height();
    const QRectF source(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy);
    p.drawImage(QRectF(r), display_, source);
}

PictureView::PictureView(QWidget* parent, bool sourceView)
    : QWidget(parent), image_(new ImageControl(this)), sourceView_(sourceView) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureView::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0) return;
    // Without a callback the defaults apply. The picture's bounds, its visibility and the view
    // kind always come from here, overriding what the callback returned.
    ViewPaintParams params = paintParams ? paintParams() : ViewPaintParams{};
    params.picture = image_->geometry();
    params.pictureVisible = image_->isVisible();
    params.sourceView = sourceView_;
    toolkit::Bitmap composed(width(), height());
    ComposeViewPicture(composed, params);
    QPainter p(this);
    p.drawImage(0, 0, composed.toImage());
}

void PictureView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void PictureView::dropEvent(QDropEvent* event) {
    QStringList files;
    for (const QUrl& u : event->mimeData()->urls())
        if (u.isLocalFile()) files << u.toLocalFile();
    event->acceptProposedAction();
    if (!files.isEmpty() && onFilesDropped) onFilesDropped(files);
}

void PictureView::enterEvent(QEnterEvent*) {
    if (onMouseEnter) onMouseEnter();
}

}  // namespace mainwindow
