/*
 * Runs AVX's zero-upper instruction when the processor has AVX, checked once and cached; the
 * instruction is built with an AVX target attribute, and non-x86 builds compile an empty function.
 */
#include "toolkit/vector_state.h"
#include "toolkit/vector_level.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace toolkit {

#if defined(__x86_64__) || defined(__i386__)

namespace {

[[gnu::target("avx")]] void zeroUpperHalves() { _mm256_zeroupper(); }

bool haveAvx() {
    static const bool avx = CanUseVectors(VectorLevel::Plain, kAvx);
    return avx;
}

}  // namespace

void CleanVectorState() {
    if (haveAvx()) zeroUpperHalves();
}

#else

void CleanVectorState() {}

#endif

}  // namespace toolkit
