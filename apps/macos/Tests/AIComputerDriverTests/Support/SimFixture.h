#pragma once
// A simulated desktop on a virtual clock with the driver's engine on it, for in-process tests of the
// driver's parts.

#include <memory>
#include <string>

#include "Desktop/SimDesktop.h"
#include "Engine/DriverEngine.h"
#include "Engine/PerformHandler.h"
#include "Server/RequestRouter.h"
#include "Support/Scenarios.h"

namespace qel::test {

class SimFixture {
public:
    explicit SimFixture(std::string_view scenarioJson)
        : desktop(decodeScenario(scenarioJson), dir.path("bundles"), sim::ClockMode::virtualTime) {
        desktop.install();
        platform = std::make_unique<driver::Platform>(desktop.platform());
        engine = std::make_unique<driver::DriverEngine>(*platform, 1);
    }
    ~SimFixture() {
        desktop.releaseHangs();
        engine.reset();
    }

    DriverResponseFrame respond(DriverRequest request, std::int64_t id = 1) {
        return driver::RequestRouter::respond(frame(id, std::move(request)), *engine);
    }
    DriverSnapshotResult snapshot(std::int64_t pid, std::int64_t windowId) {
        auto r = respond(DriverRequest::snapshot({{pid, windowId}, std::nullopt, std::nullopt}));
        return std::get<DriverResult::Snapshot>(r.result.value().value).payload;
    }
    // The token of the element with this identifier in the window's newest snapshot.
    std::string token(std::int64_t pid, std::int64_t windowId, const std::string& identifier) {
        auto s = snapshot(pid, windowId);
        for (const auto& e : s.elements) {
            if (e.identifier == identifier) return s.snapshotId + ".e" + std::to_string(e.index);
        }
        return "missing";
    }
    std::variant<DriverReceipt, DriverFailure> perform(DriverTarget target, DriverPrimitive primitive,
                                                       std::vector<DriverRoute> routes, double deadline = 5000,
                                                       bool userTyped = false) {
        DriverPerformRequest request;
        request.target = target;
        request.primitive = std::move(primitive);
        request.routeAllow = std::move(routes);
        request.deadlineMilliseconds = deadline;
        request.userTypedWithinGuard = userTyped;
        return driver::PerformHandler::perform({request, *engine});
    }

    TempDir dir;
    sim::SimDesktop desktop;
    std::unique_ptr<driver::Platform> platform;
    std::unique_ptr<driver::DriverEngine> engine;
};

inline const DriverFailure* failureOf(const std::variant<DriverReceipt, DriverFailure>& outcome) {
    return std::get_if<DriverFailure>(&outcome);
}
inline const DriverReceipt* receiptOf(const std::variant<DriverReceipt, DriverFailure>& outcome) {
    return std::get_if<DriverReceipt>(&outcome);
}

}  // namespace qel::test
