// Small widgets the panel is built from: labels that report clicks, the preview view, the
// owner-drawn lists, the thumbnail pop-up and a button that reports the release of any mouse button.
// They hold no state of their own that other windows read; the panel handles every event they report.
#pragma once

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QToolButton>
#include <QTimer>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "panel/thumbnails.h"

namespace panel {

// A label that reports clicks, double clicks and the mouse entering and leaving it.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();
    void doubleClicked();
    void entered();
    void left();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
};

// Shows a picture at its natural size and reports the mouse on it (press, move, release).
class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);
    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }
signals:
    void pressed(QPoint pos, Qt::MouseButton button);
    void moved(QPoint pos);
    void released(QPoint pos, Qt::MouseButton button);
    void entered();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;

private:
    QImage picture_;
};

// Row colours of the owner-drawn lists in each window style (1..4): the selected row stands out
// on the dark Charcoal style and with the style's highlight on the others.
struct RowColours {
    QColor background, text;
};
RowColours ListRowColours(int skin, bool selected);

// A list whose rows its owner draws; it reports the row under the mouse, clicks and leaving.
class OwnerDrawnList : public QWidget {
    Q_OBJECT
public:
    OwnerDrawnList(int rowHeight, QWidget* parent = nullptr);
    std::function<int()> rowCount;
    std::function<void(QPainter&, int row, const QRect&)> drawRow;
    int rowAt(int y) const;
    QRect rowRect(int row) const { return QRect(0, row * rowHeight_, width(), rowHeight_); }
signals:
    void hovered(int row);
    void clicked(int row);
    void left();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    int rowHeight_;
};

// The client area of the panel: reports the mouse moving over its own background.
class ClientArea : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
signals:
    void backgroundMouseMove();

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
};

// A tool button that reports the release of any mouse button on it and the mouse moving over it.
class ReleaseButton : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;
signals:
    void released(Qt::MouseButton button);
    void hovered();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
};

// The style thumbnail beside the open style list: a borderless 201 x 201 window with a white
// frame around the 195 x 195 picture, fading in after a delay (PopupFade). Up and Down go on to its
// owner, the panel, so the list keeps moving while the pop-up has the focus.
class ThumbnailPopup : public QWidget {
    Q_OBJECT
public:
    explicit ThumbnailPopup(QWidget* owner);
    void setThumbnail(const QImage& image);
    const QImage& thumbnail() const { return image_; }
    // The pop-up is wanted with the list (kept in the settings file).
    bool ShowPreview = true;
    const PopupFade& fade() const { return fade_; }
    void Timer1Timer();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void applyFade();
    void focusOwner();

    QImage image_;
    PopupFade fade_;
    QTimer timer1_;
};

// Translated captions are often longer than the English ones the windows were laid out for. This
// shrinks a control's font, down to 70 % of the size it had the first time it was fitted, until its
// text (or, for a box whose text changes, the widest of `texts`) fits its width; a text that fits
// keeps the full size. A push button or a menu bar that this does not fit narrows the blanks beside
// its texts and tries again; the last resort is 60 %. A menu bar fits all its items, in width and
// height, so that none goes into its overflow.
//
// The fit holds: it is made again with the same texts when a style or style sheet is applied
// (which gives every control back an earlier font) and when the control's width changes.
void FitTextToWidth(QWidget* control, const QStringList& texts = {});
// The font the control had before it was first fitted.
QFont FullFont(QWidget* control);

}  // namespace panel
