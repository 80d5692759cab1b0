#include "conversion/command_line.h"

#include <QFile>
#include <QTextStream>

namespace conversion {

bool ReadCommandLineParameters(const QString& path, toolkit::PanelState& panel) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QTextStream in(&file);
    auto nextLine = [&in] { return in.atEnd() ? QString() : in.readLine(); };
    for (int i = 0; !in.atEnd() && i < toolkit::kParamTable; ++i) {
        const QString row = nextLine();
        while (panel.ListBox1Items.size() <= i) panel.ListBox1Items << QString();
        panel.ListBox1Items[i] = row;
        for (int c = 0; c < 4; ++c) {
            bool ok = false;
            const int v = nextLine().trimmed().toInt(&ok);
            panel.ParamValues[size_t(i)][size_t(c)] = ok ? v : 0;
        }
    }
    return true;
}

}  // namespace conversion
