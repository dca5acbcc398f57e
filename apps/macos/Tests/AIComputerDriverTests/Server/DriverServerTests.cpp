// The server in this process, over pipes, so a test can end the conversation and destroy the server
// while a call it started still runs, and see (under the sanitizers) that the call touches nothing gone.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Desktop/DriverChild.h"
#include "Frames/FrameFormat.h"
#include "Server/DriverServer.h"
#include "Support/SimFixture.h"

namespace qel {
namespace {

constexpr auto bound = std::chrono::seconds(20);

// The server in this process on a desktop, over pipes to `client`, its conversation on a thread of its
// own. It goes after the desktop's hangs end (it waits for its lanes as it goes), then the desktop.
struct InProcessServer {
    InProcessServer(const std::string& scenario, driver::DriverServer::Options options)
        : desktop(test::SimFixture::makeDesktop(decodeScenario(scenario), dir.path("bundles"), gone)),
          client(sim::DriverChild::InProcess{}),
          input(client.serverInput()),
          output(client.serverOutput()) {
        desktop->install();
        server = std::make_unique<driver::DriverServer>(input, output, desktop->platform(), 1, std::move(options));
        conversation = std::thread([this] { status = server->run(); });
    }
    ~InProcessServer() {
        client.closeInput();
        end();
        desktop->releaseHangs();
        server.reset();
        desktop.reset();
        gone->wait();
    }
    // Waits for the conversation to end; its status.
    int end() {
        if (conversation.joinable()) conversation.join();
        return status;
    }

    test::TempDir dir;
    std::shared_ptr<test::SimFixture::Latch> gone = std::make_shared<test::SimFixture::Latch>();
    std::shared_ptr<sim::SimDesktop> desktop;
    sim::DriverChild client;
    DescriptorFrameIO input;
    DescriptorFrameIO output;
    std::unique_ptr<driver::DriverServer> server;
    int status = -1;
    std::thread conversation;
};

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

// Neither the answer thread nor the deadline thread can start: the server says so, once each, and the
// reading thread writes the answers and keeps the deadlines, so a request to an application that does not
// answer is still answered at its deadline.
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
    client.closeInput();
    EXPECT_EQ(run.end(), driver::DriverServer::exitEndOfInput);
    EXPECT_EQ(refused, (std::vector<std::string>{"qel.driver.answers", "qel.driver.deadlines"}));
    ASSERT_EQ(complaints.size(), 2u);
    EXPECT_NE(complaints[0].find("answer thread could not start"), std::string::npos);
    EXPECT_NE(complaints[1].find("deadline thread could not start"), std::string::npos);
}

// A frame there is no memory for ends the conversation only once every request read before it has been
// answered: one that hangs in its application by its deadline, as if the conversation went on, and the
// one queued behind it with the busy refusal.
TEST(DriverServer, AFrameWithoutMemoryEndsTheConversationOnceEverythingReadIsAnswered) {
    // Less than any large body needs; the body below still fits the pipe, so the client is not held.
    constexpr std::size_t memory = 1024;
    driver::DriverServer::Options options;
    options.reallocate = [](void* p, std::size_t size) { return size > memory ? nullptr : std::realloc(p, size); };
    InProcessServer run(test::hungMailScenario(), std::move(options));
    auto& client = run.client;
    ASSERT_GE(client.serverInput(), 0);

    client.send(test::frame(1, DriverRequest::probe({{200, 21}})));
    client.send(test::frame(2, DriverRequest::snapshot({{200, 21}, std::nullopt, std::nullopt})));
    std::string body = R"({"id":3,"request":{"type":"hello","payload":{"clientProtocolVersion":2}}})";
    body.append(100 * memory, ' ');
    client.sendBytes(FrameFormat::frame(body));
    const auto hung = client.response(1, bound);
    ASSERT_TRUE(hung && hung->failure);
    EXPECT_EQ(*hung->failure, driver::DriverServer::overrunFailure(false));
    const auto behind = client.response(2, bound);
    ASSERT_TRUE(behind && behind->failure);
    EXPECT_EQ(*behind->failure, driver::DriverServer::busyRefusal());
    EXPECT_EQ(run.end(), driver::DriverServer::exitBadFrame);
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
