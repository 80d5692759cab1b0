/*
 * Decides where top-level windows appear. Each placement function builds the frame rectangle the
 * window should have, from its frame size and a point or the anchor's frame, and clamps it into
 * the usable area of the anchor's screen with KeepInside. Only then does it move the window.
 * frameSize estimates the frame of a window that is not yet shown. moveFrameTo skips the move when
 * the frame's corner is already at the target.
 */
#include "platform/placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace platform {

namespace {

// The size a window takes on the screen with its frame. Until the window system has framed it, the
// frame is taken to be as thick as the anchor's.
QSize frameSize(const QWidget* window, const QWidget* anchor) {
    QSize size = window->frameGeometry().size();
    // A hidden window has no frame yet, so the anchor's frame thickness is added: an anchor framed
    // at 820x630 around an 800x600 client adds 20x30.
    if (!window->isVisible() && anchor && anchor->window()->isVisible()) {
        const QWidget* framed = anchor->window();
        size += framed->frameGeometry().size() - framed->geometry().size();
    }
    return size;
}

void moveFrameTo(QWidget* window, const QRect& frame) {
    // move() places a top-level window by its frame corner, so frame corners are compared.
    if (window->frameGeometry().topLeft() != frame.topLeft()) window->move(frame.topLeft());
}

}  // namespace

QRect ScreenAreaOf(const QWidget* anchor) {
    QScreen* screen = anchor ? anchor->screen() : nullptr;
    if (anchor && anchor->isVisible()) {
        // The screen holding the middle of the window, which is the one the user looks at.
        if (QScreen* at = QGuiApplication::screenAt(anchor->frameGeometry().center())) screen = at;
    }
    if (!screen) screen = QGuiApplication::primaryScreen();
    // With no anchor screen and no primary screen, a fixed 1280x800 area at the origin is used.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
}

QRect KeepInside(QRect frame, const QRect& area) {
    // Right and bottom are clamped before left and top so that left and top win for an oversized
    // frame: area 0..799, frame 1000 wide at x=100 goes to x=-200, then to x=0.
    if (frame.right() > area.right()) frame.moveRight(area.right());
    if (frame.bottom() > area.bottom()) frame.moveBottom(area.bottom());
    if (frame.left() < area.left()) frame.moveLeft(area.left());
    if (frame.top() < area.top()) frame.moveTop(area.top());
    return frame;
}

void PlaceAt(QWidget* window, QPoint topLeft, const QWidget* anchor) {
    moveFrameTo(window, KeepInside(QRect(topLeft, frameSize(window, anchor)), ScreenAreaOf(anchor)));
}

void PlaceCentred(QWidget* window, const QWidget* anchor) {
    const QRect area = ScreenAreaOf(anchor);
    const QRect around = anchor ? anchor->frameGeometry() : area;
    QRect frame(QPoint(), frameSize(window, anchor));
    frame.moveCenter(around.center());
    moveFrameTo(window, KeepInside(frame, area));
}

void PlaceBeside(QWidget* window, const QWidget* anchor) {
    if (!anchor) {
        PlaceCentred(window, nullptr);
        return;
    }
    const QRect area = ScreenAreaOf(anchor);
    const QRect main = anchor->frameGeometry();
    QRect frame(QPoint(), frameSize(window, anchor));
    // The window is centred vertically on the anchor; the horizontal cases start one pixel past
    // the anchor's edge.
    frame.moveTop(main.top() + (main.height() - frame.height()) / 2);
    if (main.right() + frame.width() <= area.right())
        frame.moveLeft(main.right() + 1);
    else if (main.left() - frame.width() >= area.left())
        frame.moveRight(main.left() - 1);
    else
        frame.moveRight(std::min(main.right(), area.right()));
    moveFrameTo(window, KeepInside(frame, area));
}

}  // namespace platform
