#include "toolkit/random.h"

#include <QTime>

namespace toolkit {

uint32_t RandSeed = 0;

void Randomize() { RandSeed = static_cast<uint32_t>(QTime::currentTime().msec()); }

}  // namespace toolkit
