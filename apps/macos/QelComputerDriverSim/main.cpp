// qel-computer-driver-sim <scenario.json> [<event-log.jsonl>] [--release-file <path>] [--thread-limit <n>]
//                         [--answer-bound <n>]
//
// The driver's server on a simulated desktop read from a scenario, over standard input and output like
// the real driver. Every post to the desktop is appended to the event log as one JSON line. Actions that
// hang in the scenario return once the release file exists. With a thread limit, the driver cannot start
// a thread while n threads it started still run (as under a memory or process cap). With an answer bound,
// at most n answers and unanswered requests wait for the client before the driver stops reading.

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Desktop/SimDesktop.h"
#include "Server/DriverServer.h"

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    std::string scenarioPath, logPath, releasePath;
    std::optional<int> threadLimit;
    qel::driver::DriverServer::Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--release-file" && i + 1 < argc) {
            releasePath = argv[++i];
        } else if ((arg == "--thread-limit" || arg == "--answer-bound") && i + 1 < argc) {
            int limit = -1;
            const std::string_view text(argv[++i]);
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), limit);
            if (ec != std::errc() || end != text.data() + text.size() || limit < 0) {
                std::fprintf(stderr, "%s wants a count\n", arg.c_str());
                return 64;
            }
            if (arg == "--thread-limit") {
                threadLimit = limit;
            } else {
                options.answerBound.count = static_cast<std::size_t>(limit);
            }
        } else if (scenarioPath.empty()) {
            scenarioPath = arg;
        } else if (logPath.empty()) {
            logPath = arg;
        } else {
            std::fprintf(
                stderr, "usage: qel-computer-driver-sim <scenario.json> [<event-log.jsonl>] [--release-file <path>] "
                "[--thread-limit <n>] [--answer-bound <n>]\n");
            return 64;
        }
    }
    if (scenarioPath.empty()) {
        std::fprintf(stderr,
                     "usage: qel-computer-driver-sim <scenario.json> [<event-log.jsonl>] [--release-file <path>] "
                "[--thread-limit <n>] [--answer-bound <n>]\n");
        return 64;
    }
    std::ifstream in(scenarioPath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", scenarioPath.c_str());
        return 66;
    }
    std::stringstream text;
    text << in.rdbuf();
    qel::sim::SimDesktop* desktop = nullptr;
    try {
        const auto scenario = qel::decodeScenario(text.str());
        const auto root = std::filesystem::temp_directory_path() / ("qel-driver-sim-" + std::to_string(getpid()));
        desktop = new qel::sim::SimDesktop(scenario, root.string(), qel::sim::ClockMode::realTime);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "scenario %s: %s\n", scenarioPath.c_str(), error.what());
        return 65;
    }
    if (!logPath.empty()) {
        const int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::fprintf(stderr, "cannot write %s\n", logPath.c_str());
            return 73;
        }
        desktop->setLogFile(fd);
    }
    desktop->install();
    desktop->setThreadLimit(threadLimit);
    if (!releasePath.empty()) {
        std::thread([desktop, releasePath] {
            while (!std::filesystem::exists(releasePath)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            desktop->releaseHangs();
        }).detach();
    }
    // The desktop is never destroyed: abandoned calls may still run in it when the process ends.
    const int status = qel::driver::runComputerDriver(desktop->platform(), std::move(options));
    desktop->runExitHooks();
    // The bundle folders go; the desktop itself stays for threads that still run.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("qel-driver-sim-" + std::to_string(getpid())),
                                ignored);
    std::_Exit(status);
}
