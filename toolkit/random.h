// The one process-wide pseudo-random generator.
// Each step the seed becomes seed * 134775813 + 1 (mod 2^32). An integer draw in 0..N-1 is
// (N * seed) >> 32 on the new seed, with N taken as unsigned 32 bits, so Random(0) and Random(1)
// give 0 and still advance. The float draw advances the same way and gives seed * 2^-32.
// Seeded styles depend on the exact order of draws, so nothing else may call it in their loops.
#pragma once

#include <cstdint>
#include <optional>

namespace toolkit {

extern uint32_t RandSeed;

inline uint32_t Random(uint32_t n) {
    RandSeed = RandSeed * 134775813u + 1u;
    return static_cast<uint32_t>((static_cast<uint64_t>(n) * RandSeed) >> 32);
}
// The draw Random(n) would give from `seed`, stepping that copy instead of the generator: for looking
// ahead at the next draws (to fetch what they will read) without taking them.
inline uint32_t RandomAhead(uint32_t& seed, uint32_t n) {
    seed = seed * 134775813u + 1u;
    return static_cast<uint32_t>((static_cast<uint64_t>(n) * seed) >> 32);
}
// The generator's step taken n times at once, without making the draws: n steps map the seed to
// seed * mul + add (mod 2^32), composed by squaring.
struct SeedJump {
    uint32_t mul = 1, add = 0;
    constexpr uint32_t apply(uint32_t seed) const { return seed * mul + add; }
    static constexpr SeedJump by(uint64_t n) {
        SeedJump result, power{134775813u, 1u};
        for (; n; n >>= 1) {
            if (n & 1) result = SeedJump{result.mul * power.mul, result.add * power.mul + power.add};
            power = SeedJump{power.mul * power.mul, power.add * power.mul + power.add};
        }
        return result;
    }
};
// Integer draw for callers holding an int; the value is taken as unsigned 32 bits, as the generator does.
inline int RandomInt(int n) { return static_cast<int>(Random(static_cast<uint32_t>(n))); }

inline double RandomFloat() {
    RandSeed = RandSeed * 134775813u + 1u;
    return static_cast<double>(RandSeed) * (1.0 / 4294967296.0);
}

inline void SetRandSeed(uint32_t seed) { RandSeed = seed; }

// Seeds from the millisecond part (0..999) of the current time.
void Randomize();
// Fixes the seed Randomize gives (tests that compare runs seeded from the clock); std::nullopt brings
// back the clock.
void SetClockSeed(std::optional<uint32_t> seed);

}  // namespace toolkit
