#include "Server/TargetExecutors.h"

#include <string>

namespace qel::driver {

std::string TargetExecutors::pidLane(std::int32_t pid) { return "qel.computer.driver.pid." + std::to_string(pid); }

TargetExecutors::TargetExecutors(ProcessServices& process)
    : process_(process),
      busy_(std::make_shared<Busy>()),
      lanes_(maxThreads, [&process](std::function<void()> body) {
          return process.startThread("qel.driver.lane", 0, std::move(body));
      }) {}

bool TargetExecutors::submit(const std::string& lane, std::function<void()> task) {
    return lanes_.submit(lane, std::move(task));
}

bool TargetExecutors::isBusy(std::int32_t pid) const {
    std::lock_guard guard(busy_->lock);
    return busy_->calls.contains(pid);
}

void TargetExecutors::close() { lanes_.close(); }

void TargetExecutors::shutdown() {
    lanes_.close();
    lanes_.waitIdle();
}

}  // namespace qel::driver
