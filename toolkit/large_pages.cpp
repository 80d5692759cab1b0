#include "toolkit/large_pages.h"

#include <algorithm>
#include <cstdlib>
#include <new>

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

void PreferLargePages(void* data, size_t bytes) {
#if defined(__linux__)
    constexpr int kCollapse = 25;  // MADV_COLLAPSE, which older headers do not name
    const uintptr_t first = reinterpret_cast<uintptr_t>(data);
    const uintptr_t begin = (first + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (first + bytes) & ~(kLargePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, kCollapse);
#else
    (void)data, (void)bytes;
#endif
}

}  // namespace toolkit
