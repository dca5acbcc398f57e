#pragma once
// The server in this process on a simulated desktop, over pipes to `client`, its conversation on a
// thread of its own named as the driver's reading thread (the program's is its main thread), so a test
// can tell that thread's allocations from the others'.

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "Desktop/DriverChild.h"
#include "Server/DriverServer.h"
#include "Support/SimFixture.h"
#include "platform/concurrency/Thread.h"

namespace qel::test {

// It goes after the desktop's hangs end (it waits for its lanes as it goes), then the desktop.
struct InProcessServer {
    static constexpr const char* readingThreadName = "qel.driver.read";

    InProcessServer(const std::string& scenario, driver::DriverServer::Options options,
                    sim::ClockMode clock = sim::ClockMode::virtualTime)
        : desktop(SimFixture::makeDesktop(decodeScenario(scenario), dir.path("bundles"), gone, clock)),
          client(sim::DriverChild::InProcess{}),
          input(client.serverInput()),
          output(client.serverOutput()) {
        desktop->install();
        server = std::make_unique<driver::DriverServer>(input, output, desktop->platform(), 1, std::move(options));
        conversation = std::thread([this] {
            concurrency::setCurrentThreadName(readingThreadName);
            status = server->run();
            ended = true;
        });
    }
    ~InProcessServer() {
        client.closeInput();
        end();
        desktop->releaseHangs();
        server.reset();
        desktop.reset();
        gone->wait();
    }
    InProcessServer(const InProcessServer&) = delete;
    InProcessServer& operator=(const InProcessServer&) = delete;

    // Waits for the conversation to end; its status.
    int end() {
        if (conversation.joinable()) conversation.join();
        return status;
    }

    TempDir dir;
    std::shared_ptr<SimFixture::Latch> gone = std::make_shared<SimFixture::Latch>();
    std::shared_ptr<sim::SimDesktop> desktop;
    sim::DriverChild client;
    DescriptorFrameIO input;
    DescriptorFrameIO output;
    std::unique_ptr<driver::DriverServer> server;
    int status = -1;
    std::atomic<bool> ended{false};  // the conversation ended (run() returned)
    std::thread conversation;
};

}  // namespace qel::test
