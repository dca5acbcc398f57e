/*
 * Maps a pid to a named lane, lets the lane pool run its tasks, and keeps a separate per-pid count
 * that says whether the process is busy.
 */
#include "Server/TargetExecutors.h"

#include <string>

namespace qel::driver {

std::string TargetExecutors::pidLane(std::int32_t pid) { return "qel.computer.driver.pid." + std::to_string(pid); }

namespace {
// The starter keeps the `name` pointer and a reference to `process` rather than copies, so both
// must outlive the pool that calls it; a string literal does.
concurrency::LanePool::Starter executorStarter(ProcessServices& process, const char* name) {
    return [&process, name](std::function<void()> body) { return process.startThread(name, 0, std::move(body)); };
}
}  // namespace

TargetExecutors::TargetExecutors(ProcessServices& process)
    : process_(process),
      busy_(std::make_shared<Busy>()),
      lanes_(maxThreads, executorStarter(process, "qel.driver.lane"), maxReleased) {}

bool TargetExecutors::submit(const std::string& lane, std::function<void()> task,
                             concurrency::LanePool::Refused refused) {
    return lanes_.submit(lane, std::move(task), std::move(refused));
}

void TargetExecutors::releaseSlow(std::int32_t pid) { lanes_.release(pidLane(pid)); }

void TargetExecutors::abandonOverrun(std::int32_t pid) {
    // Marked before the lane is abandoned, so the pid already reads as busy when the pool starts
    // refusing what waits there. Marks add up: two overruns need two clearOverrun() calls.
    busy_->mark(pid);
    lanes_.abandon(pidLane(pid));
}

void TargetExecutors::clearOverrun(std::int32_t pid) { busy_->unmark(pid); }

bool TargetExecutors::waitDrained(std::chrono::milliseconds bound) {
    return lanes_.waitDrained(bound);
}

bool TargetExecutors::isBusy(std::int32_t pid) const {
    std::lock_guard guard(busy_->lock);
    return busy_->calls.contains(pid);
}

void TargetExecutors::close() noexcept { lanes_.close(); }

void TargetExecutors::shutdown() {
    close();
    lanes_.waitIdle();
}

}  // namespace qel::driver
