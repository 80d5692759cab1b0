// Style 14, "Frame, texture and text only": no drawing of its own.
#pragma once

#include "styles/registry.h"

namespace styles {

void FillNoEffectRows(StyleRow& row);

}  // namespace styles
