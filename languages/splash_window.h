// The splash window shown while the program creates its windows. The main window's creation drives
// its progress display; the program entry frees it when every window exists.
#pragma once

#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace languages {

class SplashForm : public QWidget {
public:
    explicit SplashForm(QWidget* parent = nullptr);

    QLabel* Label1;  // version caption, hidden at first
    QLabel* Label2;  // percentage
    QImage Image2;   // the splash picture, 327 x 315 at (3, 8)
    QImage Image3;   // 124 x 124, faded into Image2 at start-up

    // Draws Image3 onto Image2 at (x, y) with an opacity of 0..255 and repaints.
    void blendImage3(int x, int y, int opacity);
    void setLabel1Grey(int grey);
    void startAnimation();
    void stopAnimation();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    QTimer animation_;
    int frame_ = 0;
    bool animating_ = false;
};

}  // namespace languages
