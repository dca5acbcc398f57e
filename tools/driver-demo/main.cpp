// driver-demo [<simulator> <scenario>]: starts the driver on a simulated desktop and prints one JSON line
// for each step: the ready event, a hello, a snapshot of the shopping-list window, a perform typing
// into its field (with the events the desktop received), and a second snapshot showing the value.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "Desktop/DriverChild.h"

using namespace qel;

namespace {

constexpr std::chrono::milliseconds bound{10000};

DriverRequestFrame request(std::int64_t id, DriverRequest r) {
    DriverRequestFrame frame;
    frame.id = id;
    frame.request = std::move(r);
    return frame;
}

bool printResponse(sim::DriverChild& driver, std::int64_t id) {
    auto response = driver.response(id, bound);
    if (!response) {
        std::cerr << "driver-demo: no response for request " << id << "\n";
        return false;
    }
    std::cout << DriverCoding::encode(DriverOutgoing::response(*response)) << "\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string simulator = argc > 1 ? argv[1] : QEL_DRIVER_SIM_BIN;
    const std::string scenario = argc > 2 ? argv[2] : QEL_SOURCE_DIR "/examples/driver/demo-desktop.json";
    const auto log =
        std::filesystem::temp_directory_path() / ("qel-driver-demo-" + std::to_string(getpid()) + ".jsonl");
    sim::DriverChild driver(simulator, {scenario, log.string()});
    if (!driver.started()) {
        std::cerr << "driver-demo: cannot start " << simulator << "\n";
        return 1;
    }
    auto ready = driver.next(bound);
    if (!ready) {
        std::cerr << "driver-demo: no ready event\n";
        return 1;
    }
    std::cout << DriverCoding::encode(*ready) << "\n";

    const DriverTarget target{100, 11};
    driver.send(request(1, DriverRequest::hello({driverProtocolVersion})));
    if (!printResponse(driver, 1)) return 1;
    driver.send(request(2, DriverRequest::snapshot({target, std::nullopt, std::nullopt})));
    if (!printResponse(driver, 2)) return 1;

    DriverPerformRequest perform;
    perform.target = target;
    perform.primitive = DriverPrimitive::text("oat milk");
    perform.routeAllow = {DriverRoute::text};
    perform.deadlineMilliseconds = 5000;
    driver.send(request(3, DriverRequest::perform(perform)));
    auto performed = driver.response(3, bound);
    if (!performed) {
        std::cerr << "driver-demo: no response for the perform\n";
        return 1;
    }
    // The desktop logs each post before the driver answers, so the log is complete here.
    std::string events;
    std::ifstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        events += (events.empty() ? "" : ",") + line;
    }
    std::cout << "{\"perform\":" << DriverCoding::encode(DriverOutgoing::response(*performed)) << ",\"events\":["
              << events << "]}\n";

    driver.send(request(4, DriverRequest::snapshot({target, std::nullopt, std::nullopt})));
    if (!printResponse(driver, 4)) return 1;
    driver.closeInput();
    const auto status = driver.exitStatus(bound);
    std::error_code ignored;
    std::filesystem::remove(log, ignored);
    return status == 0 ? 0 : 1;
}
