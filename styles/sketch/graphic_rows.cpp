/*
 * Hooks the graphic styles' procedures into their registry rows and holds two helpers their runs
 * share. FillGraphicRows picks the procedures by the row's index. MoveSliderForRun moves a panel
 * slider quietly and records the new position for the current style. DrawOnResult puts a finished
 * work bitmap onto the main result picture.
 */
#include "styles/sketch/graphic_rows.h"

#include "styles/sketch/abstract.h"
#include "styles/sketch/emergence.h"
#include "styles/sketch/halftone.h"
#include "styles/sketch/pixelation.h"
#include "styles/sketch/vintage.h"
#include "toolkit/canvas.h"
#include "toolkit/context.h"

namespace styles {

// Only the seven listed indices get procedures; any other row keeps whatever slots it already had.
void FillGraphicRows(StyleRow& row) {
    switch (row.index) {
        case 10:
            row.fullRun = RunColouredSquares;
            row.preview = PreviewColouredSquares;
            row.retouch = RetouchColouredSquares;
            break;
        case 11:
            row.fullRun = RunColouredCircles;
            row.preview = PreviewColouredCircles;
            row.retouch = RetouchColouredCircles;
            break;
        case 19:
            row.fullRun = RunVintagePhoto;
            row.preview = PreviewVintagePhoto;
            row.retouch = RetouchVintagePhoto;
            break;
        case 22:
            row.fullRun = RunRandomPolygons;
            row.preview = PreviewRandomPolygons;
            row.retouch = RetouchRandomPolygons;
            break;
        case 25:
            row.fullRun = RunShadedTriangles;
            row.preview = PreviewShadedTriangles;
            row.retouch = RetouchShadedTriangles;
            break;
        case 26:
            row.fullRun = RunHalftoneLines;
            row.preview = PreviewHalftoneLines;
            row.retouch = RetouchHalftoneLines;
            // Style 26 is the only row here that also gets a size check, because its run turns a
            // padded picture whose bounding box grows with the angle.
            row.largestPicture = LargestHalftonePicture;
            break;
        case 29:
            row.fullRun = RunAbstract;
            row.preview = PreviewAbstract;
            row.retouch = RetouchAbstract;
            break;
        default:
            break;
    }
}

void MoveSliderForRun(StyleContext& ctx, toolkit::Slider slider, int position) {
    toolkit::SetSliderPositionQuiet(ctx.panel, slider, position);
    const int style = ctx.panel.StyleIndex;
    // StyleIndex can lie outside the parameter table. The slider still moves, but no stored value
    // is written, so the move is not remembered for any style.
    if (style >= 0 && style < toolkit::kParamTable)
        ctx.panel.ParamValues[size_t(style)][size_t(slider)] = ctx.panel.position(slider);
}

void DrawOnResult(StyleContext& ctx, const Bitmap& work) {
    Bitmap& result = ctx.main.Image2;
    // Drawing a same-sized 24-bit picture at (0, 0) replaces every pixel: share it instead of copying.
    if (result.width() == work.width() && result.height() == work.height() &&
        result.pixelFormat() == work.pixelFormat())
        result.assign(work);
    else
        toolkit::Canvas(result).draw(0, 0, work);
    // The view is repainted on both paths, whether the picture was shared or drawn.
    ctx.views.refreshResult();
}

}  // namespace styles
