#include "Server/DriverServer.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>

#include "Frames/FrameFormat.h"
#include "Server/RequestRouter.h"

namespace qel::driver {

DriverServer::DriverServer(FrameIO& input, FrameIO& output, const Platform& platform, std::int64_t generation,
                           Options options)
    : outOfMemory_(outOfMemoryText()),
      options_(std::move(options)),
      input_(input),
      deadlines_([this] { input_.wake(); }, [this] { return answers_.clientHeld(); }),
      reader_(input_, options_.reallocate),
      output_(output),
      writer_(output_),
      answers_(options_.answerBound, [this] { input_.wake(); }),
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

DriverFailure DriverServer::outOfMemoryFailure() {
    return DriverFailure(DriverRefusalCode::internalError, "out of memory", false);
}

DriverFailure DriverServer::endedFailure(bool started, bool mayHaveDispatched) {
    if (!started) {
        return DriverFailure(DriverRefusalCode::cancelled,
                             "the conversation ended before the request could run; it did not reach the application",
                             false);
    }
    return DriverFailure(DriverRefusalCode::cancelled, "the conversation ended before the application answered",
                         mayHaveDispatched);
}

void DriverServer::complain(std::string_view line) const {
    if (options_.complain) {
        options_.complain(line);
        return;
    }
    std::fprintf(stderr, "qel-computer-driver: %.*s\n", static_cast<int>(line.size()), line.data());
}

int DriverServer::run() {
    const bool answering = answers_.start(options_.startThread);
    const bool keeping = deadlines_.start(options_.startThread);
    // One line, whatever could not start.
    if (!answering && !keeping) {
        complain("the answer and deadline threads could not start; the reading thread writes the answers and keeps "
                 "the deadlines");
    } else if (!answering) {
        complain("the answer thread could not start; the reading thread writes the answers");
    } else if (!keeping) {
        complain("the deadline thread could not start; the reading thread keeps the deadlines");
    }
    input_.serve(answering ? nullptr : &answers_, keeping ? nullptr : &deadlines_);
    writer_.write(DriverOutgoing::event(DriverEvent::ready(engine_.hello())));
    bool unreadable = false;
    for (;;) {
        // Stops reading while what waits for the client is at its bound; keeps the deadlines meanwhile
        // when their thread does not.
        for (;;) {
            const auto next = keeping ? std::nullopt : deadlines_.untilNext();
            const auto until = next ? AnswerQueue::Clock::now() + *next : AnswerQueue::Clock::time_point::max();
            if (answers_.waitForRoom(until)) break;
            deadlines_.expireDue();
        }
        std::optional<DriverRequestFrame> frame;
        try {
            frame = reader_.nextRequest();
        } catch (...) {
            // A frame the reader could not take in (it says so itself for memory it cannot have): the
            // conversation ends as at a frame there is no memory for.
            unreadable = true;
        }
        if (!frame) break;
        const auto id = frame->id;
        try {
            dispatch(std::move(*frame), reader_.lastLength());
        } catch (const std::bad_alloc&) {
            writeOutOfMemory(id);
        }
    }
    int status = unreadable ? exitBadFrame : exitEndOfInput;
    if (const auto& end = reader_.end()) {
        using Why = FrameReader::End::Why;
        if (end->why == Why::outOfMemory || end->why == Why::badLength || end->why == Why::badBody ||
            end->why == Why::truncated) {
            status = exitBadFrame;
        } else if (end->why == Why::readError) {
            status = exitReadError;
        }
    }
    finish();
    if (deadlines_.restoresLost() > 0) {
        complain("memory ran out for good at the end: a key or the button may be left down, or focus not handed "
                 "back");
        status = exitRestoreLost;
    }
    return status;
}

void DriverServer::finish() noexcept {
    // Every end follows one rule, and every step of it is taken whatever the one before met: none needs
    // memory it may not get (what it posts falls back to the answer that needs none), and one that
    // throws all the same leaves the next to run.
    const auto step = [](auto&& run) noexcept {
        try {
            run();
        } catch (...) {
        }
    };
    // The client gets `drainBound` from now to take what waits, and again after each byte it takes: a
    // client that never reads does not keep the driver.
    output_.giveUpAfter(drainBound);
    // No request starts new input from now on; what restores the person's state still goes out, tried
    // again while memory runs out for `drainBound` at most, the time the work under way is given.
    deadlines_.closeInput(drainBound);
    // Nothing queued starts: answered at once.
    engine_.executors.close();
    step([&] { deadlines_.expireOpen(true); });
    // Drags and key scopes stop at their next input and hand back; the requests that run answer.
    const auto until = RequestDeadlines::Clock::now() + drainBound;
    step([&] { engine_.inFlight.waitIdle(drainBound); });
    step([&] { waitAnswered(until); });
    // What still runs is answered `cancelled` now; what finished meanwhile is posting its answer, and
    // is waited for here: the drain below writes only what was posted.
    step([&] { deadlines_.expireOpen(false); });
    step([&] { waitAnswered(RequestDeadlines::Clock::now() + drainBound); });
    // What still runs starts nothing new: a drag or key scope among it only restores the person's state,
    // which goes out before the process ends.
    step([&] { engine_.inFlight.waitIdle(drainBound); });
    engine_.keepAlive->releaseAll();
    step([&] { answers_.drain(); });
}

bool DriverServer::waitAnswered(RequestDeadlines::Clock::time_point until) {
    // Without the deadline thread, a deadline filed meanwhile is noticed this late at most.
    constexpr auto keepingStep = std::chrono::milliseconds(20);
    const bool keeper = deadlines_.keeping();
    for (;;) {
        const auto wakeAt = keeper ? until : std::min(until, RequestDeadlines::Clock::now() + keepingStep);
        if (answers_.waitAnswered(wakeAt)) return true;
        if (RequestDeadlines::Clock::now() >= until) return false;
        if (!keeper) deadlines_.expireDue();
    }
}

void DriverServer::dispatch(DriverRequestFrame frame, std::size_t length) {
    const auto id = frame.id;
    const auto pid = RequestRouter::targetPid(frame.request);
    // Requests that need no application are answered beside the reading, whatever the applications do,
    // keeping only what their answers need: hello and cancel hold a number, a target outside the ranges
    // nothing.
    if (!pid) {
        const auto& request = frame.request.value;
        const bool control = std::holds_alternative<DriverRequest::Hello>(request) ||
                             std::holds_alternative<DriverRequest::Cancel>(request);
        const Owed owed{id, sizeof(DriverRequestFrame)};
        answers_.opened(owed.bytes);
        if (control) {
            postMade(owed, [this, frame = std::move(frame)] { return answer(frame); });
        } else {
            postMade(owed, [id] { return DriverResponseFrame(id, targetOutsideRanges()); });
        }
        return;
    }
    const Owed owed{id, length};
    answers_.opened(owed.bytes);
    if (engine_.executors.isBusy(*pid)) {
        postMade(owed, [id] { return DriverResponseFrame(id, busyRefusal()); });
        return;
    }
    std::shared_ptr<RequestDeadlines::Guard> guard;
    try {
        guard = deadlines_.arm(
            *pid, RequestDeadlines::Clock::now(), options_.deadline,
            [this, pid = *pid] { engine_.executors.releaseSlow(pid); },
            [this, owed, pid = *pid](RequestDeadlines::Expired what) {
                if (what.ended) {
                    postMade(owed, [id = owed.id, what] {
                        return DriverResponseFrame(id, endedFailure(what.started, what.dispatched));
                    });
                    return;
                }
                if (!what.started) {
                    postMade(owed, [id = owed.id] { return DriverResponseFrame(id, noFreeThreadFailure()); });
                    return;
                }
                // Busy before anything else is answered, so requests read from now on are refused.
                try {
                    engine_.executors.abandonOverrun(pid);
                } catch (const std::bad_alloc&) {
                    // Not marked busy: what is read for it from now on waits behind it on its lane, each
                    // with its deadline. Answered all the same.
                }
                postMade(owed, [id = owed.id, what] {
                    return DriverResponseFrame(id, overrunFailure(what.dispatched));
                });
            });
    } catch (const std::bad_alloc&) {
        postMade(owed, [id] { return DriverResponseFrame(id, outOfMemoryFailure()); });
        return;
    }
    // From here the request is answered once: by its task, its refusal or its expiry, whichever finishes
    // the guard first.
    try {
        auto refused = [this, owed, guard](TargetExecutors::Refusal why) {
            if (!guard->finish()) return;
            postMade(owed, [id = owed.id, why] {
                return DriverResponseFrame(
                    id, why == TargetExecutors::Refusal::laneAbandoned ? busyRefusal() : unscheduledRefusal());
            });
        };
        auto task = [this, pid = *pid, guard, length, frame = std::move(frame)] {
            handleWithin(frame, pid, guard, length);
        };
        if (!engine_.executors.submit(TargetExecutors::pidLane(*pid), std::move(task), std::move(refused)) &&
            guard->finish()) {
            postMade(owed, [id] { return DriverResponseFrame(id, unscheduledRefusal()); });
        }
    } catch (const std::bad_alloc&) {
        if (guard->finish()) {
            postMade(owed, [id] { return DriverResponseFrame(id, outOfMemoryFailure()); });
        }
    }
}

void DriverServer::handleWithin(const DriverRequestFrame& frame, std::int32_t pid,
                                const std::shared_ptr<RequestDeadlines::Guard>& guard, std::size_t bytes) {
    // Its work starts once the answers queued leave room (meanwhile its deadline stands still), or not at
    // all when it was answered first.
    answers_.beginWork([&guard] { return !guard->queued(); });
    // Answered by its deadline while it waited for a thread, or at the end: nothing of it runs.
    if (!deadlines_.start(guard, options_.slowAfter, slowAfterWaiting)) return;
    std::optional<DriverResponseFrame> response;
    try {
        response = answer(frame, guard.get());
    } catch (const std::bad_alloc&) {
        // Answered below, once it is known that the deadline did not answer it first.
    }
    if (!guard->finish()) {
        engine_.executors.clearOverrun(pid);
        return;
    }
    const Owed owed{frame.id, bytes};
    if (response) {
        postResponse(std::move(*response), owed);
    } else {
        postMade(owed, [id = frame.id] {
            return DriverResponseFrame(id, outOfMemoryFailure());
        });
    }
}

DriverResponseFrame DriverServer::answer(const DriverRequestFrame& frame, DispatchGate* gate) {
    auto& process = engine_.platform.process;
    const auto activity = process.beginActivity(0x00FFFFFF, "computer-use request");
    auto response = RequestRouter::respond(frame, engine_, gate);
    process.endActivity(activity);
    return response;
}

template <class Write>
void DriverServer::writeOrOutOfMemory(std::int64_t id, const Write& write) noexcept {
    try {
        write();
    } catch (const std::bad_alloc&) {
        writeOutOfMemory(id);
    }
}

template <class Make>
void DriverServer::postMade(Owed owed, Make make) noexcept {
    try {
        answers_.post(
            [this, id = owed.id, make = std::move(make)] {
                writeOrOutOfMemory(id, [&] { writeResponse(make()); });
            },
            0, owed.bytes);
    } catch (const std::bad_alloc&) {
        // No memory even to queue it: the answer that needs none, written here.
        answers_.settle(owed.bytes);
        writeOutOfMemory(owed.id);
    }
}

void DriverServer::postResponse(DriverResponseFrame response, Owed owed) noexcept {
    try {
        auto body = encodeResponse(std::move(response));
        const auto size = body.size();
        answers_.post(
            [this, id = owed.id, body = std::move(body)] { writeOrOutOfMemory(id, [&] { writer_.writeBody(body); }); },
            size, owed.bytes);
    } catch (const std::bad_alloc&) {
        postMade(owed, [id = owed.id] { return DriverResponseFrame(id, outOfMemoryFailure()); });
    }
}

std::string DriverServer::encodeResponse(DriverResponseFrame response) {
    const auto id = response.id;
    const char* why;
    try {
        auto body = DriverCoding::encode(DriverOutgoing::response(std::move(response)));
        if (FrameFormat::isValidLength(body.size())) return body;
        why = "response exceeds the 64 MiB frame limit";
    } catch (const json::EncodingError&) {
        why = "response could not be encoded";
    }
    // The client would wait for this id until its own time-out: tell it now.
    return DriverCoding::encode(
        DriverOutgoing::response(DriverResponseFrame(id, DriverFailure(DriverRefusalCode::internalError, why, false))));
}

void DriverServer::writeResponse(DriverResponseFrame response) {
    writer_.writeBody(encodeResponse(std::move(response)));
}

std::string DriverServer::outOfMemoryFrameFor(std::int64_t id) {
    return DriverCoding::encode(DriverOutgoing::response(DriverResponseFrame(id, outOfMemoryFailure())));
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

int runComputerDriver(const Platform& platform, DriverServer::Options options) {
    auto* input = new DescriptorFrameIO(0);
    auto* output = new DescriptorFrameIO(1);
    // Never destroyed: requests still running on other threads keep using it until the process ends.
    const auto generation = parseGeneration(std::getenv("AI_COMPUTER_DRIVER_GENERATION"));
    auto* server = new DriverServer(*input, *output, platform, generation, std::move(options));
    return server->run();
}

}  // namespace qel::driver
