// How the style families fill their rows of the style table.
#pragma once

#include "styles/registry.h"

namespace styles {

// A family's filler sets the procedure slots of the rows it implements and leaves the others alone.
using RowFiller = void (*)(StyleRow&);

// Runs every family's filler on one row.
void fillProcedures(StyleRow& row);

}  // namespace styles
