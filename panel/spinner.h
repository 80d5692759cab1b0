// The busy spinner's animation: eight 111 x 111 frames of the strip "LoaderForm.Strip", one every
// 200 ms while a preview renders. The frame is left in PanelState::SpinnerFrame, which the preview's
// progress drawing lays over the picture; the spinner draws nothing itself.
#pragma once

#include <QObject>
#include <QTimer>

#include "toolkit/context.h"

namespace panel {

class BusySpinner : public QObject {
    Q_OBJECT
public:
    BusySpinner(toolkit::StyleContext& ctx, QObject* parent = nullptr);

    void start();  // from frame 0
    void stop();
    bool running() const { return timer_.isActive(); }
    int frame() const { return frame_; }
    // The next frame (wrapping from 7 to 0), copied into SpinnerFrame.
    void advance();

private:
    void copyFrame();

    toolkit::StyleContext& ctx_;
    QTimer timer_;
    int frame_ = 0;
};

}  // namespace panel
