// Arithmetic conventions shared by every style and filter.
// - Integer division truncates toward zero (C++ does this already).
// - Round goes to the nearest integer with halves to the even neighbour; Trunc toward zero; Floor
//   toward minus infinity.
// - A value held as a 32-bit float is stored in a `float` so it is rounded at every store.
// - Channel values are clamped to 0..255 before they are stored.
#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif
#include <stdexcept>
#include <string>

namespace toolkit {

// The error a procedure ends with when a picture exceeds its row table or column addressing,
// or an index leaves its declared range.
class RangeError : public std::runtime_error {
public:
    RangeError() : std::runtime_error("Range check error") {}
    explicit RangeError(const std::string& what) : std::runtime_error(what) {}
};

// The error of an integer computation that would overflow.
class OverflowError : public std::runtime_error {
public:
    OverflowError() : std::runtime_error("Integer overflow") {}
};

// Shown by the operations that catch their own lack of memory.
inline constexpr const char* kNotEnoughMemoryMessage =
    "Sorry, not enough memory to proceed. Try decreasing the size of the source image.";

// The processor's own conversion rounds by the current mode (to nearest, halves to even) as
// nearbyint does, without a library call: Round sits in per-pixel and per-stroke loops.
#if defined(__x86_64__)
inline int64_t Round(double v) { return _mm_cvtsd_si64(_mm_set_sd(v)); }
#else
inline int64_t Round(double v) { return static_cast<int64_t>(std::nearbyint(v)); }
#endif
inline int64_t Trunc(double v) { return static_cast<int64_t>(std::trunc(v)); }
inline int64_t Floor(double v) { return static_cast<int64_t>(std::floor(v)); }
inline int64_t Ceil(double v) { return static_cast<int64_t>(std::ceil(v)); }
// int(std::ceil(v)) without the library's sequence for any double, which costs several times more on
// processors without a rounding instruction (the default x86-64 build): polygon rows round every crossing.
inline int CeilToInt(double v) {
    if (!(std::fabs(v) < 1e9)) return static_cast<int>(std::ceil(v));
    const int t = static_cast<int>(v);  // toward zero: the ceiling already when v < 0
    return static_cast<double>(t) < v ? t + 1 : t;
}

inline constexpr uint8_t clampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
inline constexpr uint8_t clampByte64(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
inline uint8_t clampByteD(double v) { return v <= 0 ? 0 : (v >= 255 ? 255 : static_cast<uint8_t>(Round(v))); }

template <typename T>
constexpr T clampTo(T v, T lo, T hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Row tables: most procedures hold rows 0..15000; some larger tables (their callers say which).
inline constexpr int kRowTable = 15001;
inline constexpr int kRowTableLarge = 32768;
inline constexpr int kRowTableMedian = 65536;
inline constexpr int kMaxColumns = 32768;

// Ends the calling procedure with a range error when a picture exceeds its row table or the column
// addressing limit.
inline void checkLimits(int width, int height, int rowTable = kRowTable) {
    if (height > rowTable || width > kMaxColumns) throw RangeError();
}

}  // namespace toolkit
