/*
 * Turns a supplied starter's refusals and exceptions into an empty handle plus an errno; without a
 * starter, the system spawn receives `errorCode` itself.
 */
#include "Threads.h"

#include <cerrno>
#include <new>

namespace qel::varnel {

std::optional<concurrency::ThreadHandle> startIndexThread(const concurrency::ThreadStarter& startThread,
                                                          std::string name, std::function<void()> body,
                                                          int* errorCode) {
    if (!startThread) return concurrency::ThreadHandle::spawn(std::move(name), std::move(body), errorCode);
    std::optional<concurrency::ThreadHandle> started;
    // Kept when the starter returns nothing or throws something other than bad_alloc.
    int code = EAGAIN;
    try {
        started = startThread(std::move(name), std::move(body));
    } catch (const std::bad_alloc&) {
        code = ENOMEM;
    } catch (...) {
    }
    if (!started && errorCode != nullptr) *errorCode = code;
    return started;
}

}  // namespace qel::varnel
