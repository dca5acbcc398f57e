#include "Server/TargetExecutors.h"

#include <string>

namespace qel::driver {

SerialQueue& TargetExecutors::queue(std::int32_t pid) {
    std::lock_guard guard(shared_->lock);
    auto& slot = shared_->queues[pid];
    if (!slot) slot = std::make_unique<SerialQueue>("qel.computer.driver.pid." + std::to_string(pid));
    return *slot;
}

bool TargetExecutors::isBusy(std::int32_t pid) const {
    std::lock_guard guard(shared_->lock);
    return shared_->busy.contains(pid);
}

void TargetExecutors::shutdown() {
    std::map<std::int32_t, std::unique_ptr<SerialQueue>> queues;
    {
        std::lock_guard guard(shared_->lock);
        queues.swap(shared_->queues);
    }
    queues.clear();  // each queue finishes its tasks and joins
}

}  // namespace qel::driver
