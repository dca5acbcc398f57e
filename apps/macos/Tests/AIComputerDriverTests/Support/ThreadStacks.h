#pragma once
// Every thread's stack of the test binary, printed on standard error, for a test that finds the driver
// stalled: what each thread waits in tells a lost duty from a busy machine.

namespace qel::test {

// Prints each thread's name and stack in turn (asked of each thread by a signal it answers itself),
// the calling thread's too. A thread that does not answer within a second is named without its stack.
void printEveryThreadStack();

}  // namespace qel::test
