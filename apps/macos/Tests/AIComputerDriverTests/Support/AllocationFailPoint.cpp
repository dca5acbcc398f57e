/*
 * Replaces the binary's global operator new and delete with forms built on malloc, aligned_alloc
 * and free, and puts one shared set of atomics in front of each allocation. An arming function
 * switches the fail point off, rewrites the thread filters, the range and the counters, then
 * switches it on again. From then on an allocation that passes the filters takes the next number,
 * and fails if that number lies in the range. A separate switch governs the registration of
 * thread_local destructors.
 */
#include "Support/AllocationFailPoint.h"

#include <dlfcn.h>
#include <sys/prctl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace qel::test::allocation {
namespace {

// Stored last when arming, with release, so a thread that reads true with acquire also sees the
// settings written before it.
std::atomic<bool> armedNow{false};
std::atomic<std::thread::id> armedThread;
std::atomic<std::thread::id> sparedThread;
// The range is inclusive and numbers start at 1, so a `failThrough` of 0 fails nothing.
std::atomic<std::size_t> failAt{0};
std::atomic<std::size_t> failThrough{0};
std::atomic<std::size_t> countedNow{0};
std::atomic<bool> failedNow{false};
std::atomic<bool> failRegistrations{false};
// The kind whose threads are counted (failOnKind); empty: threads are told by id.
constexpr std::size_t nameBytes = 16;  // what Linux keeps of a thread's name, with its terminator
// Holds no terminator: only the first `armedKindLength` characters count, and later ones may
// remain from an earlier kind.
std::array<std::atomic<char>, nameBytes> armedKind{};
std::atomic<std::size_t> armedKindLength{0};

// Whether the calling thread's name begins with the armed kind. Asks the kernel, which needs no memory.
bool ofArmedKind() noexcept {
    char name[nameBytes] = {};
    if (prctl(PR_GET_NAME, name) != 0) return false;
    const std::size_t length = armedKindLength.load();
    // A name shorter than the kind stops at its own terminator, which differs from the kind's next
    // character.
    for (std::size_t i = 0; i < length; ++i) {
        if (name[i] != armedKind[i].load()) return false;
    }
    return true;
}

// The last of the allocations from `first` that a run of `length` fails (none for a run of 0).
std::size_t runEnd(std::size_t first, std::size_t length) {
    // From 3, a run of 2 ends at 4. The comparison comes before the addition so that a huge run
    // stops at SIZE_MAX instead of wrapping to a small number.
    return length == 0 ? 0 : first > SIZE_MAX - (length - 1) ? SIZE_MAX : first + (length - 1);
}

// Whether this allocation is one to fail.
bool failsHere() noexcept {
    if (!armedNow.load(std::memory_order_acquire)) return false;
    if (const auto thread = armedThread.load(); thread != std::thread::id() && thread != std::this_thread::get_id()) {
        return false;
    }
    if (const auto spared = sparedThread.load(); spared != std::thread::id() && spared == std::this_thread::get_id()) {
        return false;
    }
    if (armedKindLength.load() > 0 && !ofArmedKind()) return false;
    // Counted only after the filters, so other threads don't shift the numbering. The atomic
    // increment gives threads allocating at once different numbers.
    const auto nth = ++countedNow;
    // With `failAt` 3 and `failThrough` 4, allocations 1 and 2 succeed, 3 and 4 fail, and 5
    // onwards succeed but are still counted.
    if (nth < failAt.load() || nth > failThrough.load()) return false;
    failedNow = true;
    return true;
}

void* allocate(std::size_t size, std::size_t alignment) noexcept {
    if (failsHere()) return nullptr;
    // malloc(0) may return null, which the throwing forms would take for a lack of memory.
    if (size == 0) size = 1;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    // Rounds up to a multiple of the alignment, as aligned_alloc expects: 40 bytes aligned to 32
    // become 64.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    return std::aligned_alloc(alignment, rounded);
}

void* allocateOrThrow(std::size_t size, std::size_t alignment) {
    void* p = allocate(size, alignment);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

// The filters combine, so each arming function also resets those it doesn't use; a kind left from
// an earlier call would narrow the count.
void failOn(std::thread::id thread, std::size_t nth, std::size_t run) {
    armedNow = false;
    armedKindLength = 0;
    armedThread = thread;
    sparedThread = std::thread::id();
    failAt = nth;
    failThrough = runEnd(nth, run);
    countedNow = 0;
    failedNow = false;
    armedNow.store(true, std::memory_order_release);
}

void failRun(std::thread::id spared, std::size_t first, std::size_t length) {
    armedNow = false;
    armedKindLength = 0;
    armedThread = std::thread::id();
    sparedThread = spared;
    failAt = first;
    failThrough = runEnd(first, length);
    countedNow = 0;
    failedNow = false;
    armedNow.store(true, std::memory_order_release);
}

void failOnKind(std::string_view kind, std::size_t first, std::size_t length) {
    armedNow = false;
    // A longer kind is cut to 15 characters, since no thread's name could match more.
    const std::size_t kept = std::min(kind.size(), nameBytes - 1);
    for (std::size_t i = 0; i < kept; ++i) armedKind[i] = kind[i];
    // A kind of no name would count every thread: it counts none instead.
    armedKindLength = kept;
    armedThread = std::thread::id();
    sparedThread = std::thread::id();
    failAt = kept > 0 ? first : 0;
    failThrough = kept > 0 ? runEnd(first, length) : 0;
    countedNow = 0;
    failedNow = false;
    armedNow.store(kept > 0, std::memory_order_release);
}

// Leaves the counters alone, so `counted()` and `failed()` still tell of the last arming.
void disarm() { armedNow = false; }

std::size_t counted() { return countedNow.load(); }

bool failed() { return failedNow.load(); }

// Independent of arming: `disarm()` doesn't clear it.
void failThreadExitRegistrations(bool fail) { failRegistrations = fail; }

}  // namespace qel::test::allocation

// The registration of a thread_local object's destructor (the compiler's code reaches it through the
// C++ runtime's __cxa_thread_atexit): this binary's definition comes before the C library's.
extern "C" int __cxa_thread_atexit_impl(void (*destructor)(void*), void* object, void* dso) {
    if (qel::test::allocation::failRegistrations.load()) {
        std::fputs("Fatal glibc error: failed to register TLS destructor: out of memory\n", stderr);
        std::abort();
    }
    using Register = int (*)(void (*)(void*), void*, void*);
    // RTLD_NEXT searches past this binary's definition; calling the function by name would come
    // straight back here.
    static const auto next = reinterpret_cast<Register>(dlsym(RTLD_NEXT, "__cxa_thread_atexit_impl"));
    return next(destructor, object, dso);
}

using qel::test::allocation::allocate;
using qel::test::allocation::allocateOrThrow;

// An alignment of 0 stands for the default one and leads to plain malloc.
void* operator new(std::size_t size) { return allocateOrThrow(size, 0); }
void* operator new[](std::size_t size) { return allocateOrThrow(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(alignment));
}
// Memory from malloc and aligned_alloc alike goes back through free, so every form of delete
// ignores its size and alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
