/*
 * Settles once per process which vector instruction level the processor offers and which level
 * code may use. The first call of any query runs decide through a function-local static. It asks
 * the processor only on x86 with GCC-style builtins; elsewhere everything stays Plain with no
 * extras. An environment setting may then lower the level but never raise it.
 */
#include "platform/pixels/vector_level.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define ARTEMOR_ASK_PROCESSOR 1
#endif

namespace platform {

namespace {

// processor is what the hardware offers; active is that level after the environment setting, so
// active is never above processor.
struct Decision {
    VectorLevel processor = VectorLevel::Plain;
    VectorLevel active = VectorLevel::Plain;
    unsigned extras = 0;
};

Decision decide() {
    Decision d;
#ifdef ARTEMOR_ASK_PROCESSOR
    // The first caller may be a loop picked while statics are made, before the run-time library has
    // read the processor's features itself.
    __builtin_cpu_init();
    // The library reports AVX and its successors only where the system saves the wide registers.
    if (__builtin_cpu_supports("avx2"))
        d.processor = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") ? VectorLevel::Avx512
                                                                                            : VectorLevel::Avx2;
    // Each optional feature that is found sets its own bit in extras, which CanUseVectors reads
    // later.
    const struct {
        bool present;
        unsigned bit;
    } extras[] = {
        {bool(__builtin_cpu_supports("avx")), kAvx},
        {bool(__builtin_cpu_supports("avx512vl")), kAvx512Vl},
        {bool(__builtin_cpu_supports("avx512dq")), kAvx512Dq},
        {bool(__builtin_cpu_supports("avx512vbmi")), kAvx512Vbmi},
        {bool(__builtin_cpu_supports("bmi")), kBmi},
        {bool(__builtin_cpu_supports("bmi2")), kBmi2},
        {bool(__builtin_cpu_supports("popcnt")), kPopcnt},
    };
    for (const auto& e : extras)
        if (e.present) d.extras |= e.bit;
#endif
    d.active = d.processor;
    const char* setting = std::getenv(kVectorLevelVariable);
    if (setting && *setting) {
        // The setting can only lower the level: asking for avx512 on an AVX2 processor leaves
        // Avx2, since min keeps the lesser level. An empty setting is ignored.
        if (const std::optional<VectorLevel> asked = ParseVectorLevel(setting))
            d.active = std::min(*asked, d.processor);
        else
            // A misspelt level would otherwise pass for a run of the lower forms.
            std::fprintf(stderr, "%s=%s is none of plain, avx2, avx512: the level stays %s\n", kVectorLevelVariable,
                         setting, VectorLevelName(d.active));
    }
    return d;
}

const Decision& decision() {
    static const Decision d = decide();
    return d;
}

}  // namespace

std::optional<VectorLevel> ParseVectorLevel(std::string_view name) {
    for (VectorLevel level : {VectorLevel::Plain, VectorLevel::Avx2, VectorLevel::Avx512}) {
        const std::string_view known = VectorLevelName(level);
        // Compares case-insensitively and over the whole length: "AVX2" matches, while "avx"
        // matches nothing.
        if (std::equal(name.begin(), name.end(), known.begin(), known.end(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
            return level;
    }
    return std::nullopt;
}

const char* VectorLevelName(VectorLevel level) {
    switch (level) {
        case VectorLevel::Avx512: return "avx512";
        case VectorLevel::Avx2: return "avx2";
        default: return "plain";
    }
}

VectorLevel ProcessorVectorLevel() { return decision().processor; }

VectorLevel ActiveVectorLevel() { return decision().active; }

bool CanUseVectors(VectorLevel level, unsigned extras) {
    const Decision& d = decision();
    // True only when the level is within the active one and every bit asked for in extras was
    // found. With no bits asked for, the level alone decides.
    return level <= d.active && (d.extras & extras) == extras;
}

}  // namespace platform
