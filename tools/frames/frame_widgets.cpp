/*
 * Builds UpDown's two arrow buttons and sends their clicks through step. Step holds the position
 * to min..max, reports a new value through onChanging before storing it, and then calls onClicked.
 * Button releases go to onReleased. PressLabel hands each mouse press's button to onPress before
 * the label's own handling runs.
 */
#include "tools/frames/frame_widgets.h"

#include <QMouseEvent>
#include <QToolButton>
#include <algorithm>

namespace tools {

UpDown::UpDown(int min, int max, int position, QWidget* parent)
    : QWidget(parent), min_(min), max_(max), position_(std::clamp(position, min, max)) {
    left_ = new QToolButton(this);
    right_ = new QToolButton(this);
    left_->setArrowType(Qt::LeftArrow);
    right_->setArrowType(Qt::RightArrow);
    for (QToolButton* b : {left_, right_}) {
        b->setFocusPolicy(Qt::NoFocus);
        // With auto-repeat, Qt repeats pressed, released and clicked while a button is held.
        // Holding an arrow steps repeatedly and also fires onReleased on every repeat.
        b->setAutoRepeat(true);
        b->setAutoRaise(false);
        connect(b, &QToolButton::released, this, [this] {
            if (onReleased) onReleased();
        });
    }
    connect(left_, &QToolButton::clicked, this, [this] { step(-1); });
    connect(right_, &QToolButton::clicked, this, [this] { step(1); });
}

void UpDown::setPosition(int position) { position_ = std::clamp(position, min_, max_); }

void UpDown::step(int delta) {
    const int next = std::clamp(position_ + delta, min_, max_);
    // At either end of the range no change is reported, but onClicked below still runs.
    if (next != position_) {
        if (onChanging) onChanging(next);
        position_ = next;
    }
    if (onClicked) onClicked();
}

void UpDown::resizeEvent(QResizeEvent*) {
    // For an odd width the right button takes the extra pixel. For example, width 31 gives 15 and
    // 16.
    const int half = width() / 2;
    left_->setGeometry(0, 0, half, height());
    right_->setGeometry(half, 0, width() - half, height());
}

void PressLabel::mousePressEvent(QMouseEvent* e) {
    if (onPress) onPress(e->button());
    QLabel::mousePressEvent(e);
}

}  // namespace tools
