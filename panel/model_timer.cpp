/*
 * Keeps a QTimer matched to a model-held interval: sync() re-applies only a changed interval, and
 * apply() stops the timer when the interval is 0 or the timer is disabled, and otherwise starts it
 * afresh.
 */
#include "panel/model_timer.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

namespace panel {

ModelTimer::ModelTimer(int& interval, std::function<void()> onTick, QObject* parent)
    : QObject(parent), interval_(interval), onTick_(std::move(onTick)) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // The interval is synced right after the handler, so one the handler wrote (0 for one-shot
        // users) takes effect before another tick.
        if (onTick_) onTick_();
        sync();
    });
    // The timer also syncs whenever the main thread's event loop is about to wait.
    if (auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()
                                                                  ? QCoreApplication::instance()->thread()
                                                                  : nullptr))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &ModelTimer::sync);
    sync();
}

void ModelTimer::sync() {
    if (interval_ == applied_) return;
    applied_ = interval_;
    apply();
}

void ModelTimer::arm(int milliseconds) {
    interval_ = milliseconds < 0 ? 0 : milliseconds;
    sync();
}

void ModelTimer::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    apply();
}

void ModelTimer::apply() {
    if (applied_ <= 0 || !enabled_) {
        timer_.stop();
        return;
    }
    timer_.start(applied_);
}

}  // namespace panel
