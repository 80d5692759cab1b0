// The state every run starts from.
//
// The window, a silent run, a batch and a script must draw alike, so they all start from what these
// functions build instead of setting fields of their own: the model fields and tables the main window's
// creation prepares, the panel's defaults, and what the first idle moment adds (the clock seed). The
// window calls the two halves at its windows' creation; callers without a window call the whole.
#pragma once

#include "toolkit/context.h"

namespace styles {

// The main window's creation: flags at rest, "erase background" on, the mean colour's start values,
// the hidden pictures from the embedded ones (pencil texture, paper tile 0, pencil stamp, the two texture
// pictures, no brush yet), the toolkit's tables (empty histogram, angle table, texture tables) and the
// parallelogram-blit self-test.
void PrepareMainStartState(toolkit::StyleContext& ctx);

// The panel's creation: every style's defaults stored and current, style 0, no preview running,
// preview zoom 100, the light texture, no user brushes.
void PreparePanelStartState(toolkit::PanelState& panel);

// Both halves and the first idle moment's clock seed: the start of a run without a window.
void PrepareStartState(toolkit::StyleContext& ctx);

// Makes `style` the current one as choosing it in the panel does: its slider ranges (positions held to
// them) and its stored values through the sliders' change logic, P5 before P4.
void MakeStyleCurrent(toolkit::PanelState& panel, toolkit::RunFlags& flags, int style);

// The slider ranges of `style` (P1 0..255; P2 from its row), positions outside held to them.
void ApplyStyleRanges(toolkit::PanelState& panel, int style);

// The stored values of `style` set through the sliders' change logic, P5 before P4.
void SetSlidersFromTable(toolkit::PanelState& panel, toolkit::RunFlags& flags, int style);

}  // namespace styles
