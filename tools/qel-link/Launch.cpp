/*
 * Starts a service as a child process, waits for it to announce itself on its standard output, and
 * ends it again. Starting first shifts the old logs, then forks with the child's error output
 * appended to a fresh log. The resulting object owns the child's pid and the write end of its
 * input pipe; closing that end is the request to leave. Destruction stops the child, so the object
 * must live as long as the service is needed.
 */
#include "Launch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace qel::link {

namespace {

// rename() replaces an existing target, so the order of the pairs decides which logs survive.
// Names with no file yet are skipped.
void rotate(const std::string& logs) {
    for (const auto& [from, to] : ServiceLogRotation::renames()) {
        const std::string a = logs + "/" + from;
        const std::string b = logs + "/" + to;
        if (::access(a.c_str(), F_OK) == 0) ::rename(a.c_str(), b.c_str());
    }
}

}  // namespace

ServiceProcess::ServiceProcess(ServiceProcess&& o) noexcept : pid_(o.pid_), stdinFd_(o.stdinFd_) {
    // Emptying the source keeps its destructor from stopping the child that now belongs to the new
    // object.
    o.pid_ = -1;
    o.stdinFd_ = -1;
}

ServiceProcess::~ServiceProcess() { stop(); }

void ServiceProcess::stop() {
    if (stdinFd_ >= 0) ::close(stdinFd_);
    stdinFd_ = -1;
    if (pid_ > 0) {
        int status = 0;
        // The service leaves on the end of its input; a bounded grace, then it is ended.
        for (int i = 0; i < 50; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            // With no descriptors, poll is a plain 100 ms sleep; 50 rounds give the child about 5
            // seconds.
            pollfd none{};
            ::poll(&none, 0, 100);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

std::optional<ServiceProcess> ServiceProcess::start(const ServiceLaunchPlan& plan,
                                                    const std::map<std::string, std::string>& environment,
                                                    const std::string& logs, std::chrono::milliseconds wait,
                                                    std::string* why) {
    rotate(logs);
    const std::string logPath = logs + "/" + std::string(ServiceLogRotation::current);
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    int in[2], out[2];
    if (log < 0 || ::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        *why = "cannot prepare the child's streams";
        return std::nullopt;
    }
    std::vector<std::string> args{ServiceLaunchPlan::path(plan.node)};
    for (auto& a : plan.arguments()) args.push_back(a);
    std::vector<std::string> env;
    for (const auto& [k, v] : plan.environment(environment)) env.push_back(k + "=" + v);
    // These pointers borrow from args and env, which must not change before execve. Building them
    // ahead of the fork spares the child from allocating.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) {
        *why = "fork failed";
        return std::nullopt;
    }
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(log, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(log);
    ServiceProcess p;
    p.pid_ = pid;
    p.stdinFd_ = in[1];
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (line.find('\n') == std::string::npos) {
        // Recomputed each round, so output arriving in small pieces cannot stretch the total wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd pf{out[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&pf, 1, static_cast<int>(left.count())) <= 0) break;
        char c[256];
        const auto n = ::read(out[0], c, sizeof c);
        if (n <= 0) break;
        line.append(c, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (!line.starts_with("ready ")) {
        *why = "the service did not announce itself (see " + logPath + ")";
        // Leaving here destroys p, which stops the child and can add the grace period to the wait.
        return std::nullopt;
    }
    return p;
}

}  // namespace qel::link
