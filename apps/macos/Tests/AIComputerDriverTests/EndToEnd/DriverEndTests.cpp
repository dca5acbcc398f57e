// How a conversation ends, over pipes as the shell runs the driver: whatever ends it (the end of input,
// a bad frame), every request read is answered exactly once before the output ends, running input stops
// and hands back what the person had, and nothing queued starts.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Desktop/SimLog.h"
#include "Coding/DriverCoding.h"
#include "Frames/FrameFormat.h"
#include "Server/DriverServer.h"
#include "Support/DriverAnswers.h"
#include "Support/Scenarios.h"
#include "Support/StallSimulator.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using test::frame;

constexpr auto endBound = 20s;

// Every response until the output ends, by id, and how often each id was answered.
struct Answers {
    std::map<std::int64_t, DriverResponseFrame> byId;
    std::map<std::int64_t, int> times;
};
Answers answersUntilTheEnd(sim::DriverChild& driver) {
    Answers out;
    while (auto next = driver.next(endBound)) {
        if (const auto* response = std::get_if<DriverOutgoing::Response>(&next->value)) {
            out.byId.insert_or_assign(response->payload.id, response->payload);
            ++out.times[response->payload.id];
        }
    }
    return out;
}

// Waits, by the desktop's log, until `pid` received a key event.
bool typingStarted(const test::StallSimulator& run, std::int64_t pid) {
    const auto until = std::chrono::steady_clock::now() + endBound;
    while (std::chrono::steady_clock::now() < until) {
        for (const auto& entry : run.input()) {
            if (entry.kind == "event" && entry.pid == std::optional<std::int64_t>(pid)) return true;
        }
        std::this_thread::sleep_for(5ms);  // waiting for the typing to start, not timing it
    }
    return false;
}

// The end of input comes while a text is typed into a window the person is not using (the person works in
// notes' window 12), a scroll waits behind it and a probe runs beside: the typing stops at once, the key
// scope undoes its focus and hands it back to window 12, the scroll never starts, and all are answered.
TEST(DriverEnd, AtTheEndOfInputRunningInputStopsAndHandsBackAndEveryRequestIsAnswered) {
    test::StallSimulator run(test::twoAppsScenario);
    auto& driver = run.driver;
    ASSERT_TRUE(test::isReady(driver.next(endBound)));
    // It takes seconds to type: far beyond the end's bound.
    const std::string mailText(20000, 'b');
    driver.send(frame(1, DriverRequest::probe({{100, 11}})));
    driver.send(frame(2, test::performRequest({200, 21}, DriverPrimitive::text(mailText), {DriverRoute::text})));
    driver.send(frame(3, test::performRequest({200, 21}, DriverPrimitive::scroll({600, 200}, 0, 3, false),
                                              {DriverRoute::scroll})));
    ASSERT_TRUE(typingStarted(run, 200));
    driver.closeInput();
    const auto answers = answersUntilTheEnd(driver);
    EXPECT_EQ(driver.exitStatus(endBound), std::optional<int>(driver::DriverServer::exitEndOfInput));

    for (std::int64_t id : {1, 2, 3}) EXPECT_EQ(answers.times.count(id) ? answers.times.at(id) : 0, 1) << id;
    ASSERT_TRUE(answers.byId.contains(1) && answers.byId.contains(2));
    EXPECT_TRUE(test::payloadOf<DriverResult::Probe>(answers.byId.at(1)));
    const auto& typing = answers.byId.at(2).failure;
    ASSERT_TRUE(typing);
    // Stopped by the end of input itself, not cut at the end's bound.
    EXPECT_EQ(typing->code, DriverRefusalCode::cancelled);
    EXPECT_EQ(typing->message, std::optional<std::string>("the conversation ended before this input could go out"));
    EXPECT_TRUE(typing->mayHaveDispatched);
    ASSERT_TRUE(answers.byId.contains(3));
    const auto& queued = answers.byId.at(3).failure;
    ASSERT_TRUE(queued);
    EXPECT_EQ(*queued, driver::DriverServer::endedFailure(false, false));

    std::map<std::int64_t, std::string> typed;
    std::vector<std::pair<std::int64_t, bool>> focus;
    int scrolls = 0;
    for (const auto& entry : run.input()) {
        if (entry.kind == "event" && entry.type == std::optional<std::string>("keyDown") && entry.text) {
            typed[*entry.pid] += *entry.text;
        }
        if (entry.kind == "event" && entry.type == std::optional<std::string>("scrollWheel")) ++scrolls;
        if (entry.kind == "record" && entry.type == std::optional<std::string>("focus")) {
            focus.emplace_back(*entry.windowId, *entry.focused);
        }
    }
    EXPECT_EQ(scrolls, 0);
    EXPECT_LT(typed[200].size(), mailText.size());
    EXPECT_EQ(mailText.substr(0, typed[200].size()), typed[200]);
    // The target window gave its focus up again, then the person's window got it back.
    ASSERT_GE(focus.size(), 3u);
    EXPECT_EQ(focus.front(), std::make_pair(std::int64_t{21}, true));
    EXPECT_EQ(focus[focus.size() - 2], std::make_pair(std::int64_t{21}, false));
    EXPECT_EQ(focus.back(), std::make_pair(std::int64_t{12}, true));
}

// A frame that ends the conversation while a request hangs in an application that does not answer, with
// another request queued behind it and a hello beside: each is answered once before the output ends.
TEST(DriverEnd, ABadFrameEndsTheConversationWithEveryRequestReadAnswered) {
    const std::string scenario = test::hungMailScenario();
    std::string prefix(FrameFormat::prefixSize, '\0');
    FrameFormat::writePrefix(100, prefix.data());
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"length 0", std::string(FrameFormat::prefixSize, '\0')},
        {"unreadable body", FrameFormat::frame(R"({"id":9,"request":{"type":"Hello","payload":{}}})")},
        {"input ending inside a frame", prefix + "{\"id\":"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::StallSimulator run(scenario);
        auto& driver = run.driver;
        ASSERT_TRUE(test::isReady(driver.next(endBound)));
        driver.send(frame(1, DriverRequest::probe({{200, 21}})));
        driver.send(frame(2, DriverRequest::snapshot({{200, 21}, std::nullopt, std::nullopt})));
        driver.send(frame(3, DriverRequest::hello({2})));
        // The hello's answer says every request before the bad frame was read.
        ASSERT_TRUE(test::hasResult(driver.response(3, endBound)));
        driver.sendBytes(c.bytes);
        driver.closeInput();
        const auto answers = answersUntilTheEnd(driver);
        EXPECT_EQ(driver.exitStatus(endBound), std::optional<int>(driver::DriverServer::exitBadFrame));
        for (std::int64_t id : {1, 2}) {
            ASSERT_EQ(answers.times.count(id) ? answers.times.at(id) : 0, 1) << id;
            const auto& failure = answers.byId.at(id).failure;
            ASSERT_TRUE(failure) << id;
            EXPECT_EQ(failure->code, DriverRefusalCode::cancelled) << id;
            EXPECT_FALSE(failure->mayHaveDispatched) << id;
        }
        EXPECT_FALSE(answers.times.contains(9));
        run.release();
    }
}

// The drain: a client that writes 2,000 hellos (far more answers than the output pipe holds), closes its
// input and only then reads gets every answer, once each, before the output ends.
TEST(DriverEnd, EveryAnswerIsWrittenBeforeTheOutputEnds) {
    constexpr int hellos = 2000;
    test::StallSimulator run(test::twoAppsScenario);
    auto& driver = run.driver;
    ASSERT_TRUE(test::isReady(driver.next(endBound)));
    std::string bytes;
    for (int i = 1; i <= hellos; ++i) bytes += FrameFormat::frame(DriverCoding::encode(frame(i, DriverRequest::hello({2}))));
    driver.sendBytes(bytes);
    driver.closeInput();
    const auto answers = answersUntilTheEnd(driver);
    EXPECT_EQ(driver.exitStatus(endBound), std::optional<int>(driver::DriverServer::exitEndOfInput));
    ASSERT_EQ(answers.times.size(), static_cast<std::size_t>(hellos));
    for (int i = 1; i <= hellos; ++i) {
        ASSERT_EQ(answers.times.count(i) ? answers.times.at(i) : 0, 1) << i;
        EXPECT_TRUE(test::hasResult(answers.byId.at(i))) << i;
    }
}

// The drain has a deadline too: a client that ends its input but never reads its output (whose pipe the
// answers fill) does not keep the driver alive.
TEST(DriverEnd, AClientThatEndsItsInputButNeverReadsDoesNotKeepTheDriver) {
    constexpr int hellos = 2000;
    test::StallSimulator run(test::twoAppsScenario);
    auto& driver = run.driver;
    ASSERT_TRUE(test::isReady(driver.next(endBound)));
    std::string bytes;
    for (int i = 1; i <= hellos; ++i) bytes += FrameFormat::frame(DriverCoding::encode(frame(i, DriverRequest::hello({2}))));
    driver.sendBytes(bytes);
    driver.closeInput();
    EXPECT_EQ(driver.exitStatus(endBound), std::optional<int>(driver::DriverServer::exitEndOfInput));
}

// An application (pid 100, window 11) whose accessibility reads block until released, with a window whose
// snapshot is large (its answer takes a while to encode).
std::string hungLargeWindowScenario() {
    std::string children;
    for (int i = 0; i < 590; ++i) {
        children += std::string(i ? "," : "") + R"({"role":"AXButton","title":")" + std::string(2000, 'x') +
                    std::to_string(i) + "\"}";
    }
    return R"({"processes":[{"pid":100,"hangsOnRead":true}],"windows":[{"id":11,"owner":100,)"
           R"("bounds":{"x":0,"y":0,"width":400,"height":300},)"
           R"("tree":{"role":"AXWindow","children":[)" +
           children + "]}}]}";
}

// A request that finishes just as the input ends: the application answers (its reads are released) at
// the moment the client closes the input, so the request's work ends while the conversation ends, and
// its large answer is still being made after the work returned. It is answered, once: the end waits
// until every request read has its answer queued, however late in the end its work finishes. (Should
// the snapshot not have started by the end, on a loaded machine, it is answered as never run.)
TEST(DriverEnd, ARequestFinishingAsTheInputEndsIsAnswered) {
    const std::string scenario = hungLargeWindowScenario();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        test::StallSimulator run(scenario);
        auto& driver = run.driver;
        ASSERT_TRUE(test::isReady(driver.next(endBound)));
        driver.send(frame(1, DriverRequest::snapshot({{100, 11}, std::nullopt, std::nullopt})));
        // The hello's answer says the snapshot was read; then the snapshot gets the time to reach its
        // application's first read, where it hangs (placing the end, not timing the driver).
        driver.send(frame(2, DriverRequest::hello({2})));
        ASSERT_TRUE(test::hasResult(driver.response(2, endBound)));
        std::this_thread::sleep_for(500ms);
        run.release();
        driver.closeInput();
        const auto answers = answersUntilTheEnd(driver);
        EXPECT_EQ(driver.exitStatus(endBound), std::optional<int>(driver::DriverServer::exitEndOfInput));
        ASSERT_EQ(answers.times.count(1) ? answers.times.at(1) : 0, 1);
        const auto& answer = answers.byId.at(1);
        if (answer.failure) {
            EXPECT_EQ(*answer.failure, driver::DriverServer::endedFailure(false, false));
            continue;
        }
        const auto snapshot = test::payloadOf<DriverResult::Snapshot>(answer);
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->elements.size(), 591u);
    }
}

}  // namespace
}  // namespace qel
