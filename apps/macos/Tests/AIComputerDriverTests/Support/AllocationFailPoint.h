#pragma once
// A fail point for the test binary's allocations: the global operator new of this binary counts the
// allocations one thread (or every thread) makes once armed, and throws std::bad_alloc (or answers null, for the nothrow
// forms) at the ones asked for. So a test can fail each allocation of a path in turn, or a run of them.
//
// It also stands between the C library and the registrations of thread_local objects' destructors:
// glibc allocates an entry for each, and ends the process when it gets none.

#include <cstddef>
#include <string_view>
#include <thread>

namespace qel::test::allocation {

// From now on, the `nth` allocation (from 1) made on `thread` (on any thread, for the id of none)
// fails, and the `run - 1` after it; the others succeed.
void failOn(std::thread::id thread, std::size_t nth, std::size_t run = 1);
// From now on, allocations `first` to `first + length - 1` (from 1) fail, counted on every thread but
// `spared` (a test's own, which must go on).
void failRun(std::thread::id spared, std::size_t first, std::size_t length);
// From now on, allocations `first` to `first + length - 1` (from 1) fail, counted on the threads of one
// kind only: those whose name (as Linux keeps it, 15 bytes) begins with `kind`. Threads name their kind
// as they start, so each kind's own allocations can be failed in turn, however few they are beside the
// others'.
void failOnKind(std::string_view kind, std::size_t first, std::size_t length = 1);
// Stops counting and failing.
void disarm();
// Allocations counted since it was armed, and whether one asked for failed.
std::size_t counted();
bool failed();

// While set, every registration of a thread_local object's destructor, on any thread, finds no memory:
// the process ends as glibc ends it then ("failed to register TLS destructor"). Code that must not end
// by an abort when memory runs out makes none.
void failThreadExitRegistrations(bool fail);

}  // namespace qel::test::allocation
