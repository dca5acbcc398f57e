/*
 * Keeps one process-wide hook in an atomic and lets it decide whether a named step fails.
 */
#include "Failpoints.h"

#include <atomic>

namespace qel::kestrin::failpoints {

namespace {
std::atomic<Hook> installed{nullptr};
}

void setHook(Hook hook) { installed = hook; }

bool hit(const char* name) {
    Hook hook = installed.load(std::memory_order_relaxed);
    return hook != nullptr && hook(name);
}

}  // namespace qel::kestrin::failpoints
