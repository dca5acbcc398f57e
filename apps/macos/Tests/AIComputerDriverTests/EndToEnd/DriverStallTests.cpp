// The driver never stalls: applications that do not answer, few threads, busy lanes and large frames
// under a memory limit still leave every request answered, over pipes as the shell runs it.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Desktop/DriverChild.h"
#include "Desktop/SimLog.h"
#include "Frames/FrameFormat.h"
#include "platform/runtime/Sanitizers.h"
#include "Server/DriverServer.h"
#include "Server/TargetExecutors.h"
#include "Support/DriverAnswers.h"
#include "Support/Scenarios.h"
#include "Support/StallSimulator.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using sim::DriverChild;
using test::frame;

constexpr auto stallBound = 20s;
constexpr std::int64_t soundPid = 100;
constexpr std::int64_t soundWindow = 11;
constexpr std::int64_t firstHungPid = 500;
constexpr std::int64_t firstHungWindow = 5000;

// A desktop of `hung` applications whose accessibility reads block until released (pids from 500,
// windows from 5000), and of as many with a button whose press blocks (pids from 700, windows from
// 7000), beside a sound notes app (pid 100, window 11).
std::string stallScenario(int hung, int stuckPresses = 0) {
    std::string processes = R"({"pid": 100, "bundleId": "com.example.notes"})";
    std::string windows = R"({"id": 11, "owner": 100, "bounds": {"x": 0, "y": 0, "width": 400, "height": 300},
        "tree": {"role": "AXWindow", "title": "Notes", "children": [{"role": "AXButton", "title": "OK"}]}})";
    const auto add = [&](std::int64_t pid, std::int64_t window, const std::string& extra, const std::string& tree) {
        processes += ",{\"pid\":" + std::to_string(pid) + extra + "}";
        windows += ",{\"id\":" + std::to_string(window) + ",\"owner\":" + std::to_string(pid) +
                   R"(,"bounds":{"x":0,"y":0,"width":100,"height":100})" + tree + "}";
    };
    for (int i = 0; i < hung; ++i) add(firstHungPid + i, firstHungWindow + i, R"(,"hangsOnRead":true)", "");
    for (int i = 0; i < stuckPresses; ++i) {
        add(700 + i, 7000 + i, "",
            R"(,"tree":{"role":"AXWindow","children":[{"role":"AXButton","identifier":"stuck",)"
            R"("actions":[{"name":"AXPress","hang":true}]}]})");
    }
    return "{\"processes\":[" + processes + "],\"windows\":[" + windows + "]}";
}

DriverRequest probeOf(std::int64_t pid, std::int64_t window) { return DriverRequest::probe({{pid, window}}); }
DriverRequest hungProbe(int i) { return probeOf(firstHungPid + i, firstHungWindow + i); }

bool isOverrun(const std::optional<DriverResponseFrame>& response) {
    return response && response->failure && response->failure->code == DriverRefusalCode::cancelled &&
           response->failure->message == driver::DriverServer::overrunFailure(false).message &&
           !response->failure->mayHaveDispatched;
}

bool isBusyRefusal(const std::optional<DriverResponseFrame>& response) {
    return response && response->failure && *response->failure == driver::DriverServer::busyRefusal();
}

// Reads frames in order up to the response `id`; the responses read on the way, by id.
std::map<std::int64_t, DriverResponseFrame> responsesThrough(DriverChild& driver, std::int64_t id) {
    std::map<std::int64_t, DriverResponseFrame> seen;
    while (!seen.contains(id)) {
        auto out = driver.next(stallBound);
        if (!out) break;
        if (const auto* response = std::get_if<DriverOutgoing::Response>(&out->value)) {
            seen.emplace(response->payload.id, response->payload);
        }
    }
    return seen;
}

using test::StallSimulator;

bool servedAgain(DriverChild& driver, std::int64_t pid, std::int64_t window, std::int64_t firstId) {
    return test::servedAgain(driver, probeOf(pid, window), firstId, stallBound).has_value();
}

// More applications whose reads hang than the lanes' threads, twice over and beyond: each hung probe
// is answered at its deadline, counted from when it was read, and a sound application is served with
// its real answer. With `soundAmongThem`, its probe is sent right behind the hung ones and answered
// before any of them; else (a hundred hung applications, whose threads an instrumented build on a loaded
// machine starts too slowly for that) only once they are answered.
struct HungApplications {
    int hung = 0;
    bool soundAmongThem = false;
};

class DriverStallsWithHungApplications : public ::testing::TestWithParam<HungApplications> {};

TEST_P(DriverStallsWithHungApplications, HungReadsAreAnsweredAtTheirDeadlineAndCostOnlyTheirApplications) {
    const int hung = GetParam().hung;
    const bool soundAmongThem = GetParam().soundAmongThem;
    StallSimulator run(stallScenario(hung));
    auto& driver = run.driver;
    ASSERT_TRUE(test::isReady(driver.next(stallBound)));
    for (int i = 0; i < hung; ++i) driver.send(frame(i + 1, hungProbe(i)));
    // Read before its pid was busy: it waits behind the hung probe on that pid's lane.
    driver.send(
        frame(hung + 1, DriverRequest::snapshot({{firstHungPid, firstHungWindow}, std::nullopt, std::nullopt})));
    driver.send(frame(hung + 2, DriverRequest::hello({2})));
    if (soundAmongThem) driver.send(frame(hung + 3, probeOf(soundPid, soundWindow)));

    // The hello, and the sound application, are answered while every hung probe still waits.
    auto early = responsesThrough(driver, soundAmongThem ? hung + 3 : hung + 2);
    for (int i = 0; i < hung; ++i) EXPECT_FALSE(early.contains(i + 1)) << i;
    const auto take = [&](std::int64_t id) {
        return early.contains(id) ? std::optional(early[id]) : driver.response(id, stallBound);
    };
    EXPECT_TRUE(test::hasResult(take(hung + 2)));
    if (soundAmongThem) {
        EXPECT_TRUE(test::payloadOf<DriverResult::Probe>(take(hung + 3)));
    }
    // Every hung probe is answered while the applications still hang.
    for (int i = 0; i < hung; ++i) ASSERT_TRUE(isOverrun(take(i + 1))) << i;
    const auto behind = take(hung + 1);
    EXPECT_TRUE(isBusyRefusal(behind) || isOverrun(behind));
    // Busy from now on: refused at once, without a thread.
    driver.send(frame(1000, hungProbe(3)));
    EXPECT_TRUE(isBusyRefusal(driver.response(1000, stallBound)));
    // The sound application is served, with its real answer.
    driver.send(frame(1001, probeOf(soundPid, soundWindow)));
    EXPECT_TRUE(test::payloadOf<DriverResult::Probe>(driver.response(1001, stallBound)));

    // Once the applications answer again, their pids are served.
    run.release();
    EXPECT_TRUE(servedAgain(driver, firstHungPid, firstHungWindow, 2000));
    EXPECT_TRUE(servedAgain(driver, firstHungPid + hung - 1, firstHungWindow + hung - 1, 100000));
}

INSTANTIATE_TEST_SUITE_P(Counts, DriverStallsWithHungApplications,
                         ::testing::Values(HungApplications{64, true}, HungApplications{65, true},
                                           HungApplications{100, false}),
                         [](const auto& info) { return "hung" + std::to_string(info.param.hung); });

// Past the lanes' threads (each held by an application whose reads hang), a request for a sound
// application waits for a thread: it is answered at its deadline, saying that no thread was free, while
// hello is answered at once.
TEST(DriverStalls, PastTheThreadBoundARequestIsAnsweredAtItsDeadlineSayingNoThreadWasFree) {
    constexpr int hung =
        static_cast<int>(driver::TargetExecutors::maxThreads + driver::TargetExecutors::maxReleased);
    StallSimulator run(stallScenario(hung));
    auto& driver = run.driver;
    ASSERT_TRUE(test::isReady(driver.next(stallBound)));
    for (int i = 0; i < hung; ++i) driver.send(frame(i + 1, hungProbe(i)));
    driver.send(frame(hung + 1, probeOf(soundPid, soundWindow)));
    driver.send(frame(hung + 2, DriverRequest::hello({2})));
    auto early = responsesThrough(driver, hung + 2);
    EXPECT_FALSE(early.contains(hung + 1));
    const auto sound = early.contains(hung + 1) ? std::optional(early[hung + 1]) : driver.response(hung + 1, stallBound);
    ASSERT_TRUE(sound && sound->failure);
    EXPECT_EQ(sound->failure->code, DriverRefusalCode::cancelled);
    EXPECT_EQ(sound->failure->message,
              std::optional<std::string>(
                  "no thread was free to run the request within its deadline; it did not reach the application"));
    EXPECT_FALSE(sound->failure->mayHaveDispatched);
    // Each hung probe is answered too: as an overrun, or (a thread started too late on a loaded machine)
    // like the sound one.
    for (int i = 0; i < hung; ++i) {
        const auto answer = early.contains(i + 1) ? std::optional(early[i + 1]) : driver.response(i + 1, stallBound);
        ASSERT_TRUE(isOverrun(answer) || (answer && answer->failure && *answer->failure == *sound->failure)) << i;
    }
    run.release();
    EXPECT_TRUE(servedAgain(driver, soundPid, soundWindow, 1000));
}

// A client that writes many requests before it reads any answer: the driver goes on reading while the
// answers wait for the client, so neither side blocks the other.
TEST(DriverStalls, AClientThatReadsOnlyAfterWritingEverythingIsAnswered) {
    constexpr int hellos = 2000;
    StallSimulator run(stallScenario(0));
    auto& driver = run.driver;
    ASSERT_TRUE(test::isReady(driver.next(stallBound)));
    std::string bytes;
    for (int i = 1; i <= hellos; ++i) bytes += FrameFormat::frame(DriverCoding::encode(frame(i, DriverRequest::hello({2}))));
    std::mutex lock;
    std::condition_variable sentAll;
    bool sent = false;
    std::thread sender([&] {
        driver.sendBytes(bytes);
        {
            std::lock_guard hold(lock);
            sent = true;
        }
        sentAll.notify_all();
    });
    bool inTime;
    {
        std::unique_lock hold(lock);
        inTime = sentAll.wait_for(hold, stallBound, [&] { return sent; });
    }
    // A driver that stopped reading is ended, so the sender's write returns.
    if (!inTime) kill(driver.pid(), SIGKILL);
    sender.join();
    ASSERT_TRUE(inTime) << "the driver stopped reading while its answers waited";
    for (int i = 1; i <= hellos; ++i) ASSERT_TRUE(test::hasResult(driver.response(i, stallBound))) << i;
}

// Address-space limits reserve nothing an AddressSanitizer or ThreadSanitizer build can live with.
constexpr bool reservesAddressSpace = runtime::kSanitizedAllocator;

// The driver's resident memory, from /proc; nothing when it cannot be read.
std::optional<long> residentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return std::nullopt;
}

// A client that writes requests of an answering application without ever reading: the answers it leaves
// unread fill the driver's bound (a small one here), the driver stops reading (the client's writes block),
// and its memory stops growing; once the client reads, every request is answered exactly once, none cut.
TEST(DriverStalls, AClientThatDoesNotReadStopsTheReadingAndTheMemoryStopsGrowing) {
    constexpr int answerBound = 1000;
    constexpr int requests = 10 * answerBound;
    StallSimulator run(stallScenario(0), {"--answer-bound", std::to_string(answerBound)});
    auto& driver = run.driver;
    ASSERT_TRUE(test::isReady(driver.next(stallBound)));
    std::atomic<int> sent{0};
    std::thread sender([&] {
        for (int i = 1; i <= requests; ++i) {
            driver.sendBytes(FrameFormat::frame(DriverCoding::encode(frame(i, probeOf(soundPid, soundWindow)))));
            sent = i;
        }
    });
    // Stalled: no request went out for a while (waiting for the driver to stop reading, not timing it).
    const auto until = std::chrono::steady_clock::now() + stallBound;
    int last = -1;
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < until && sent < requests) {
        std::this_thread::sleep_for(100ms);
        if (sent != last) {
            last = sent;
            since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since > 1s) {
            break;
        }
    }
    const int stalledAt = sent;
    EXPECT_LT(stalledAt, requests) << "the driver read every request while none of its answers was read";
    // The requests read before are answered into the queue meanwhile; then the memory stays put: within
    // 1 MB over a second (waiting for that, not timing it). Not under the sanitizers, whose quarantine of
    // freed memory grows the resident size of a process that only churns.
    if (reservesAddressSpace) {
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(sent.load(), stalledAt);
    }
    constexpr long settledKilobytes = 1024;
    constexpr long ceilingKilobytes = 512 * 1024;
    std::vector<long> resident;
    bool settled = false;
    for (const auto until = std::chrono::steady_clock::now() + stallBound;
         !reservesAddressSpace && !settled && std::chrono::steady_clock::now() < until;) {
        const auto now = residentKilobytes(driver.pid());
        ASSERT_TRUE(now) << "no resident size in /proc";
        resident.push_back(*now);
        settled = resident.size() >= 3 && resident.back() < resident[resident.size() - 3] + settledKilobytes;
        if (!settled) std::this_thread::sleep_for(500ms);
    }
    if (!reservesAddressSpace) {
        EXPECT_TRUE(settled) << "still growing: " << resident.back() << " kB";
        EXPECT_LT(resident.back(), ceilingKilobytes);
    }
    EXPECT_EQ(sent.load(), stalledAt);
    std::map<std::int64_t, int> times;
    for (int i = 1; i <= requests; ++i) {
        auto answer = driver.response(i, stallBound);
        ASSERT_TRUE(answer) << i;
        ASSERT_TRUE(test::payloadOf<DriverResult::Probe>(answer)) << i;
    }
    sender.join();
    driver.closeInput();
    EXPECT_TRUE(driver.outputEnds(stallBound));
}

// Requests that name no application the driver can serve (a pid beyond 32 bits) wait for their answers
// keeping only their ids, not their decoded frames, while the client does not read.
TEST(DriverStalls, AnAnswerThatWaitsKeepsOnlyWhatItNeeds) {
    if (reservesAddressSpace) GTEST_SKIP() << "the sanitizers' quarantine hides what the driver gives back";
    constexpr int requests = 16;
    StallSimulator run(stallScenario(0));
    auto& driver = run.driver;
    ASSERT_TRUE(test::isReady(driver.next(stallBound)));
    const std::string text(4u << 20, 'x');
    // Answers the client does not read fill the pipe, so the answers behind them wait in the driver.
    constexpr int hellos = 2000;
    std::string bytes;
    for (int i = 1; i <= hellos; ++i) {
        bytes += FrameFormat::frame(DriverCoding::encode(frame(1000 + i, DriverRequest::hello({2}))));
    }
    driver.sendBytes(bytes);
    const auto before = residentKilobytes(driver.pid());
    for (int i = 1; i <= requests; ++i) {
        driver.send(frame(i, test::performRequest({std::int64_t{1} << 40, 1}, DriverPrimitive::text(text),
                                                  {DriverRoute::text})));
    }
    // The last one read: a hello behind them is answered (read only after them, below).
    driver.send(frame(requests + 1, DriverRequest::hello({2})));
    std::this_thread::sleep_for(500ms);  // for the reading to go on, not a timing
    const auto after = residentKilobytes(driver.pid());
    ASSERT_TRUE(before && after);
    // Far below the 64 MiB of frames read.
    EXPECT_LT(*after - *before, 32 * 1024) << *before << " kB, then " << *after << " kB";
    for (int i = 1; i <= hellos; ++i) ASSERT_TRUE(test::hasResult(driver.response(1000 + i, stallBound))) << i;
    for (int i = 1; i <= requests; ++i) {
        const auto answer = driver.response(i, stallBound);
        ASSERT_TRUE(answer && answer->failure) << i;
        EXPECT_EQ(answer->failure->code, DriverRefusalCode::badRequest) << i;
    }
    EXPECT_TRUE(test::hasResult(driver.response(requests + 1, stallBound)));
}

// A client that pauses reading for longer than a deadline while large answers wait: the requests queued
// behind them on their application still run, and each gets its real answer.
TEST(DriverStalls, APauseInReadingCutsNoRequest) {
    std::string buttons;
    for (int i = 0; i < 590; ++i) {
        buttons += std::string(i ? "," : "") + R"({"role":"AXButton","title":")" + std::string(120, 'x') +
                   std::to_string(i) + "\"}";
    }
    const std::string scenario = R"({"processes":[{"pid":100}],"windows":[{"id":11,"owner":100,)"
                                 R"("bounds":{"x":0,"y":0,"width":400,"height":300},)"
                                 R"("tree":{"role":"AXWindow","children":[)" +
                                 buttons + "]}}]}";
    StallSimulator run(scenario);
    auto& driver = run.driver;
    ASSERT_TRUE(test::isReady(driver.next(stallBound)));
    constexpr int snapshots = 3;
    for (int i = 1; i <= snapshots; ++i) {
        driver.send(frame(i, DriverRequest::snapshot({{soundPid, soundWindow}, std::nullopt, std::nullopt})));
    }
    // The pause itself: longer than a request's deadline.
    std::this_thread::sleep_for(driver::DriverServer::requestDeadline + 500ms);
    for (int i = 1; i <= snapshots; ++i) {
        const auto snapshot = test::payloadOf<DriverResult::Snapshot>(driver.response(i, stallBound));
        ASSERT_TRUE(snapshot) << i;
        EXPECT_GT(snapshot->elements.size(), 500u) << i;
    }
}

// A legal frame that takes long to decode (the largest, of small values) does not hold back the answers
// that deadlines give while it is decoded: they come before its own answer.
TEST(DriverStalls, DecodingALargeFrameDoesNotDelayTheAnswersOfDeadlines) {
    constexpr int hung = 4;
    StallSimulator run(stallScenario(hung));
    auto& driver = run.driver;
    ASSERT_TRUE(test::isReady(driver.next(stallBound)));
    std::string body = R"({"id":100,"request":{"type":"hello","payload":{"clientProtocolVersion":2,"pad":[0)";
    const std::string tail = "]}}}";
    const std::size_t head = body.size();
    const std::size_t values = (FrameFormat::maxBodyLength - head - tail.size()) / 2;
    body.resize(head + 2 * values);
    for (std::size_t i = 0; i < values; ++i) {
        body[head + 2 * i] = ',';
        body[head + 2 * i + 1] = '0';
    }
    body += tail;
    ASSERT_LE(body.size(), FrameFormat::maxBodyLength);
    const auto sentAt = std::chrono::steady_clock::now();
    for (int i = 0; i < hung; ++i) driver.send(frame(i + 1, hungProbe(i)));
    // All of the frame but its last byte goes out at once; the last byte just before those deadlines, so
    // that they fall while the frame is decoded (which takes seconds here). Not a wait for an event: it
    // places the decoding across the deadlines.
    const auto bytes = FrameFormat::frame(body);
    driver.sendBytes(bytes.substr(0, bytes.size() - 1));
    std::this_thread::sleep_until(sentAt + driver::DriverServer::requestDeadline - 300ms);
    driver.sendBytes(bytes.substr(bytes.size() - 1));
    auto seen = responsesThrough(driver, 100);
    for (int i = 0; i < hung; ++i) {
        ASSERT_TRUE(seen.contains(i + 1)) << "answered only after the large frame: " << i;
        EXPECT_TRUE(isOverrun(seen[i + 1])) << i;
    }
    EXPECT_TRUE(test::hasResult(seen.contains(100) ? std::optional(seen[100]) : std::nullopt));
    run.release();
}

// Presses that hang far beyond this test, twice as many as the lanes' threads: a sound application and
// hello and cancel are answered while every press still hangs.
TEST(DriverStalls, HungPressesCostOnlyTheirApplications) {
    constexpr int busy = 2 * static_cast<int>(driver::TargetExecutors::maxThreads);
    StallSimulator run(stallScenario(0, busy));
    auto& driver = run.driver;
    ASSERT_TRUE(test::isReady(driver.next(stallBound)));
    std::vector<std::string> tokens;
    for (int i = 0; i < busy; ++i) {
        driver.send(frame(i + 1, DriverRequest::snapshot({{700 + i, 7000 + i}, std::nullopt, std::nullopt})));
        const auto snapshot = test::payloadOf<DriverResult::Snapshot>(driver.response(i + 1, stallBound));
        ASSERT_TRUE(snapshot);
        ASSERT_EQ(snapshot->elements.size(), 2u);
        tokens.push_back(snapshot->snapshotId + ".e1");
    }
    for (int i = 0; i < busy; ++i) {
        driver.send(frame(100 + i, test::performRequest({700 + i, 7000 + i},
                                                        DriverPrimitive::axAction(tokens[i], DriverAXActionKind::press),
                                                        {DriverRoute::axAction}, 600000)));
    }
    driver.send(frame(200, DriverRequest::hello({2})));
    driver.send(frame(201, DriverRequest::cancel({100})));
    driver.send(frame(202, probeOf(soundPid, soundWindow)));
    auto early = responsesThrough(driver, 202);
    for (int i = 0; i < busy; ++i) EXPECT_FALSE(early.contains(100 + i)) << i;
    EXPECT_TRUE(test::payloadOf<DriverResult::Probe>(early[202]));
    EXPECT_TRUE(test::hasResult(early.contains(200) ? std::optional(early[200]) : driver.response(200, stallBound)));
    EXPECT_TRUE(test::hasResult(early.contains(201) ? std::optional(early[201]) : driver.response(201, stallBound)));
    run.release();
    for (int i = 0; i < busy; ++i) EXPECT_TRUE(test::hasResult(driver.response(100 + i, stallBound))) << i;
}

// The one thread the driver may start is held by an application that hangs: hello and cancel are
// still answered, before the application comes back.
TEST(DriverStalls, ControlRequestsDoNotWaitBehindBusyApplications) {
    StallSimulator run(stallScenario(1), {"--thread-limit", "1"});
    auto& driver = run.driver;
    ASSERT_TRUE(test::isReady(driver.next(stallBound)));
    driver.send(frame(1, hungProbe(0)));
    // Answered at its deadline: its thread hangs in the application's read from then on.
    ASSERT_TRUE(isOverrun(driver.response(1, stallBound)));
    driver.send(frame(2, DriverRequest::hello({2})));
    driver.send(frame(3, DriverRequest::cancel({1})));
    driver.send(frame(4, hungProbe(0)));
    EXPECT_TRUE(test::payloadOf<DriverResult::Hello>(driver.response(2, stallBound)));
    EXPECT_TRUE(test::hasResult(driver.response(3, stallBound)));
    EXPECT_TRUE(isBusyRefusal(driver.response(4, stallBound)));
    run.release();
}

// A perform is cut by the deadlines of its reads, never by the time its input takes to go out.
TEST(DriverStalls, LongTypingEndsWithItsReceipt) {
    StallSimulator run(test::twoAppsScenario);
    auto& driver = run.driver;
    ASSERT_TRUE(test::isReady(driver.next(stallBound)));
    // Goes out in chunks with a pause after each: far longer than the read deadline and its own.
    const std::string text(40000, 'a');
    const DriverTarget notes{100, 11};
    driver.send(frame(1, test::performRequest(notes, DriverPrimitive::text(text), {DriverRoute::text}, 1000)));
    const auto performed = test::payloadOf<DriverResult::Perform>(driver.response(1, 4 * stallBound));
    ASSERT_TRUE(performed);
    EXPECT_EQ(performed->receipt.route, DriverRoute::text);
    // Its pid is not left busy, and everything was typed before the answer.
    driver.send(frame(2, probeOf(100, 11)));
    EXPECT_TRUE(test::payloadOf<DriverResult::Probe>(driver.response(2, stallBound)));
    std::string typed;
    for (const auto& entry : run.input()) {
        if (entry.kind == "event" && entry.type == std::optional<std::string>("keyDown") && entry.text) {
            typed += *entry.text;
        }
    }
    EXPECT_EQ(typed, text);
}

// A request to an application whose reads hang is answered at its deadline with nothing dispatched,
// and nothing it would start goes out for it when the application comes back: neither a click nor
// turning web accessibility on.
TEST(DriverStalls, NothingGoesOutForARequestAlreadyAnswered) {
    const std::string scenario = test::hungMailScenario();
    const struct {
        const char* name;
        DriverRequest request;
    } cases[] = {
        {"click", test::performRequest({200, 21}, DriverPrimitive::pointer({600, 200}, 1), {DriverRoute::pointer}, 1000)},
        {"web accessibility", DriverRequest::prepare({{200, 21}, true, false})},
    };
    for (const auto& c : cases) {
        StallSimulator run(scenario);
        auto& driver = run.driver;
        ASSERT_TRUE(test::isReady(driver.next(stallBound))) << c.name;
        driver.send(frame(1, c.request));
        const auto answer = driver.response(1, stallBound);
        ASSERT_TRUE(answer && answer->failure) << c.name;
        EXPECT_EQ(answer->failure->code, DriverRefusalCode::cancelled) << c.name;
        EXPECT_FALSE(answer->failure->mayHaveDispatched) << c.name;
        run.release();
        // Served again once the request has returned.
        ASSERT_TRUE(servedAgain(driver, 200, 21, 2)) << c.name;
        EXPECT_EQ(run.input().size(), 0u) << c.name;
    }
}

// Turning web accessibility on waits for a web area that never shows up: answered with the outcome, and
// the application is served right after.
TEST(DriverStalls, AWebAreaWaitEndsWithItsOutcome) {
    std::string scenario = test::twoAppsScenario;
    const std::string mail = R"("bundleId": "com.example.mail",)";
    scenario.replace(scenario.find(mail), mail.size(), mail + R"( "frameworks": ["Electron Framework.framework"],)");
    StallSimulator run(scenario);
    auto& driver = run.driver;
    ASSERT_TRUE(test::isReady(driver.next(stallBound)));
    const DriverTarget mailWindow{200, 21};
    driver.send(frame(1, DriverRequest::prepare({mailWindow, true, false})));
    const auto prepared = test::payloadOf<DriverResult::Prepare>(driver.response(1, stallBound));
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->webAccessibility, std::optional(DriverWebAccessibilityOutcome::noWebArea));
    driver.send(frame(2, DriverRequest::snapshot({mailWindow, std::nullopt, std::nullopt})));
    EXPECT_TRUE(test::payloadOf<DriverResult::Snapshot>(driver.response(2, stallBound)));
}

// Every request answered, whatever the number of threads the driver can start, while three
// applications never answer: a failure for a request is one the protocol has (busy, overrun, no thread).
class DriverStallsWithFewThreads : public ::testing::TestWithParam<int> {};

TEST_P(DriverStallsWithFewThreads, EveryRequestIsAnswered) {
    constexpr int hung = 3;
    StallSimulator run(stallScenario(hung), {"--thread-limit", std::to_string(GetParam())});
    auto& driver = run.driver;
    ASSERT_TRUE(test::isReady(driver.next(stallBound)));
    std::int64_t id = 0;
    for (int round = 0; round < 12; ++round) {
        driver.send(frame(++id, hungProbe(round % hung)));
        driver.send(frame(++id, probeOf(soundPid, soundWindow)));
        driver.send(frame(++id, DriverRequest::snapshot({{soundPid, soundWindow}, std::nullopt, std::nullopt})));
        driver.send(frame(++id, DriverRequest::hello({2})));
        driver.send(frame(++id, probeOf(4000 + round, 1)));  // a pid with no window
    }
    const std::set<DriverRefusalCode> allowed = {DriverRefusalCode::cancelled, DriverRefusalCode::internalError,
                                                 DriverRefusalCode::targetGone};
    for (std::int64_t answered = 1; answered <= id; ++answered) {
        auto response = driver.response(answered, stallBound);
        ASSERT_TRUE(response.has_value()) << "request " << answered << " unanswered";
        if (response->failure) {
            EXPECT_TRUE(allowed.contains(response->failure->code)) << answered;
            EXPECT_FALSE(response->failure->mayHaveDispatched) << answered;
        }
    }
    run.release();
}

INSTANTIATE_TEST_SUITE_P(Limits, DriverStallsWithFewThreads, ::testing::Values(0, 1, 2, 3),
                         [](const auto& info) { return "limit" + std::to_string(info.param); });

constexpr const char* limitTool = "/usr/bin/prlimit";

// A valid frame of 48 MiB: a hello padded with spaces.
std::string largeHelloFrame(std::int64_t id) {
    std::string body = R"({"id":)" + std::to_string(id) +
                       R"(,"request":{"type":"hello","payload":{"clientProtocolVersion":2}}})";
    body.append((48u << 20) - body.size(), ' ');
    return FrameFormat::frame(body);
}

// The driver program to limit: QEL_UNSANITIZED_DRIVER_BIN names one built without sanitizers (so an
// AddressSanitizer build of the tests can limit it too), else this build's; nothing when neither can be
// limited.
std::optional<std::string> limitableDriver() {
    if (const char* plain = std::getenv("QEL_UNSANITIZED_DRIVER_BIN"); plain && *plain) return std::string(plain);
    if (reservesAddressSpace) return std::nullopt;
    return std::string(QEL_DRIVER_BIN);
}

// Why a test that limits the driver's address space cannot run here; nothing when it can.
std::optional<std::string> whyNotLimitable(const std::optional<std::string>& program) {
    if (!program) {
        return "a sanitizer build reserves more address space than the limits; "
               "QEL_UNSANITIZED_DRIVER_BIN names a driver without it";
    }
    if (access(limitTool, X_OK) != 0) return std::string(limitTool) + " is needed to limit the driver's address space";
    return std::nullopt;
}

TEST(DriverStalls, ALargeFrameUnderAMemoryLimitIsAnsweredOrEndsTheConversationCleanly) {
    const auto program = limitableDriver();
    if (auto why = whyNotLimitable(program)) GTEST_SKIP() << *why;
    ASSERT_EQ(access(program->c_str(), X_OK), 0) << *program;
    constexpr int earlier = 300;
    const std::string large = largeHelloFrame(earlier + 1);
    for (const char* limit : {"120000000", "250000000", "500000000", "800000000", "1200000000"}) {
        SCOPED_TRACE(limit);
        test::TempDir dir;
        const auto errors = dir.path("stderr");
        DriverChild driver(limitTool, {std::string("--as=") + limit, "--", *program}, {}, {"", errors});
        ASSERT_TRUE(test::isReady(driver.next(stallBound)));
        for (int i = 1; i <= earlier; ++i) driver.send(frame(i, probeOf(4000 + i, 1)));
        // The frame goes out beside the reading of the answers, which the driver may write meanwhile.
        std::thread sender([&] { driver.sendBytes(large); });
        int unanswered = 0;
        for (int i = 1; i <= earlier; ++i) unanswered += driver.response(i, stallBound).has_value() ? 0 : 1;
        sender.join();
        auto answer = driver.response(earlier + 1, stallBound);
        driver.closeInput();
        const auto status = driver.exitStatus(stallBound);
        EXPECT_EQ(unanswered, 0);
        // Answered and going on, or refused with every earlier request answered; never killed.
        EXPECT_EQ(status, std::optional<int>(answer ? 0 : driver::DriverServer::exitBadFrame));
        EXPECT_EQ(test::readFile(errors), "");
    }
}

// Many requests ahead of a frame there is no memory for, then a request after it: the driver ends as
// its documentation says (65, every earlier request answered once), whatever the end itself then fails
// to get; it is never killed by an abort.
TEST(DriverStalls, ALargeFrameUnderAMemoryLimitAfterManyRequestsEndsWithItsStatus) {
    const auto program = limitableDriver();
    if (auto why = whyNotLimitable(program)) GTEST_SKIP() << *why;
    ASSERT_EQ(access(program->c_str(), X_OK), 0) << *program;
    constexpr int earlier = 1000;
    // All in one burst, so the end comes while most of the probes still wait for a thread.
    std::string burst;
    for (int i = 1; i <= earlier; ++i) burst += FrameFormat::frame(DriverCoding::encode(frame(i, probeOf(4000 + i, 1))));
    burst += largeHelloFrame(earlier + 1);
    burst += FrameFormat::frame(DriverCoding::encode(frame(earlier + 2, DriverRequest::hello({2}))));
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE(run);
        test::TempDir dir;
        const auto errors = dir.path("stderr");
        DriverChild driver(limitTool, {"--as=120000000", "--", *program}, {}, {"", errors});
        ASSERT_TRUE(test::isReady(driver.next(stallBound)));
        std::thread sender([&] { driver.sendBytes(burst); });
        std::map<std::int64_t, int> times;
        while (auto out = driver.next(stallBound)) {
            if (const auto* response = std::get_if<DriverOutgoing::Response>(&out->value)) ++times[response->payload.id];
        }
        sender.join();
        driver.closeInput();
        const auto status = driver.exitStatus(stallBound);
        int once = 0;
        for (int i = 1; i <= earlier; ++i) once += times[i] == 1 ? 1 : 0;
        EXPECT_EQ(once, earlier);
        if (times.contains(earlier + 1)) {
            // It had the memory after all: the conversation goes on to its end.
            EXPECT_EQ(status, std::optional<int>(driver::DriverServer::exitEndOfInput));
        } else {
            EXPECT_EQ(status, std::optional<int>(driver::DriverServer::exitBadFrame));
            EXPECT_FALSE(times.contains(earlier + 2));
        }
        EXPECT_EQ(test::readFile(errors), "");
    }
}

}  // namespace
}  // namespace qel
