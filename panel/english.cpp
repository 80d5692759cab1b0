#include "panel/english.h"

#include <utility>

#include "styles/registry.h"

namespace panel {

namespace {

constexpr std::pair<int, const char*> kLines[] = {
    {41, "Go to Artemor homepage"},
    {43, "Edge threshold"},
    {44, "Edge intensity"},
    {45, "Color intensity"},
    {46, "Darken/Lighten"},
    {47, "Level of contrast"},
    {48, "Stroke length"},
    {49, "Color blending "},
    {50, "Strength of effect"},
    {51, "Precision of paintbrush"},
    {52, "Size of paintbrush"},
    {53, "Contrast enhancement "},
    {54, "Image simplification"},
    {55, "Brushstrokes intensity"},
    {56, "Level of abstraction"},
    {57, "Number of squares"},
    {58, "Minimum square size"},
    {59, "Maximum square size"},
    {60, "Number of circles"},
    {61, "Minimum radius"},
    {62, "Maximum radius"},
    {63, "Blending intensity"},
    {64, "Minimum brush size"},
    {65, "Maximum brush size"},
    {66, "Number of brushstrokes"},
    {67, "Brushstroke precision"},
    {68, "Minimum stroke size"},
    {69, "Maximum stroke size"},
    {70, "Number of iterations"},
    {71, "Filter precision"},
    {72, "Blur strength"},
    {73, "Old paper defects"},
    {74, "Sepia coloring"},
    {76, "Soften edges"},
    {77, "Texture"},
    {78, "Add a frame"},
    {79, "Add text"},
    {80, "Draw!"},
    {108, "Light texture "},
    {109, "Normal texture"},
    {110, "Strong texture"},
    {111, "Load parameters"},
    {112, "Save parameters"},
    {113, "Reset parameters"},
    {161, "Saturation"},
    {176, "Load custom brush"},
    {177, "Reset brush"},
    {200, "Level of details"},
    {208, "Script"},
    {228, "Multiplication"},
    {231, "Angle"},
    {241, "Don't erase background"},
};

}  // namespace

QString EnglishLine(int line) {
    for (const auto& [n, text] : kLines)
        if (n == line) return QString::fromUtf8(text);
    return {};
}

void FillEnglishCaptions(toolkit::PanelState& panel) {
    for (const styles::StyleRow& row : styles::StyleRegistry())
        for (int c = 0; c < 5; ++c) {
            const int line = row.captionLines[size_t(c)];
            if (line >= 0) panel.ParamCaptions[size_t(row.index)][size_t(c)] = EnglishLine(line);
        }
    // Style 13 has no fourth and fifth parameter; its captions there are blanks, not table lines.
    panel.ParamCaptions[13][3] = panel.ParamCaptions[13][4] = QString(8, QLatin1Char(' '));
    panel.ListBox1Items.clear();
    for (const char* text : styles::ListRowTexts()) panel.ListBox1Items << QString::fromUtf8(text);
}

}  // namespace panel
