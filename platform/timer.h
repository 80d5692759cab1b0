// Timers as the windows use them: a timer runs while it is enabled and its interval is not 0; setting
// a new interval re-arms it, restarting the delay. Handlers that are one-shot set the interval back
// to 0 themselves.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace platform {

class Timer : public QObject {
public:
    explicit Timer(std::function<void()> onTimer, int interval = 0, bool enabled = true, QObject* parent = nullptr);

    int interval() const { return interval_; }
    // 0 stops the timer; any other value (re)starts it when enabled.
    void setInterval(int milliseconds);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool running() const { return timer_.isActive(); }

private:
    void rearm();

    std::function<void()> onTimer_;
    QTimer timer_;
    int interval_ = 0;
    bool enabled_ = true;
};

// Calls a function each time the main event loop is about to wait for events: the program's idle
// moment. It stays quiet inside nested loops (modal dialogs, waits) and while a question is open.
class IdleHook : public QObject {
public:
    explicit IdleHook(std::function<void()> onIdle, QObject* parent = nullptr);

private:
    void aboutToBlock();

    std::function<void()> onIdle_;
    bool running_ = false;
};

// The program tells when its main loop runs; before that (and in tests) no idle moment is reported.
void SetMainLoopRunning(bool running);

// Processes pending events for about `milliseconds`, sleeping briefly between rounds.
void Delay(int milliseconds);

}  // namespace platform
