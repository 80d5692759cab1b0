// The pause window (Form15): shown modally by the script runner after each "Draw!", never seen
// (translucency 0, outside the screen). Its loop goes on dispatching events, and runs the program's
// idle handling whenever it is about to wait, so the main window's conversion timer starts and runs
// the style; its timer ends the pause with the result 127 once the handler it dispatched has returned.
#pragma once

#include <QEventLoop>
#include <QWidget>
#include <functional>

#include "platform/timer.h"

namespace tools {

class PauseWindow : public QWidget {
public:
    PauseWindow();
    ~PauseWindow() override;

    // Shows the window modally and returns its modal result: 127 when Timer1 ended the pause, 0 when
    // it was closed (the runner's stop).
    int exec();
    void Timer1Timer();
    // Esc (with its modifiers) goes on to the main window's key handler; other keys do nothing.
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);

    platform::Timer Timer1{[this] { Timer1Timer(); }};
    // The program's idle handling, run while the pause loop is about to wait.
    std::function<void()> onIdle;
    std::function<void(int, Qt::KeyboardModifiers)> onEscape;
    bool executing() const { return loop_ != nullptr; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void aboutToBlock();

    QEventLoop* loop_ = nullptr;
    int loopLevel_ = 0;
    bool idleRunning_ = false;
};

}  // namespace tools
