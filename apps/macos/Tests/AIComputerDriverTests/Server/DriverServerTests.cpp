// The server in this process, over pipes, so a test can end the conversation and destroy the server
// while a call it started still runs, and see (under the sanitizers) that the call touches nothing gone.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Desktop/DriverChild.h"
#include "Frames/FrameFormat.h"
#include "Server/DriverServer.h"
#include "Support/AllocationFailPoint.h"
#include "Support/DriverAnswers.h"
#include "Support/InProcessServer.h"
#include "Support/SimFixture.h"
#include "platform/text/Characters.h"
#include "platform/text/Text.h"

namespace qel {
namespace {

constexpr auto bound = std::chrono::seconds(20);

using test::InProcessServer;

// Waits until an accessibility action reached the desktop (a press that hangs is then running).
bool pressing(const sim::SimDesktop& desktop) {
    for (const auto until = std::chrono::steady_clock::now() + bound; std::chrono::steady_clock::now() < until;) {
        const auto calls = desktop.callCounts();
        if (const auto it = calls.find("performAction"); it != calls.end() && it->second > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // waiting for the press, not timing it
    }
    return false;
}

TEST(DriverServer, EndOfInputWhileAPressHangsLeavesThePressItsDesktop) {
    test::TempDir dir;
    auto gone = std::make_shared<test::SimFixture::Latch>();
    auto desktop = test::SimFixture::makeDesktop(decodeScenario(test::twoAppsScenario), dir.path("bundles"), gone);
    desktop->install();
    sim::DriverChild client{sim::DriverChild::InProcess{}};
    ASSERT_GE(client.serverInput(), 0);
    DescriptorFrameIO input(client.serverInput()), output(client.serverOutput());
    auto server = std::make_unique<driver::DriverServer>(input, output, desktop->platform(), 1);
    int status = -1;
    std::thread conversation([&] { status = server->run(); });

    const DriverTarget notes{100, 11};
    client.send(test::frame(1, DriverRequest::snapshot({notes, std::nullopt, std::nullopt})));
    auto snapshot = client.response(1, bound);
    ASSERT_TRUE(snapshot && snapshot->result);
    const auto& s = std::get<DriverResult::Snapshot>(snapshot->result->value).payload;
    std::string stuck;
    for (const auto& e : s.elements) {
        if (e.identifier == std::optional<std::string>("stuck")) stuck = s.snapshotId + ".e" + std::to_string(e.index);
    }
    client.send(test::frame(2, test::performRequest(notes, DriverPrimitive::axAction(stuck, DriverAXActionKind::press),
                                                    {DriverRoute::axAction}, 20)));
    auto cancelled = client.response(2, bound);
    ASSERT_TRUE(cancelled && cancelled->failure);
    EXPECT_EQ(cancelled->failure->code, DriverRefusalCode::cancelled);

    // The conversation ends and the server goes while the press still hangs in the application.
    client.closeInput();
    conversation.join();
    EXPECT_EQ(status, driver::DriverServer::exitEndOfInput);
    EXPECT_TRUE(server->engine().executors.isBusy(100));
    server.reset();

    // The press holds the desktop: letting go of ours does not destroy it.
    std::weak_ptr<sim::SimDesktop> held = desktop;
    desktop.reset();
    ASSERT_FALSE(held.expired());
    if (auto last = held.lock()) last->releaseHangs();
    // The press returns into a desktop that is still there, and the desktop goes with it.
    gone->wait();
    EXPECT_TRUE(held.expired());
}

// Neither the answer thread nor the deadline thread can start: the server says so in one line (the one
// its documentation promises), and the reading thread writes the answers and keeps the deadlines, so a
// request to an application that does not answer is still answered at its deadline.
TEST(DriverServer, WithoutItsOwnThreadsTheReadingThreadAnswersAndKeepsTheDeadlines) {
    std::vector<std::string> complaints;
    std::vector<std::string> refused;
    driver::DriverServer::Options options;
    options.startThread = [&](std::string name, std::function<void()>) -> std::optional<concurrency::ThreadHandle> {
        refused.push_back(name);
        return std::nullopt;
    };
    options.complain = [&](std::string_view line) { complaints.emplace_back(line); };
    InProcessServer run(test::hungMailScenario(), std::move(options));
    auto& client = run.client;
    ASSERT_GE(client.serverInput(), 0);

    client.send(test::frame(1, DriverRequest::probe({{200, 21}})));
    client.send(test::frame(2, DriverRequest::hello({2})));
    client.send(test::frame(3, DriverRequest::probe({{100, 11}})));
    EXPECT_TRUE(client.response(2, bound) && client.response(3, bound));
    const auto hung = client.response(1, bound);
    ASSERT_TRUE(hung && hung->failure);
    EXPECT_EQ(*hung->failure, driver::DriverServer::overrunFailure(false));
    // Answered, every request is closed: the hung one's work runs on in its application.
    EXPECT_EQ(run.server->answerStats().open, 0u);
    client.closeInput();
    EXPECT_EQ(run.end(), driver::DriverServer::exitEndOfInput);
    EXPECT_EQ(refused, (std::vector<std::string>{"qel.driver.answers", "qel.driver.deadlines"}));
    ASSERT_EQ(complaints.size(), 1u);
    EXPECT_EQ(complaints[0],
              "the answer and deadline threads could not start; the reading thread writes the answers and keeps the "
              "deadlines");
}

// Either thread alone that cannot start is said in one line too.
TEST(DriverServer, AThreadThatCannotStartIsSaidInOneLine) {
    for (const std::string missing : {"qel.driver.answers", "qel.driver.deadlines"}) {
        SCOPED_TRACE(missing);
        std::vector<std::string> complaints;
        driver::DriverServer::Options options;
        options.startThread = [&](std::string name,
                                  std::function<void()> body) -> std::optional<concurrency::ThreadHandle> {
            if (name == missing) return std::nullopt;
            return concurrency::ThreadHandle::spawn(std::move(name), std::move(body));
        };
        options.complain = [&](std::string_view line) { complaints.emplace_back(line); };
        InProcessServer run(test::twoAppsScenario, std::move(options));
        run.client.send(test::frame(1, DriverRequest::hello({2})));
        EXPECT_TRUE(run.client.response(1, bound));
        run.client.closeInput();
        EXPECT_EQ(run.end(), driver::DriverServer::exitEndOfInput);
        ASSERT_EQ(complaints.size(), 1u);
        EXPECT_NE(complaints[0].find(missing == "qel.driver.answers" ? "answer thread" : "deadline thread"),
                  std::string::npos);
    }
}

// A frame there is no memory for ends the conversation as every other end does: what is queued never
// starts and is answered `cancelled` at once, and a request still running (a press that hangs in its
// application far beyond its own deadline) is answered `cancelled` within the end's bound, after which
// the conversation ends; it does not wait for the press.
TEST(DriverServer, AFrameWithoutMemoryEndsTheConversationAsEveryOtherEndDoes) {
    // Less than any large body needs; the body below still fits the pipe, so the client is not held.
    constexpr std::size_t memory = 1024;
    driver::DriverServer::Options options;
    options.reallocate = [](void* p, std::size_t size) { return size > memory ? nullptr : std::realloc(p, size); };
    InProcessServer run(test::twoAppsScenario, std::move(options));
    auto& client = run.client;
    ASSERT_GE(client.serverInput(), 0);

    const DriverTarget notes{100, 11};
    client.send(test::frame(1, DriverRequest::snapshot({notes, std::nullopt, std::nullopt})));
    const auto snapshot = client.response(1, bound);
    ASSERT_TRUE(snapshot && snapshot->result);
    const auto& s = std::get<DriverResult::Snapshot>(snapshot->result->value).payload;
    std::string stuck;
    for (const auto& e : s.elements) {
        if (e.identifier == std::optional<std::string>("stuck")) stuck = s.snapshotId + ".e" + std::to_string(e.index);
    }
    // The press hangs for good (its own deadline is ten minutes); a probe of its pid waits behind it.
    client.send(test::frame(2, test::performRequest(notes, DriverPrimitive::axAction(stuck, DriverAXActionKind::press),
                                                    {DriverRoute::axAction}, 600000)));
    client.send(test::frame(3, DriverRequest::probe({notes})));
    ASSERT_TRUE(pressing(*run.desktop));
    std::string body = R"({"id":4,"request":{"type":"hello","payload":{"clientProtocolVersion":2}}})";
    body.append(100 * memory, ' ');
    client.sendBytes(FrameFormat::frame(body));
    // Within the end's bound, not the press's.
    const auto hung = client.response(2, bound);
    ASSERT_TRUE(hung && hung->failure);
    // The press went out to the application before it hung.
    EXPECT_EQ(*hung->failure, driver::DriverServer::endedFailure(true, true));
    // Never run: refused at once as its pid was busy with the press, or answered at the end.
    const auto behind = client.response(3, bound);
    ASSERT_TRUE(behind && behind->failure);
    EXPECT_TRUE(*behind->failure == driver::DriverServer::endedFailure(false, false) ||
                *behind->failure == driver::DriverServer::busyRefusal())
        << behind->failure->message.value_or("");
    EXPECT_FALSE(client.response(4, std::chrono::milliseconds(100)));
    EXPECT_EQ(run.end(), driver::DriverServer::exitBadFrame);
}

// A client writes a burst of snapshot requests whose answers are far larger than the requests, and reads
// nothing for longer than a request's deadline: the answers queued for it stay within the byte bound
// (plus the one answer of its application's work under way), the rest of the work waits without
// starting (and without its deadline running), and once the client reads, every id is answered exactly
// once, with its snapshot.
TEST(DriverServer, ANonReadingClientsLargeAnswersStayWithinTheByteBound) {
    constexpr std::size_t byteBound = std::size_t{1} << 20;
    constexpr int requests = 100;
    driver::DriverServer::Options options;
    options.answerBound = {driver::AnswerQueue::defaultBound.count, byteBound};
    InProcessServer run(test::largeWindowScenario(100, 1000), std::move(options));
    auto& client = run.client;
    ASSERT_GE(client.serverInput(), 0);
    ASSERT_TRUE(test::isReady(client.next(bound)));
    std::string burst;
    for (int id = 1; id <= requests; ++id) {
        burst += FrameFormat::frame(DriverCoding::encode(
            test::frame(id, DriverRequest::snapshot({{100, 11}, std::nullopt, std::nullopt}))));
    }
    ASSERT_LT(burst.size(), 64u * 1024);  // the pipe takes it all: the client does not wait for the driver
    client.sendBytes(burst);
    // The work stops for the client (waiting for that, not timing it).
    bool waiting = false;
    for (const auto until = std::chrono::steady_clock::now() + bound;
         !waiting && std::chrono::steady_clock::now() < until;) {
        waiting = run.server->answerStats().waitingToWork > 0;
        if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(waiting) << "every request's work ran while the client read nothing";
    // A pause longer than a request's deadline: the work waiting for the client is not cut.
    std::this_thread::sleep_for(driver::DriverServer::requestDeadline + std::chrono::milliseconds(500));
    const auto paused = run.server->answerStats();
    EXPECT_GT(paused.open, 0u);
    std::map<std::int64_t, int> times;
    std::size_t largest = 0;
    while (static_cast<int>(times.size()) < requests) {
        auto out = client.next(bound);
        ASSERT_TRUE(out) << times.size() << " answered";
        const auto* response = std::get_if<DriverOutgoing::Response>(&out->value);
        ASSERT_TRUE(response);
        ++times[response->payload.id];
        ASSERT_TRUE(test::payloadOf<DriverResult::Snapshot>(std::optional(response->payload))) << response->payload.id;
        largest = std::max(largest, DriverCoding::encode(*out).size() + driver::AnswerQueue::entryBytes);
    }
    for (int id = 1; id <= requests; ++id) EXPECT_EQ(times[id], 1) << id;
    EXPECT_GT(largest, byteBound / 20);
    EXPECT_LE(paused.peakQueuedBytes, byteBound + largest);
    EXPECT_LE(run.server->answerStats().peakQueuedBytes, byteBound + largest);
}

// Waits until `count` calls hang in the desktop.
bool hangingCalls(const sim::SimDesktop& desktop, int count) {
    for (const auto until = std::chrono::steady_clock::now() + bound; std::chrono::steady_clock::now() < until;) {
        if (desktop.hanging() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // waiting for the hangs, not timing them
    }
    return false;
}

// Beside applications whose work hangs, of every kind, after an answer of any size that the client read
// in full, an unrelated application's requests are answered while the hangs last, and their work never
// waits for room among the answers: hung work holds no room, only answers the client has not read do.
// The answers' bound is 1 MiB here; the cases are those of a 64 MiB bound scaled to it (an answer of 34
// MB beside one hung application, 8 MB beside 8, 2 MB beside 32), then generated ones.
TEST(DriverServer, HungWorkNeverHoldsBackAnotherApplicationsRequest) {
    constexpr std::size_t byteBound = std::size_t{1} << 20;
    struct Case {
        std::size_t answerBytes;
        std::vector<test::HungKind> hung;
    };
    const auto kinds = [](std::size_t count, std::size_t first) {
        std::vector<test::HungKind> out;
        for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<test::HungKind>((first + i) % 4));
        return out;
    };
    std::vector<Case> cases = {
        {byteBound * 34 / 64, {test::HungKind::press}},
        {byteBound * 8 / 64, std::vector<test::HungKind>(8, test::HungKind::press)},
        {byteBound * 2 / 64, std::vector<test::HungKind>(32, test::HungKind::press)},
        {byteBound * 34 / 64, kinds(4, 0)},
        {byteBound * 2 / 64, kinds(32, 1)},
    };
    std::mt19937 random(81);
    for (int i = 0; i < 3; ++i) {
        cases.push_back({std::uniform_int_distribution<std::size_t>(1, byteBound - 1)(random),
                         kinds(std::uniform_int_distribution<std::size_t>(1, 32)(random), random() % 4)});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.answerBytes << " bytes beside " << c.hung.size() << " hung, the first "
                                        << static_cast<int>(c.hung.front()));
        driver::DriverServer::Options options;
        options.answerBound = {driver::AnswerQueue::defaultBound.count, byteBound};
        InProcessServer run(test::hungNeighboursScenario(c.answerBytes, c.hung), std::move(options));
        auto& client = run.client;
        ASSERT_GE(client.serverInput(), 0);
        std::int64_t id = 0;
        // The tokens of the buttons that hang, read before anything hangs.
        std::vector<std::string> stuck(c.hung.size());
        for (std::size_t i = 0; i < c.hung.size(); ++i) {
            if (c.hung[i] != test::HungKind::press) continue;
            client.send(test::frame(++id, DriverRequest::snapshot({{300 + static_cast<std::int64_t>(i),
                                                                     3000 + static_cast<std::int64_t>(i)},
                                                                    std::nullopt, std::nullopt})));
            const auto s = test::payloadOf<DriverResult::Snapshot>(client.response(id, bound));
            ASSERT_TRUE(s);
            for (const auto& e : s->elements) {
                if (e.identifier == std::optional<std::string>("stuck")) {
                    stuck[i] = s->snapshotId + ".e" + std::to_string(e.index);
                }
            }
        }
        // The large answer, read in full.
        client.send(test::frame(++id, DriverRequest::snapshot({{100, 11}, std::nullopt, std::nullopt})));
        ASSERT_TRUE(test::payloadOf<DriverResult::Snapshot>(client.response(id, bound)));
        // The hung work.
        for (std::size_t i = 0; i < c.hung.size(); ++i) {
            const DriverTarget target{300 + static_cast<std::int64_t>(i), 3000 + static_cast<std::int64_t>(i)};
            switch (c.hung[i]) {
                case test::HungKind::press:
                    client.send(test::frame(++id, test::performRequest(target,
                                                                       DriverPrimitive::axAction(
                                                                           stuck[i], DriverAXActionKind::press),
                                                                       {DriverRoute::axAction}, 600000)));
                    break;
                case test::HungKind::probe:
                    client.send(test::frame(++id, DriverRequest::probe({target})));
                    break;
                case test::HungKind::snapshot:
                    client.send(test::frame(++id, DriverRequest::snapshot({target, std::nullopt, std::nullopt})));
                    break;
                case test::HungKind::text:
                    client.send(test::frame(++id, test::performRequest(target, DriverPrimitive::text("hi"),
                                                                       {DriverRoute::text, DriverRoute::keys})));
                    break;
            }
        }
        ASSERT_TRUE(hangingCalls(*run.desktop, static_cast<int>(c.hung.size())));
        // The unrelated application's requests, answered while every hang lasts.
        const auto probe = ++id;
        client.send(test::frame(probe, DriverRequest::probe({{150, 15}})));
        const auto snapshot = ++id;
        client.send(test::frame(snapshot, DriverRequest::snapshot({{150, 15}, std::nullopt, std::nullopt})));
        EXPECT_TRUE(test::payloadOf<DriverResult::Probe>(client.response(probe, bound)));
        EXPECT_TRUE(test::payloadOf<DriverResult::Snapshot>(client.response(snapshot, bound)));
        EXPECT_EQ(run.desktop->hanging(), static_cast<int>(c.hung.size()));
        EXPECT_EQ(run.server->answerStats().workWaited, 0u);
        run.desktop->releaseHangs();
    }
}

// Whether a key was left down (a key-down not followed by a key-up; a key-up for a key-down whose post
// threw before it went out is owed all the same, since the post cannot say), and the focus records, as
// the desktop received them.
struct KeysAndFocus {
    bool keyLeftDown = false;
    std::vector<std::pair<std::int64_t, bool>> focus;
};
KeysAndFocus keysAndFocus(const sim::SimDesktop& desktop) {
    KeysAndFocus out;
    for (const auto& entry : desktop.log()) {
        if (entry.kind == "event" && entry.type == std::optional<std::string>("keyDown")) out.keyLeftDown = true;
        if (entry.kind == "event" && entry.type == std::optional<std::string>("keyUp")) out.keyLeftDown = false;
        if (entry.kind == "record" && entry.type == std::optional<std::string>("focus")) {
            out.focus.emplace_back(*entry.windowId, *entry.focused);
        }
    }
    return out;
}

// Waits until `done` holds of the server's answer stats.
template <class Done>
bool statsReach(const driver::DriverServer& server, Done done) {
    for (const auto until = std::chrono::steady_clock::now() + bound; std::chrono::steady_clock::now() < until;) {
        if (done(server.answerStats())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // waiting for the state, not timing it
    }
    return false;
}

// The bound the answers waiting keep, whatever the number of applications: a client that reads nothing
// while application A's answers fill the bound, with more applications' work under way than the lanes
// run at once (presses that hang until released, their own deadline far away, as a slow application's
// work). No work starts once the bound is full, and each work under way adds its own answer and nothing
// more: the queue holds at most the bound, A's last answer and one answer of each slow application; once
// the client reads, every id is answered exactly once. Applications and A's answer sizes are generated
// beside a fixed case.
TEST(DriverServer, TheAnswersWaitingPassTheBoundByOneAnswerOfEachWorkUnderWay) {
    constexpr std::size_t byteBound = std::size_t{256} << 10;
    constexpr int fills = 12;
    struct Case {
        int slow;
        std::size_t fillBytes;
    };
    std::vector<Case> cases = {{40, byteBound / 4}};
    const auto seed = std::random_device{}();
    std::mt19937 random(seed);
    for (int i = 0; i < 2; ++i) {
        cases.push_back({std::uniform_int_distribution<int>(33, 64)(random),
                         std::uniform_int_distribution<std::size_t>(byteBound / 8, byteBound / 3)(random)});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slow << " slow applications beside answers of " << c.fillBytes
                                        << " bytes; seed " << seed);
        driver::DriverServer::Options options;
        options.answerBound = {driver::AnswerQueue::defaultBound.count, byteBound};
        InProcessServer run(test::hungNeighboursScenario(c.fillBytes,
                                                         std::vector<test::HungKind>(c.slow, test::HungKind::press)),
                            std::move(options));
        auto& client = run.client;
        ASSERT_GE(client.serverInput(), 0);
        std::int64_t id = 0;
        // The tokens of the buttons whose press hangs, read before anything hangs.
        std::vector<std::string> stuck(c.slow);
        for (int i = 0; i < c.slow; ++i) {
            client.send(test::frame(++id, DriverRequest::snapshot({{300 + i, 3000 + i}, std::nullopt, std::nullopt})));
            const auto s = test::payloadOf<DriverResult::Snapshot>(client.response(id, bound));
            ASSERT_TRUE(s);
            for (const auto& e : s->elements) {
                if (e.identifier == std::optional<std::string>("stuck")) {
                    stuck[i] = s->snapshotId + ".e" + std::to_string(e.index);
                }
            }
        }
        // One press of each slow application, whose work starts while there is room; then A's
        // snapshots, which fill the bound (its next work waits).
        const auto firstPress = id + 1;
        for (int i = 0; i < c.slow; ++i) {
            client.send(test::frame(++id, test::performRequest({300 + i, 3000 + i},
                                                               DriverPrimitive::axAction(stuck[i],
                                                                                         DriverAXActionKind::press),
                                                               {DriverRoute::axAction}, 600000)));
        }
        const auto lastPress = id;
        ASSERT_TRUE(hangingCalls(*run.desktop, c.slow));
        for (int i = 0; i < fills; ++i) {
            client.send(test::frame(++id, DriverRequest::snapshot({{100, 11}, std::nullopt, std::nullopt})));
        }
        ASSERT_TRUE(statsReach(*run.server,
                               [](const auto& s) { return s.waitingToWork > 0 && s.queuedBytes >= byteBound; }));
        const auto full = run.server->answerStats();
        run.desktop->releaseHangs();
        ASSERT_TRUE(statsReach(*run.server, [&](const auto& s) {
            return s.posted >= full.posted + static_cast<std::size_t>(c.slow);
        }));
        const auto added = run.server->answerStats();
        // The client reads everything now.
        std::map<std::int64_t, int> times;
        std::size_t slowAnswers = 0;
        std::size_t largestFill = 0;
        while (times.size() < static_cast<std::size_t>(id - c.slow)) {
            auto out = client.next(bound);
            ASSERT_TRUE(out) << times.size() << " answered";
            const auto* response = std::get_if<DriverOutgoing::Response>(&out->value);
            if (!response) continue;  // the ready event, read here for the first time
            const auto answered = response->payload.id;
            ++times[answered];
            const auto bytes = DriverCoding::encode(*out).size() + driver::AnswerQueue::entryBytes;
            if (answered <= lastPress) {
                slowAnswers += bytes;
            } else {
                ASSERT_TRUE(test::payloadOf<DriverResult::Snapshot>(std::optional(response->payload))) << answered;
                largestFill = std::max(largestFill, bytes);
            }
        }
        for (std::int64_t i = firstPress; i <= id; ++i) EXPECT_EQ(times[i], 1) << i;
        EXPECT_LE(full.queuedBytes, byteBound + largestFill);
        EXPECT_LE(added.peakQueuedBytes, byteBound + largestFill + slowAnswers);
    }
}

// The conversation ends (its input ends, or a frame that cannot be decoded comes) while a text is typed
// into mail's window (a key scope: the person works in notes' window 12), a scroll waits behind it, and
// probes and a hello were read: each allocation made from the end on (the bad frame's decoding included),
// on whichever thread of the driver or of the desktop it drives, fails in turn. Every step of the end
// still runs: the end says its status, every request is answered exactly once, no key is left down, and
// the person's window gets the focus back.
TEST(DriverServer, EveryStepOfTheEndRunsWhenAnAllocationFails) {
    const std::string mailText(20000, 'b');
    const struct {
        const char* name;
        std::string frame;  // empty: the input ends
        int status;
    } ends[] = {
        {"the end of input", "", driver::DriverServer::exitEndOfInput},
        {"an undecodable frame", FrameFormat::frame(R"({"id":9,"request":{"type":"nope","payload":{}}})"),
         driver::DriverServer::exitBadFrame},
    };
    for (const auto& end : ends) {
        bool reachedTheEnd = false;
        for (std::size_t nth = 1; nth <= 400 && !reachedTheEnd; ++nth) {
            SCOPED_TRACE(testing::Message() << end.name << ", allocation " << nth << " fails");
            // On the desktop's real clock, the text takes seconds to type.
            InProcessServer run(test::twoAppsScenario, {}, sim::ClockMode::realTime);
            auto& client = run.client;
            ASSERT_GE(client.serverInput(), 0);
            ASSERT_TRUE(test::isReady(client.next(bound)));
            client.send(test::frame(1, test::performRequest({200, 21}, DriverPrimitive::text(mailText),
                                                            {DriverRoute::text})));
            client.send(test::frame(
                2, test::performRequest({200, 21}, DriverPrimitive::scroll({600, 200}, 0, 3, false),
                                        {DriverRoute::scroll})));
            client.send(test::frame(3, DriverRequest::probe({{100, 11}})));
            client.send(test::frame(4, DriverRequest::hello({2})));
            EXPECT_TRUE(test::payloadOf<DriverResult::Probe>(client.response(3, bound)));
            EXPECT_TRUE(test::payloadOf<DriverResult::Hello>(client.response(4, bound)));
            // Typing has started: the key scope holds mail's window.
            bool typing = false;
            for (const auto until = std::chrono::steady_clock::now() + bound;
                 !typing && std::chrono::steady_clock::now() < until;) {
                for (const auto& entry : run.desktop->log()) {
                    typing = typing || (entry.kind == "event" && entry.pid == std::optional<std::int64_t>(200));
                }
                if (!typing) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // waiting, not timing
            }
            ASSERT_TRUE(typing);
            test::allocation::failOn(std::thread::id(), nth);
            if (end.frame.empty()) {
                client.closeInput();
            } else {
                client.sendBytes(end.frame);
            }
            const int status = run.end();
            test::allocation::disarm();
            reachedTheEnd = !test::allocation::failed();
            EXPECT_EQ(status, end.status);
            // Everything was written before the conversation ended.
            for (std::int64_t id : {1, 2}) EXPECT_TRUE(client.response(id, bound)) << id;
            EXPECT_FALSE(client.next(std::chrono::milliseconds(50))) << "an answer more than once";
            const auto seen = keysAndFocus(*run.desktop);
            EXPECT_FALSE(seen.keyLeftDown);
            ASSERT_FALSE(seen.focus.empty());
            EXPECT_EQ(seen.focus.back(), std::make_pair(std::int64_t{12}, true));
            if (HasFailure()) break;
        }
        EXPECT_TRUE(reachedTheEnd) << end.name << ": the end makes more allocations than the test fails";
    }
}

// What the driver's threads do first on a fresh thread (read a frame, type a text, count a snapshot
// value's characters) while no thread_local destructor can be registered, as when memory runs out
// there: glibc would end the process. Nothing of it registers one.
TEST(DriverServer, AFreshThreadsFirstWorkRegistersNoThreadDestructor) {
    const std::string sample = "h\u00e9llo \U0001F44B\U0001F3FD " + std::string(80, 'x') + " e\u0301";
    const struct {
        const char* name;
        std::function<void()> work;
    } firsts[] = {
        {"a frame read",
         [] {
             const auto frame = DriverCoding::decode<DriverRequestFrame>(
                 R"({"id":1,"request":{"type":"hello","payload":{"clientProtocolVersion":2}}})");
             EXPECT_EQ(frame.id, 1);
         }},
        {"a text's characters", [&] { EXPECT_EQ(text::graphemes(sample).size(), 90u); }},
        {"a value's length", [&] { EXPECT_EQ(text::graphemeCount(sample), 90u); }},
        {"a value clipped", [&] { EXPECT_EQ(text::clipGraphemes(sample, 2), "h\u00e9"); }},
    };
    for (const auto& first : firsts) {
        SCOPED_TRACE(first.name);
        test::allocation::failThreadExitRegistrations(true);
        std::thread fresh(first.work);
        fresh.join();
        test::allocation::failThreadExitRegistrations(false);
    }
}

// The same through the driver: its reading thread reads its first frames and a lane thread that never
// typed types a text into mail's window (a key scope: the person works in notes' window 12), while no
// thread_local destructor can be registered. The text is answered, its keys released, and focus goes
// back to window 12.
TEST(DriverServer, AFreshLanesFirstTextIsAnsweredWhenNoThreadDestructorCanBeRegistered) {
    test::allocation::failThreadExitRegistrations(true);
    KeysAndFocus seen;
    {
        InProcessServer run(test::twoAppsScenario, {});
        auto& client = run.client;
        ASSERT_GE(client.serverInput(), 0);
        ASSERT_TRUE(test::isReady(client.next(bound)));
        const std::string typed = "gr\u00fc\u00dfe \U0001F44B\U0001F3FD " + std::string(70, 'y');
        client.send(test::frame(1, test::performRequest({200, 21}, DriverPrimitive::text(typed), {DriverRoute::text})));
        client.send(test::frame(2, DriverRequest::hello({2})));
        const auto performed = test::payloadOf<DriverResult::Perform>(client.response(1, bound));
        ASSERT_TRUE(performed);
        EXPECT_TRUE(performed->receipt.dispatched);
        EXPECT_TRUE(test::payloadOf<DriverResult::Hello>(client.response(2, bound)));
        client.closeInput();
        EXPECT_EQ(run.end(), driver::DriverServer::exitEndOfInput);
        seen = keysAndFocus(*run.desktop);
        EXPECT_GT(seen.focus.size(), 0u);
    }
    test::allocation::failThreadExitRegistrations(false);
    EXPECT_FALSE(seen.keyLeftDown);
    ASSERT_FALSE(seen.focus.empty());
    EXPECT_EQ(seen.focus.back(), std::make_pair(std::int64_t{12}, true));
}

// Output kept in room made beforehand, so that writing it needs no memory; it counts the writes.
struct KeptOutput final : FrameIO {
    explicit KeptOutput(std::size_t room) { bytes.reserve(room); }
    Result read(char*, std::size_t) override { return {}; }
    Result write(const char* data, std::size_t size) override {
        bytes.append(data, size);
        ++writes;
        return {size, 0};
    }
    std::string bytes;
    std::size_t writes = 0;
};

// The answer thread writes an answer larger than any before while no allocation succeeds: the frame's
// buffer cannot grow, so its prefix and its body go out in writes of their own, and the answer is not
// lost. Once memory is back, a frame leaves in one write again.
TEST(DriverServer, AnAnswerLargerThanAnyBeforeIsWrittenWholeWhenItsBufferCannotGrow) {
    KeptOutput output(std::size_t{1} << 20);
    FrameWriter writer(output);
    const std::string small = R"({"small":true})";
    const std::string large = R"({"large":")" + std::string(100000, 'x') + R"("})";
    ASSERT_FALSE(writer.writeBody(small));
    const auto before = output.writes;
    bool threw = false;
    bool failed = true;
    test::allocation::failOn(std::this_thread::get_id(), 1, SIZE_MAX);
    try {
        failed = writer.writeBody(large).has_value();
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    test::allocation::disarm();
    EXPECT_TRUE(test::allocation::failed());
    EXPECT_FALSE(threw);
    EXPECT_FALSE(failed);
    EXPECT_EQ(output.writes - before, 2u);
    ASSERT_FALSE(writer.writeBody(large));
    EXPECT_EQ(output.writes - before, 3u);
    EXPECT_TRUE(output.bytes == FrameFormat::frame(small) + FrameFormat::frame(large) + FrameFormat::frame(large))
        << "the frames written are not the three asked for";
}

// Key-ups that find no memory while `failing`: the private post throws as an allocation inside it would.
namespace keyUpsWithoutMemory {
std::atomic<bool> failing{false};
QelPostToPidFn forward = nullptr;
void post(std::int32_t pid, void* event) {
    if (failing && static_cast<const driver::SyntheticEvent*>(event)->type == driver::EventType::keyUp) {
        throw std::bad_alloc();
    }
    forward(pid, event);
}
}  // namespace keyUpsWithoutMemory

// A key-up that never finds memory: the text typed into mail's window is cut at its deadline while its
// key-up is tried again. At the end it is tried no longer than the end's own deadline: the conversation
// ends with its status for that and one line on standard error, and nothing of the driver still tries,
// so whoever owns the server can let it go.
TEST(DriverServer, AtTheEndARestoreThatNeverFindsMemoryGivesUpAtTheEndsDeadlineLoudly) {
    std::mutex lock;
    std::vector<std::string> lines;
    driver::DriverServer::Options options;
    options.deadline = std::chrono::milliseconds(300);
    options.complain = [&](std::string_view line) {
        std::lock_guard hold(lock);
        lines.emplace_back(line);
    };
    InProcessServer run(test::twoAppsScenario, std::move(options), sim::ClockMode::realTime);
    auto& client = run.client;
    ASSERT_TRUE(test::isReady(client.next(bound)));
    auto& symbols = run.server->engine().symbols;
    ASSERT_TRUE(symbols.postToPid);
    keyUpsWithoutMemory::forward = symbols.postToPid;
    keyUpsWithoutMemory::failing = true;
    symbols.postToPid = keyUpsWithoutMemory::post;
    client.send(test::frame(1, test::performRequest({200, 21}, DriverPrimitive::text("hi"), {DriverRoute::text})));
    const auto cut = client.response(1, bound);
    ASSERT_TRUE(cut && cut->failure);
    EXPECT_EQ(cut->failure->code, DriverRefusalCode::cancelled);
    const auto ending = std::chrono::steady_clock::now();
    client.closeInput();
    const int status = run.end();
    const auto ended = std::chrono::steady_clock::now() - ending;
    const bool idle = run.server->engine().inFlight.waitIdle(std::chrono::seconds(5));
    // Memory back, so that what still tries (where nothing gives up) lets the server go.
    keyUpsWithoutMemory::failing = false;
    EXPECT_EQ(status, driver::DriverServer::exitRestoreLost);
    EXPECT_TRUE(idle) << "a restore still tries after the end";
    EXPECT_LT(ended, 3 * driver::DriverServer::drainBound);
    std::lock_guard hold(lock);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("memory ran out"), std::string::npos) << lines[0];
}

TEST(DriverServer, TheOutOfMemoryAnswerNeedsOnlyItsIdWrittenIn) {
    const auto text = driver::DriverServer::outOfMemoryText();
    for (std::int64_t id : {std::int64_t{0}, std::int64_t{-7}, std::int64_t{1234567}, INT64_MAX, INT64_MIN}) {
        EXPECT_EQ(text.head + std::to_string(id) + text.tail, driver::DriverServer::outOfMemoryFrameFor(id)) << id;
    }
    const auto decoded = DriverCoding::decode<DriverOutgoing>(driver::DriverServer::outOfMemoryFrameFor(42));
    const auto& response = std::get<DriverOutgoing::Response>(decoded.value).payload;
    EXPECT_EQ(response.id, 42);
    ASSERT_TRUE(response.failure);
    EXPECT_EQ(response.failure->code, DriverRefusalCode::internalError);
    EXPECT_FALSE(response.failure->mayHaveDispatched);
    EXPECT_LT(text.head.size() + text.tail.size() + 20, FrameWriter::smallBodyLimit);
}

}  // namespace
}  // namespace qel
