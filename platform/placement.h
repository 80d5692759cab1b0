// Where the program's windows come up: always wholly on the screen of the window they belong to, so
// that no caption, button or label is cut by a screen edge or hidden under the main window's menu.
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace platform {

// The part of the screen `anchor` is on that windows may cover (the primary screen when there is
// no anchor or it is on none).
QRect ScreenAreaOf(const QWidget* anchor);

// `frame` moved as little as possible so that it lies inside `area`; a frame larger than the area
// keeps its top-left corner inside it, where the caption is.
QRect KeepInside(QRect frame, const QRect& area);

// Moves `window` so that its frame's top-left corner is at `topLeft`, or as near to it as the
// screen `anchor` is on allows.
void PlaceAt(QWidget* window, QPoint topLeft, const QWidget* anchor);

// Centres `window` on `anchor`, wholly on the anchor's screen.
void PlaceCentred(QWidget* window, const QWidget* anchor);

// Puts `window` beside `anchor`: right of it where its screen has room, else left of it, else
// against the anchor's right edge over it; always wholly on that screen.
void PlaceBeside(QWidget* window, const QWidget* anchor);

}  // namespace platform
