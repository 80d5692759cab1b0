// The crop tool: armed from the icon bar, a rectangle dragged on the source or the result view is shown
// brightened inside a dotted outline; on release the program asks, and OK cuts that view's picture
// down to the rectangle as one undo step.
//
// CropModel holds the tool's state and arithmetic over the picture being cropped, so it is tested
// without a window; CropTool is the main window's side (cursors, the question, the history, layout).
#pragma once

#include <QPoint>
#include <QRect>

#include "toolkit/bitmap.h"

namespace mainwindow {

class MainWindow;

class CropModel {
public:
    bool CropMode = false;      // the tool is armed
    bool CropDragging = false;  // a rectangle is being dragged
    int CropStartX = 0, CropStartY = 0;  // picture position of the first corner
    toolkit::Bitmap CropBackup;     // the picture as it was at the press
    toolkit::Bitmap CropHighlight;  // the same, brightened by 55 percent
    int LastMouseX = 0, LastMouseY = 0;  // view position of the previous mouse event of the drag

    void arm() { CropMode = true; }
    // Mouse-down at view position (x, y) on a view that shows `picture` at `zoom` percent.
    void press(const toolkit::Bitmap& picture, int x, int y, int zoom);
    // Mouse-move: the last rectangle is erased and the new one drawn, kept within the picture width and
    // height the view gives; returns the picture area changed.
    QRect drag(toolkit::Bitmap& picture, int x, int y, int zoom, int pictureWidth, int pictureHeight);
    // Mouse-up at view position (x, y): disarms the tool and gives the rectangle to cut (x, y, width,
    // height in picture pixels). The rectangle is empty when it holds no pixel.
    QRect release(int x, int y, int zoom, int pictureWidth, int pictureHeight);
    // Draws the picture as it was at the press back over it and lets both copies go.
    void restore(toolkit::Bitmap& picture);
};

class CropTool {
public:
    explicit CropTool(MainWindow& window);

    // Arms the tool (the crop icon).
    void CropStart();
    // The crop branches of the views' mouse handlers, with view positions on the picture control;
    // each returns whether the crop tool took the event.
    bool mouseDown(bool resultView, QPoint position);
    bool mouseMove(bool resultView, QPoint position);
    bool mouseUp(bool resultView, QPoint position);

    CropModel model;

private:
    // The view where the drag began.
    bool dragOnResult_ = false;
    MainWindow& w_;
};

}  // namespace mainwindow
