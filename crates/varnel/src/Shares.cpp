/*
 * Every share runs inside a wrapper that stores its exception in a slot of its own, so nothing
 * escapes a helper thread. Helpers start first, then the caller runs share 0, joins or makes up
 * the others in order, and looks at the slots last.
 */
#include "Shares.h"

#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace qel::varnel {

namespace {

// A thread running run(i), or nothing when it is refused, also when starting it throws (no memory).
std::optional<concurrency::ThreadHandle> startShareThread(const ThreadStarter& startThread, const char* name,
                                                          const std::function<void(std::size_t)>& run, std::size_t i) {
    try {
        // Holds `run` by reference, which stays valid because runShares joins each started helper
        // before it returns.
        std::function<void()> body = [&run, i] { run(i); };
        if (startThread) return startThread(name, std::move(body));
        return concurrency::ThreadHandle::spawn(name, std::move(body));
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

void runShares(const ThreadStarter& startThread, const char* name, std::size_t count,
               const std::function<void(std::size_t)>& share) {
    std::vector<std::exception_ptr> failures(count);
    const std::function<void(std::size_t)> guarded = [&](std::size_t i) {
        try {
            share(i);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    std::vector<std::pair<std::size_t, std::optional<concurrency::ThreadHandle>>> helpers;
    // Reserved up front so that adding a helper cannot fail for memory while started threads still
    // use this frame.
    helpers.reserve(count);
    for (std::size_t i = 1; i < count; ++i) {
        helpers.emplace_back(i, startShareThread(startThread, name, guarded, i));
    }
    guarded(0);
    for (auto& [i, thread] : helpers) {
        if (thread) {
            thread->join();
        } else {
            guarded(i);
        }
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

}  // namespace qel::varnel
