/*
 * Provides Timer, whose interval and enabled flag are stored separately and applied together by
 * rearm. IdleHook runs a callback whenever the event dispatcher is about to block in the main
 * loop. SetMainLoopRunning sets the flag IdleHook checks, so no idle work runs outside the main
 * loop. Delay waits while still processing events.
 */
#include "platform/timer.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "platform/questions.h"

namespace platform {

Timer::Timer(std::function<void()> onTimer, int interval, bool enabled, QObject* parent)
    : QObject(parent), onTimer_(std::move(onTimer)), interval_(interval), enabled_(enabled) {
    timer_.setSingleShot(false);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        if (onTimer_) onTimer_();
    });
    rearm();
}

void Timer::setInterval(int milliseconds) {
    interval_ = milliseconds < 0 ? 0 : milliseconds;
    rearm();
}

void Timer::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    rearm();
}

void Timer::rearm() {
    timer_.stop();
    // An interval of zero, including a clamped negative one, stops the timer.
    if (enabled_ && interval_ > 0) timer_.start(interval_);
}

namespace {
bool g_mainLoopRunning = false;
}

void SetMainLoopRunning(bool running) { g_mainLoopRunning = running; }

IdleHook::IdleHook(std::function<void()> onIdle, QObject* parent) : QObject(parent), onIdle_(std::move(onIdle)) {
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
        QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, this, &IdleHook::aboutToBlock);
}

void IdleHook::aboutToBlock() {
    // Only the main loop itself is idle: not a modal dialog's loop, not a wait inside a handler.
    if (!g_mainLoopRunning || running_ || QuestionOpen() || QThread::currentThread()->loopLevel() != 1) return;
    // running_ blocks re-entry if the callback itself spins an event loop.
    running_ = true;
    try {
        if (onIdle_) onIdle_();
    } catch (...) {
        // Reset before rethrowing, so one failing callback does not silence later idle passes.
        running_ = false;
        throw;
    }
    running_ = false;
}

void Delay(int milliseconds) {
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // It sleeps only while time remains, so Delay(0) processes events once without sleeping.
        if (t.elapsed() < milliseconds) QThread::msleep(5);
    } while (t.elapsed() < milliseconds);
}

}  // namespace platform
