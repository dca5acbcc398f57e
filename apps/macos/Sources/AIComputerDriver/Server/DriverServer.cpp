#include "Server/DriverServer.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>

#include "Server/RequestRouter.h"

namespace qel::driver {

DriverServer::DriverServer(FrameIO& input, FrameIO& output, const Platform& platform, std::int64_t generation)
    : outOfMemory_(outOfMemoryText()),
      input_(input, deadlines_),
      reader_(input_),
      writer_(output),
      engine_(platform, generation) {}

DriverFailure DriverServer::busyRefusal() {
    return DriverFailure(DriverRefusalCode::cancelled, "target pid is busy with a prior stuck action", false);
}

DriverFailure DriverServer::unscheduledRefusal() {
    return DriverFailure(DriverRefusalCode::internalError, "no thread could start to run the request", false);
}

DriverFailure DriverServer::overrunFailure(bool mayHaveDispatched) {
    return DriverFailure(DriverRefusalCode::cancelled, "the application did not answer within the request's deadline",
                         mayHaveDispatched);
}

int DriverServer::run() {
    writer_.write(DriverOutgoing::event(DriverEvent::ready(engine_.hello())));
    for (;;) {
        auto frame = reader_.nextRequest();
        if (!frame) break;
        const auto id = frame->id;
        try {
            dispatch(std::move(*frame));
        } catch (const std::bad_alloc&) {
            writeOutOfMemory(id);
        }
    }
    int status = exitEndOfInput;
    if (const auto& end = reader_.end()) {
        using Why = FrameReader::End::Why;
        if (end->why == Why::outOfMemory) {
            answerEverythingRead();
            status = exitBadFrame;
        } else if (end->why == Why::badLength || end->why == Why::badBody || end->why == Why::truncated) {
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

void DriverServer::answerEverythingRead() {
    const auto until = RequestDeadlines::Clock::now() + answerBound;
    while (RequestDeadlines::Clock::now() < until) {
        // Every request read so far is armed; a wait no longer than the read deadline notices input
        // that moved a deadline on.
        const auto wait = std::min(deadlines_.untilNext().value_or(requestDeadline), requestDeadline);
        if (engine_.executors.waitDrained(wait)) return;
        deadlines_.expireDue();
    }
}

std::chrono::milliseconds DriverServer::deadlineOf(const DriverRequest& request) {
    // Turning web accessibility on may wait for the web area on top of its reads.
    const auto* prepare = std::get_if<DriverRequest::Prepare>(&request.value);
    if (prepare && prepare->payload.enableWebAccessibility) return requestDeadline + webAreaWait;
    // A perform's own deadline is given to the accessibility call it bounds when that call starts.
    return requestDeadline;
}

void DriverServer::dispatch(DriverRequestFrame frame) {
    const auto id = frame.id;
    const auto pid = RequestRouter::targetPid(frame.request);
    // Requests that need no application are answered here at once, whatever the applications do.
    if (!pid) {
        handle(frame);
        return;
    }
    if (engine_.executors.isBusy(*pid)) {
        writeFailure(id, busyRefusal);
        return;
    }
    const auto readAt = RequestDeadlines::Clock::now();
    std::shared_ptr<RequestDeadlines::Guard> guard;
    try {
        guard = deadlines_.arm(
            readAt + deadlineOf(frame.request), requestDeadline,
            [this, pid = *pid] { engine_.executors.releaseSlow(pid); },
            [this, id, pid = *pid](RequestDeadlines::Expired what) {
                // Busy before anything else is answered, so requests read from now on are refused.
                if (what.started) engine_.executors.abandonOverrun(pid);
                writeFailure(id, [what] { return overrunFailure(what.dispatched); });
            });
    } catch (const std::bad_alloc&) {
        writeOutOfMemory(id);
        return;
    }
    // From here the request is answered once: by its task, its refusal or its expiry, whichever finishes
    // the guard first.
    try {
        auto refused = [this, id, guard](TargetExecutors::Refusal why) {
            if (!guard->finish()) return;
            writeFailure(id, why == TargetExecutors::Refusal::laneAbandoned ? busyRefusal : unscheduledRefusal);
        };
        auto task = [this, pid = *pid, guard, readAt, frame = std::move(frame)] {
            handleWithin(frame, pid, guard, readAt);
        };
        if (!engine_.executors.submit(TargetExecutors::pidLane(*pid), std::move(task), std::move(refused)) &&
            guard->finish()) {
            writeFailure(id, unscheduledRefusal);
        }
    } catch (const std::bad_alloc&) {
        if (guard->finish()) writeOutOfMemory(id);
    }
}

void DriverServer::handleWithin(const DriverRequestFrame& frame, std::int32_t pid,
                                const std::shared_ptr<RequestDeadlines::Guard>& guard,
                                RequestDeadlines::Clock::time_point readAt) {
    // Answered by its deadline while it waited for its lane or a thread: nothing of it runs.
    const auto now = RequestDeadlines::Clock::now();
    if (!deadlines_.start(guard, std::max(readAt + slowAfter, now + slowAfterWaiting))) return;
    std::optional<DriverResponseFrame> response;
    try {
        response = answer(frame, guard.get());
    } catch (const std::bad_alloc&) {
        // Answered below, once it is known that the deadline did not answer it first.
    }
    if (!guard->finish()) {
        engine_.executors.clearOverrun(pid);
    } else if (response) {
        writeResponse(std::move(*response));
    } else {
        writeOutOfMemory(frame.id);
    }
}

DriverResponseFrame DriverServer::answer(const DriverRequestFrame& frame, DispatchGate* gate) {
    auto& process = engine_.platform.process;
    const auto activity = process.beginActivity(0x00FFFFFF, "computer-use request");
    auto response = RequestRouter::respond(frame, engine_, gate);
    process.endActivity(activity);
    return response;
}

void DriverServer::handle(const DriverRequestFrame& frame) {
    try {
        writeResponse(answer(frame));
    } catch (const std::bad_alloc&) {
        writeOutOfMemory(frame.id);
    }
}

template <class Make>
void DriverServer::writeFailure(std::int64_t id, Make make) {
    try {
        writeResponse(DriverResponseFrame(id, make()));
    } catch (const std::bad_alloc&) {
        writeOutOfMemory(id);
    }
}

void DriverServer::writeResponse(DriverResponseFrame response) {
    const auto id = response.id;
    std::optional<FrameWriteFailure> failure;
    try {
        failure = writer_.write(DriverOutgoing::response(std::move(response)));
        if (failure && failure->kind != FrameWriteFailure::Kind::io) {
            // The client would wait for this id until its own time-out: tell it now.
            const char* why = failure->kind == FrameWriteFailure::Kind::tooLarge
                                  ? "response exceeds the 64 MiB frame limit"
                                  : "response could not be encoded";
            writer_.write(DriverOutgoing::response(
                DriverResponseFrame(id, DriverFailure(DriverRefusalCode::internalError, why, false))));
        }
    } catch (const std::bad_alloc&) {
        writeOutOfMemory(id);
    }
}

std::string DriverServer::outOfMemoryFrameFor(std::int64_t id) {
    return DriverCoding::encode(DriverOutgoing::response(
        DriverResponseFrame(id, DriverFailure(DriverRefusalCode::internalError, "out of memory", false))));
}

DriverServer::OutOfMemoryText DriverServer::outOfMemoryText() {
    // The record's own text around a placeholder id, so no memory is needed to answer later.
    constexpr std::int64_t placeholder = 0;
    const auto text = outOfMemoryFrameFor(placeholder);
    const std::string idMember = R"("id":)" + std::to_string(placeholder);
    const auto at = text.find(idMember) + idMember.size() - 1;
    return {text.substr(0, at), text.substr(at + 1)};
}

void DriverServer::writeOutOfMemory(std::int64_t id) noexcept {
    char body[FrameWriter::smallBodyLimit];
    const int size = std::snprintf(body, sizeof body, "%s%lld%s", outOfMemory_.head.c_str(),
                                   static_cast<long long>(id), outOfMemory_.tail.c_str());
    if (size <= 0 || static_cast<std::size_t>(size) >= sizeof body) return;
    writer_.writeSmallBody(std::string_view(body, static_cast<std::size_t>(size)));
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
