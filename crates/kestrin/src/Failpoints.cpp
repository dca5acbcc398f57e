#include "Failpoints.h"

#include <atomic>

namespace qel::kestrin::failpoints {

namespace {
std::atomic<Hook> installed{nullptr};
}

void setHook(Hook hook) { installed = hook; }

void hit(const char* name) {
    if (Hook hook = installed.load(std::memory_order_relaxed)) hook(name);
}

}  // namespace qel::kestrin::failpoints
