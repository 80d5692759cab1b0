#include "styles/rows.h"

#include <initializer_list>

namespace styles {

// Each style family adds its filler here.
void fillProcedures(StyleRow& row) {
    const std::initializer_list<RowFiller> families = {};
    for (RowFiller fill : families) fill(row);
}

}  // namespace styles
