// The busy spinner's animation: eight 111 x 111 frames of the strip "LoaderForm.Strip", one every
// 200 ms while a preview renders. The frame is left in PanelState::SpinnerFrame, which the preview's
// progress drawing lays over the picture; the spinner draws nothing itself.
//
// It stops by itself as soon as the panel (its parent) is hidden or faded to a blend value of 10 or
// less, or another window that covers the panel's work is shown (the HD and custom-brush windows).
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

#include "toolkit/context.h"

namespace panel {

class BusySpinner : public QObject {
    Q_OBJECT
public:
    // parent: the panel, when it is a widget.
    BusySpinner(toolkit::StyleContext& ctx, QObject* parent = nullptr);

    void start();  // from the frame it stopped at (frame 0 at creation)
    void stop();
    bool running() const { return timer_.isActive(); }
    int frame() const { return frame_; }
    // The next frame (wrapping from 7 to 0), copied into SpinnerFrame.
    void advance();
    // Whether the spinner has to close now (checked when it starts and at every frame).
    bool mustClose() const;
    // The HD or the custom-brush window is shown.
    std::function<bool()> otherWindowShown;

private:
    void copyFrame();

    toolkit::StyleContext& ctx_;
    QWidget* panel_ = nullptr;
    QTimer timer_;
    int frame_ = 0;
};

}  // namespace panel
