/*
 * Runs the invisible modal pause window. exec spins a nested QEventLoop that only Timer1 (result
 * 127), a close (0) or the destructor ends, and loop_ marks that one is running. While it runs,
 * every wait of the thread's event dispatcher reaches aboutToBlock, which calls onIdle only for
 * waits at that loop's own level. Esc goes to onEscape.
 */
#include "tools/script/pause_window.h"

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QThread>

#include "platform/questions.h"

namespace tools {

PauseWindow::PauseWindow() : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowSystemMenuHint) {
    setObjectName(QStringLiteral("Form15"));
    setFixedSize(52, 65);
    move(-100, 0);
    setWindowOpacity(0.0);
    setFocusPolicy(Qt::StrongFocus);
    // aboutToBlock fires before the waits of every loop on this thread, nested ones included, so
    // aboutToBlock must filter by level.
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(thread()))
        connect(d, &QAbstractEventDispatcher::aboutToBlock, this, &PauseWindow::aboutToBlock);
}

PauseWindow::~PauseWindow() {
    if (loop_) loop_->exit(0);
}

int PauseWindow::exec() {
    if (loop_) return 0;  // already pausing
    QEventLoop loop;
    loop_ = &loop;
    // The level that loop.exec will run at, for example 2 when called from within the main loop.
    loopLevel_ = QThread::currentThread()->loopLevel() + 1;
    setWindowModality(Qt::ApplicationModal);
    show();
    activateWindow();
    setFocus();
    const int result = loop.exec(QEventLoop::DialogExec);
    // Cleared before hiding, so executing() turns false and aboutToBlock ignores any later waits.
    loop_ = nullptr;
    hide();
    setWindowModality(Qt::NonModal);
    return result;
}

void PauseWindow::Timer1Timer() {
    Timer1.setInterval(0);
    if (loop_) loop_->exit(127);
}

void PauseWindow::FormKeyDown(int key, Qt::KeyboardModifiers shift) {
    if (key == Qt::Key_Escape && onEscape) onEscape(key, shift);
}

void PauseWindow::keyPressEvent(QKeyEvent* e) { FormKeyDown(e->key(), e->modifiers()); }

void PauseWindow::closeEvent(QCloseEvent* e) {
    Timer1.setInterval(0);
    if (loop_) loop_->exit(0);
    e->accept();
}

// Only the pause loop's own waits are idle moments: not a wait inside a handler it dispatched, not a
// question box opened from one.
void PauseWindow::aboutToBlock() {
    if (!loop_ || idleRunning_ || !onIdle || platform::QuestionOpen()) return;
    if (QThread::currentThread()->loopLevel() != loopLevel_) return;
    // Stops onIdle from starting itself again when it processes events.
    idleRunning_ = true;
    try {
        onIdle();
    } catch (...) {
        // Cleared before rethrowing, so a later wait can still run the idle handling.
        idleRunning_ = false;
        throw;
    }
    idleRunning_ = false;
}

}  // namespace tools
