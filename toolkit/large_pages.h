// Memory for pictures and planes that are read at scattered places. With ordinary 4 KB pages nearly
// every scattered row costs an address-translation miss; large pages, where the system offers them,
// take most of those away. Everything here is a hint: where the system declines, only speed changes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toolkit {

// An uninitialised block of at least `bytes` bytes; blocks of several large pages are aligned to
// them and asked to be backed by them (small ones, such as a preview's, gain nothing and would pay
// for clearing whole large pages).
class LargePageBuffer {
public:
    explicit LargePageBuffer(size_t bytes);
    ~LargePageBuffer() { release(); }
    LargePageBuffer(const LargePageBuffer&) = delete;
    LargePageBuffer& operator=(const LargePageBuffer&) = delete;

    void release();
    uint8_t* data() const { return data_; }
    template <typename T>
    T* as() const {
        return reinterpret_cast<T*>(data_);
    }

private:
    uint8_t* data_ = nullptr;
};

// Asks the system to gather memory already in use (a picture's pixels) into large pages now.
void PreferLargePages(void* data, size_t bytes);

// Asks the system to back memory not yet touched (a new picture's pixels) by large pages when it is
// first written: one fault per large page instead of one per small page.
void PreferLargePagesWhenTouched(void* data, size_t bytes);

}  // namespace toolkit
