/*
 * Fills one row of the style table by passing it to each style family's filler in turn. Per
 * rows.h, a filler sets only the procedure slots of rows it implements; the colour-ink filler, for
 * one, returns at once unless the row's index is 18. Fillers run in list order, so a later one
 * runs after, and can overwrite, whatever an earlier one set.
 */
#include "styles/rows.h"

#include <initializer_list>

#include "styles/no_effect.h"
#include "styles/painting/cartoonify.h"
#include "styles/painting/expressive.h"
#include "styles/painting/painting1.h"
#include "styles/painting/pencil_strokes.h"
#include "styles/painting/random_strokes.h"
#include "styles/painting/painting4.h"
#include "styles/painting/region_growing.h"
#include "styles/painting/painting2.h"
#include "styles/painting/bilateral.h"
#include "styles/painting/painting9.h"
#include "styles/painting/brush3d.h"
#include "styles/painting/painting11.h"
#include "styles/sketch/graphic_rows.h"
#include "styles/sketch/merge.h"
#include "styles/sketch/pen_ink_trace.h"
#include "styles/sketch/pencil_sketch.h"
#include "styles/sketch/sobel_sketch.h"
#include "styles/sketch/vivify.h"
#include "styles/sketch/colour_ink.h"
#include "styles/sketch/new_pencil_sketch.h"
#include "styles/sketch/pen_ink_sketch.h"
#include "styles/sketch/pencil_sketch5.h"

namespace styles {

// Each style family adds its filler here.
void fillProcedures(StyleRow& row) {
    // The list holds plain function pointers. A new family needs its header included above and its
    // filler added here.
    const std::initializer_list<RowFiller> families = {
        FillNoEffectRows,
        FillPenInkSketchRows, FillColourInkRows, FillNewPencilSketchRows, FillPencilSketch5Rows,
        FillPainting4Rows, FillRegionGrowingRows, FillCartoonifyRows,
        FillPencilSketchRows, FillSobelSketchRows, FillMergeRows, FillVivifyRows, FillPenInkTraceRows,
        FillGraphicRows,
        FillRandomStrokesRows, FillPencilStrokesRows, FillExpressiveRows, FillPainting1Rows,
        FillPainting2Rows, FillBilateralRows, FillPainting9Rows, FillBrush3DRows, FillPainting11Rows,
    };
    // Each filler is called exactly once per row.
    for (RowFiller fill : families) fill(row);
}

}  // namespace styles
