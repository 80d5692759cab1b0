// Which vector instructions this process uses (see platform/pixels/vector_level.h): the toolkit's
// own names for the one choice its loops, the picture coder's and the styles' all make.
#pragma once

#include "platform/pixels/vector_level.h"

namespace toolkit {

using platform::ActiveVectorLevel;
using platform::CanUseVectors;
using platform::ParseVectorLevel;
using platform::ProcessorVectorLevel;
using platform::VectorLevel;
using platform::VectorLevelName;
using platform::kVectorLevelVariable;
using platform::VectorExtra;
using platform::kAvx;
using platform::kAvx512Vl;
using platform::kAvx512Dq;
using platform::kAvx512Vbmi;
using platform::kBmi;
using platform::kBmi2;
using platform::kPopcnt;

}  // namespace toolkit
