#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "toolkit/vector_level.h"

using namespace toolkit;

TEST(VectorLevel, NamesAreReadInAnyCaseAndNothingElse) {
    const struct {
        const char* name;
        std::optional<VectorLevel> level;
    } cases[] = {
        {"plain", VectorLevel::Plain}, {"AVX2", VectorLevel::Avx2}, {"Avx512", VectorLevel::Avx512},
        {"", std::nullopt},            {"avx", std::nullopt},       {"avx2 ", std::nullopt},
        {"avx5120", std::nullopt},     {"sse4", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseVectorLevel(c.name), c.level) << '"' << c.name << '"';
    for (VectorLevel level : {VectorLevel::Plain, VectorLevel::Avx2, VectorLevel::Avx512})
        EXPECT_EQ(ParseVectorLevel(VectorLevelName(level)), level);
}

// The test programs run once at the processor's level and once more at each lower one through the
// environment: each run must use what it was given, and never more than the processor has.
TEST(VectorLevel, TheSettingLowersTheProcessorsLevelAndNeverRaisesIt) {
    const char* setting = std::getenv(kVectorLevelVariable);
    const std::optional<VectorLevel> asked = setting ? ParseVectorLevel(setting) : std::nullopt;
    const VectorLevel expected = asked ? std::min(*asked, ProcessorVectorLevel()) : ProcessorVectorLevel();
    EXPECT_EQ(ActiveVectorLevel(), expected) << (setting ? setting : "no setting");
    for (VectorLevel level : {VectorLevel::Plain, VectorLevel::Avx2, VectorLevel::Avx512})
        EXPECT_EQ(CanUseVectors(level), level <= expected) << VectorLevelName(level);
}

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
// The extras are the processor's own whatever the level; the levels' bases are what their forms need.
TEST(VectorLevel, ExtrasAndLevelsAreTheProcessorsOwn) {
    const struct {
        unsigned extra;
        bool present;
    } extras[] = {
        {kAvx, bool(__builtin_cpu_supports("avx"))},
        {kAvx512Vl, bool(__builtin_cpu_supports("avx512vl"))},
        {kAvx512Dq, bool(__builtin_cpu_supports("avx512dq"))},
        {kAvx512Vbmi, bool(__builtin_cpu_supports("avx512vbmi"))},
        {kBmi, bool(__builtin_cpu_supports("bmi"))},
        {kBmi2, bool(__builtin_cpu_supports("bmi2"))},
        {kPopcnt, bool(__builtin_cpu_supports("popcnt"))},
    };
    for (const auto& e : extras) EXPECT_EQ(CanUseVectors(VectorLevel::Plain, e.extra), e.present) << e.extra;
    const bool avx2 = __builtin_cpu_supports("avx2");
    const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    EXPECT_EQ(ProcessorVectorLevel(), avx512 ? VectorLevel::Avx512 : avx2 ? VectorLevel::Avx2 : VectorLevel::Plain);
}
#endif
