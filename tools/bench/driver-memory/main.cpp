// The driver's memory under a client that does not read: a burst of snapshot requests whose answers are
// far larger than the requests (about 387 KB each, from requests of about 130 bytes), written by a client
// that reads nothing for a while, then reads every answer. Reports the driver's peak resident size
// (VmHWM) and its resident size at the end of the pause, and checks that every id was answered once,
// and how (ok, cancelled, other).
//
//   bench-driver-memory [--requests N] [--pause SECONDS] [--driver PROGRAM] [--elements N] [--title-bytes N]
//
// The driver is the simulator program (the real server on a simulated desktop), over pipes as the shell
// runs it. The pause lasts `--pause` seconds (default 20, far beyond a request's deadline), or ends when
// the driver's memory passes 6 GB (so a driver without a bound cannot take the machine's memory).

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
#include <vector>

#include "Desktop/DriverChild.h"
#include "Frames/FrameFormat.h"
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

// One application (pid 100) with one window (11) of `elements` buttons whose titles hold `titleBytes`.
std::string scenario(int elements, int titleBytes) {
    std::string buttons;
    for (int i = 0; i < elements; ++i) {
        buttons += std::string(i ? "," : "") + R"({"role":"AXButton","title":")" +
                   std::string(static_cast<std::size_t>(titleBytes), 'x') + std::to_string(i) + "\"}";
    }
    return R"({"processes":[{"pid":100}],"windows":[{"id":11,"owner":100,)"
           R"("bounds":{"x":0,"y":0,"width":400,"height":300},)"
           R"("tree":{"role":"AXWindow","children":[)" +
           buttons + "]}}]}";
}

int number(const char* text) { return std::atoi(text); }

}  // namespace

int main(int argc, char** argv) {
    int requests = 8000;
    int pauseSeconds = 20;
    int elements = 590;
    int titleBytes = 520;
    std::string program = QEL_DRIVER_SIM_BIN;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--requests") {
            requests = number(argv[i + 1]);
        } else if (arg == "--pause") {
            pauseSeconds = number(argv[i + 1]);
        } else if (arg == "--driver") {
            program = argv[i + 1];
        } else if (arg == "--elements") {
            elements = number(argv[i + 1]);
        } else if (arg == "--title-bytes") {
            titleBytes = number(argv[i + 1]);
        } else {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 64;
        }
    }
    char folder[] = "/tmp/qel-driver-memory-XXXXXX";
    if (!mkdtemp(folder)) return 73;
    const std::string scenarioFile = std::string(folder) + "/scenario.json";
    std::ofstream(scenarioFile) << scenario(elements, titleBytes);

    sim::DriverChild driver(program, {scenarioFile});
    if (!driver.started() || !driver.next(20s)) {
        std::fprintf(stderr, "the driver did not start\n");
        return 70;
    }
    const long before = statusKilobytes(driver.pid(), "VmRSS");
    std::string burst;
    for (int id = 1; id <= requests; ++id) {
        DriverRequestFrame frame;
        frame.id = id;
        frame.request = DriverRequest::snapshot({{100, 11}, std::nullopt, std::nullopt});
        burst += FrameFormat::frame(DriverCoding::encode(frame));
    }
    const auto started = Clock::now();
    // The client's writes block once the driver stops reading, so they go out beside the pause.
    std::atomic<std::size_t> sentBytes{0};
    std::atomic<bool> sentAll{false};
    std::thread sender([&] {
        constexpr std::size_t piece = 4096;
        for (std::size_t at = 0; at < burst.size(); at += piece) {
            driver.sendBytes(burst.substr(at, piece));
            sentBytes = std::min(at + piece, burst.size());
        }
        sentAll = true;
    });

    // The pause: nothing is read, for `pauseSeconds` (far beyond a request's deadline).
    long peakSampled = before;
    bool capped = false;
    while (Clock::now() - started < std::chrono::seconds(pauseSeconds)) {
        std::this_thread::sleep_for(100ms);
        const long now = statusKilobytes(driver.pid(), "VmRSS");
        peakSampled = std::max(peakSampled, now);
        if (now > 6L * 1024 * 1024) {
            capped = true;
            break;
        }
    }
    const auto paused = Clock::now() - started;
    const long atPauseEnd = statusKilobytes(driver.pid(), "VmRSS");
    const std::size_t readDuringPause = sentBytes;

    // The client reads every answer now.
    std::map<std::int64_t, int> times;
    int ok = 0, cancelled = 0, other = 0;
    std::size_t answerBytes = 0;
    while (static_cast<int>(times.size()) < requests) {
        auto out = driver.next(60s);
        if (!out) break;
        const auto* response = std::get_if<DriverOutgoing::Response>(&out->value);
        if (!response) continue;
        const auto& answer = response->payload;
        ++times[answer.id];
        if (answer.result) {
            ++ok;
            if (answerBytes == 0) answerBytes = DriverCoding::encode(*out).size();
        } else if (answer.failure && answer.failure->code == DriverRefusalCode::cancelled) {
            ++cancelled;
        } else {
            ++other;
        }
    }
    const long peak = statusKilobytes(driver.pid(), "VmHWM");
    const auto total = Clock::now() - started;
    sender.join();
    driver.closeInput();
    const auto status = driver.exitStatus(20s);
    int once = 0, twice = 0;
    for (const auto& [id, n] : times) (n == 1 ? once : twice) += 1;
    std::filesystem::remove_all(folder);

    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    std::printf("requests            %d (%zu bytes each), answers of %zu bytes\n", requests, burst.size() / requests,
                answerBytes);
    std::printf("read while paused   %zu of %zu request bytes\n", readDuringPause, burst.size());
    std::printf("pause               %.1f s%s\n", seconds(paused), capped ? " (ended at the 6 GB cap)" : "");
    std::printf("resident before     %.1f MB\n", before / 1024.0);
    std::printf("resident at resume  %.1f MB (sampled peak while paused %.1f MB)\n", atPauseEnd / 1024.0,
                peakSampled / 1024.0);
    std::printf("peak resident       %.1f MB (VmHWM)\n", peak / 1024.0);
    std::printf("answered            %d ids once, %d more than once, %d never; %d ok, %d cancelled, %d other\n",
                once, twice, requests - once - twice, ok, cancelled, other);
    std::printf("total               %.1f s, exit status %d\n", seconds(total), status ? *status : -1);
    return once == requests && twice == 0 ? 0 : 1;
}
