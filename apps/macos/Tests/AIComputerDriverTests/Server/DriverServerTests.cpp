// The server in this process, over pipes, so a test can end the conversation and destroy the server
// while a call it started still runs, and see (under the sanitizers) that the call touches nothing gone.

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <thread>

#include "Frames/FrameDecoder.h"
#include "Frames/FrameWriter.h"
#include "Server/DriverServer.h"
#include "Support/SimFixture.h"

namespace qel {
namespace {

// The shell's end of the two pipes.
class Client {
public:
    ~Client() {
        for (int fd : {toServer_[0], toServer_[1], fromServer_[0], fromServer_[1]}) {
            if (fd >= 0) close(fd);
        }
    }
    bool opened() const { return opened_; }
    int serverInput() const { return toServer_[0]; }
    int serverOutput() const { return fromServer_[1]; }

    void send(const DriverRequestFrame& frame) { writer_.write(frame); }
    void closeInput() {
        close(toServer_[1]);
        toServer_[1] = -1;
    }
    // Blocks until the response with this id; nothing when the output ends first.
    std::optional<DriverResponseFrame> response(std::int64_t id) {
        for (;;) {
            for (auto it = pending_.begin(); it != pending_.end(); ++it) {
                if (auto* r = std::get_if<DriverOutgoing::Response>(&it->value); r && r->payload.id == id) {
                    auto out = r->payload;
                    pending_.erase(it);
                    return out;
                }
            }
            char buffer[65536];
            const auto n = read(fromServer_[0], buffer, sizeof buffer);
            if (n <= 0) return std::nullopt;
            for (auto& f : decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n))).frames) {
                pending_.push_back(std::move(f));
            }
        }
    }

private:
    static bool open(int (&ends)[2]) { return pipe(ends) == 0; }

    int toServer_[2] = {-1, -1};
    int fromServer_[2] = {-1, -1};
    bool opened_ = open(toServer_) && open(fromServer_);
    DescriptorFrameIO out_{toServer_[1]};
    FrameWriter writer_{out_};
    FrameDecoder decoder_;
    std::deque<DriverOutgoing> pending_;
};

TEST(DriverServer, EndOfInputWhileAPressHangsLeavesThePressItsDesktop) {
    test::TempDir dir;
    auto gone = std::make_shared<test::SimFixture::Latch>();
    auto desktop = test::SimFixture::makeDesktop(decodeScenario(test::twoAppsScenario), dir.path("bundles"), gone);
    desktop->install();
    Client client;
    ASSERT_TRUE(client.opened());
    DescriptorFrameIO input(client.serverInput()), output(client.serverOutput());
    auto server = std::make_unique<driver::DriverServer>(input, output, desktop->platform(), 1);
    int status = -1;
    std::thread conversation([&] { status = server->run(); });

    const DriverTarget notes{100, 11};
    client.send(test::frame(1, DriverRequest::snapshot({notes, std::nullopt, std::nullopt})));
    auto snapshot = client.response(1);
    ASSERT_TRUE(snapshot && snapshot->result);
    const auto& s = std::get<DriverResult::Snapshot>(snapshot->result->value).payload;
    std::string stuck;
    for (const auto& e : s.elements) {
        if (e.identifier == std::optional<std::string>("stuck")) stuck = s.snapshotId + ".e" + std::to_string(e.index);
    }
    client.send(test::frame(2, test::performRequest(notes, DriverPrimitive::axAction(stuck, DriverAXActionKind::press),
                                                    {DriverRoute::axAction}, 20)));
    auto cancelled = client.response(2);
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

}  // namespace
}  // namespace qel
