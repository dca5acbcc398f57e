#pragma once
// The person's idle time as the shell reports it to the agent service ({"idleSeconds": n}), and the
// reporter that sends a fresh report every 60 seconds while it runs.
//
// The reporter's world comes in as functions: `connect` answers the send function of the current
// connection (or none), `idleSeconds` reads the idle time, `sleep` waits and answers false when the
// wait was cancelled, `report` is given each send failure. Every step runs on the executor handed in
// (the shell's main thread); callbacks may come from any thread and are brought back to it. A send
// failure caused by stop() is never reported; any other is, and the loop goes on. The loop holds the
// reporter weakly between passes, so dropping the reporter ends it at its next check.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/concurrency/SerialExecutor.h"
#include "platform/json/Record.h"
#include "platform/time/Duration.h"

namespace qel {

struct SystemActivityReport {
    static constexpr std::int64_t reportSeconds = 60;
    static constexpr std::int64_t staleSeconds = 180;  // for the receiving side
    static constexpr double maxIdleSeconds = 31536000.0;

    // Clamped into 0 ... maxIdleSeconds; NaN and minus infinity give 0.
    explicit SystemActivityReport(double idleSeconds);
    SystemActivityReport() = default;
    double idleSeconds() const { return idleSeconds_; }

    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&SystemActivityReport::idleSeconds_>("idleSeconds"));
    }

private:
    double idleSeconds_ = 0;
};

extern template struct json::Codec<SystemActivityReport>;

class SystemActivityReporter : public std::enable_shared_from_this<SystemActivityReporter> {
public:
    using Done = std::function<void(std::optional<std::string> failure)>;
    using Send = std::function<void(const SystemActivityReport&, const concurrency::TaskHandle&, Done)>;
    using Connect = std::function<void(std::function<void(std::optional<Send>)>)>;
    using IdleSeconds = std::function<double()>;
    using Sleep = std::function<void(time::Duration, const concurrency::TaskHandle&, std::function<void(bool slept)>)>;
    using Report = std::function<void(const std::string& failure)>;

    static std::shared_ptr<SystemActivityReporter> make(concurrency::Executor& main, Connect connect,
                                                        IdleSeconds idleSeconds, Sleep sleep, Report report);

    // Call these on the main executor's thread.
    bool isRunning() const { return loop_ != nullptr; }
    void start();
    void stop();
    void reportNow();

private:
    SystemActivityReporter(concurrency::Executor& main, Connect connect, IdleSeconds idleSeconds, Sleep sleep,
                           Report report);
    static void pass(concurrency::Executor& main, std::weak_ptr<SystemActivityReporter> weak,
                     concurrency::TaskHandle task);
    void afterConnect(std::optional<Send> send, const concurrency::TaskHandle& task);
    void wait(const concurrency::TaskHandle& task);

    concurrency::Executor& main_;
    Connect connect_;
    IdleSeconds idleSeconds_;
    Sleep sleep_;
    Report report_;
    concurrency::TaskHandle loop_;
};

}  // namespace qel
