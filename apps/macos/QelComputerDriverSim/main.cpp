// qel-computer-driver-sim <scenario.json> [<event-log.jsonl>] [--release-file <path>]
//
// The driver's server on a simulated desktop read from a scenario, over standard input and output like
// the real driver. Every post to the desktop is appended to the event log as one JSON line. Actions that
// hang in the scenario return once the release file exists.

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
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
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--release-file" && i + 1 < argc) {
            releasePath = argv[++i];
        } else if (scenarioPath.empty()) {
            scenarioPath = arg;
        } else if (logPath.empty()) {
            logPath = arg;
        } else {
            std::fprintf(
                stderr, "usage: qel-computer-driver-sim <scenario.json> [<event-log.jsonl>] [--release-file <path>]\n");
            return 64;
        }
    }
    if (scenarioPath.empty()) {
        std::fprintf(stderr,
                     "usage: qel-computer-driver-sim <scenario.json> [<event-log.jsonl>] [--release-file <path>]\n");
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
    if (!releasePath.empty()) {
        std::thread([desktop, releasePath] {
            while (!std::filesystem::exists(releasePath)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            desktop->releaseHangs();
        }).detach();
    }
    auto* platform = new qel::driver::Platform(desktop->platform());
    const int status = qel::driver::runComputerDriver(*platform);
    desktop->runExitHooks();
    // The bundle folders go; the desktop itself stays for threads that still run.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("qel-driver-sim-" + std::to_string(getpid())),
                                ignored);
    std::_Exit(status);
}
