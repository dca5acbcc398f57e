#pragma once
// One MCP launch approval flow at a time: fetch the server's launch details, grant what is already
// approved, refuse for 30 seconds a configuration the user just cancelled, ask the user, and record an
// approval with the agent service. Every step runs on the gate's executor (the shell's main thread);
// the service, the dialog and the clock are handed in. Errors of the service reach the caller as they
// came; the gate never retries.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Bridge/Wire/ToolbarAppsCalls.h"
#include "Service/BootClock.h"
#include "Service/McpLaunchApproval.h"

namespace qel {

// Runs posted work one piece at a time, in order, on one thread.
class Executor {
public:
    virtual ~Executor() = default;
    virtual void post(std::function<void()> work) = 0;
};

class McpApprovalGate : public std::enable_shared_from_this<McpApprovalGate> {
public:
    static constexpr std::chrono::seconds cancelCooldown{30};

    enum class Answer { allow, cancel, notShown };
    // What the service's operations fail with, passed on unchanged.
    struct Failure {
        std::string message;
        friend bool operator==(const Failure&, const Failure&) = default;
    };
    template <class T>
    using Reply = std::function<void(std::variant<T, Failure>)>;

    // The per-request connection to the agent service; replies may come on any thread.
    struct Service {
        std::function<void(const std::string& serverId, Reply<McpLaunchApprovalDetails>)> details;
        std::function<void(const McpLaunchApproveRequest&, Reply<McpLaunchApproveOutcome>)> approve;
    };
    using Connect = std::function<void(std::function<void(std::optional<Service>)>)>;
    using Done = std::function<void(std::variant<ApprovalRequestResult, Failure>)>;

    struct Operations {
        std::function<bool()> isBusy;
        std::function<void(const McpLaunchApprovalDetails&, std::function<void(Answer)>)> confirm;
        std::function<BootInstant()> now;
    };

    static std::shared_ptr<McpApprovalGate> make(Executor& main, Operations operations);

    // May be called from anywhere; `done` is called once, on the executor.
    void request(std::string serverId, Connect connect, Done done);

    bool pending() const { return pending_; }

private:
    struct Cancelled {
        std::string fingerprint;
        BootInstant until;
    };
    McpApprovalGate(Executor& main, Operations operations) : main_(main), ops_(std::move(operations)) {}

    void start(std::string serverId, Connect connect, Done done);
    void withDetails(std::string serverId, Service service, McpLaunchApprovalDetails details, Done done);
    void answered(std::string serverId, Service service, McpLaunchApprovalDetails details, Answer answer, Done done);
    void finish(const Done& done, std::variant<ApprovalRequestResult, Failure> result);
    // Wraps a reply so that it continues on the executor, whatever thread delivers it.
    template <class T>
    std::function<void(T)> onMain(std::function<void(McpApprovalGate&, T)> next);

    Executor& main_;
    Operations ops_;
    bool pending_ = false;
    std::map<std::string, Cancelled> cancelled_;
};

}  // namespace qel
