// A whole conversation with the server in this process, run once for each allocation of the driver and
// of the desktop it drives, failing that one, and again failing runs of allocations in a row: texts and
// a chord typed into a window the person is not using (key scopes), a drag, probes, a hello, a request
// of an application that answers ahead of one of the same application that hangs, and the end of input.
// Whichever allocations fail, every request read is answered exactly once, the request that hangs (and
// the one read after it) is answered by its deadline long before the end, and once memory is back nothing
// is left down and the target window has handed the focus back. The allocations of the test's own thread
// (the client) never fail.
//
// The sweep runs in shards (one test each, so ctest runs them side by side); together they cover every
// allocation the conversation makes, one at a time and in runs of 8 that follow one another.
//
// A thread makes few of those allocations beside the others (the deadlines' thread a handful, and most
// of them only at a request's slow point), so a second sweep fails the allocations of one kind of thread
// at a time (the reading, the deadlines, the answers, the lanes), counted on that kind alone, in a
// conversation with a request that runs past its slow point and an answer larger than any before. After
// each run, every id is answered once, a hung request read afterwards is cut at its deadline, and an
// application that answers is answered at once beside it. A wait that runs out (a stall) fails the run
// and prints every thread's stack.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "Coding/DriverCoding.h"
#include "Desktop/DriverChild.h"
#include "Frames/FrameFormat.h"
#include "Server/DriverServer.h"
#include "Support/AllocationFailPoint.h"
#include "Support/DriverAnswers.h"
#include "Support/InProcessServer.h"
#include "Support/SimFixture.h"
#include "Support/ThreadStacks.h"

namespace qel {
namespace {

using namespace std::chrono_literals;

// The requests' deadline in the sweep: the hung request is cut this soon, not after seconds.
constexpr auto sweptDeadline = 60ms;
// How long the test waits for what must come; far beyond every deadline.
constexpr auto sweptBound = 10s;

// Notes (pid 100, window 11; the person works in its window 12, front and key), mail (pid 200, window
// 21) in the background, and an application (pid 300, window 31) whose accessibility reads hang.
// `processes` and `windows`: more of them, each list with a comma before each entry.
std::string sweptScenario(const std::string& processes = "", const std::string& windows = "") {
    return R"({
  "frontPid": 100, "keyFocusPid": 100,
  "processes": [
    {"pid": 100, "bundleId": "com.example.notes", "focusedWindow": 12},
    {"pid": 200, "bundleId": "com.example.mail", "focusedWindow": 21},
    {"pid": 300, "bundleId": "com.example.stuck", "hangsOnRead": true})" +
           processes + R"(
  ],
  "windows": [
    {"id": 12, "owner": 100, "bounds": {"x": 0, "y": 0, "width": 300, "height": 200}},
    {"id": 11, "owner": 100, "bounds": {"x": 40, "y": 60, "width": 640, "height": 420},
     "tree": {"role": "AXWindow", "title": "Notes", "children": [
       {"role": "AXTextField", "identifier": "field", "frame": {"x": 60, "y": 130, "width": 400, "height": 28},
        "settable": ["AXValue", "AXFocused", "AXSelectedText"], "focused": true}]}},
    {"id": 21, "owner": 200, "bounds": {"x": 500, "y": 80, "width": 600, "height": 400},
     "tree": {"role": "AXWindow", "title": "Inbox", "children": [
       {"role": "AXTextField", "identifier": "to", "frame": {"x": 520, "y": 100, "width": 300, "height": 28},
        "settable": ["AXValue", "AXFocused"], "focused": true}]}},
    {"id": 31, "owner": 300, "bounds": {"x": 0, "y": 500, "width": 300, "height": 200},
     "tree": {"role": "AXWindow", "title": "Stuck"}})" +
           windows + R"(
  ]
})";
}

// The conversation's requests, by id. `answeredByDeadline`: it hangs in its application (or waits
// behind one that does) and must be answered at its deadline, before the end of input.
struct SweptRequest {
    std::int64_t id;
    DriverRequest request;
    bool hangs = false;
};

std::vector<SweptRequest> sweptRequests() {
    const DriverTarget notes{100, 11};
    const DriverTarget mail{200, 21};
    const DriverTarget stuck{300, 31};
    return {
        {1, DriverRequest::hello({2})},
        {2, DriverRequest::probe({notes})},
        {3, test::performRequest(mail, DriverPrimitive::text("hi"), {DriverRoute::text})},
        {4, test::performRequest(mail, DriverPrimitive::keys("cmd+a"), {DriverRoute::keys})},
        {5, test::performRequest(notes, DriverPrimitive::drag({100, 150}, {400, 300}), {DriverRoute::drag})},
        {6, test::performRequest(mail, DriverPrimitive::text("yo"), {DriverRoute::text})},
        // Ahead of the one that hangs on the same lane: answered without a read of the application.
        {7, DriverRequest::release({stuck})},
        {8, DriverRequest::probe({stuck}), true},
        {9, DriverRequest::probe({mail})},
        {10, DriverRequest::hello({2})},
    };
}
// Read once the hung probe was answered: refused as its application is busy, or cut by its deadline.
constexpr std::int64_t afterTheHangId = 11;

std::string framed(const DriverRequestFrame& frame) { return FrameFormat::frame(DriverCoding::encode(frame)); }

// What one run saw.
struct SweptRun {
    bool reached = false;  // an allocation failed (the conversation made that many)
    int status = -1;
    std::map<std::int64_t, int> times;
    std::map<std::int64_t, DriverResponseFrame> answers;
    // The requests waited for were answered before the end of input, and how long after they were sent.
    std::map<std::int64_t, bool> beforeTheEnd;
    std::map<std::int64_t, std::chrono::milliseconds> waited;
    bool endedEarly = false;  // the conversation ended before the test ended its input
    bool stalled = false;     // an answer waited for did not come while the conversation went on
    std::vector<SimLogEntry> log;
};

// The server in this process on a swept desktop (test::InProcessServer). The client's bytes are made
// before anything fails; what fails is armed by the caller once the server is ready, and disarmed by
// end().
class SweptServer {
public:
    SweptServer(const std::string& scenario, driver::DriverServer::Options options)
        : watch_(runBound, "a swept run"), run_(scenario, std::move(options)) {
        ready_ = run_.client.serverInput() >= 0 && test::isReady(run_.client.next(sweptBound));
        if (!ready_) ADD_FAILURE() << "no ready event";
    }
    ~SweptServer() { test::allocation::disarm(); }
    SweptServer(const SweptServer&) = delete;
    SweptServer& operator=(const SweptServer&) = delete;

    bool ready() const { return ready_; }
    void send(const std::string& bytes) {
        sentAt_ = std::chrono::steady_clock::now();
        run_.client.sendBytes(bytes);
    }

    // Waits for `id`'s answer while the conversation goes on (it may end by itself: a frame there was no
    // memory for). An answer that does not come within `sweptBound` is a stall: every thread's stack is
    // printed while it lasts.
    void await(std::int64_t id, SweptRun& out) {
        const auto until = std::chrono::steady_clock::now() + sweptBound;
        while (std::chrono::steady_clock::now() < until && !run_.ended) {
            if (auto answer = run_.client.response(id, 20ms)) {
                out.answers.emplace(id, *answer);
                ++out.times[id];
                out.beforeTheEnd[id] = true;
                out.waited[id] = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - sentAt_);
                return;
            }
        }
        out.beforeTheEnd[id] = false;
        if (!run_.ended && !out.stalled) {
            out.stalled = true;
            std::fprintf(stderr, "id %lld: no answer within %lld ms; every thread's stack:\n",
                         static_cast<long long>(id),
                         static_cast<long long>(std::chrono::milliseconds(sweptBound).count()));
            test::printEveryThreadStack();
        }
    }

    // Ends the input and the conversation, reading what it writes meanwhile (the end writes its answers
    // only while the client takes some), and gathers everything written before it ended.
    void end(SweptRun& out) {
        out.endedEarly = run_.ended;
        run_.client.closeInput();
        for (;;) {
            const bool ended = run_.ended;
            auto next = run_.client.next(20ms);
            if (!next && ended) break;
            if (!next) continue;
            if (const auto* response = std::get_if<DriverOutgoing::Response>(&next->value)) {
                out.answers.insert_or_assign(response->payload.id, response->payload);
                ++out.times[response->payload.id];
            }
        }
        out.status = run_.end();
        test::allocation::disarm();
        out.reached = test::allocation::failed();
        out.log = run_.desktop->log();
    }

private:
    // Far beyond what a run takes with each of its waits at its bound: the conversation's, the end's
    // and the server's going.
    static constexpr std::chrono::milliseconds runBound{90000};
    test::StallWatch watch_;  // made first and gone last: it watches the server's going too
    test::InProcessServer run_;
    bool ready_ = false;
    std::chrono::steady_clock::time_point sentAt_;
};

// The server on the swept desktop, its requests' deadline `deadline`; allocations `first` to
// `first + length - 1` of every thread but this one fail.
SweptRun runSwept(std::size_t first, std::size_t length, std::chrono::milliseconds deadline = sweptDeadline) {
    SweptRun out;
    driver::DriverServer::Options options;
    options.deadline = deadline;
    SweptServer server(sweptScenario(), std::move(options));
    if (!server.ready()) return out;
    std::string requests;
    const auto all = sweptRequests();
    for (const auto& r : all) requests += framed(test::frame(r.id, r.request));
    const std::string afterTheHang = framed(test::frame(afterTheHangId, DriverRequest::probe({{300, 31}})));

    test::allocation::failRun(std::this_thread::get_id(), first, length);
    server.send(requests);
    // The requests answered by their deadlines are answered long before the end, while the conversation
    // goes on.
    for (const auto& r : all) {
        if (r.hangs) server.await(r.id, out);
    }
    server.send(afterTheHang);
    server.await(afterTheHangId, out);
    server.end(out);
    return out;
}

// Checks that each of `ids` was answered once; where the conversation ended early (a frame there was no
// memory for), the requests read before it are answered, the one that failed at most once, and none
// after it. `earlyEnd`: whether it may end so.
void checkAnsweredOnce(const SweptRun& run, const std::vector<std::int64_t>& ids, bool earlyEnd = true) {
    if (earlyEnd) {
        EXPECT_TRUE(run.status == driver::DriverServer::exitEndOfInput ||
                    run.status == driver::DriverServer::exitBadFrame)
            << run.status;
    } else {
        EXPECT_EQ(run.status, driver::DriverServer::exitEndOfInput);
    }
    bool missing = false;
    for (const auto id : ids) {
        const auto it = run.times.find(id);
        const int times = it == run.times.end() ? 0 : it->second;
        EXPECT_LE(times, 1) << "id " << id << " answered " << times << " times";
        if (run.status == driver::DriverServer::exitEndOfInput) {
            EXPECT_EQ(times, 1) << "id " << id << " answered " << times << " times, not once";
        } else if (missing) {
            EXPECT_EQ(times, 0) << "id " << id << " answered after one that was never read";
        }
        if (times == 0) missing = true;
    }
}

// Whether `id` was answered because the conversation ended.
bool answeredAtTheEnd(const SweptRun& run, std::int64_t id) {
    const auto answer = run.answers.find(id);
    return answer != run.answers.end() && answer->second.failure &&
           answer->second.failure->message.value_or("").rfind("the conversation ended", 0) == 0;
}

// What the log leaves on the desktop: nothing down (a key or the button whose last event was a press),
// and the person's window (12) with the focus back. `expect`: each thing left otherwise fails the test.
bool leftAsFound(const std::vector<SimLogEntry>& log, bool expect) {
    std::map<std::pair<std::int64_t, std::int64_t>, bool> down;  // by pid and key code (-1: the button)
    std::vector<std::pair<std::int64_t, bool>> focus;
    for (const auto& entry : log) {
        const auto type = entry.type.value_or("");
        const std::pair<std::int64_t, std::int64_t> key{entry.pid.value_or(0), entry.keyCode.value_or(-1)};
        if (entry.kind == "event" && (type == "keyDown" || type == "leftMouseDown")) down[key] = true;
        if (entry.kind == "event" && (type == "keyUp" || type == "leftMouseUp")) down[key] = false;
        if (entry.kind == "record" && type == "focus") focus.emplace_back(entry.windowId.value_or(0), *entry.focused);
    }
    bool asFound = focus.empty() || focus.back() == std::make_pair(std::int64_t{12}, true);
    for (const auto& [key, isDown] : down) asFound = asFound && !isDown;
    if (!expect) return asFound;
    for (const auto& [key, isDown] : down) {
        EXPECT_FALSE(isDown) << "left down in pid " << key.first << ": key " << key.second;
    }
    if (!focus.empty()) {
        EXPECT_EQ(focus.back(), std::make_pair(std::int64_t{12}, true)) << "focus not handed back";
    }
    return asFound;
}

// Checks one run; `checkDesktop`: what the applications were left with too.
bool checkSwept(const SweptRun& run, bool checkDesktop = true) {
    std::vector<std::int64_t> ids;
    for (const auto& r : sweptRequests()) ids.push_back(r.id);
    ids.push_back(afterTheHangId);
    checkAnsweredOnce(run, ids);
    EXPECT_FALSE(run.stalled) << "the conversation stalled";
    // The request that hangs, and the one read after it, are answered by their deadlines (or at once),
    // not at the end of the conversation.
    if (!run.endedEarly) {
        for (const auto& [id, before] : run.beforeTheEnd) {
            EXPECT_TRUE(before) << "id " << id << " kept no deadline: not answered before the end of input";
            EXPECT_FALSE(answeredAtTheEnd(run, id)) << "id " << id << " answered at the end, not by its deadline";
        }
    }
    return leftAsFound(run.log, checkDesktop);
}

// What reached the applications and how each id was answered, to tell which step failed.
void printSwept(const SweptRun& run) {
    for (const auto& entry : run.log) {
        if (entry.kind != "event" && entry.kind != "record") continue;
        std::printf("  %s %s pid %lld key %lld window %lld focused %d\n", entry.kind.c_str(),
                    entry.type.value_or("").c_str(), static_cast<long long>(entry.pid.value_or(0)),
                    static_cast<long long>(entry.keyCode.value_or(-1)),
                    static_cast<long long>(entry.windowId.value_or(0)), entry.focused.value_or(false) ? 1 : 0);
    }
    for (const auto& [id, answer] : run.answers) {
        std::printf("  id %lld: %s\n", static_cast<long long>(id),
                    answer.failure ? answer.failure->message.value_or("failure").c_str() : "result");
    }
}

// What a run leaves on the desktop (a key or the button left down, the target window keeping the focus)
// fails it: a key-up, a mouse-up or a key scope's hand-back whose post cannot get memory is tried again
// until memory is back.
constexpr bool sweepFailsOnTheDesktop = true;

// Runs the sweep of one shard: runs of `length` failed allocations that together cover every
// allocation, each shard every `shards`-th run, from the first allocation until a run fails none (the
// conversation made fewer).
void sweep(std::size_t shard, std::size_t shards, std::size_t length) {
    // How many runs in a row must fail nothing before the sweep ends: threads make their allocations in
    // a different order each run, so one run may make fewer than the next.
    constexpr int beyondTheEnd = 3;
    std::size_t runs = 0;
    std::size_t last = 0;
    std::size_t leftSo = 0;  // runs that left a press down or the focus with the target
    int failedNone = 0;
    for (std::size_t first = shard * length + 1; failedNone < beyondTheEnd; first += shards * length) {
        SCOPED_TRACE(testing::Message() << "allocations " << first << " to " << first + length - 1 << " fail");
        const auto run = runSwept(first, length);
        if (!run.reached) {
            ++failedNone;
            continue;
        }
        failedNone = 0;
        ++runs;
        last = first + length - 1;
        if (!checkSwept(run, sweepFailsOnTheDesktop)) {
            ++leftSo;
            std::printf("allocations %zu to %zu failed: the desktop was not left as found\n", first,
                        first + length - 1);
        }
        if (testing::Test::HasFailure()) {
            printSwept(run);
            return;
        }
    }
    EXPECT_GT(runs, 0u);
    std::printf("shard %zu of %zu, runs of %zu: %zu runs, through allocation %zu; %zu left the desktop otherwise\n",
                shard, shards, length, runs, last, leftSo);
}

// Shards of the single failures and of the runs: one test each, of about half a minute.
constexpr std::size_t singleShards = 8;
constexpr std::size_t runShards = 2;

class AllocationSweep : public testing::TestWithParam<std::size_t> {};

TEST_P(AllocationSweep, EveryIdIsAnsweredOnceAndLaterDeadlinesHoldWhicheverAllocationFails) {
    sweep(GetParam(), singleShards, 1);
}

INSTANTIATE_TEST_SUITE_P(Shards, AllocationSweep, testing::Range(std::size_t{0}, singleShards));

class AllocationRunSweep : public testing::TestWithParam<std::size_t> {};

TEST_P(AllocationRunSweep, EveryIdIsAnsweredOnceAndLaterDeadlinesHoldWhenEightAllocationsInARowFail) {
    sweep(GetParam(), runShards, 8);
}

INSTANTIATE_TEST_SUITE_P(Shards, AllocationRunSweep, testing::Range(std::size_t{0}, runShards));


// The conversation itself, with no allocation failing: every request answered as it should be, so the
// sweep starts from a conversation that does what it says.
TEST(AllocationSweepConversation, WithNothingFailingEveryRequestIsAnsweredAsAsked) {
    // A deadline no request that answers comes near, however loaded the machine.
    const auto run = runSwept(SIZE_MAX, 1, driver::DriverServer::requestDeadline);
    EXPECT_FALSE(run.reached);
    checkSwept(run);
    for (const std::int64_t id : {1, 2, 3, 4, 5, 6, 7, 9, 10}) {
        const auto it = run.answers.find(id);
        ASSERT_NE(it, run.answers.end()) << id;
        EXPECT_TRUE(it->second.result) << id << ": " << (it->second.failure ? it->second.failure->message.value_or("") : "");
    }
    ASSERT_TRUE(run.answers.contains(8) && run.answers.contains(afterTheHangId));
    EXPECT_EQ(run.answers.at(8).failure, driver::DriverServer::overrunFailure(false));
    EXPECT_EQ(run.answers.at(afterTheHangId).failure, driver::DriverServer::busyRefusal());
}

// The sweep by thread kind. Its desktop: notes (pid 100; the person works in its window 12, front and
// key) with a window 11 of a text field and a window 13 of many buttons whose snapshot answers about
// 100 KB, larger than any answer before it; mail (pid 200, window 21) in the background; and two
// applications whose accessibility reads hang (pid 300, window 31; pid 400, window 41).
std::string kindScenario() {
    std::string buttons;
    for (int i = 0; i < 90; ++i) {
        buttons += std::string(i ? "," : "") + R"({"role":"AXButton","title":")" + std::string(1000, 'x') +
                   std::to_string(i) + "\"}";
    }
    return sweptScenario(R"(,
    {"pid": 400, "bundleId": "com.example.stuck2", "hangsOnRead": true})",
                         R"(,
    {"id": 13, "owner": 100, "bounds": {"x": 700, "y": 60, "width": 400, "height": 300},
     "tree": {"role": "AXWindow", "title": "Buttons", "children": [)" +
                             buttons + R"(]}},
    {"id": 41, "owner": 400, "bounds": {"x": 400, "y": 500, "width": 300, "height": 200},
     "tree": {"role": "AXWindow", "title": "Stuck too"}})");
}

// The kind sweep's requests' deadline, and when a request still running stops holding a lane's thread:
// the hung probe passes its slow point well before it is cut. The deadline leaves an application that
// answers far more than it needs, on a loaded machine too.
constexpr auto kindDeadline = 300ms;
constexpr auto kindSlowAfter = 80ms;
// How late past its deadline a hung request may be cut on a loaded machine, and how long an application
// that answers may take to be answered beside it.
constexpr auto kindLateness = 2s;

// The conversation's ids. Sent at once: a hello, the large snapshot, a text into mail (a key scope), a
// drag in notes, a probe of the first hung application (it runs past its slow point and is cut at its
// deadline), a probe of mail and a hello. Once the hung probe is answered: a probe of the second hung
// application and, beside it, a probe of notes, which answers.
constexpr std::int64_t hungId = 5;
constexpr std::int64_t laterHungId = 8;
constexpr std::int64_t besideId = 9;
constexpr std::int64_t kindIds[] = {1, 2, 3, 4, hungId, 6, 7, laterHungId, besideId};

// A kind of the driver's threads, by the name its threads take (as Linux keeps it).
struct ThreadKind {
    const char* name;
    const char* prefix;
};

constexpr ThreadKind threadKinds[] = {
    {"reading", test::InProcessServer::readingThreadName},
    {"deadlines", "qel.driver.dead"},
    {"answers", "qel.driver.answ"},
    {"lanes", "qel.driver.lane"},
};

// The kind sweep's conversation; the allocations `first` to `first + length - 1` of the threads of
// `kind` fail (none for a `first` of SIZE_MAX: they are only counted).
SweptRun runKind(const ThreadKind& kind, std::size_t first, std::size_t length, std::size_t* counted = nullptr) {
    SweptRun out;
    driver::DriverServer::Options options;
    options.deadline = kindDeadline;
    options.slowAfter = kindSlowAfter;
    SweptServer server(kindScenario(), std::move(options));
    if (!server.ready()) return out;
    const DriverTarget notes{100, 11};
    const DriverTarget mail{200, 21};
    const std::string opening =
        framed(test::frame(1, DriverRequest::hello({2}))) +
        framed(test::frame(2, DriverRequest::snapshot({{100, 13}, std::nullopt, std::nullopt}))) +
        framed(test::frame(3, test::performRequest(mail, DriverPrimitive::text("hi"), {DriverRoute::text}))) +
        framed(test::frame(4, test::performRequest(notes, DriverPrimitive::drag({100, 150}, {400, 300}),
                                                   {DriverRoute::drag}))) +
        framed(test::frame(hungId, DriverRequest::probe({{300, 31}}))) +
        framed(test::frame(6, DriverRequest::probe({mail}))) + framed(test::frame(7, DriverRequest::hello({2})));
    const std::string later = framed(test::frame(laterHungId, DriverRequest::probe({{400, 41}}))) +
                              framed(test::frame(besideId, DriverRequest::probe({notes})));

    test::allocation::failOnKind(kind.prefix, first, length);
    server.send(opening);
    server.await(hungId, out);
    server.send(later);
    server.await(besideId, out);
    server.await(laterHungId, out);
    if (counted) *counted = test::allocation::counted();
    server.end(out);
    return out;
}

// Whether the hung probe ran past its slow point: it started and was cut at its deadline, which comes
// after its slow point.
bool passedSlowPoint(const SweptRun& run) {
    const auto answer = run.answers.find(hungId);
    return answer != run.answers.end() && answer->second.failure == driver::DriverServer::overrunFailure(false);
}

// Checks one run of the kind sweep.
void checkKind(const SweptRun& run, const ThreadKind& kind) {
    // Only the reading thread's failure may end the conversation early (a frame there was no memory for).
    const bool reading = std::string_view(kind.prefix) == test::InProcessServer::readingThreadName;
    checkAnsweredOnce(run, {std::begin(kindIds), std::end(kindIds)}, reading);
    EXPECT_FALSE(run.stalled) << "the conversation stalled";
    if (!reading) {
        EXPECT_FALSE(run.endedEarly) << "the conversation ended before its input";
    }
    leftAsFound(run.log, true);
    if (run.endedEarly) return;
    // The hung probes are answered by their deadlines (or at once, when their own step failed), the later
    // one no later than a loaded machine makes it; the probe beside it is answered at once, not cut.
    for (const auto id : {hungId, laterHungId, besideId}) {
        EXPECT_TRUE(run.beforeTheEnd.contains(id) && run.beforeTheEnd.at(id))
            << "id " << id << " not answered before the end of input";
        EXPECT_FALSE(answeredAtTheEnd(run, id)) << "id " << id << " answered at the end, not by its deadline";
    }
    for (const auto id : {laterHungId, besideId}) {
        if (run.waited.contains(id)) {
            EXPECT_LE(run.waited.at(id), kindDeadline + kindLateness) << "id " << id << " answered late";
        }
    }
    if (const auto beside = run.answers.find(besideId); beside != run.answers.end() && beside->second.failure) {
        const auto& failure = *beside->second.failure;
        EXPECT_NE(failure, driver::DriverServer::overrunFailure(false)) << "the probe beside a hang was cut";
        EXPECT_NE(failure, driver::DriverServer::noFreeThreadFailure()) << "the probe beside a hang found no thread";
        EXPECT_NE(failure, driver::DriverServer::busyRefusal()) << "the probe beside a hang was refused";
    }
}

// The allocation points failed of a kind that makes `count`: each when there are no more than `most`,
// else `most` spread evenly from the first to the last (the first and last steps of its work, and points
// between).
std::vector<std::size_t> kindPoints(std::size_t count, std::size_t most) {
    std::vector<std::size_t> points;
    if (count <= most) {
        for (std::size_t nth = 1; nth <= count; ++nth) points.push_back(nth);
        return points;
    }
    for (std::size_t i = 0; i < most; ++i) points.push_back(1 + i * (count - 1) / (most - 1));
    return points;
}

// A kind of thread that makes no more than `kindEveryPoint` allocations in the conversation (the
// deadlines' and the answers' threads) has each failed alone; one that makes more (the reading thread, the
// lanes) has `kindSingles` of them, spread over its work. Then `kindRuns` runs of `kindRunLength` in a
// row.
constexpr std::size_t kindEveryPoint = 64;
constexpr std::size_t kindSingles = 24;
constexpr std::size_t kindRuns = 4;
constexpr std::size_t kindRunLength = 8;

class AllocationKindSweep : public testing::TestWithParam<std::size_t> {};

TEST_P(AllocationKindSweep, EachThreadKeepsItsDutyWhicheverOfItsAllocationsFails) {
    const auto& kind = threadKinds[GetParam()];
    std::size_t count = 0;
    {
        SCOPED_TRACE("nothing fails");
        const auto run = runKind(kind, SIZE_MAX, 1, &count);
        checkKind(run, kind);
        EXPECT_TRUE(passedSlowPoint(run));
        if (HasFailure()) printSwept(run);
    }
    ASSERT_GT(count, 0u) << kind.name << ": its threads made no allocation";
    std::size_t runs = 0;
    std::size_t reached = 0;
    std::size_t slow = 0;
    const auto one = [&](std::size_t first, std::size_t length) {
        SCOPED_TRACE(testing::Message() << kind.name << ": its allocations " << first << " to " << first + length - 1
                                        << " fail");
        const auto run = runKind(kind, first, length);
        ++runs;
        if (run.reached) ++reached;
        if (passedSlowPoint(run)) ++slow;
        checkKind(run, kind);
        if (HasFailure()) printSwept(run);
    };
    const auto singles = kindPoints(count, count <= kindEveryPoint ? kindEveryPoint : kindSingles);
    for (const auto nth : singles) {
        one(nth, 1);
        if (HasFailure()) return;
    }
    for (const auto first : kindPoints(count, kindRuns)) {
        one(first, kindRunLength);
        if (HasFailure()) return;
    }
    std::printf("%s: %zu allocations when nothing fails; %zu runs (%zu single points, %zu runs of %zu), %zu of them "
                "failed an allocation, %zu passed a slow point; all held\n",
                kind.name, count, runs, singles.size(), std::min(count, kindRuns), kindRunLength,
                reached, slow);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AllocationKindSweep, testing::Range(std::size_t{0}, std::size(threadKinds)),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return std::string(threadKinds[info.param].name);
                         });

}  // namespace
}  // namespace qel
