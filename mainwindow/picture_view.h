// The two picture views of the main window: a view (the scroll box with its painted background) and,
// on top of it, the picture control that shows the picture stretched to its own size. The control is
// placed by its left and top, which may be negative; the view never scrolls by itself.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>
#include <functional>

#include "toolkit/bitmap.h"

namespace mainwindow {

// What one view paints behind its picture.
struct ViewPaintParams {
    int skinNumber = 3;           // 1 Charcoal, 2 Slate, 3 Obsidian, 4 (or any other) Light
    int mainWindowWidth = 0;
    QRect picture;                // the picture control's bounds in the view
    bool pictureVisible = true;
    bool sourceView = true;       // the source view's shadow starts half a pixel per row later
    bool repeatingZoom = false;   // no shadow while the zoom repeats
};

// Composes the background hatching and the drop shadow into `out`, a 24-bit bitmap of the view's size.
void ComposeViewPicture(toolkit::Bitmap& out, const ViewPaintParams& params);

// Shows one picture, stretched to the control's size.
class ImageControl : public QWidget {
public:
    explicit ImageControl(QWidget* parent);

    // The picture shown (owned elsewhere); call pictureChanged() after it changed.
    void setPicture(const toolkit::Bitmap* picture);
    void pictureChanged();
    // Only the pixels inside `area` (picture coordinates) changed: refreshes that part of the display.
    void pictureAreaChanged(const QRect& area);
    // Auto-size on: the control takes the picture's own size now and after every change.
    void setAutoSize(bool on);
    bool autoSize() const { return autoSize_; }
    QSize pictureSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const toolkit::Bitmap* picture_ = nullptr;
    QImage display_;   // the picture converted once for drawing
    QImage scaled_;    // the picture at the control's size when that is smaller (smooth reduction)
    bool autoSize_ = false;
};

// One view: paints its background and shadow, holds its picture control, and (the source view)
// takes dropped files.
class PictureView : public QWidget {
public:
    explicit PictureView(QWidget* parent, bool sourceView);

    ImageControl* image() const { return image_; }
    std::function<ViewPaintParams()> paintParams;
    std::function<void(const QStringList&)> onFilesDropped;
    std::function<void()> onMouseEnter;
    void acceptFileDrops(bool on) { setAcceptDrops(on); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    ImageControl* image_;
    bool sourceView_;
};

}  // namespace mainwindow
