/*
 * Builds synthetic events as plain values and serves threads, exit hooks, logging, time and
 * directory listing from the standard library and the system. The event source passed to the
 * creation calls is ignored, so these calls succeed without one. Exit hooks and the log connection
 * are process-wide state, shared by every instance and set up on first use.
 */
#include "Platform/LinuxPlatform.h"

#include <syslog.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/concurrency/Thread.h"

namespace qel::driver {

namespace {
std::mutex exitHooksLock;
// Allocated once and never destroyed, so the list can still be used while static objects are being
// torn down at exit.
std::vector<std::function<void()>>& exitHooks() {
    static auto* hooks = new std::vector<std::function<void()>>();
    return *hooks;
}
// Takes the whole list under the lock but runs the hooks outside it: a hook that calls atExit()
// would otherwise deadlock on the same mutex. They run in the order they were added, unlike
// separate std::atexit handlers.
void runExitHooks() {
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard lock(exitHooksLock);
        hooks.swap(exitHooks());
    }
    for (auto& hook : hooks) hook();
}
}  // namespace

LinuxPlatform::LinuxPlatform() = default;

std::optional<SyntheticEvent> LinuxPlatform::createMouseEvent(const std::optional<EventSource>&, EventType type,
                                                              geometry::Point location) {
    return SyntheticEvent::mouse(type, location);
}

std::optional<SyntheticEvent> LinuxPlatform::createScrollEvent(const std::optional<EventSource>&, ScrollUnits units,
                                                               std::int32_t wheelCount, std::int32_t wheel1,
                                                               std::int32_t wheel2, std::int32_t wheel3) {
    return SyntheticEvent::scroll(units, wheelCount, wheel1, wheel2, wheel3);
}

std::optional<SyntheticEvent> LinuxPlatform::createKeyEvent(const std::optional<EventSource>&, std::uint16_t keyCode,
                                                            bool down) {
    return SyntheticEvent::key(keyCode, down);
}

std::optional<std::vector<std::string>> listDirectory(const std::string& path) {
    std::error_code error;
    std::filesystem::directory_iterator it(path, error);
    if (error) return std::nullopt;
    std::vector<std::string> names;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) return std::nullopt;
        names.push_back(it->path().filename().string());
    }
    // A failed increment turns the iterator into the end iterator and leaves the loop, so without
    // this check a partly read directory would pass for a complete one.
    if (error) return std::nullopt;
    return names;
}

std::optional<std::vector<std::string>> LinuxPlatform::directoryNames(const std::string& path) {
    return listDirectory(path);
}

bool LinuxPlatform::startThread(std::string name, std::size_t stackBytes, std::function<void()> body) {
    return concurrency::startDetached(std::move(name), stackBytes, std::move(body));
}

void LinuxPlatform::atExit(std::function<void()> hook) {
    static std::once_flag registered;
    {
        std::lock_guard lock(exitHooksLock);
        exitHooks().push_back(std::move(hook));
    }
    std::call_once(registered, [] { std::atexit(runExitHooks); });
}

void LinuxPlatform::logError(std::string_view message) {
    static std::once_flag opened;
    std::call_once(opened, [] { openlog("com.tavimor.ai", LOG_PID, LOG_USER); });
    // The precision bounds the read, since a string_view need not end in a null byte.
    syslog(LOG_ERR, "[computer] %.*s", static_cast<int>(message.size()), message.data());
}

double LinuxPlatform::wallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::uint64_t LinuxPlatform::uptimeNanoseconds() {
    timespec ts{};
    // CLOCK_BOOTTIME includes time spent suspended, which CLOCK_MONOTONIC leaves out on Linux.
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
}

void LinuxPlatform::sleep(double seconds) {
    // Written as a negation so that NaN returns here too, along with zero and negative values. The
    // cap below keeps infinity out of the duration conversion; a request for 7200 seconds returns
    // after about 3600.
    if (!(seconds > 0)) return;
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(seconds, 3600.0)));
}

}  // namespace qel::driver
