#pragma once
// A simulated desktop on a virtual clock with the driver's engine on it, for in-process tests of the
// driver's parts. The desktop is shared: the fixture holds one owner, the driver's platform the others.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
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
        : desktopOwner(makeDesktop(decodeScenario(scenarioJson), dir.path("bundles"), gone)), desktop(*desktopOwner) {
        desktop.install();
        platform = std::make_unique<driver::Platform>(desktop.platform());
        engine = std::make_unique<driver::DriverEngine>(*platform, 1);
    }
    // Calls abandoned on their own threads own the desktop too: once the hangs are released they return,
    // and the desktop goes with the last of them. Waiting for that keeps each test's threads in the test.
    ~SimFixture() {
        desktop.releaseHangs();
        engine.reset();
        platform.reset();
        desktopOwner.reset();
        gone->wait();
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

    // Opens once the desktop is destroyed, on whichever thread let go of it last.
    struct Latch {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
        void release() {
            {
                std::lock_guard guard(lock);
                open = true;
            }
            opened.notify_all();
        }
        void wait() {
            std::unique_lock guard(lock);
            opened.wait(guard, [&] { return open; });
        }
        // False when it did not open within the bound.
        bool waitFor(std::chrono::milliseconds bound) {
            std::unique_lock guard(lock);
            return opened.wait_for(guard, bound, [&] { return open; });
        }
    };
    static std::shared_ptr<sim::SimDesktop> makeDesktop(const SimScenario& scenario, const std::string& root,
                                                        const std::shared_ptr<Latch>& gone,
                                                        sim::ClockMode clock = sim::ClockMode::virtualTime) {
        return std::shared_ptr<sim::SimDesktop>(new sim::SimDesktop(scenario, root, clock),
                                                [gone](sim::SimDesktop* desktop) {
                                                    delete desktop;
                                                    gone->release();
                                                });
    }

    TempDir dir;
    std::shared_ptr<Latch> gone = std::make_shared<Latch>();
    std::shared_ptr<sim::SimDesktop> desktopOwner;
    sim::SimDesktop& desktop;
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
