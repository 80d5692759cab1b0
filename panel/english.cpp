#include "panel/english.h"

#include "languages/text_table.h"
#include "styles/registry.h"

namespace panel {

QString EnglishLine(int line) { return languages::EnglishText().line(line); }

QStringList StyleListRows(const languages::TextTable& t) {
    // A line without its last character, followed by another: "Pencil sketch 1" gives "Pencil sketch 4".
    auto renumbered = [&t](int line, const char* number) {
        QString text = t.line(line);
        text.chop(1);
        return text + QLatin1String(number);
    };
    // Every occurrence is replaced, case-sensitively.
    auto replaced = [&t](int line, const char* from, const char* to) {
        return t.line(line).replace(QLatin1String(from), QLatin1String(to), Qt::CaseSensitive);
    };
    QStringList rows;
    for (int line = 81; line <= 85; ++line) rows << t.line(line);
    rows << renumbered(82, "4") << renumbered(82, "5");
    rows << t.line(86) << t.line(87) << renumbered(87, "2");
    for (int line = 88; line <= 95; ++line) rows << t.line(line);
    rows << t.line(199);
    rows << replaced(89, "1", "9") << replaced(95, "7", "10") << replaced(95, "7", "11");
    for (int line = 96; line <= 100; ++line) rows << t.line(line);
    rows << t.line(206) << t.line(206) + QStringLiteral(" 2");
    rows << t.line(230) << t.line(237);
    for (int line = 101; line <= 105; ++line) rows << t.line(line);
    rows << t.line(106) + QString(53, QLatin1Char(' '));
    return rows;
}

void FillCaptions(toolkit::PanelState& panel, const languages::TextTable& table) {
    for (const styles::StyleRow& row : styles::StyleRegistry())
        for (int c = 0; c < 5; ++c) {
            const int line = row.captionLines[size_t(c)];
            if (line >= 0) panel.ParamCaptions[size_t(row.index)][size_t(c)] = table.line(line);
        }
    // Style 13 has no fourth and fifth parameter; its captions there are blanks, not table lines.
    panel.ParamCaptions[13][3] = panel.ParamCaptions[13][4] = QString(8, QLatin1Char(' '));
    panel.ListBox1Items = StyleListRows(table);
}

void FillEnglishCaptions(toolkit::PanelState& panel) {
    FillCaptions(panel, languages::EnglishText());
    // The design-time rows: the list as built, before a language pads the last row.
    panel.ListBox1Items.clear();
    for (const char* text : styles::ListRowTexts()) panel.ListBox1Items << QString::fromUtf8(text);
}

}  // namespace panel
