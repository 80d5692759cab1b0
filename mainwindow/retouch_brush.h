// The retouch brush on the result: while it is on, a stroke over the result view stamps tinted dabs and
// records in the coverage map how strongly each pixel was covered; on release the current style is
// rendered afresh from the source over the touched box only and blended into the result through the
// coverage, as one undo step.
//
// The arithmetic and the stroke itself (RetouchStroke) work on the StyleContext alone, so they are
// tested without a window; RetouchBrush is the main window's side: the "Manual brush" switch, the mouse
// branches of the result view, the round cursor drawn as a ring over the view, the history.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>

#include "panel/retouch_window.h"
#include "toolkit/context.h"

namespace mainwindow {

class MainWindow;
class BrushRing;

// The side S of the stroke's mask: the brush size rounded up to the next even number, doubled with
// "X 2" (6 to 400).
int BrushMaskSide(int size, bool doubled);

// One dab: tints the patch (a copy of the result at picture position (X0, Y0), the mask's size) where
// the mask is dark, and lowers the coverage of every pixel under the mask that lies inside the map to
// at most ApplyStrength(mask red, strength).
void StampManualBrush(toolkit::Bitmap& patch, const toolkit::Bitmap& mask, toolkit::CoverageMap& coverage, int X0,
                      int Y0, int strength);

// The box of the touched cells, 10 pixels more on every side within the picture (the bottom and right
// edges excluded); empty when no cell is touched.
QRect TouchedRegion(const toolkit::CoverageMap& coverage);

// Where the source picture lies in the result, in picture pixels: (0, 0), unless the result view is both
// wider and higher than the source view (a frame enlarged it); then half the difference, or, for a
// custom PNG frame that reports where it put the picture, half the margin plus that position.
QPoint RetouchFrameOffset(QSize sourceView, QSize resultView, int zoom, QPoint framedPicture, int margin);

// Each channel of region pixel (x, y) becomes (target x (255 - m) + region x m) div 255, m the coverage
// cell at origin + (x, y); pixels whose cell lies outside the map keep their value.
void BlendThroughCoverage(toolkit::Bitmap& region, const toolkit::Bitmap& target,
                          const toolkit::CoverageMap& coverage, QPoint origin);

// Renders the current style (the panel's StyleIndex) over a region through the style table's retouch
// variant: region holds the source part, target arrives holding the same (for style 13 the result
// part) and receives the rendering. A style without a variant leaves target as it came.
void ProcessManualBrush(toolkit::StyleContext& ctx, toolkit::Bitmap& region, toolkit::Bitmap& target);

// One stroke over the result picture.
class RetouchStroke {
public:
    bool ManualBrushStroking = false;  // from the stroke's start to the end of its release
    toolkit::Bitmap ManualBrushBackup;  // the result as the stroke found it
    toolkit::Bitmap ManualBrushMask;    // S x S, the brush shape resampled

    // The start: the result kept, the coverage map all 255 over the result, the mask made.
    void begin(toolkit::StyleContext& ctx, const toolkit::Bitmap& brushShape, int maskSide);
    // A dab centred on picture position (px, py) at strength percent; returns the result area changed.
    QRect dab(toolkit::StyleContext& ctx, int px, int py, int strength);
    // The re-render: the result back as the stroke found it, then the style rendered from the source
    // (shifted by the frame offset) over the touched region and blended in. `beforeRender` runs just
    // before the style. Returns the region written; empty (nothing rendered) when no cell was touched.
    QRect render(toolkit::StyleContext& ctx, QPoint frameOffset, const std::function<void()>& beforeRender = {});
    // The stroke's pictures go; a new stroke may start.
    void end();
};

class RetouchBrush : public panel::RetouchHost {
public:
    explicit RetouchBrush(MainWindow& window);
    ~RetouchBrush() override;

    // The retouch window's state (Form13 shows and edits it).
    panel::RetouchSettings settings;
    RetouchStroke stroke;
    // The frames window's custom-frame position (FramedPictureLeft, FramedPictureTop), once it exists.
    std::function<QPoint()> framedPicturePosition;

    // The panel's "Manual brush" button: switches the mode on or off.
    void Button4Click();
    // The retouch branches of the result view's mouse handlers (positions on the picture control);
    // each returns whether the brush took the event.
    bool mouseDown(QPoint position);
    bool mouseMove(QPoint position, Qt::MouseButtons buttons);
    bool mouseUp(QPoint position);
    void mouseLeft();
    // The view zoom changed: the cursor is rebuilt for it.
    void zoomChanged();
    // The ring that shows cursor 2 over the result view, and the cursor number the view shows.
    QWidget* ring() const;
    int resultCursor() const { return resultCursor_; }

    // panel::RetouchHost
    int viewZoom() const override;
    void setResultCursor(int number) override;
    QRect mainWindowFrame() const override;
    void showPanel() override;

private:
    panel::RetouchForm* form() const;
    void finishStroke(QPoint position);
    void placeRing(QPoint inBox);

    MainWindow& w_;
    BrushRing* ring_ = nullptr;
    int resultCursor_ = 3;
};

}  // namespace mainwindow
