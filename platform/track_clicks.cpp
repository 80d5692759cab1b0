/*
 * An application-wide event filter turns a left-button press on a slider, away from its groove and
 * handle, into one page step toward the pressed point, and still lets the press through. The style
 * option is rebuilt by hand so that the style's hit test and sub-control rectangles match the
 * slider as drawn. PageSlidersOnTrackClicks installs the filter on the application once.
 */
#include "platform/track_clicks.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

namespace platform {

namespace {

class TrackClicks : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress) return false;
        auto* slider = qobject_cast<QSlider*>(watched);
        auto* press = static_cast<QMouseEvent*>(event);
        // A slider whose minimum equals its maximum has nothing to page, so the press is left
        // alone.
        if (!slider || press->button() != Qt::LeftButton || slider->minimum() == slider->maximum()) return false;
        const QStyleOptionSlider opt = optionOf(*slider);
        const QPoint at = press->position().toPoint();
        QStyle* style = slider->style();
        // On the groove or the handle the slider does what it always does.
        if (style->hitTestComplexControl(QStyle::CC_Slider, &opt, at, slider) != QStyle::SC_None) return false;
        const QRect groove = style->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, slider);
        const QRect handle = style->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
        const bool horizontal = slider->orientation() == Qt::Horizontal;
        const int length = horizontal ? handle.width() : handle.height();
        // last is the furthest groove position the handle's leading edge can reach, and pos puts
        // the handle's centre on the press. For a groove from 0 to 99 and a 10-pixel handle, last
        // is 90; a press at x 50 gives pos 45, halfway along the span of 90, so the middle of the
        // range.
        const int first = horizontal ? groove.left() : groove.top();
        const int last = (horizontal ? groove.right() : groove.bottom()) - length + 1;
        const int pos = (horizontal ? at.x() : at.y()) - length / 2;
        // The span is kept at least 1 for a handle as long as the groove; a clicked value equal to
        // the current one triggers no step.
        const int clicked = QStyle::sliderValueFromPosition(slider->minimum(), slider->maximum(), pos - first,
                                                            std::max(1, last - first), opt.upsideDown);
        if (clicked > slider->value())
            slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
        else if (clicked < slider->value())
            slider->triggerAction(QAbstractSlider::SliderPageStepSub);
        return false;  // the slider and its window still see the press (focus, mouse-up handlers)
    }

private:
    // What the slider itself gives its style (QSlider::initStyleOption is not public).
    static QStyleOptionSlider optionOf(const QSlider& s) {
        QStyleOptionSlider opt;
        opt.initFrom(&s);
        opt.subControls = QStyle::SC_None;
        opt.activeSubControls = QStyle::SC_None;
        opt.orientation = s.orientation();
        opt.maximum = s.maximum();
        opt.minimum = s.minimum();
        opt.tickPosition = s.tickPosition();
        opt.tickInterval = s.tickInterval();
        // upsideDown reads the layout direction that initFrom filled in, so it has to be computed
        // before direction is reset to left-to-right below.
        opt.upsideDown = s.orientation() == Qt::Horizontal ? s.invertedAppearance() != (opt.direction == Qt::RightToLeft)
                                                           : !s.invertedAppearance();
        opt.direction = Qt::LeftToRight;
        opt.sliderPosition = s.sliderPosition();
        opt.sliderValue = s.value();
        opt.singleStep = s.singleStep();
        opt.pageStep = s.pageStep();
        if (s.orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
        return opt;
    }
};

}  // namespace

void PageSlidersOnTrackClicks() {
    static TrackClicks* installed = nullptr;
    // Without an application nothing is installed and a later call can still install; the filter
    // is made a child of the application.
    if (installed || !qApp) return;
    installed = new TrackClicks(qApp);
    qApp->installEventFilter(installed);
}

}  // namespace platform
