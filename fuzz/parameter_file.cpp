// Fuzz target: the parameter file's reader. Any bytes must read without a crash, within the 31 styles,
// and a file written from what was read must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "panel/parameter_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const panel::ParameterFileText f = panel::ReadParameterFile(text);
    if (f.blocks < 0 || f.blocks > panel::kParameterStyles) std::abort();
    if (!f.brushSection && !f.brushPaths.isEmpty()) std::abort();

    // A complete file written from the values read gives them back.
    toolkit::ParamTable table{};
    for (int i = 0; i < panel::kParameterStyles; ++i)
        for (int c = 0; c < 5; ++c) table[size_t(i)][size_t(c)] = f.values[size_t(i)][size_t(c)];
    QStringList brushes;
    for (const QString& b : f.brushPaths)
        if (!b.isEmpty() && b != QLatin1String(panel::kNamesSection)) brushes << b;
    const QByteArray written = panel::WriteParameterFile(table, f.row, brushes, f.sourcePath, f.resultPath);
    const panel::ParameterFileText g = panel::ReadParameterFile(written);
    if (g.blocks != panel::kParameterStyles || g.emptyHeader || g.row != f.row || !g.brushSection || !g.namesSection)
        std::abort();
    for (int i = 0; i < panel::kParameterStyles; ++i)
        if (g.values[size_t(i)] != f.values[size_t(i)]) std::abort();
    return 0;
}
