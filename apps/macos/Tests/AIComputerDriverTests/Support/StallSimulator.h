#pragma once
// The simulator program over pipes, on a scenario whose hangs end when release() is called, with the
// log of what reached its applications; and waiting, by time, for a pid that hung to be served again.

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Desktop/DriverChild.h"
#include "Desktop/SimLog.h"
#include "Support/Scenarios.h"

namespace qel::test {

struct StallSimulator {
    StallSimulator(const std::string& scenario, const std::vector<std::string>& options = {})
        : scenarioFile(dir.file("s.json", scenario)),
          logFile(dir.path("events.jsonl")),
          releaseFile(dir.path("release")),
          driver(QEL_DRIVER_SIM_BIN, arguments(options)) {}
    std::vector<std::string> arguments(const std::vector<std::string>& options) const {
        std::vector<std::string> out{scenarioFile, logFile, "--release-file", releaseFile};
        out.insert(out.end(), options.begin(), options.end());
        return out;
    }
    void release() const { std::ofstream(releaseFile) << "go"; }
    // What reached the applications: events, key-focus records, accessibility actions and writes.
    std::vector<SimLogEntry> input() const {
        std::vector<SimLogEntry> out;
        for (SimLogEntry& entry : readLogEntries(logFile)) {
            if (entry.kind != "log" && entry.kind != "occlusion") out.push_back(std::move(entry));
        }
        return out;
    }

    TempDir dir;
    std::string scenarioFile;
    std::string logFile;
    std::string releaseFile;
    sim::DriverChild driver;
};

// Sends `request` (ids from `firstId`) until it is answered with a result (the pid's earlier requests
// have returned), for up to `bound`; that answer, or nothing.
inline std::optional<DriverResponseFrame> servedAgain(sim::DriverChild& driver, const DriverRequest& request,
                                                      std::int64_t firstId, std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    for (std::int64_t id = firstId; std::chrono::steady_clock::now() < until; ++id) {
        driver.send(frame(id, request));
        auto answer = driver.response(id, bound);
        if (!answer) return std::nullopt;
        if (answer->result) return answer;
        // Waiting for the hung call to return, not timing it.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

}  // namespace qel::test
