// What the frames window and the frame renderers need of the main window. The main window implements
// it (mainwindow/frames_host.cpp); the defaults suit a run with no window and the tests.
#pragma once

#include <QString>

#include "conversion/frame_renderers.h"
#include "toolkit/bitmap.h"

class QWidget;

namespace tools {

// The view zoom and layout (conversion::FrameViews) and what the window itself needs.
class FramesHost : public conversion::FrameViews {
public:
    // The current window style, 1..4 (the list colours follow it).
    virtual int skinNumber() const { return 3; }
    // The main window, for placing the frames window over it.
    virtual QWidget* mainWidget() { return nullptr; }
    // Reads a picture file chosen as a custom frame, its size checked before its pixels exist: the
    // picture with its alpha. Raises std::exception with a message for the user when it cannot.
    virtual toolkit::Bitmap readFramePicture(const QString& path);
};

}  // namespace tools
