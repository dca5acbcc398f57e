// A client that pauses reading while many applications' large answers wait: `apps` applications, each
// asked for `perApp` snapshots whose answers are about `answerKB` KB, written at once; the client reads
// nothing for `pauseSeconds`, then reads every answer. The time the client holds the room counts against
// no request, so every snapshot should be answered with its result. Reported as counters of one
// iteration: how many answers were results (ok), were cut by their deadline (cut: "did not answer within
// the request's deadline"), were refused behind such a cut (busy), and anything else (other); every id
// once is the promise.
//
//   bench-driver-memory --benchmark_filter=PausedClientManyApplications
//   QEL_BENCH_DRIVER=<program>   another driver program to measure (default: this build's simulator)

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "Coding/DriverCoding.h"
#include "Desktop/DriverChild.h"
#include "Frames/FrameFormat.h"
#include "Server/DriverServer.h"

namespace {

using namespace qel;
using namespace std::chrono_literals;

// `apps` applications (pid 100 + i, window 1000 + i), each with a window of buttons whose snapshot
// answers about `answerBytes`.
std::string manyLargeWindowsScenario(int apps, std::size_t answerBytes) {
    constexpr std::size_t titleBytes = 6000;
    std::string processes;
    std::string windows;
    for (int i = 0; i < apps; ++i) {
        const auto pid = std::to_string(100 + i);
        processes += std::string(i ? "," : "") + R"({"pid":)" + pid + "}";
        windows += std::string(i ? "," : "") + R"({"id":)" + std::to_string(1000 + i) + R"(,"owner":)" + pid +
                   R"(,"bounds":{"x":0,"y":0,"width":400,"height":300},"tree":{"role":"AXWindow","children":[)";
        for (std::size_t b = 0; b * (titleBytes + 200) < answerBytes; ++b) {
            windows += std::string(b ? "," : "") + R"({"role":"AXButton","title":")" + std::string(titleBytes, 'x') +
                       std::to_string(b) + "\"}";
        }
        windows += "]}}";
    }
    return R"({"processes":[)" + processes + R"(],"windows":[)" + windows + "]}";
}

struct PausedOutcome {
    bool started = false;
    int once = 0, twice = 0, ok = 0, cut = 0, busy = 0, other = 0;
    double answerKB = 0;
};

PausedOutcome measurePaused(const std::string& program, int apps, int perApp, std::size_t answerBytes,
                            int pauseSeconds) {
    PausedOutcome outcome;
    char folder[] = "/tmp/qel-driver-paused-XXXXXX";
    if (!mkdtemp(folder)) return outcome;
    const std::string scenarioFile = std::string(folder) + "/scenario.json";
    std::ofstream(scenarioFile) << manyLargeWindowsScenario(apps, answerBytes);
    {
        sim::DriverChild driver(program, {scenarioFile});
        if (!driver.started() || !driver.next(60s)) {
            std::filesystem::remove_all(folder);
            return outcome;
        }
        outcome.started = true;
        // Round the applications, so every one has work waiting as the client pauses.
        std::string burst;
        int requests = 0;
        for (int round = 0; round < perApp; ++round) {
            for (int app = 0; app < apps; ++app) {
                DriverRequestFrame frame;
                frame.id = ++requests;
                frame.request = DriverRequest::snapshot({{100 + app, 1000 + app}, 1000000, std::nullopt});
                burst += FrameFormat::frame(DriverCoding::encode(frame));
            }
        }
        const auto started = std::chrono::steady_clock::now();
        // The client's writes block once the driver stops reading, so they go out beside the pause.
        std::thread sender([&] {
            constexpr std::size_t piece = 4096;
            for (std::size_t at = 0; at < burst.size(); at += piece) driver.sendBytes(burst.substr(at, piece));
        });
        std::this_thread::sleep_until(started + std::chrono::seconds(pauseSeconds));
        std::map<std::int64_t, int> times;
        const auto overrun = driver::DriverServer::overrunFailure(false).message;
        const auto busy = driver::DriverServer::busyRefusal().message;
        while (static_cast<int>(times.size()) < requests) {
            auto out = driver.next(120s);
            if (!out) break;
            const auto* response = std::get_if<DriverOutgoing::Response>(&out->value);
            if (!response) continue;
            const auto& answer = response->payload;
            ++times[answer.id];
            if (answer.result) {
                ++outcome.ok;
                if (outcome.answerKB == 0) outcome.answerKB = DriverCoding::encode(*out).size() / 1000.0;
            } else if (answer.failure && answer.failure->message == overrun) {
                ++outcome.cut;
            } else if (answer.failure && answer.failure->message == busy) {
                ++outcome.busy;
            } else {
                ++outcome.other;
            }
        }
        sender.join();
        driver.closeInput();
        driver.exitStatus(20s);
        for (const auto& [id, n] : times) (n == 1 ? outcome.once : outcome.twice) += 1;
    }
    std::filesystem::remove_all(folder);
    return outcome;
}

// Arguments: applications, snapshots per application, answer size in KB, pause in seconds.
void PausedClientManyApplications(benchmark::State& state) {
    const char* other = std::getenv("QEL_BENCH_DRIVER");
    const std::string program = other && *other ? other : QEL_DRIVER_SIM_BIN;
    const int apps = static_cast<int>(state.range(0));
    const int perApp = static_cast<int>(state.range(1));
    PausedOutcome outcome;
    for (auto _ : state) {
        outcome = measurePaused(program, apps, perApp, static_cast<std::size_t>(state.range(2)) * 1000,
                                static_cast<int>(state.range(3)));
    }
    if (!outcome.started) state.SkipWithError("the driver did not start");
    if (outcome.once != apps * perApp || outcome.twice != 0) state.SkipWithError("an id was not answered exactly once");
    state.counters["ok"] = outcome.ok;
    state.counters["cut"] = outcome.cut;
    state.counters["busy"] = outcome.busy;
    state.counters["other"] = outcome.other;
    state.counters["answerKB"] = outcome.answerKB;
}
BENCHMARK(PausedClientManyApplications)
    ->Args({40, 10, 650, 15})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
