#include "Server/DriverServer.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "Server/RequestRouter.h"

namespace qel::driver {

DriverServer::DriverServer(FrameIO& input, FrameIO& output, const Platform& platform, std::int64_t generation)
    : reader_(input), writer_(output), engine_(platform, generation) {}

DriverFailure DriverServer::busyRefusal() {
    return DriverFailure(DriverRefusalCode::cancelled, "target pid is busy with a prior stuck action", false);
}

DriverFailure DriverServer::unscheduledRefusal() {
    return DriverFailure(DriverRefusalCode::internalError, "no thread could start to run the request", false);
}

int DriverServer::run() {
    writer_.write(DriverOutgoing::event(DriverEvent::ready(engine_.hello())));
    for (;;) {
        auto frame = reader_.nextRequest();
        if (!frame) break;
        dispatch(std::move(*frame));
    }
    int status = exitEndOfInput;
    if (const auto& end = reader_.end()) {
        using Why = FrameReader::End::Why;
        if (end->why == Why::badLength || end->why == Why::badBody || end->why == Why::truncated) {
            status = exitBadFrame;
        } else if (end->why == Why::readError) {
            status = exitReadError;
        }
    }
    // Nothing queued starts after the end: only what already runs may finish.
    engine_.executors.close();
    engine_.inFlight.waitIdle(drainBound);
    engine_.keepAlive->releaseAll();
    return status;
}

void DriverServer::submit(const std::string& lane, std::int64_t id, std::function<void()> task) {
    if (!engine_.executors.submit(lane, std::move(task))) writeResponse(DriverResponseFrame(id, unscheduledRefusal()));
}

void DriverServer::dispatch(DriverRequestFrame frame) {
    const std::string control(TargetExecutors::controlLane);
    const auto id = frame.id;
    const auto pid = RequestRouter::targetPid(frame.request);
    if (!pid) {
        submit(control, id, [this, frame = std::move(frame)] { handle(frame); });
        return;
    }
    if (engine_.executors.isBusy(*pid)) {
        submit(control, id, [this, id] { writeResponse(DriverResponseFrame(id, busyRefusal())); });
        return;
    }
    submit(TargetExecutors::pidLane(*pid), id, [this, frame = std::move(frame)] { handle(frame); });
}

void DriverServer::handle(const DriverRequestFrame& frame) {
    auto& process = engine_.platform.process;
    const auto activity = process.beginActivity(0x00FFFFFF, "computer-use request");
    writeResponse(RequestRouter::respond(frame, engine_));
    process.endActivity(activity);
}

void DriverServer::writeResponse(DriverResponseFrame response) {
    const auto id = response.id;
    auto failure = writer_.write(DriverOutgoing::response(std::move(response)));
    if (failure && failure->kind != FrameWriteFailure::Kind::io) {
        // The client would wait for this id until its own time-out: tell it now.
        const char* why = failure->kind == FrameWriteFailure::Kind::tooLarge ? "response exceeds the 64 MiB frame limit"
                                                                             : "response could not be encoded";
        writer_.write(DriverOutgoing::response(
            DriverResponseFrame(id, DriverFailure(DriverRefusalCode::internalError, why, false))));
    }
}

std::int64_t parseGeneration(const char* value) {
    if (!value || !*value) return 1;
    std::string_view text(value);
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return 1;
    for (char c : text) {
        if (c < '0' || c > '9') return 1;
    }
    // Parse with the sign so that the minimum fits.
    std::string signedText = (negative ? "-" : "") + std::string(text);
    std::int64_t out = 0;
    auto [ptr, ec] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), out);
    if (ec != std::errc() || ptr != signedText.data() + signedText.size()) return 1;
    return out;
}

int runComputerDriver(const Platform& platform) {
    auto* input = new DescriptorFrameIO(0);
    auto* output = new DescriptorFrameIO(1);
    // Never destroyed: requests still running on other threads keep using it until the process ends.
    const auto generation = parseGeneration(std::getenv("AI_COMPUTER_DRIVER_GENERATION"));
    auto* server = new DriverServer(*input, *output, platform, generation);
    return server->run();
}

}  // namespace qel::driver
