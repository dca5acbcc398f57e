// The driver's memory under a client that does not read: a burst of snapshot requests whose answers are
// far larger than the requests (388 KB each, from requests of 91 bytes), written by a client that reads
// nothing for a while, then reads every answer. Reported as counters of one iteration: the driver's peak
// resident size (peakMB, VmHWM), its resident size as the client starts reading (resumeMB), and how each
// id was answered (once, ok, cancelled, other; every id once is the promise).
//
//   bench-driver-memory [google-benchmark flags]
//   QEL_BENCH_DRIVER=<program>   another driver program to measure (default: this build's simulator)
//
// UnrelatedRequestBesideHungWork (below) measures the wait of an unrelated application's request beside
// applications whose work hangs; SlowApplicationsBesideAFullBound what waits for a client that reads
// nothing when many applications' work was under way as the answers filled their bound.
//
// Arguments: the number of requests and the pause in seconds (20: far beyond a request's deadline). The
// driver is the simulator program (the real server on a simulated desktop), over pipes as the shell
// runs it. The pause ends early when the driver's memory passes 6 GB, so a driver without a bound
// cannot take the machine's memory.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <algorithm>
#include <vector>

#include "Desktop/DriverChild.h"
#include "Frames/FrameFormat.h"
#include "Server/DriverServer.h"
#include "Support/Scenarios.h"
#include "Support/SimFixture.h"
#include "Coding/DriverCoding.h"

namespace {

using namespace qel;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A /proc/<pid>/status value in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long statusKilobytes(pid_t pid, const char* key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    return -1;
}

// Reads answers until `count` ids are answered (or none comes for a minute), counting how each id was
// answered (once or more) and how (a result, cancelled, another failure).
template <class Outcome>
void readAnswers(sim::DriverChild& from, std::int64_t count, Outcome& outcome) {
    std::map<std::int64_t, int> times;
    while (static_cast<std::int64_t>(times.size()) < count) {
        auto out = from.next(60s);
        if (!out) break;
        const auto* response = std::get_if<DriverOutgoing::Response>(&out->value);
        if (!response) continue;
        const auto& answer = response->payload;
        ++times[answer.id];
        if (answer.result) {
            ++outcome.ok;
        } else if (answer.failure && answer.failure->code == DriverRefusalCode::cancelled) {
            ++outcome.cancelled;
        } else {
            ++outcome.other;
        }
    }
    for (const auto& [id, n] : times) (n == 1 ? outcome.once : outcome.twice) += 1;
}

struct Outcome {
    double resumeMB = 0;
    double peakMB = 0;
    int once = 0, twice = 0, ok = 0, cancelled = 0, other = 0;
    bool started = false;
};

Outcome measure(const std::string& program, int requests, int pauseSeconds, int elements, int titleBytes) {
    Outcome outcome;
    char folder[] = "/tmp/qel-driver-memory-XXXXXX";
    if (!mkdtemp(folder)) return outcome;
    const std::string scenarioFile = std::string(folder) + "/scenario.json";
    std::ofstream(scenarioFile) << qel::test::largeWindowScenario(elements, titleBytes);
    {
        sim::DriverChild driver(program, {scenarioFile});
        if (!driver.started() || !driver.next(20s)) {
            std::filesystem::remove_all(folder);
            return outcome;
        }
        outcome.started = true;
        std::string burst;
        for (int id = 1; id <= requests; ++id) {
            DriverRequestFrame frame;
            frame.id = id;
            frame.request = DriverRequest::snapshot({{100, 11}, std::nullopt, std::nullopt});
            burst += FrameFormat::frame(DriverCoding::encode(frame));
        }
        const auto started = Clock::now();
        // The client's writes block once the driver stops reading, so they go out beside the pause.
        std::thread sender([&] {
            constexpr std::size_t piece = 4096;
            for (std::size_t at = 0; at < burst.size(); at += piece) driver.sendBytes(burst.substr(at, piece));
        });
        // The pause: nothing is read.
        while (Clock::now() - started < std::chrono::seconds(pauseSeconds)) {
            std::this_thread::sleep_for(100ms);
            if (statusKilobytes(driver.pid(), "VmRSS") > 6L * 1024 * 1024) break;
        }
        outcome.resumeMB = statusKilobytes(driver.pid(), "VmRSS") / 1024.0;
        // The client reads every answer now.
        readAnswers(driver, requests, outcome);
        outcome.peakMB = statusKilobytes(driver.pid(), "VmHWM") / 1024.0;
        sender.join();
        driver.closeInput();
        driver.exitStatus(20s);
    }
    std::filesystem::remove_all(folder);
    return outcome;
}

// 590 buttons of 520-byte titles: a 388 KB snapshot answer.
constexpr int kElements = 590;
constexpr int kTitleBytes = 520;

void NonReadingClientLargeAnswers(benchmark::State& state) {
    const char* other = std::getenv("QEL_BENCH_DRIVER");
    const std::string program = other && *other ? other : QEL_DRIVER_SIM_BIN;
    const int requests = static_cast<int>(state.range(0));
    Outcome outcome;
    for (auto _ : state) outcome = measure(program, requests, static_cast<int>(state.range(1)), kElements, kTitleBytes);
    if (!outcome.started) state.SkipWithError("the driver did not start");
    if (outcome.once != requests || outcome.twice != 0) state.SkipWithError("an id was not answered exactly once");
    state.counters["peakMB"] = outcome.peakMB;
    state.counters["resumeMB"] = outcome.resumeMB;
    state.counters["once"] = outcome.once;
    state.counters["ok"] = outcome.ok;
    state.counters["cancelled"] = outcome.cancelled;
    state.counters["other"] = outcome.other;
}
// 1,000 answers read as they come (no pause): the writes and polls they cost show under `strace -c -f`
// of the driver (QEL_BENCH_DRIVER naming a script that runs it so).
BENCHMARK(NonReadingClientLargeAnswers)
    ->Args({8000, 20})
    ->Args({1000, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// How long an unrelated application's requests wait beside applications whose work hangs, after a large
// answer the client read in full; the client reads everything, all the time. Arguments: the large
// answer's size in KB, the applications that hang, and how (0: a press whose own deadline is ten minutes,
// 1: a probe of an application whose reads hang). Reported as counters: waitMs, from writing a probe and a
// snapshot of the unrelated application to reading both answers (capped at 15 s: a driver that waits for
// the hangs to end never answers while they last, and they last for good), and the large answer's size.
struct BesideHungWork {
    double waitMs = -1;
    double answerMB = 0;
    bool started = false;
};

BesideHungWork measureBesideHungWork(const std::string& program, std::size_t answerBytes, int hungApps, int how) {
    BesideHungWork outcome;
    char folder[] = "/tmp/qel-driver-hung-XXXXXX";
    if (!mkdtemp(folder)) return outcome;
    const std::string scenarioFile = std::string(folder) + "/scenario.json";
    const auto kind = how == 0 ? test::HungKind::press : test::HungKind::probe;
    std::ofstream(scenarioFile) << test::hungNeighboursScenario(answerBytes,
                                                                std::vector<test::HungKind>(hungApps, kind));
    {
        sim::DriverChild driver(program, {scenarioFile});
        if (!driver.started() || !driver.next(20s)) {
            std::filesystem::remove_all(folder);
            return outcome;
        }
        outcome.started = true;
        std::int64_t id = 0;
        const auto request = [&](DriverRequest r) {
            DriverRequestFrame frame;
            frame.id = ++id;
            frame.request = std::move(r);
            driver.send(frame);
            return id;
        };
        // The buttons that hang, read before anything hangs.
        std::vector<std::string> stuck(hungApps);
        for (int i = 0; kind == test::HungKind::press && i < hungApps; ++i) {
            const auto answer = driver.response(request(DriverRequest::snapshot({{300 + i, 3000 + i}, 10, std::nullopt})), 20s);
            if (!answer || !answer->result) continue;
            const auto& s = std::get<DriverResult::Snapshot>(answer->result->value).payload;
            for (const auto& e : s.elements) {
                if (e.identifier == std::optional<std::string>("stuck")) stuck[i] = s.snapshotId + ".e" + std::to_string(e.index);
            }
        }
        // The large answer, read in full.
        const auto large = driver.response(request(DriverRequest::snapshot({{100, 11}, 1000000, std::nullopt})), 60s);
        if (large) outcome.answerMB = DriverCoding::encode(DriverOutgoing::response(*large)).size() / 1e6;
        for (int i = 0; i < hungApps; ++i) {
            const DriverTarget target{300 + i, 3000 + i};
            if (kind == test::HungKind::press) {
                DriverPerformRequest press;
                press.target = target;
                press.primitive = DriverPrimitive::axAction(stuck[i], DriverAXActionKind::press);
                press.routeAllow = {DriverRoute::axAction};
                press.deadlineMilliseconds = 600000;
                request(DriverRequest::perform(std::move(press)));
            } else {
                request(DriverRequest::probe({target}));
            }
        }
        // The hung work reaches its applications.
        std::this_thread::sleep_for(300ms);
        const auto started = Clock::now();
        const auto probe = request(DriverRequest::probe({{150, 15}}));
        const auto snapshot = request(DriverRequest::snapshot({{150, 15}, std::nullopt, std::nullopt}));
        const auto until = started + 15s;
        const auto left = [&] {
            return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()), 1ms);
        };
        if (driver.response(probe, left()) && driver.response(snapshot, left())) {
            outcome.waitMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        } else {
            outcome.waitMs = 15000;
        }
        driver.closeInput();
        driver.exitStatus(20s);
    }
    std::filesystem::remove_all(folder);
    return outcome;
}

void UnrelatedRequestBesideHungWork(benchmark::State& state) {
    const char* other = std::getenv("QEL_BENCH_DRIVER");
    const std::string program = other && *other ? other : QEL_DRIVER_SIM_BIN;
    BesideHungWork outcome;
    for (auto _ : state) {
        outcome = measureBesideHungWork(program, static_cast<std::size_t>(state.range(0)) * 1000,
                                        static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    }
    if (!outcome.started) state.SkipWithError("the driver did not start");
    state.counters["waitMs"] = outcome.waitMs;
    state.counters["answerMB"] = outcome.answerMB;
}
BENCHMARK(UnrelatedRequestBesideHungWork)
    ->Args({36000, 1, 0})
    ->Args({8500, 8, 0})
    ->Args({2200, 32, 0})
    ->Args({8500, 8, 1})
    ->Args({2200, 0, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// SlowApplicationsBesideAFullBound: a client that reads nothing while application A's snapshots (4 MB
// answers) fill the answers' bound, with `slow` other applications' snapshots under way meanwhile
// (started while A's answers nearly filled it) (their
// reads wait until released, as a slow application's do, and are released once A's answers fill the
// bound, each step waited for by what the server and the desktop say, not by time). 255 slow
// applications and A are as many as run at once. The server runs in this process (the simulator's
// desktop, over pipes), so what waits is read from the server itself. Arguments: the number of slow
// applications and their answers' size in KB. Reported as counters: the answers queued before the slow
// applications answer (fullMB) and at their peak (peakQueuedMB), the bound (boundMB), this process's peak
// resident size (peakMB: the desktop, the server and the client), and how each id was answered.
struct SlowOutcome {
    double fullMB = 0;
    double peakQueuedMB = 0;
    double peakMB = 0;
    int once = 0, twice = 0, ok = 0, cancelled = 0, other = 0;
    bool reached = false;
};

template <class Done>
bool within(std::chrono::seconds bound, Done done) {
    for (const auto until = Clock::now() + bound; Clock::now() < until;) {
        if (done()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

SlowOutcome measureSlowApplications(int slow, std::size_t answerBytes) {
    SlowOutcome outcome;
    constexpr int fills = 20;
    test::TempDir dir;
    auto gone = std::make_shared<test::SimFixture::Latch>();
    auto desktop = test::SimFixture::makeDesktop(
        decodeScenario(test::slowApplicationsScenario(4000000, slow, answerBytes)), dir.path("bundles"), gone,
        sim::ClockMode::realTime);
    desktop->install();
    {
        sim::DriverChild client(sim::DriverChild::InProcess{});
        DescriptorFrameIO input(client.serverInput());
        DescriptorFrameIO output(client.serverOutput());
        auto server = std::make_unique<driver::DriverServer>(input, output, desktop->platform(), 1);
        std::thread conversation([&] { server->run(); });
        std::int64_t id = 0;
        // Every element, however many.
        const auto request = [&](DriverTarget target) {
            DriverRequestFrame frame;
            frame.id = ++id;
            frame.request = DriverRequest::snapshot({target, 1000000, std::nullopt});
            client.send(frame);
        };
        const auto bytes = driver::AnswerQueue::defaultBound.bytes;
        // A's snapshots nearly fill the bound (15 of 4 MB); then one snapshot of each slow application,
        // whose work starts while there is room; once all are under way, A's next snapshots fill the
        // bound (its next work waits); then the slow applications answer, well within their deadline.
        // Nothing is read until every answer was made.
        constexpr int nearlyFull = 15;
        if (client.next(20s)) {
            for (int i = 0; i < nearlyFull; ++i) request({100, 11});
            const bool near = within(20s, [&] { return server->answerStats().posted >= nearlyFull; });
            for (int i = 0; near && i < slow; ++i) request({300 + i, 3000 + i});
            if (near && within(20s, [&] { return desktop->hanging() >= slow; })) {
                for (int i = nearlyFull; i < fills; ++i) request({100, 11});
                if (within(20s, [&] {
                        const auto s = server->answerStats();
                        return s.waitingToWork > 0 && s.queuedBytes >= bytes;
                    })) {
                    const auto full = server->answerStats();
                    desktop->releaseHangs();
                    outcome.reached = within(20s, [&] {
                        return server->answerStats().posted >= full.posted + static_cast<std::size_t>(slow);
                    });
                    outcome.fullMB = full.queuedBytes / 1e6;

                    outcome.peakQueuedMB = server->answerStats().peakQueuedBytes / 1e6;
                }
            }
        }
        desktop->releaseHangs();
        readAnswers(client, id, outcome);
        outcome.peakMB = statusKilobytes(getpid(), "VmHWM") / 1024.0;
        client.closeInput();
        conversation.join();
        server.reset();
    }
    desktop.reset();
    gone->wait();
    return outcome;
}

void SlowApplicationsBesideAFullBound(benchmark::State& state) {
    const int slow = static_cast<int>(state.range(0));
    SlowOutcome outcome;
    for (auto _ : state) outcome = measureSlowApplications(slow, static_cast<std::size_t>(state.range(1)) * 1000);
    if (!outcome.reached) state.SkipWithError("the slow applications' work did not come under way and answer");
    if (outcome.once != slow + 20 || outcome.twice != 0) state.SkipWithError("an id was not answered exactly once");
    state.counters["boundMB"] = driver::AnswerQueue::defaultBound.bytes / 1e6;
    state.counters["fullMB"] = outcome.fullMB;
    state.counters["peakQueuedMB"] = outcome.peakQueuedMB;
    state.counters["peakMB"] = outcome.peakMB;
    state.counters["once"] = outcome.once;
    state.counters["ok"] = outcome.ok;
    state.counters["cancelled"] = outcome.cancelled;
    state.counters["other"] = outcome.other;
}
BENCHMARK(SlowApplicationsBesideAFullBound)
    ->Args({255, 400})
    ->Args({32, 400})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
