#pragma once
// Starting the agent service as the shell does: the launch plan's executable, arguments and
// environment, the log rotated first and the child's standard error appended to the fresh log, and
// its readiness read from its standard output within a bounded wait.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "Service/ServiceLaunchPlan.h"

namespace qel::link {

class ServiceProcess {
public:
    // Rotates <logs>/service*.log, then starts the plan. Nothing with a reason when the child does not
    // announce itself within `wait`.
    static std::optional<ServiceProcess> start(const ServiceLaunchPlan& plan,
                                               const std::map<std::string, std::string>& environment,
                                               const std::string& logs, std::chrono::milliseconds wait,
                                               std::string* why);
    ServiceProcess(ServiceProcess&& o) noexcept;
    ServiceProcess& operator=(ServiceProcess&&) = delete;
    ~ServiceProcess();

    // Closes the child's standard input (the service exits on it) and reaps it.
    void stop();

private:
    ServiceProcess() = default;
    pid_t pid_ = -1;
    int stdinFd_ = -1;
};

}  // namespace qel::link
