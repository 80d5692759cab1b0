/*
 * Reads a parameter file in groups of five lines: the first line becomes a style-list row, and the
 * next four become that row's parameter values.
 */
#include "conversion/command_line.h"

#include "platform/files.h"
#include "toolkit/text_lines.h"

namespace conversion {

void ReadCommandLineParameters(const QString& path, toolkit::PanelState& panel) {
    const QStringList lines = toolkit::TextLines(platform::ReadSmallFile(path, kMaxCommandLineParameterBytes));
    qsizetype next = 0;
    auto nextLine = [&] { return next < lines.size() ? lines[next++] : QString(); };
    // Stops when the lines run out or the table is full. A short last group reads its missing
    // lines as empty, which fail toInt and give 0.
    for (int i = 0; next < lines.size() && i < toolkit::kParamTable; ++i) {
        const QString row = nextLine();
        while (panel.ListBox1Items.size() <= i) panel.ListBox1Items << QString();
        panel.ListBox1Items[i] = row;
        for (int c = 0; c < 4; ++c) {
            bool ok = false;
            const int v = nextLine().trimmed().toInt(&ok);
            panel.ParamValues[size_t(i)][size_t(c)] = ok ? v : 0;
        }
    }
}

}  // namespace conversion
