// A parameter file named on the command line: groups of five lines, one per style-list row.
#pragma once

#include <QString>

#include "toolkit/state.h"

namespace conversion {

// A real file has a few kilobytes.
inline constexpr qint64 kMaxCommandLineParameterBytes = 16 << 20;

// Reads `path`: group i's first line replaces row i of the style list, the next four (decimal, 0 when
// not a number) become ParamValues[i][0..3]. Lines missing at the end read as empty. Groups beyond the
// list's 37 rows are ignored. Raises platform::FileError, naming the file and the reason, when it cannot
// be read (nothing changes then).
void ReadCommandLineParameters(const QString& path, toolkit::PanelState& panel);

}  // namespace conversion
