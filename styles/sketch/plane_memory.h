// Memory for the planes a style reads at random places.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace styles {

// Memory for a plane that is read at random places: asked for in large pages where the system
// offers them, so that scattered reads do not each miss the address-translation cache.
class PlaneMemory {
public:
    explicit PlaneMemory(size_t bytes) {
        constexpr size_t kLargePage = size_t(2) << 20;
        const size_t size = std::max<size_t>(kLargePage, (bytes + kLargePage - 1) / kLargePage * kLargePage);
        data_ = std::aligned_alloc(kLargePage, size);
        if (!data_) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        madvise(data_, size, MADV_HUGEPAGE);
#endif
    }
    ~PlaneMemory() { release(); }
    void release() {
        std::free(data_);
        data_ = nullptr;
    }
    PlaneMemory(const PlaneMemory&) = delete;
    PlaneMemory& operator=(const PlaneMemory&) = delete;
    template <typename T>
    T* as() const { return static_cast<T*>(data_); }

private:
    void* data_ = nullptr;
};

}  // namespace styles
