// Fuzz target: the script file's reader. Any bytes either give a grid within the limits or a
// ScriptFileError with a message, never a crash, a hang or a huge allocation; and a grid that was
// read is written and read back unchanged.
#include <cstddef>
#include <cstdint>

#include "tools/script/script_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const tools::ScriptGrid grid = tools::ParseScriptFile(bytes);
        if (grid.ColCount() < 1 || grid.ColCount() > tools::kMaxScriptColumns || grid.RowCount() < 1 ||
            grid.RowCount() > tools::kMaxScriptRows)
            __builtin_trap();
        if (tools::ParseScriptFile(tools::ScriptFileBytes(grid)) != grid) __builtin_trap();
    } catch (const tools::ScriptFileError&) {
    }
    return 0;
}
