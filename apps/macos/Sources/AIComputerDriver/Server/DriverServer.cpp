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
      reader_(input),
      writer_(output),
      engine_(platform, generation) {}

DriverServer::~DriverServer() {
    // Nothing expires or is written by these threads once the server goes.
    deadlines_.stop();
    answers_.stop();
}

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

DriverFailure DriverServer::noFreeThreadFailure() {
    return DriverFailure(DriverRefusalCode::cancelled,
                         "no thread was free to run the request within its deadline; it did not reach the application",
                         false);
}

int DriverServer::run() {
    // Without these threads the reading thread writes the answers itself, and deadlines are not kept:
    // requests are then answered when their applications answer.
    answers_.start();
    deadlines_.start();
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
            // Every request read so far is answered by its task or by its deadline, kept meanwhile.
            engine_.executors.waitDrained(answerBound);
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
    answers_.drain();
    engine_.keepAlive->releaseAll();
    return status;
}

void DriverServer::dispatch(DriverRequestFrame frame) {
    const auto id = frame.id;
    const auto pid = RequestRouter::targetPid(frame.request);
    // Requests that need no application are answered beside the reading, whatever the applications do.
    if (!pid) {
        auto request = std::make_shared<const DriverRequestFrame>(std::move(frame));
        answers_.post([this, request] { handle(*request); }, true);
        return;
    }
    if (engine_.executors.isBusy(*pid)) {
        queueFailure(id, busyRefusal, true);
        return;
    }
    std::shared_ptr<RequestDeadlines::Guard> guard;
    try {
        guard = deadlines_.arm(
            *pid, RequestDeadlines::Clock::now(), requestDeadline, requestDeadline,
            [this, pid = *pid] { engine_.executors.releaseSlow(pid); },
            [this, id, pid = *pid](RequestDeadlines::Expired what) {
                if (!what.started) {
                    queueFailure(id, noFreeThreadFailure);
                    return;
                }
                // Busy before anything else is answered, so requests read from now on are refused.
                engine_.executors.abandonOverrun(pid);
                queueFailure(id, [what] { return overrunFailure(what.dispatched); });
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
            queueFailure(id, why == TargetExecutors::Refusal::laneAbandoned ? busyRefusal : unscheduledRefusal);
        };
        auto task = [this, pid = *pid, guard, frame = std::move(frame)] { handleWithin(frame, pid, guard); };
        if (!engine_.executors.submit(TargetExecutors::pidLane(*pid), std::move(task), std::move(refused)) &&
            guard->finish()) {
            queueFailure(id, unscheduledRefusal, true);
        }
    } catch (const std::bad_alloc&) {
        if (guard->finish()) writeOutOfMemory(id);
    }
}

void DriverServer::handleWithin(const DriverRequestFrame& frame, std::int32_t pid,
                                const std::shared_ptr<RequestDeadlines::Guard>& guard) {
    // Answered by its deadline while it waited for a thread: nothing of it runs.
    if (!deadlines_.start(guard, slowAfter, slowAfterWaiting)) return;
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

template <class Make>
void DriverServer::queueFailure(std::int64_t id, Make make, bool mayWait) {
    try {
        answers_.post([this, id, make] { writeFailure(id, make); }, mayWait);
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
