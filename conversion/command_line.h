// A parameter file named on the command line: groups of five lines, one per style-list row.
#pragma once

#include <QString>

#include "toolkit/state.h"

namespace conversion {

// Reads `path`: group i's first line replaces row i of the style list, the next four (decimal, 0 when
// not a number) become ParamValues[i][0..3]. Lines missing at the end read as empty. Groups beyond the
// list's 37 rows are ignored. Returns false when the file cannot be opened (nothing changes then).
bool ReadCommandLineParameters(const QString& path, toolkit::PanelState& panel);

}  // namespace conversion
