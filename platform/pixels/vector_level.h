// Which vector instructions this process uses. Every loop that has AVX-512, AVX2 and plain forms asks
// here, not the processor, so that one setting moves all of them together: any machine can run every
// lower form (the styles must give the same bytes on all of them), and a test run can pin each one.
#pragma once

#include <optional>
#include <string_view>

namespace platform {

// Ordered: a level allows the forms of every level below it. Avx2 is AVX2; Avx512 is AVX2 with
// AVX-512 F and BW, the base every AVX-512 form here needs.
enum class VectorLevel { Plain = 0, Avx2 = 1, Avx512 = 2 };

// Instruction sets some forms need besides their level's base. They are the processor's own: a
// lowered level does not take them away, it only rules out the forms of the higher levels.
enum VectorExtra : unsigned {
    kAvx = 1u << 0,
    kAvx512Vl = 1u << 1,
    kAvx512Dq = 1u << 2,
    kAvx512Vbmi = 1u << 3,
    kBmi = 1u << 4,
    kBmi2 = 1u << 5,
    kPopcnt = 1u << 6,
};

// The name of the environment variable that lowers the level, and what it accepts.
inline constexpr const char* kVectorLevelVariable = "ARTEMOR_VECTOR_LEVEL";

// "plain", "avx2" or "avx512" (any case); nothing for anything else.
std::optional<VectorLevel> ParseVectorLevel(std::string_view name);
// The name ParseVectorLevel reads back: "plain", "avx2" or "avx512".
const char* VectorLevelName(VectorLevel level);

// The level the processor (and the system, which must save the wide registers) offers.
VectorLevel ProcessorVectorLevel();

// The level this process uses: the processor's, lowered to ARTEMOR_VECTOR_LEVEL when that names a
// lower one. Decided on the first call (thread-safe, also during static initialisation) and fixed
// for the life of the process, so loops picked once and loops picked per call agree.
VectorLevel ActiveVectorLevel();

// Whether a form built for `level` that also needs `extras` (VectorExtra bits) may run: the level is
// at most the active one and the processor has every extra. Plain with kAvx asks only whether the
// processor has AVX.
bool CanUseVectors(VectorLevel level, unsigned extras = 0);

}  // namespace platform
