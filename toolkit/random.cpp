/*
 * Holds the generator's seed and reseeds it from the clock's milliseconds, or from the seed
 * SetClockSeed fixed.
 */
#include "toolkit/random.h"

#include <QTime>

namespace toolkit {

uint32_t RandSeed = 0;

namespace {
std::optional<uint32_t> fixedClockSeed;
}

void Randomize() { RandSeed = fixedClockSeed ? *fixedClockSeed : static_cast<uint32_t>(QTime::currentTime().msec()); }

void SetClockSeed(std::optional<uint32_t> seed) { fixedClockSeed = seed; }

}  // namespace toolkit
