#include "toolkit/large_pages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace toolkit {

namespace {
constexpr size_t kLargePage = size_t(2) << 20;
}

LargePageBuffer::LargePageBuffer(size_t bytes) {
    const size_t align = bytes >= 4 * kLargePage ? kLargePage : 64;
    const size_t size = (std::max<size_t>(bytes, 1) + align - 1) / align * align;
    data_ = static_cast<uint8_t*>(std::aligned_alloc(align, size));
    if (!data_) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (align == kLargePage) madvise(data_, size, MADV_HUGEPAGE);
#endif
}

void LargePageBuffer::release() {
    std::free(data_);
    data_ = nullptr;
}

void PreferLargePagesWhenTouched(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const uintptr_t first = reinterpret_cast<uintptr_t>(data);
    const uintptr_t begin = (first + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (first + bytes) & ~(kLargePage - 1);
    if (end < begin || end - begin < 2 * kLargePage) return;
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data, (void)bytes;
#endif
}

void PreferLargePages(void* data, size_t bytes) {
#if defined(__linux__)
    constexpr int kCollapse = 25;  // MADV_COLLAPSE, which older headers do not name
    const uintptr_t first = reinterpret_cast<uintptr_t>(data);
    const uintptr_t begin = (first + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (first + bytes) & ~(kLargePage - 1);
    if (end - begin < 2 * kLargePage || end < begin) return;
    auto* p = reinterpret_cast<uint8_t*>(begin);
    const size_t n = end - begin;
    if (madvise(p, n, kCollapse) == 0) return;
#if defined(MADV_HUGEPAGE)
    // A system that cannot gather pages in place takes large pages when the range is handed back
    // and filled again: one large page at a time, so what is kept aside meanwhile stays small.
    if (madvise(p, n, MADV_HUGEPAGE) != 0) return;
    std::vector<uint8_t> keep(kLargePage);
    for (size_t at = 0; at < n; at += kLargePage) {
        std::memcpy(keep.data(), p + at, kLargePage);
        const bool handedBack = madvise(p + at, kLargePage, MADV_DONTNEED) == 0;
        std::memcpy(p + at, keep.data(), kLargePage);  // harmless where nothing was handed back
        if (!handedBack) return;
    }
#endif
#else
    (void)data, (void)bytes;
#endif
}

}  // namespace toolkit
