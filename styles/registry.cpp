/*
 * Builds the style table once, on the first call of StyleRegistry, from constant tables.
 * kCatalogue gives each StyleIndex its defaults, caption lines and shown sliders, and panelExtras
 * gives its extra controls. The style list (kRowStyles paired by position with kRowTexts) supplies
 * its name and command-line number, and fillProcedures then fills each row's procedure slots. The
 * remaining functions look rows up and translate between list rows and StyleIndex values.
 */
#include "styles/registry.h"

#include "styles/rows.h"

namespace styles {

namespace {

// Any negative entry in kRowStyles is a header: build skips it and StyleOfListRow redirects it to
// style 14.
constexpr int H = -1;  // a group header row

// Entry r is the StyleIndex chosen by the text in row r of kRowTexts. Each of 0..30 appears
// exactly once among the 31 non-header entries, so every style gets a name and a number; with the
// 6 headers that makes the 37 rows.
constexpr std::array<int, kListRows> kRowStyles = {H,  0,  1,  2,  16, 23, 24, H,  3,  21, H,  4,  5,
                                                   6,  7,  8,  9,  15, 20, 27, 28, 30, H,  10, 11, 17,
                                                   18, 22, 25, 26, 29, H,  12, 19, 13, H,  14};

// Header rows here, such as "No effect" at row 35, are never selectable; "Frame, texture and text
// only" at row 36 is style 14.
constexpr std::array<const char*, kListRows> kRowTexts = {
    "Pencil sketch effects",
    "Pencil sketch 1",
    "Pencil sketch 2 (b&w)",
    "Pencil sketch 3 (color)",
    "Oil pastel sketch (color)",
    "Pencil sketch 4",
    "Pencil sketch 5",
    "Pen & Ink sketch effects",
    "Pen & Ink sketch 1",
    "Pen & Ink sketch 2",
    "Painting effects",
    "Painting 1 (watercolor)",
    "Painting 2 (brushstrokes)",
    "Painting 3 (median + bilateral filter)",
    "Painting 4 (brushstrokes)",
    "Painting 5 (watercolor)",
    "Painting 6 (oil painting)",
    "Painting 7 (brushstrokes)",
    "Painting 8 (expressive brushstrokes)",
    "Painting 9 (watercolor)",
    "Painting 10 (brushstrokes)",
    "Painting 11 (brushstrokes)",
    "Stylized effects",
    "Pixelation",
    "Colored dots",
    "Cartoon 1",
    "Cartoon 2",
    "Emergence",
    "Emergence 2",
    "Linear halftoning",
    "Abstract",
    "Miscellaneous effects",
    "Vivify photo",
    "Vintage photo",
    "Merge source and result images",
    "No effect",
    "Frame, texture and text only",
};

// Matches StyleRow's -1 for a caption line that is never filled.
constexpr int N = -1;  // a caption cell that is never filled
constexpr bool Y = true, O = false;

// One per StyleIndex; each array is ordered P1..P5.
struct Catalogue {
    std::array<int, 5> defaults;
    std::array<int, 5> captions;
    std::array<bool, 5> shown;
};

// Defaults, caption lines and shown sliders per StyleIndex.
constexpr std::array<Catalogue, kStyleCount> kCatalogue = {{
    /* 0 */ {{20, 100, 80, 160, 25}, {43, 44, 45, 46, 47}, {Y, Y, Y, Y, Y}},
    /* 1 */ {{7, 127, 30, 127, 0}, {43, 44, 48, 46, N}, {Y, Y, Y, Y, O}},
    /* 2 */ {{10, 200, 20, 50, 50}, {43, 44, 48, 46, 45}, {Y, Y, Y, Y, Y}},
    /* 3 */ {{50, 50, 90, 110, 0}, {43, 44, 45, 46, N}, {Y, Y, O, Y, O}},
    /* 4 */ {{90, 110, 25, 140, 50}, {49, 44, 50, 46, 55}, {Y, Y, Y, Y, Y}},
    /* 5 */ {{135, 80, 25, 135, 135}, {48, 66, 56, 45, 55}, {Y, Y, Y, Y, Y}},
    /* 6 */ {{35, 5, 30, 140, 0}, {49, 52, 50, 46, N}, {Y, Y, Y, Y, O}},
    /* 7 */ {{20, 80, 25, 0, 30}, {64, 65, 66, 63, 67}, {Y, Y, Y, Y, Y}},
    /* 8 */ {{200, 10, 60, 160, 70}, {50, 54, 45, 46, 55}, {Y, Y, Y, Y, Y}},
    /* 9 */ {{200, 10, 60, 140, 50}, {50, 54, 45, 46, 55}, {Y, Y, Y, Y, Y}},
    /* 10 */ {{65, 100, 55, 15, 180}, {56, 57, 45, 58, 59}, {Y, Y, Y, Y, Y}},
    /* 11 */ {{65, 100, 55, 15, 180}, {56, 60, 45, 61, 62}, {Y, Y, Y, Y, Y}},
    /* 12 */ {{35, 100, 55, 128, 20}, {43, 44, 45, 46, 47}, {Y, Y, Y, Y, Y}},
    // style 13's P4 and P5 captions are eight blanks rather than table lines
    /* 13 */ {{127, 0, 50, 0, 0}, {63, 228, 46, N, N}, {Y, Y, Y, O, O}},
    /* 14 */ {{200, 10, 60, 160, 70}, {N, N, N, N, N}, {O, O, O, O, O}},
    /* 15 */ {{10, 200, 50, 30, 190}, {64, 65, 66, 44, 67}, {Y, Y, Y, Y, Y}},
    /* 16 */ {{0, 200, 20, 100, 200}, {68, 69, 70, 44, 71}, {Y, Y, Y, Y, Y}},
    /* 17 */ {{225, 70, 55, 220, 127}, {50, 54, 46, 44, 45}, {Y, Y, Y, Y, Y}},
    /* 18 */ {{30, 30, 10, 127, 0}, {49, 44, 50, 46, N}, {Y, Y, Y, Y, O}},
    /* 19 */ {{255, 127, 50, 220, 140}, {50, 72, 73, 74, 46}, {Y, Y, Y, Y, Y}},
    /* 20 */ {{50, 25, 70, 85, 215}, {65, 66, 67, 47, 200}, {Y, Y, Y, Y, Y}},
    /* 21 */ {{40, 160, 40, 0, 0}, {200, 46, 54, N, N}, {Y, Y, Y, O, O}},
    /* 22 */ {{100, 80, 30, 25, 130}, {56, 70, 47, 61, 62}, {Y, Y, Y, Y, Y}},
    /* 23 */ {{20, 100, 25, 10, 140}, {43, 70, 48, 56, 45}, {Y, Y, Y, Y, Y}},
    /* 24 */ {{180, 180, 40, 50, 0}, {70, 48, 63, 53, 45}, {Y, Y, Y, Y, Y}},
    /* 25 */ {{130, 100, 10, 15, 180}, {56, 70, 47, 61, 62}, {Y, Y, Y, Y, Y}},
    /* 26 */ {{12, 45, 100, 0, 0}, {56, 231, 45, N, N}, {Y, Y, Y, O, O}},
    /* 27 */ {{7, 170, 90, 127, 10}, {70, 52, 51, 44, 46}, {Y, Y, Y, Y, Y}},
    /* 28 */ {{50, 50, 50, 130, 130}, {64, 70, 56, 50, 161}, {Y, Y, Y, Y, Y}},
    /* 29 */ {{150, 15, 55, 127, 127}, {62, 70, 45, 46, 47}, {Y, Y, Y, Y, Y}},
    /* 30 */ {{10, 100, 20, 0, 127}, {64, 65, 66, 63, 56}, {Y, Y, Y, Y, Y}},
}};

// The panel's extras per StyleIndex (styles not listed have none).
PanelExtras panelExtras(int style) {
    using toolkit::TrackBar2;
    using toolkit::TrackBar5;
    // Styles without a case keep PanelExtras' initializers: no extra controls, no "MAX" slider,
    // and P2 running 0..255 in ticks of 5.
    PanelExtras e;
    switch (style) {
        // Commas chain the assignments into one statement per case.
        case 6: e.p2Min = 1, e.p2Max = 10, e.p2Tick = 1; break;
        case 7: e.controls = BrushSheetButtons | EraseBackgroundBox | BackgroundColour, e.p1AtMostP2 = true; break;
        case 15:
            e.controls = DoubleBrushBox15 | SingleBrushButtons | BackgroundColour;
            e.maxMarkerSlider = TrackBar5, e.p1AtMostP2 = true;
            break;
        case 16: e.controls = BackgroundColour; break;
        case 20: e.controls = SingleBrushButtons; break;
        case 22: case 25: e.maxMarkerSlider = TrackBar2; break;
        case 26: e.p2Max = 360, e.p2Tick = 7; break;
        case 27: e.controls = EraseBackgroundBox; break;
        case 28: e.controls = DoubleBrushBox28 | BrushSheetButtons; break;
        case 30: e.controls = BrushSheetButtons | EraseBackgroundBox | BackgroundColour; break;
        default: break;
    }
    return e;
}

std::array<StyleRow, kStyleCount> build() {
    std::array<StyleRow, kStyleCount> rows{};
    for (int i = 0; i < kStyleCount; ++i) {
        rows[size_t(i)].index = i;
        rows[size_t(i)].defaults = kCatalogue[size_t(i)].defaults;
        rows[size_t(i)].captionLines = kCatalogue[size_t(i)].captions;
        rows[size_t(i)].slidersShown = kCatalogue[size_t(i)].shown;
        rows[size_t(i)].panel = panelExtras(i);
    }
    // Counts only style rows, so headers don't consume numbers. For example, row 1 (style 0) gets
    // 1, and row 8 (style 3) gets 7, because rows 0 and 7 are headers.
    int number = 0;
    for (int r = 0; r < kListRows; ++r) {
        const int s = kRowStyles[size_t(r)];
        if (s < 0) continue;
        rows[size_t(s)].name = kRowTexts[size_t(r)];
        rows[size_t(s)].commandLineNumber = ++number;
    }
    // Runs after every row's table fields are set, so each row is complete apart from its
    // procedure slots when fillProcedures sees it.
    for (StyleRow& row : rows) fillProcedures(row);
    return rows;
}

}  // namespace

const std::array<StyleRow, kStyleCount>& StyleRegistry() {
    // A function-local static is built on first use only, and C++ makes that initialization happen
    // once even with concurrent callers.
    static const std::array<StyleRow, kStyleCount> rows = build();
    return rows;
}

const StyleRow* FindStyle(int styleIndex) {
    // Guards the unchecked array index below; anything outside 0..30 gets nullptr.
    if (styleIndex < 0 || styleIndex >= kStyleCount) return nullptr;
    return &StyleRegistry()[size_t(styleIndex)];
}

const std::array<int, kListRows>& ListRowStyles() { return kRowStyles; }
const std::array<const char*, kListRows>& ListRowTexts() { return kRowTexts; }

int StyleOfListRow(int row) {
    // Out-of-range rows and header rows both fall back to style 14, so callers always receive a
    // valid StyleIndex.
    if (row < 0 || row >= kListRows) return 14;
    const int s = kRowStyles[size_t(row)];
    return s < 0 ? 14 : s;
}

// A linear scan of 37 entries; since each style appears once, the first match is its only row.
int ListRowOfStyle(int styleIndex) {
    for (int r = 0; r < kListRows; ++r)
        if (kRowStyles[size_t(r)] == styleIndex) return r;
    return -1;
}

}  // namespace styles
