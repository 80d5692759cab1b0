// A click on a slider's track, beside its groove as well as on it, pages the slider toward the
// click, as the platform's track bars do; the style draws the groove thinner than the slider, so
// most clicks on the track would otherwise do nothing.
#pragma once

namespace platform {

// Installs the behaviour for every slider of the application (once; later calls do nothing).
void PageSlidersOnTrackClicks();

}  // namespace platform
