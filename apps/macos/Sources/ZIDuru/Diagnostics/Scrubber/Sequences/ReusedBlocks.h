#pragma once
// An allocator that keeps a thread's few last large blocks for its next requests instead of handing
// them back. A line dense with terminal sequences lists thousands of them, line after line: a block
// that size, freed at the top of the heap, is handed back to the system and faulted in again page by
// page for the next line, which costs several times the line's own work.

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>

namespace qel::ReusedBlocks {

// Blocks from kSmallest to kLargest bytes are kept, at most kKept of them for each thread.
inline constexpr std::size_t kSmallest = 16 * 1024;
inline constexpr std::size_t kLargest = 1024 * 1024;
inline constexpr std::size_t kKept = 8;

// The blocks kept for the calling thread, each handed out again for a request it holds.
class Kept {
public:
    ~Kept();
    Kept() = default;
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;

    static Kept& forThisThread();
    // A kept block of at least `bytes` (the smallest that holds them), or null.
    void* take(std::size_t bytes);
    // Keeps a block of `bytes`, in place of the smallest kept one when it holds no more, or answers
    // false when every kept block is as large (the caller frees it).
    bool keep(void* block, std::size_t bytes);

private:
    struct Block {
        void* at = nullptr;
        std::size_t bytes = 0;
    };
    std::array<Block, kKept> blocks_{};
};

void* allocate(std::size_t bytes);
void deallocate(void* block, std::size_t bytes);

template <class T>
struct Allocator {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    using value_type = T;
    Allocator() = default;
    template <class U>
    Allocator(const Allocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(ReusedBlocks::allocate(n * sizeof(T)));
    }
    void deallocate(T* block, std::size_t n) noexcept { ReusedBlocks::deallocate(block, n * sizeof(T)); }
    template <class U>
    bool operator==(const Allocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace qel::ReusedBlocks
