#pragma once
// A fail point for the test binary's allocations: the global operator new of this binary counts the
// allocations one thread (or every thread) makes once armed, and throws std::bad_alloc (or answers null, for the nothrow
// forms) at the one asked for. So a test can fail each allocation of a path in turn.

#include <cstddef>
#include <thread>

namespace qel::test::allocation {

// From now on, the `nth` allocation (from 1) made on `thread` (on any thread, for the id of none)
// fails; the others succeed.
void failOn(std::thread::id thread, std::size_t nth);
// Stops counting and failing.
void disarm();
// Allocations counted on the armed thread since it was armed, and whether the one asked for failed.
std::size_t counted();
bool failed();

}  // namespace qel::test::allocation
