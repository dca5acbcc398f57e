#pragma once
// Threads: a name (as Linux keeps it), a priority class, a joinable handle that tells whether its body
// has returned, and detached threads with a chosen stack size. Starting a thread may fail (no memory,
// a process limit); every starter here answers that as a value and never throws.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace qel::concurrency {

// Linux keeps 15 bytes of a thread name; longer names are cut there (at a UTF-8 character boundary).
std::string linuxThreadName(std::string_view name);

// Names the calling thread (cut as above). Returns false when the system refuses.
bool setCurrentThreadName(std::string_view name);

// Priority classes, mapped to nice values of the calling thread (setpriority on its
// thread id): user-interactive and user-initiated keep 0 (raising needs privileges), default 0,
// utility 5, background 10.
enum class QosClass { UserInteractive, UserInitiated, Default, Utility, Background };
int niceValue(QosClass qos);
bool setCurrentThreadQos(QosClass qos);

// A joinable thread that reports whether its body has returned. Destroying a handle that was not
// joined lets the thread run on detached.
class ThreadHandle {
public:
    ThreadHandle() = default;
    ThreadHandle(ThreadHandle&&) noexcept = default;
    ThreadHandle& operator=(ThreadHandle&& other) noexcept;
    ThreadHandle(const ThreadHandle&) = delete;
    ThreadHandle& operator=(const ThreadHandle&) = delete;
    ~ThreadHandle();

    // Starts `body` on a new thread named `name`. The body's own exceptions end the thread "abnormally":
    // they are caught, and join() reports them. Nothing when the thread cannot be started; `errorCode`
    // then receives the errno.
    static std::optional<ThreadHandle> spawn(std::string name, std::function<void()> body,
                                             int* errorCode = nullptr);

    bool valid() const { return thread_.joinable(); }
    bool isFinished() const;
    // Waits for the thread; answers false when it ended by an exception.
    bool join();

private:
    struct State {
        std::atomic<bool> finished{false};
        std::atomic<bool> panicked{false};
    };
    std::thread thread_;
    std::shared_ptr<State> state_;
};

// Starts `body` on a detached thread named `name` with a stack of `stackBytes` (0: the system's
// default). False when no thread could start; `body` is then destroyed unrun.
bool startDetached(std::string name, std::size_t stackBytes, std::function<void()> body);

// Starts `body` on a thread named `name`; nothing when the system refuses. Passed in where a test must be
// able to refuse threads; empty means ThreadHandle::spawn.
using ThreadStarter = std::function<std::optional<ThreadHandle>(std::string name, std::function<void()> body)>;

// Work split into shares that run side by side: the caller takes the first, helper threads the others.
// A share whose thread cannot start (the system refuses threads at a process or memory limit) is done by
// the caller after its own, so the work is done whatever the system allows. Returns when all shares
// have ended; an exception a share ended with is thrown again here, once every share has ended (the
// lowest share's first).
void runShares(const ThreadStarter& startThread, const char* name, std::size_t count,
               const std::function<void(std::size_t)>& share);

}  // namespace qel::concurrency
