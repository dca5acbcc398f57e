#pragma once
// Every thread's stack of the test binary, printed on standard error, for a test that finds the driver
// stalled: what each thread waits in tells a lost duty from a busy machine.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace qel::test {

// Prints each thread's name and stack in turn (asked of each thread by a signal it answers itself),
// the calling thread's too. A thread that does not answer within a second is named without its stack.
void printEveryThreadStack();

// Watches a piece of a test that must end within `bound` (its waits each bounded, so only a stall
// outlasts it): if it has not ended by then (the watch not yet gone), the test fails, saying `what`,
// and every thread's stack is printed while the stall lasts.
class StallWatch {
public:
    StallWatch(std::chrono::milliseconds bound, std::string what);
    ~StallWatch();
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

private:
    std::mutex lock_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread watch_;
};

}  // namespace qel::test
