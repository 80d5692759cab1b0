// The full-screen window (Form7): one borderless, topmost window that shows either a picture on the
// whole primary monitor or, over the main window, a translucent veil with a busy strip while a
// picture opens. The callers size, place, fill and show it; it only knows when it may close.
#pragma once

#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "platform/timer.h"

namespace toolkit {
class AssetSource;
}

namespace languages {

class FullScreenForm : public QWidget {
public:
    struct Host {
        std::function<bool()> fullScreenShown;  // the main window's FullScreenShown
        std::function<void()> formClose;        // clears its MouseDragging and arms its Timer2 at 300 ms
    };
    FullScreenForm(const toolkit::AssetSource* assets, Host host);

    // The picture, stretched to Image1's bounds.
    void setPicture(const QImage& picture);
    // Shows the window covering the primary monitor: also where the window manager ignores placement
    // and stay-on-top, it is a full-screen window there.
    void showFullScreenPicture();
    // Shows the window at the place the caller gave it (the veil over the main window).
    void showInPlace();

    void FormActivate();
    void FormClick();
    void FormKeyDown();
    void Image1Click();
    void FormClose();
    void Timer1Timer();

    QLabel* Image1;   // the picture, hidden at first
    QLabel* Image2;   // the busy strip, 220 x 15, hidden at first
    platform::Timer Timer1{[this] { Timer1Timer(); }};
    bool stripAnimating() const { return animation_.isActive(); }
    int stripFrame() const { return frame_; }

protected:
    bool event(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void showFrame();
    Host host_;
    QImage strip_;  // 10 frames of 220 x 15 side by side
    QTimer animation_;
    int frame_ = 0;
};

}  // namespace languages
