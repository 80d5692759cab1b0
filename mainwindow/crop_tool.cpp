/*
 * CropModel works on the picture itself: press keeps a 24-bit copy and a brightened copy of it,
 * each drag puts the previous rectangle's area back from the copy and paints the new rectangle
 * from the brightened copy inside a dotted outline, release turns the two corners into the
 * rectangle to cut, and restore puts the whole copy back. CropTool maps the two views' mouse
 * events onto the model in the order press, drag, release, with view positions turned into picture
 * pixels by the zoom. It accepts moves and the release only from the view where the drag began,
 * scrolls both views near the box edges, and on a non-empty rectangle asks, restores, crops, saves
 * a history step and lays the window out again.
 */
#include "mainwindow/crop_tool.h"

#include <algorithm>

#include "languages/text_table.h"
#include "mainwindow/commands.h"
#include "mainwindow/main_window.h"
#include "platform/questions.h"
#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/resample.h"

namespace mainwindow {

using toolkit::Bitmap;

namespace {

// View position to picture pixels: 150 at zoom 50 gives 300. The 64-bit product keeps large
// positions from overflowing, and a zoom below 1 counts as 1.
int toPicture(int viewPosition, int zoom) { return int(int64_t(viewPosition) * 100 / std::max(1, zoom)); }

// A dotted line from (x0, y0) toward (x1, y1), the end point excluded: black dots with white gaps. The
// pattern runs on from one call to the next through `dot`, as one pen draws the whole outline.
void dottedLine(Bitmap& picture, int x0, int y0, int x1, int y1, int& dot) {
    // dx and dy are -1, 0 or 1, and steps is the longer of the two distances, so the axis-aligned
    // lines drawn here visit every pixel. For (0,0) to (3,0) the pixels 0, 1 and 2 get black,
    // white, black, and dot ends at 3.
    const int dx = (x1 > x0) - (x1 < x0), dy = (y1 > y0) - (y1 < y0);
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    const int w = picture.width(), h = picture.height();
    for (int k = 0; k < steps; ++k, ++dot) {
        const int x = x0 + k * dx, y = y0 + k * dy;
        // Points outside the picture are skipped, but dot still advances, so the pattern keeps its
        // place along the outline.
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        toolkit::setPixel24(picture.scanLine(y), x, dot % 2 == 0 ? toolkit::kBlack : toolkit::kWhite);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The model

void CropModel::press(const Bitmap& picture, int x, int y, int zoom) {
    CropStartX = toPicture(x, zoom);
    CropStartY = toPicture(y, zoom);
    CropDragging = true;
    Bitmap holder;
    // The copies are taken through As24bit, with holder as its second bitmap, so that they match
    // the 24-bit pixels that dottedLine writes.
    CropBackup.assign(toolkit::As24bit(picture, holder));
    CropHighlight.assign(CropBackup);
    toolkit::AdjustBrightness(CropHighlight, 55);
    // With the last position at the press, the first drag erases only the 3 by 3 pixels around the
    // start corner.
    LastMouseX = x;
    LastMouseY = y;
}

QRect CropModel::drag(Bitmap& picture, int x, int y, int zoom, int pictureWidth, int pictureHeight) {
    toolkit::Canvas canvas(picture);
    // The last rectangle, grown by one pixel on every side, comes back from the copy.
    const int lastX = toPicture(LastMouseX, zoom), lastY = toPicture(LastMouseY, zoom);
    const toolkit::Rect erased{std::min(CropStartX, lastX) - 1, std::min(CropStartY, lastY) - 1,
                               std::max(CropStartX, lastX) + 1, std::max(CropStartY, lastY) + 1};
    canvas.copyRect(erased, CropBackup, erased);
    LastMouseX = x;
    LastMouseY = y;

    const int px = toPicture(x, zoom), py = toPicture(y, zoom);
    // The new rectangle is clamped to the picture: left and top at 0, right and bottom at the last
    // column and row the view gives.
    const int left = std::max(std::min(CropStartX, px), 0), top = std::max(std::min(CropStartY, py), 0);
    const int right = std::min(std::max(CropStartX, px), pictureWidth - 1);
    const int bottom = std::min(std::max(CropStartY, py), pictureHeight - 1);
    const toolkit::Rect shown{left, top, right, bottom};
    canvas.copyRect(shown, CropHighlight, shown);
    // dot starts at 0 on every drag, so the pattern always begins at the top-left corner; each
    // line leaves out its end point, which is the next line's start, so each corner is drawn once.
    int dot = 0;
    dottedLine(picture, left, top, right, top, dot);
    dottedLine(picture, right, top, right, bottom, dot);
    dottedLine(picture, right, bottom, left, bottom, dot);
    dottedLine(picture, left, bottom, left, top, dot);

    // QRect from two corners includes both corners; the union of the erased and the new area,
    // clipped to the bitmap, is what the view must repaint.
    const QRect a(QPoint(erased.left, erased.top), QPoint(erased.right, erased.bottom));
    const QRect b(QPoint(left, top), QPoint(right, bottom));
    return (a | b) & QRect(0, 0, picture.width(), picture.height());
}

QRect CropModel::release(int x, int y, int zoom, int pictureWidth, int pictureHeight) {
    const int px = toPicture(x, zoom), py = toPicture(y, zoom);
    // The end is one past the release pixel. Dragging left swaps the corners: start 50 and a
    // release at 20 give x2 = 50 and a start of 19, 31 columns; start 20 and a release at 50 give
    // x2 = 51, also 31 columns.
    int x2 = px + 1, y2 = py + 1;
    if (x2 < CropStartX) {
        x2 = CropStartX;
        CropStartX = px - 1;
    }
    if (y2 < CropStartY) {
        y2 = CropStartY;
        CropStartY = py - 1;
    }
    CropStartX = std::max(CropStartX, 0);
    CropStartY = std::max(CropStartY, 0);
    x2 = std::min(x2, pictureWidth - 1);
    y2 = std::min(y2, pictureHeight - 1);
    CropMode = CropDragging = false;
    // x2 and y2 are excluded: a press on the last column, or a drag of one pixel to the left or up,
    // holds no pixel at all.
    if (x2 <= CropStartX || y2 <= CropStartY) return QRect();
    return QRect(CropStartX, CropStartY, x2 - CropStartX, y2 - CropStartY);
}

// The copy is drawn back only when one exists; both copies are then emptied, so a second restore
// changes nothing.
void CropModel::restore(Bitmap& picture) {
    if (!CropBackup.isEmpty()) toolkit::Canvas(picture).draw(0, 0, CropBackup);
    CropBackup = Bitmap();
    CropHighlight = Bitmap();
}

// ---------------------------------------------------------------------------------------------
// The main window's side

CropTool::CropTool(MainWindow& window) : w_(window) { w_.commands().cropStart = [this] { CropStart(); }; }

void CropTool::CropStart() {
    w_.closeRetouchWindow();  // ends the retouch mode
    w_.Image1->setCursor(Qt::CrossCursor);
    w_.Image2->setCursor(Qt::CrossCursor);
    model.arm();
    // Holds the main window's commands back until the next idle moment.
    w_.ctx.main.Busy = true;
}

bool CropTool::mouseDown(bool resultView, QPoint position) {
    // False lets the view's own mouse handling run while the tool is not armed.
    if (!model.CropMode) return false;
    // In full screen, or on the result view while busy, the event is taken but no press happens,
    // so no drag starts.
    if (w_.FullScreenShown || (resultView && w_.ctx.main.Busy)) return true;
    const Bitmap& picture = resultView ? w_.ctx.main.Image2 : w_.ctx.main.Image1;
    model.press(picture, position.x(), position.y(), w_.zoom());
    // Later moves and the release are taken only from this view.
    dragOnResult_ = resultView;
    return true;
}

bool CropTool::mouseMove(bool resultView, QPoint position) {
    if (!model.CropMode) return false;
    if (!model.CropDragging || resultView != dragOnResult_ || w_.ctx.main.DrawingFrame) return true;
    PictureView* box = resultView ? w_.ScrollBox2 : w_.ScrollBox1;
    ImageControl* image = resultView ? w_.Image2 : w_.Image1;
    // Near an edge of the box both views scroll, 4 pixels a move, while the picture reaches beyond it.
    const QPoint c = position + image->pos();
    const int W = box->width(), H = box->height();
    int dx = 0, dy = 0;
    if (c.x() < 10 && image->x() < 0) dx = 4;
    if (c.x() > W - 10 && image->x() + image->width() > W) dx = -4;
    if (c.y() < 10 && image->y() < 0) dy = 4;
    if (c.y() > H - 10 && image->y() + image->height() > H) dy = -4;
    if (dx != 0 || dy != 0) {
        w_.Image1->move(w_.Image1->pos() + QPoint(dx, dy));
        w_.Image2->move(w_.Image2->pos() + QPoint(dx, dy));
        w_.refreshViews();
    }
    const int z = w_.zoom();
    Bitmap& picture = resultView ? w_.ctx.main.Image2 : w_.ctx.main.Image1;
    const QRect changed =
        model.drag(picture, position.x(), position.y(), z, toPicture(image->width(), z), toPicture(image->height(), z));
    image->pictureAreaChanged(changed);
    return true;
}

bool CropTool::mouseUp(bool resultView, QPoint position) {
    if (!model.CropMode) return false;
    toolkit::MainState& m = w_.ctx.main;
    // On the result view, a release while busy or while PreviewStyle is non-zero is taken and
    // ignored, and the drag stays open.
    if (resultView && (m.Busy || w_.ctx.panel.PreviewStyle != 0)) return true;
    // A press that started no drag (it came while the result view was busy) leaves the tool armed.
    if (!model.CropDragging || resultView != dragOnResult_) return true;
    ImageControl* image = resultView ? w_.Image2 : w_.Image1;
    Bitmap& picture = resultView ? m.Image2 : m.Image1;
    const int z = w_.zoom();
    const QRect cut =
        model.release(position.x(), position.y(), z, toPicture(image->width(), z), toPicture(image->height(), z));
    w_.Image1->setCursor(Qt::OpenHandCursor);
    w_.Image2->setCursor(Qt::OpenHandCursor);
    w_.ScrollBox1->unsetCursor();
    w_.ScrollBox2->unsetCursor();

    if (cut.isEmpty()) {
        // Nothing to cut: no question and no history step, the picture as it was.
        model.restore(picture);
        image->pictureChanged();
        m.Busy = false;
        return true;
    }

    // The panel is closed while the question shows and reopened afterwards.
    const bool panelShown = w_.panelVisible();
    if (panelShown) w_.closePanel();
    const platform::Answer answer = platform::AskOkCancel(&w_, QStringLiteral("?"), languages::Texts().MsgCropImage,
                                                          platform::QuestionIcon::Question);
    if (panelShown) w_.showPanel();
    // The picture is restored before any cut, so neither answer leaves the highlight or the
    // outline in it.
    model.restore(picture);
    image->pictureChanged();

    if (answer == platform::Answer::Ok) {
        // The crop is done at zoom 100. When the zoom was already 100, setting it again would not
        // change it, so TrackBar3Change is called instead.
        const int remembered = w_.zoom();
        w_.setZoom(100);
        w_.followPictureSize();
        // The right and bottom passed here are one past the last pixel kept, as release's
        // rectangle gives them.
        toolkit::CropBitmap(picture, cut.x(), cut.y(), cut.x() + cut.width(), cut.y() + cut.height());
        image->pictureChanged();
        w_.setSourceSizeFields();
        if (!resultView) w_.Label1->setText(w_.statusText(w_.PictureName));
        w_.Image1->setAutoSize(false);
        w_.Image2->setAutoSize(false);
        m.Busy = false;
        if (w_.zoom() != remembered)
            w_.setZoom(remembered);
        else
            w_.TrackBar3Change();
        w_.CenterImages();
        // Slot 1 holds the source view's history, slot 2 the result view's.
        w_.SaveToHistory(resultView ? 2 : 1);
        if (!resultView) {
            toolkit::PanelState& p = w_.ctx.panel;
            const int vw = w_.Image1->width(), vh = w_.Image1->height();
            // Each offset is half the view size less 100, or 0 when the view is 200 pixels or
            // less: a 640-pixel-wide view gives 220.
            p.CropLeft = vw <= 200 ? 0 : vw / 2 - 100;
            p.CropTop = vh <= 200 ? 0 : vh / 2 - 100;
            if (w_.panelVisible()) p.Timer1Interval = 500;
            p.setIconsVisible(false);
        }
    }
    // Busy is cleared on Cancel as well as after a cut.
    m.Busy = false;
    return true;
}

}  // namespace mainwindow
