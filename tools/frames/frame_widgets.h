// Small widgets of the frames window: a horizontal up-down control and a picture that reports presses.
#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>

class QToolButton;

namespace tools {

// Two arrow buttons that step a position within its range. It reports the new position while
// changing and the release of a button, as the tool windows use them.
class UpDown : public QWidget {
public:
    UpDown(int min, int max, int position, QWidget* parent = nullptr);

    int position() const { return position_; }
    // Sets the position (held to the range) without reporting a change.
    void setPosition(int position);
    int minimum() const { return min_; }
    int maximum() const { return max_; }
    // Steps as a click on the right (+1) or left (-1) button does.
    void step(int delta);

    std::function<void(int)> onChanging;  // the position about to be shown
    std::function<void()> onReleased;
    std::function<void()> onClicked;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    int min_, max_, position_;
    QToolButton* left_;
    QToolButton* right_;
};

// A picture (drawn over the window's own background, so its transparent parts stay clear) that
// reports a press of any mouse button.
class PressLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void(Qt::MouseButton)> onPress;

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

}  // namespace tools
