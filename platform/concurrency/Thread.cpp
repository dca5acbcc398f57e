/*
 * Starts threads in two ways and splits work over them. ThreadHandle::spawn wraps a body so that
 * its exception becomes a flag in a State shared by thread and handle, which lets either one go
 * first; join() reads that flag. startDetached uses pthreads directly to set a stack size, and
 * hands its start record over to the new thread. runShares builds on the handles: helpers refer to
 * its locals, so it joins them before it returns or rethrows.
 */
#include "platform/concurrency/Thread.h"

#include <vector>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

namespace qel::concurrency {

std::string linuxThreadName(std::string_view name) {
    constexpr std::size_t kLimit = 15;
    if (name.size() <= kLimit) {
        return std::string(name);
    }
    // name[cut] is the first byte left out. With 14 ASCII bytes and then a two-byte character,
    // name[15] is a continuation byte, so cut drops to 14, where the lead byte stops the loop.
    std::size_t cut = kLimit;
    // Step back over continuation bytes so no character is split.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return std::string(name.substr(0, cut));
}

bool setCurrentThreadName(std::string_view name) {
    return pthread_setname_np(pthread_self(), linuxThreadName(name).c_str()) == 0;
}

int niceValue(QosClass qos) {
    switch (qos) {
        case QosClass::UserInteractive:
        case QosClass::UserInitiated:
        case QosClass::Default:
            return 0;
        case QosClass::Utility:
            return 5;
        case QosClass::Background:
            return 10;
    }
    return 0;
}

bool setCurrentThreadQos(QosClass qos) {
    auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    int wanted = niceValue(qos);
    // -1 is also a valid nice value, so only errno, cleared beforehand, tells it from a failure.
    errno = 0;
    int current = ::getpriority(PRIO_PROCESS, tid);
    if (current == -1 && errno != 0) {
        return false;
    }
    // A higher nice value means a lower priority: a thread at 10 asked for Utility (5) stays at 10
    // and gets true.
    if (current >= wanted) {
        return true;  // never raise a priority: that needs privileges
    }
    return ::setpriority(PRIO_PROCESS, tid, wanted) == 0;
}

ThreadHandle& ThreadHandle::operator=(ThreadHandle&& other) noexcept {
    if (this != &other) {
        // Assigning over a joinable std::thread calls std::terminate, so the old thread is let go
        // first.
        if (thread_.joinable()) {
            thread_.detach();
        }
        thread_ = std::move(other.thread_);
        state_ = std::move(other.state_);
    }
    return *this;
}

ThreadHandle::~ThreadHandle() {
    if (thread_.joinable()) {
        thread_.detach();
    }
}

std::optional<ThreadHandle> ThreadHandle::spawn(std::string name, std::function<void()> body, int* errorCode) {
    ThreadHandle handle;
    handle.state_ = std::make_shared<State>();
    try {
        // The closure holds its own reference to State, so the thread can still set the flags
        // after its handle is gone.
        handle.thread_ = std::thread([state = handle.state_, name = std::move(name), body = std::move(body)]() mutable {
            setCurrentThreadName(name);
            try {
                body();
            } catch (...) {
                state->panicked = true;
            }
            // Release whatever the body captured before anyone can see the thread as finished.
            body = nullptr;
            state->finished = true;
        });
    } catch (const std::system_error& failure) {
        if (errorCode != nullptr) {
            *errorCode = failure.code().value();
        }
        return std::nullopt;
    }
    return handle;
}

bool ThreadHandle::isFinished() const { return state_ == nullptr || state_->finished.load(); }

bool ThreadHandle::join() {
    // With no thread to wait for, as in a default or already joined handle, the flags are not
    // consulted.
    if (!thread_.joinable()) {
        return true;
    }
    thread_.join();
    return !state_->panicked.load();
}

namespace {
struct DetachedStart {
    std::string name;
    std::function<void()> body;
};

// Nothing here catches, so the body must not let an exception out: it would end the program.
void* runDetached(void* raw) {
    std::unique_ptr<DetachedStart> start(static_cast<DetachedStart*>(raw));
    setCurrentThreadName(start->name);
    start->body();
    return nullptr;
}
}  // namespace

bool startDetached(std::string name, std::size_t stackBytes, std::function<void()> body) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    if (stackBytes != 0 && pthread_attr_setstacksize(&attr, stackBytes) != 0) {
        pthread_attr_destroy(&attr);
        return false;
    }
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    std::unique_ptr<DetachedStart> start;
    try {
        start = std::make_unique<DetachedStart>(DetachedStart{std::move(name), std::move(body)});
    } catch (const std::bad_alloc&) {
        pthread_attr_destroy(&attr);
        return false;
    }
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, runDetached, start.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) return false;
    // Must follow a successful pthread_create: on failure start still owns the record and frees
    // it. The thread may have deleted it already, but release() only forgets the pointer.
    start.release();  // the thread owns it now
    return true;
}

namespace {

// A thread running run(i), or nothing when it is refused, also when starting it throws (no memory).
std::optional<ThreadHandle> startShareThread(const ThreadStarter& startThread, const char* name,
                                                          const std::function<void(std::size_t)>& run, std::size_t i) {
    try {
        std::function<void()> body = [&run, i] { run(i); };
        if (startThread) return startThread(name, std::move(body));
        return ThreadHandle::spawn(name, std::move(body));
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
            // Each share writes only its own slot, so no lock is needed; joining makes the slots
            // visible to the caller.
            failures[i] = std::current_exception();
        }
    };
    std::vector<std::pair<std::size_t, std::optional<ThreadHandle>>> helpers;
    // Reserved before any thread starts, so emplace_back cannot fail on growth and unwind past
    // helpers that still use these locals.
    helpers.reserve(count);
    for (std::size_t i = 1; i < count; ++i) {
        helpers.emplace_back(i, startShareThread(startThread, name, guarded, i));
    }
    guarded(0);
    for (auto& [i, thread] : helpers) {
        if (thread) {
            thread->join();
        } else {
            // With four shares and helper 2 refused, the caller runs 0, joins 1, runs 2, then
            // joins 3.
            guarded(i);
        }
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

}  // namespace qel::concurrency
