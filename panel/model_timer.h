// A timer driven by an interval held in model state, as the windows use their timers: interval 0
// means stopped, and setting a different interval re-arms it (the delay starts again). The handler
// runs at every tick while armed; one-shot users set the interval back to 0 first thing.
//
// The model field is the truth. Whoever writes it (this panel, a style, another window) is applied at
// the next sync(): the owner calls it after its own writes, and every timer syncs on its own when the
// event loop is about to wait, so writes from elsewhere take effect before anything could fire.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace panel {

class ModelTimer : public QObject {
    Q_OBJECT
public:
    ModelTimer(int& interval, std::function<void()> onTick, QObject* parent = nullptr);

    // Applies the model interval: 0 stops the timer, a changed positive interval restarts it.
    void sync();
    // Sets the model interval and applies it.
    void arm(int milliseconds);
    // A disabled timer keeps its interval but does not tick until enabled again.
    void setEnabled(bool enabled);
    bool enabled() const { return enabled_; }
    // Armed, enabled and counting.
    bool running() const { return timer_.isActive(); }
    int interval() const { return interval_; }

private:
    void apply();

    int& interval_;
    std::function<void()> onTick_;
    QTimer timer_;
    int applied_ = 0;
    bool enabled_ = true;
};

}  // namespace panel
