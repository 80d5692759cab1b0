#include "panel/english.h"

#include "languages/text_table.h"
#include "styles/registry.h"

namespace panel {

QString EnglishLine(int line) { return languages::EnglishText().line(line); }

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
