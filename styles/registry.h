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
