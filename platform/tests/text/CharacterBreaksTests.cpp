// ICU running out of memory while a pool that keeps no iterator yet makes its first: ICU says so as a
// status, and the maker turns it into std::bad_alloc, so a caller answers "out of memory" rather than
// splitting text some other way. ICU's own allocations are failed through its memory functions.

#include <gtest/gtest.h>

#include <unicode/uclean.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <ostream>

#include "platform/concurrency/ReusePool.h"
#include "platform/text/internal/CharacterBreaks.h"

namespace qel::text {
namespace {

// ICU's allocations go to the C library's; once armed, the `failAt`-th of them (from 1) finds none, or
// every one for a `failAt` of 0.
std::atomic<bool> armed{false};
std::atomic<int> counted{0};
std::atomic<int> failAt{0};

bool failsHere() {
    if (!armed) return false;
    const int nth = ++counted;
    return failAt == 0 || nth == failAt;
}

}  // namespace
}  // namespace qel::text

// The leak checker's switch, where there is one (null otherwise): ICU leaks some of what it made when a
// later allocation of the same step fails, which is ICU's, not this code's.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace qel::text {
namespace {

// Runs `allocate` (the C library's), keeping what it allocates while armed out of the leak check.
template <class Allocate>
void* unchecked(Allocate allocate) {
    const bool quiet = armed && __lsan_disable && __lsan_enable;
    if (quiet) __lsan_disable();
    void* memory = allocate();
    if (quiet) __lsan_enable();
    return memory;
}

void* icuAllocate(const void*, std::size_t size) {
    return failsHere() ? nullptr : unchecked([&] { return std::malloc(size); });
}
void* icuReallocate(const void*, void* memory, std::size_t size) {
    return failsHere() ? nullptr : unchecked([&] { return std::realloc(memory, size); });
}
void icuFree(const void*, void* memory) { std::free(memory); }

// What a fresh pool's first take met: an iterator, none, or std::bad_alloc.
enum class Made { iterator, none, outOfMemory };

std::ostream& operator<<(std::ostream& out, Made made) {
    return out << (made == Made::iterator ? "an iterator" : made == Made::none ? "no iterator" : "std::bad_alloc");
}

Made takeFirst(int nth) {
    concurrency::ReusePool<icu::BreakIterator, 16> fresh;
    counted = 0;
    failAt = nth;
    armed = true;
    Made made;
    try {
        const auto lease = fresh.take(internal::makeCharacterBreaks);
        made = lease.get() ? Made::iterator : Made::none;
    } catch (const std::bad_alloc&) {
        made = Made::outOfMemory;
    }
    armed = false;
    return made;
}

TEST(CharacterBreaks, ICUOutOfMemoryWhileAFreshPoolMakesItsFirstIteratorIsOutOfMemory) {
    UErrorCode status = U_ZERO_ERROR;
    u_setMemoryFunctions(nullptr, icuAllocate, icuReallocate, icuFree, &status);
    ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    // ICU loads its break rules once per process; that loading is ICU's, and is not what is failed here
    // (some of its failures there end the process inside ICU itself).
    ASSERT_EQ(takeFirst(-1), Made::iterator);
    const int allocations = counted;
    ASSERT_GT(allocations, 0) << "ICU allocated nothing";
    // Every allocation failing, then each in turn: out of memory is said as std::bad_alloc, never as
    // an empty iterator (text would be split some other way); an allocation ICU can do without still
    // gives an iterator.
    EXPECT_EQ(takeFirst(0), Made::outOfMemory);
    int outOfMemory = 0;
    for (int nth = 1; nth <= allocations; ++nth) {
        const auto made = takeFirst(nth);
        EXPECT_NE(made, Made::none) << "ICU's allocation " << nth << " of " << allocations << " failed";
        if (made == Made::outOfMemory) ++outOfMemory;
    }
    EXPECT_GT(outOfMemory, 0);
    // Memory back: a fresh pool makes one.
    EXPECT_EQ(takeFirst(-1), Made::iterator);
}

}  // namespace
}  // namespace qel::text
