// The 31 drawing styles as one table.
//
// Every caller (the full-size run, the live preview, the retouch brush, scripts, batch and silent
// runs, the panel) reaches a style through its row here; no caller keeps a switch over style numbers
// of its own. A style family fills its rows' slots with its procedures; an empty slot means the style
// is not built yet, and callers then leave the picture unchanged.
#pragma once

#include <array>
#include <string_view>

#include "toolkit/bitmap.h"
#include "toolkit/context.h"

namespace styles {

using toolkit::Bitmap;
using toolkit::StyleContext;

// What a full-size run needs of the main window besides the StyleContext: the steps of the
// conversion that belong to the window (layout, finishing, messages). Tests and silent runs use the
// defaults.
class RunHost {
public:
    virtual ~RunHost() = default;
    // Both views show their pictures at natural size with the view zoom at 100.
    virtual void prepareNaturalSize() {}
    // Lays out and centres both views.
    virtual void centerImages() {}
    // The finishing step: frame and text.
    virtual void finalize() {}
    // Shows a message to the user (the memory message among them).
    virtual void showMessage(const QString&) {}
};

// The full-size run method of a style: prepares the source and result, calls the style procedure and
// passes the output on, up to (not including) the finishing step when `finalizes` is false.
using FullRun = void (*)(StyleContext&, RunHost&);
// The preview: draws the style from the crop into dst (dst is sized by the procedure).
using PreviewRun = void (*)(StyleContext&, Bitmap& crop, Bitmap& dst);
// The retouch brush: draws the style from the patch under the brush into dst.
using RetouchRun = void (*)(StyleContext&, Bitmap& patch, Bitmap& dst);
// The style procedure itself with P1..P5, for callers that paint with it directly (the finishing
// step's brush-stroke frame uses style 15's).
using StrokePainter = void (*)(StyleContext&, Bitmap& src, Bitmap& dst, int p1, int p2, int p3, int p4, int p5);
// The pixels of the largest picture the full run makes from a width x height source with the panel's
// present settings (work_bounds.h says what it is for).
using LargestPicture = qint64 (*)(const StyleContext&, int width, int height);

// Controls the parameter panel shows for a style besides its sliders.
enum PanelControl : unsigned {
    BrushSheetButtons = 1u << 0,   // "Load custom brush" / "Reset brush" of the brush-sheet styles
    SingleBrushButtons = 1u << 1,  // the same pair for the single-brush styles
    EraseBackgroundBox = 1u << 2,  // "Don't erase background"
    DoubleBrushBox15 = 1u << 3,    // "X 2" of style 15
    DoubleBrushBox28 = 1u << 4,    // "X 2" of style 28
    BackgroundColour = 1u << 5,    // a right click on the preview chooses the background colour
};

// What the panel needs of a style besides captions and defaults.
struct PanelExtras {
    unsigned controls = 0;       // PanelControl bits
    int maxMarkerSlider = -1;    // the slider (Slider id) whose value label offers "MAX", -1 none
    bool p1AtMostP2 = false;     // the preview keeps P1 (minimum size) at or below P2 (maximum size)
    int p2Min = 0, p2Max = 255, p2Tick = 5;  // P2's range and tick spacing
};

struct StyleRow {
    int index;                 // StyleIndex 0..30
    const char* name;          // English name as the style list shows it
    int commandLineNumber;     // 1..31: the style's place in the list, used by the silent run
    std::array<int, 5> defaults;         // P1..P5
    std::array<int, 5> captionLines;     // text-table lines of the P1..P5 captions, -1 = never filled
    std::array<bool, 5> slidersShown;
    FullRun fullRun = nullptr;
    PreviewRun preview = nullptr;
    RetouchRun retouch = nullptr;
    StrokePainter painter = nullptr;
    // Filled by the styles whose work grows faster than the picture (the turned ones); the others
    // work on copies of the source's size with margins of a few dozen pixels at most.
    LargestPicture largestPicture = nullptr;
    PanelExtras panel{};
};

inline constexpr int kStyleCount = 31;

// The table, indexed by StyleIndex.
const std::array<StyleRow, kStyleCount>& StyleRegistry();
// The row of a StyleIndex, or nullptr outside 0..30.
const StyleRow* FindStyle(int styleIndex);

// The 37 rows of the style list: the StyleIndex a row selects, or -1 for a group header.
inline constexpr int kListRows = 37;
const std::array<int, kListRows>& ListRowStyles();
const std::array<const char*, kListRows>& ListRowTexts();
// The StyleIndex a list row selects: headers and unknown rows select style 14.
int StyleOfListRow(int row);
// The list row of a StyleIndex (-1 when none).
int ListRowOfStyle(int styleIndex);

}  // namespace styles
