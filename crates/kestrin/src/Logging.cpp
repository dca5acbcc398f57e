#include "Logging.h"

#include <atomic>

namespace qel::kestrin::log {

namespace {
// The facade's one attachment point, like the system logger it stands for.
std::atomic<std::shared_ptr<const Sink>>& sinkSlot() {
    static std::atomic<std::shared_ptr<const Sink>> slot;
    return slot;
}
std::atomic<bool> attached{false};
}  // namespace

void setSink(std::shared_ptr<const Sink> sink) {
    attached = sink != nullptr;
    sinkSlot().store(std::move(sink));
}

bool enabled() { return attached.load(std::memory_order_relaxed); }

void emit(Level level, std::string_view target, std::string_view message) {
    if (!enabled()) return;
    auto sink = sinkSlot().load();
    if (sink && *sink) (*sink)(level, target, message);
}

}  // namespace qel::kestrin::log
