#pragma once
// Threads the way the macOS code starts them: named, with a quality-of-service class, and a handle
// that tells whether the thread has finished.

#include <atomic>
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

// The quality-of-service classes, mapped to nice values of the calling thread (setpriority on its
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

}  // namespace qel::concurrency
