// "Pen & Ink sketch 2" (style 21): pure black-and-white ink. The trace thresholds every pixel against
// its neighbourhood and the whole source's mean colour and adds black edge lines; the smoothing then
// flips isolated black and white pixels until few change.
#pragma once

#include "styles/registry.h"

namespace styles {

// In place; afterwards every pixel is black or white. Reads P1 (level of details) and P2
// (darken/lighten) and the main window's mean colour. Outside the preview it reports pass 1 of 2;
// it pumps only while Busy; it polls the stop request after every row of the threshold pass and, when
// stopped, leaves the rows done so far and the busy cursor.
void DrawPenAndInkTrace(StyleContext& ctx, Bitmap& bitmap);
// In place; reads P3 (image simplification: 0 switches it off). At most 11 sweeps over the red
// channel, ending early when a sweep flips fewer than 20 pixels; then green and blue take the red.
// Reports pass 2 of 2 while Busy (the ending call always); polls the stop request after every row.
void DrawInkSmoothing(StyleContext& ctx, Bitmap& bitmap);

void FillPenInkTraceRows(StyleRow& row);

}  // namespace styles
