// The veil laid over the main window while a picture opens: the window dimmed to half, with the
// loading strip in the middle.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

#include "toolkit/context.h"

namespace mainwindow {

class Veil : public QWidget {
public:
    explicit Veil(const toolkit::AssetSource& assets);
    // Takes the main window's place and size (shown separately).
    void coverWindow(const QWidget* window);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QImage strip_;  // frames of 111 x 111 side by side
    QTimer animation_;
    int frame_ = 0;
};

}  // namespace mainwindow
