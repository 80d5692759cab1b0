// Where the full-screen preview shows a picture on a monitor of W x H: the long side fills the
// screen and the short side is a whole-percent fraction of it, unless the picture's proportions are
// within 0.2 of the screen's, when it fills the whole screen.
#pragma once

#include <QRect>

namespace mainwindow {

// controlWidth x controlHeight: the picture control's size, whose proportions are the picture's.
QRect FullScreenGeometry(int controlWidth, int controlHeight, int screenWidth, int screenHeight);

}  // namespace mainwindow
