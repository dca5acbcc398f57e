#include "Support/ThreadStacks.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace qel::test {
namespace {

std::atomic<bool> printed{false};

// On the thread asked: its own stack, written straight to standard error (nothing here allocates).
void printOwnStack(int) {
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    printed.store(true);
}

// The thread's name as Linux keeps it.
void printHeader(long tid) {
    char path[64];
    char name[32] = {};
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/comm", tid);
    if (const int fd = open(path, O_RDONLY | O_CLOEXEC); fd >= 0) {
        const auto got = read(fd, name, sizeof name - 1);
        close(fd);
        if (got > 0 && name[got - 1] == '\n') name[got - 1] = '\0';
    }
    std::fprintf(stderr, "--- thread %ld (%s)\n", tid, name);
    std::fflush(stderr);
}

}  // namespace

void printEveryThreadStack() {
    static std::mutex one;
    std::lock_guard hold(one);
    const int signal = SIGRTMAX - 1;
    // The first backtrace() loads what it unwinds with: done here, not in a signal handler.
    void* warm[1];
    backtrace(warm, 1);
    // Installed for good: a thread that answers after its second is up must not meet the signal's
    // default, which ends the process.
    struct sigaction ask {};
    ask.sa_handler = printOwnStack;
    sigemptyset(&ask.sa_mask);
    ask.sa_flags = SA_RESTART;
    if (sigaction(signal, &ask, nullptr) != 0) return;
    const long self = syscall(SYS_gettid);
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* task = readdir(tasks)) {
            const long tid = std::strtol(task->d_name, nullptr, 10);
            if (tid <= 0) continue;
            printHeader(tid);
            printed = false;
            if (tid == self) {
                printOwnStack(0);
                continue;
            }
            if (syscall(SYS_tgkill, getpid(), tid, signal) != 0) continue;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while (!printed.load() && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (!printed.load()) std::fputs("    (no answer)\n", stderr);
        }
        closedir(tasks);
    }
}

StallWatch::StallWatch(std::chrono::milliseconds bound, std::string what)
    : watch_([this, bound, what = std::move(what)] {
          std::unique_lock hold(lock_);
          if (ended_.wait_for(hold, bound, [&] { return done_; })) return;
          ADD_FAILURE() << what << ": not ended within " << bound.count() << " ms, a stall";
          std::fprintf(stderr, "%s: not ended within %lld ms; every thread's stack:\n", what.c_str(),
                       static_cast<long long>(bound.count()));
          printEveryThreadStack();
      }) {}

StallWatch::~StallWatch() {
    {
        std::lock_guard hold(lock_);
        done_ = true;
    }
    ended_.notify_all();
    watch_.join();
}

}  // namespace qel::test
