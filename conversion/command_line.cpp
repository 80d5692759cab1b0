#include "conversion/command_line.h"

#include <QStringList>

#include "platform/files.h"

namespace conversion {

void ReadCommandLineParameters(const QString& path, toolkit::PanelState& panel) {
    const QString text = QString::fromUtf8(platform::ReadSmallFile(path, kMaxCommandLineParameterBytes));
    // Lines end in LF or CR LF; the last line end closes the last line and opens none.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.last().isEmpty()) lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    qsizetype next = 0;
    auto nextLine = [&] { return next < lines.size() ? lines[next++] : QString(); };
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
