/*
 * Checks the idle time report and the loop that sends it: look up a connection, read the idle
 * time, send, wait a minute, repeat. World replaces the connection, the idle reading, the sleep
 * and the failure log with callbacks that record what happens and hold each answer back, so a test
 * moves the loop one step at a time with answerSend and wake. The last test runs the same loop on
 * a real serial executor with another thread answering.
 */
#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <limits>

#include "SystemActivity/SystemActivityReport.h"
#include "platform/json/Record.h"

namespace qel {
namespace {

using concurrency::TaskHandle;

TEST(SystemActivityReport, ClampsAndWritesOneMember) {
    const double inf = std::numeric_limits<double>::infinity();
    // Values outside 0 to 31536000 move to the nearer end, infinities included. NaN has no nearer
    // end, since it compares false with every number, and becomes 0.
    struct Case {
        double in;
        std::string json;
    } cases[] = {
        {-3, R"({"idleSeconds":0})"},
        {-inf, R"({"idleSeconds":0})"},
        {std::numeric_limits<double>::quiet_NaN(), R"({"idleSeconds":0})"},
        {inf, R"({"idleSeconds":31536000})"},
        {40000000, R"({"idleSeconds":31536000})"},
        {31536000, R"({"idleSeconds":31536000})"},
        {12.5, R"({"idleSeconds":12.5})"},
        {120, R"({"idleSeconds":120})"},
    };
    for (const auto& c : cases) EXPECT_EQ(json::encode(SystemActivityReport(c.in)), c.json) << c.in;
}

// Sends and sleeps are held until the test answers them; a cancelled task's sleep answers at once.
struct World {
    concurrency::ManualExecutor main;
    bool connected = true;
    int idleReads = 0;
    double idle = 7;
    std::vector<double> sent;
    std::deque<std::function<void(std::optional<std::string>)>> sends;
    struct Nap {
        time::Duration length;
        // Shared between the cancel handler and wake. Whichever comes first takes the function out
        // and leaves it empty, so a sleep is answered at most once.
        std::shared_ptr<std::function<void(bool)>> done;
        TaskHandle task;
        std::uint64_t handler = 0;
    };
    std::deque<Nap> naps;
    std::vector<std::string> reports;
    // Declared last and so released first, while the members that its callbacks reach through this
    // still exist.
    std::shared_ptr<SystemActivityReporter> reporter;

    World() {
        reporter = SystemActivityReporter::make(
            main,
            [this](auto done) {
                // A missing connection is answered with no Send at all, which the loop treats as a
                // skipped pass and not as a failure.
                if (!connected) return done(std::nullopt);
                done(SystemActivityReporter::Send(
                    [this](const SystemActivityReport& r, const TaskHandle&, SystemActivityReporter::Done answer) {
                        sent.push_back(r.idleSeconds());
                        sends.push_back(std::move(answer));
                    }));
            },
            [this] {
                ++idleReads;
                return idle;
            },
            [this](time::Duration length, const TaskHandle& task, std::function<void(bool)> done) {
                auto once = std::make_shared<std::function<void(bool)>>(std::move(done));
                // Cancelling answers the sleep with false on the spot. The id is kept in the nap
                // so that wake can withdraw this handler.
                const auto handler = task->onCancel([once] {
                    if (auto f = std::exchange(*once, nullptr)) f(false);
                });
                naps.push_back({length, once, task, handler});
            },
            [this](const std::string& failure) { reports.push_back(failure); });
    }
    // The shell stops its reporter; a loop left waiting holds it until the wait ends.
    ~World() {
        // The pointer is null when a test has dropped the reporter itself.
        if (reporter) reporter->stop();
    }
    void answerSend(std::optional<std::string> failure = std::nullopt) {
        ASSERT_FALSE(sends.empty());
        // The answer leaves the queue before it is called, so a send queued by the loop's next
        // pass cannot be mistaken for this one.
        auto answer = std::move(sends.front());
        sends.pop_front();
        answer(std::move(failure));
        main.runAll();
    }
    void wake() {
        ASSERT_FALSE(naps.empty());
        auto nap = std::move(naps.front());
        naps.pop_front();
        // The handler is withdrawn and the function released before the executor runs, so no
        // leftover copy holds what the callback captured. The test that drops the reporter checks
        // right after wake that it is gone.
        nap.task->forgetCancel(nap.handler);
        if (auto f = std::exchange(*nap.done, nullptr)) f(true);
        nap.done.reset();
        main.runAll();
    }
};

TEST(SystemActivityReporter, ReportsEveryMinuteWhileConnected) {
    World w;
    EXPECT_FALSE(w.reporter->isRunning());
    w.reporter->start();
    EXPECT_TRUE(w.reporter->isRunning());
    w.main.runAll();
    ASSERT_EQ(w.sent, (std::vector<double>{7}));
    EXPECT_TRUE(w.naps.empty());  // the wait starts after the send
    w.answerSend();
    ASSERT_EQ(w.naps.size(), 1u);
    EXPECT_EQ(w.naps.front().length, time::Duration::seconds(60));
    // The report clamps this, so the next send carries 31536000 and not the raw reading.
    w.idle = 1e9;
    w.wake();
    EXPECT_EQ(w.sent, (std::vector<double>{7, 31536000}));

    // No connection: no idle read, no send, another wait.
    w.answerSend();
    w.connected = false;
    const int reads = w.idleReads;
    w.wake();
    EXPECT_EQ(w.idleReads, reads);
    EXPECT_EQ(w.sent.size(), 2u);
    EXPECT_EQ(w.naps.size(), 1u);
    EXPECT_TRUE(w.reports.empty());
}

TEST(SystemActivityReporter, SendFailures) {
    // A failure is reported and the loop goes on.
    World w;
    w.reporter->start();
    w.main.runAll();
    w.answerSend("connection reset");
    EXPECT_EQ(w.reports, (std::vector<std::string>{"connection reset"}));
    EXPECT_EQ(w.naps.size(), 1u);

    // A failure after stop() is the stop's doing: not reported, and the loop ends.
    World s;
    s.reporter->start();
    s.main.runAll();
    s.reporter->stop();
    EXPECT_FALSE(s.reporter->isRunning());
    s.answerSend("cancelled");
    EXPECT_TRUE(s.reports.empty());
    // The one send went out before stop; neither its answer nor another run of the executor adds a
    // second.
    EXPECT_EQ(s.sent.size(), 1u);
    s.main.runAll();
    EXPECT_EQ(s.sent.size(), 1u);
}

TEST(SystemActivityReporter, ReportNowRestartsOnlyARunningLoop) {
    World w;
    // Without a running loop this neither starts one nor sends a single report.
    w.reporter->reportNow();
    w.main.runAll();
    EXPECT_FALSE(w.reporter->isRunning());
    EXPECT_TRUE(w.sent.empty());

    w.reporter->start();
    w.main.runAll();
    w.answerSend();
    ASSERT_EQ(w.naps.size(), 1u);
    w.reporter->reportNow();  // the old wait is cancelled, a new pass sends at once
    w.main.runAll();
    EXPECT_EQ(w.sent.size(), 2u);
    // The first nap is still queued, but its function is empty because the cancel handler has
    // already taken it. The new send is unanswered, so no second nap follows yet.
    EXPECT_FALSE(*w.naps.front().done);
}

TEST(SystemActivityReporter, DroppingTheReporterEndsTheLoop) {
    World w;
    w.reporter->start();
    w.main.runAll();
    w.answerSend();
    std::weak_ptr<SystemActivityReporter> weak = w.reporter;
    w.reporter.reset();
    EXPECT_FALSE(weak.expired());  // the pass holds it until its wait ends
    w.wake();
    EXPECT_TRUE(weak.expired());
    // The woken loop finds its reporter gone and ends: there is no second send and nothing is left
    // on the executor.
    EXPECT_EQ(w.sent.size(), 1u);
    EXPECT_EQ(w.main.queued(), 0u);
}

TEST(SystemActivityReporter, RunsOnTheSerialExecutor) {
    concurrency::SerialExecutor main("qel.activity");
    std::promise<double> firstReport;
    std::promise<TaskHandle> sleeping;
    bool sentOnce = false;
    auto reporter = SystemActivityReporter::make(
        main,
        [&](auto done) {
            done(SystemActivityReporter::Send([&](const SystemActivityReport& r, const TaskHandle&, auto answer) {
                // Setting a promise twice throws, so only the first send may report its value.
                if (!sentOnce) {
                    sentOnce = true;
                    firstReport.set_value(r.idleSeconds());
                }
                // The answer comes from a thread other than the executor's, which the manual
                // executor tests never do.
                std::thread([answer] { answer(std::nullopt); }).detach();
            }));
        },
        [] { return 42.0; },
        [&](time::Duration, const TaskHandle& task, std::function<void(bool)> done) {
            // This sleep never ends by itself; only a cancel answers it, so stop is what lets the
            // task finish.
            task->onCancel([done] { done(false); });
            sleeping.set_value(task);
        },
        [](const std::string&) {});
    // Both start and stop are posted, so they run on the same executor as the loop.
    main.post([&] { reporter->start(); });
    EXPECT_EQ(firstReport.get_future().get(), 42.0);
    auto task = sleeping.get_future().get();
    main.post([&] { reporter->stop(); });
    // The callbacks capture this test's locals by reference, so the loop must have ended before
    // they go out of scope.
    task->wait();
    EXPECT_TRUE(task->isCancelled());
}

}  // namespace
}  // namespace qel
