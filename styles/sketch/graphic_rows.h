// The registry rows of the graphic styles (10, 11, 19, 22, 25, 26, 29) and what their procedures share.
#pragma once

#include "styles/registry.h"
#include "toolkit/state.h"

namespace styles {

// Sets the full-size run, preview and retouch slots of the graphic styles' rows; leaves other rows alone.
void FillGraphicRows(StyleRow& row);

// Moves a slider that a style sets at its start to keep its own parameters in order. The panel shows the
// new position and keeps it as the current style's value, but the move does not raise AbortRequested
// (nor re-arm the preview): the run that makes the move goes on with the corrected value instead of
// stopping at its first poll.
void MoveSliderForRun(StyleContext& ctx, toolkit::Slider slider, int position);

// Draws `work` onto the main window's result picture at (0, 0) and repaints the result view.
void DrawOnResult(StyleContext& ctx, const Bitmap& work);

}  // namespace styles
