#pragma once
// The driver's conversation on its two descriptors. The ready event is the first frame out, written
// before any input is read. The reading thread only decodes each request, tests the busy mark of its pid
// and hands it on: hello, cancel, busy refusals and out-of-range targets need no application and are
// answered by the answer queue's thread (so a client that writes many requests before it reads any answer
// never stops the reading); the rest go to the target pid's lane, so a slow application never delays
// another. Each request gets one response, written whole under the writer's lock; a response the frame
// cannot carry (over 64 MiB, not encodable, or out of memory) becomes a failure for its id, and so does a
// request for which no thread can run.
//
// A request on a pid's lane has a deadline, kept beside the reading (RequestDeadlines): `requestDeadline`
// for the reads it makes, from when it was read or, behind its own pid's earlier requests, from when the
// one ahead of it ended. A request's input moves it on: each new input that goes out gives the reads after
// it `requestDeadline` again, plus what the input waits for (an accessibility action's own deadline, the
// web area's wait after turning web accessibility on). One still running `slowAfter` after its deadline
// began (and at least `slowAfterWaiting` after it started) no longer holds one of the lanes' threads. One
// that the deadline finds waiting for a thread is answered `cancelled` ("no thread was free ...") and
// never runs; one that it finds running (an application that does not answer) is answered `cancelled` at
// once and starts no new input from then on (what restores the person's state still goes out), its pid is
// busy until it returns, and what waits behind it on its lane gets the busy refusal.
//
// The conversation ends at the end of input (status 0), at a bad length, an unreadable frame or input
// ending inside a frame (status 65, nothing answered for it), or at a read error (status 74). Then
// nothing queued starts any more; drags and key scopes already running get up to 2 s to hand focus back
// and release the button, the answers already queued are written, and the occlusion keep-alives are
// released. A frame whose memory cannot be had also ends it with status 65, but only once every request
// read before it has been answered.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "Engine/DriverEngine.h"
#include "Frames/FrameIO.h"
#include "Frames/FrameReader.h"
#include "Frames/FrameWriter.h"
#include "Server/AnswerQueue.h"
#include "Server/RequestDeadlines.h"

namespace qel::driver {

class DriverServer {
public:
    static constexpr int exitEndOfInput = 0;
    static constexpr int exitBadFrame = 65;
    static constexpr int exitReadError = 74;
    static constexpr std::chrono::milliseconds drainBound{2000};
    // Far longer than an application that answers takes to be probed or walked.
    static constexpr std::chrono::milliseconds requestDeadline{3000};
    // A request still running then stops holding one of the lanes' threads, so the applications
    // behind it are served: one accessibility call of an application that answers takes less.
    static constexpr std::chrono::milliseconds slowAfter{250};
    // A request that spent its quarter second waiting for a thread is slow this soon after it starts, so
    // a queue behind hung applications moves on in steps of this rather than of `slowAfter`.
    static constexpr std::chrono::milliseconds slowAfterWaiting{50};
    // How long the requests read before a frame that ran out of memory may take to be answered.
    static constexpr std::chrono::milliseconds answerBound{60000};

    DriverServer(FrameIO& input, FrameIO& output, const Platform& platform, std::int64_t generation);
    ~DriverServer();
    DriverServer(const DriverServer&) = delete;
    DriverServer& operator=(const DriverServer&) = delete;

    // Serves until the conversation ends; answers the exit status.
    int run();
    DriverEngine& engine() { return engine_; }

    static DriverFailure busyRefusal();
    static DriverFailure unscheduledRefusal();
    static DriverFailure overrunFailure(bool mayHaveDispatched);
    // A request its deadline found still waiting for a thread: it never reached its application.
    static DriverFailure noFreeThreadFailure();
    // The response frame for a request that ran out of memory, and the same text split around its id,
    // made before memory can run out (written with the id between them, it needs none).
    static std::string outOfMemoryFrameFor(std::int64_t id);
    struct OutOfMemoryText {
        std::string head;
        std::string tail;
    };
    static OutOfMemoryText outOfMemoryText();

private:
    void dispatch(DriverRequestFrame frame);
    // The router's response, within a process activity that keeps the system awake.
    DriverResponseFrame answer(const DriverRequestFrame& frame, DispatchGate* gate = nullptr);
    void handle(const DriverRequestFrame& frame);
    // handle() on the pid's lane, unless its deadline answered it first.
    void handleWithin(const DriverRequestFrame& frame, std::int32_t pid,
                      const std::shared_ptr<RequestDeadlines::Guard>& guard);
    // Never throw: a response that cannot be made or written for lack of memory is answered as such.
    void writeResponse(DriverResponseFrame response);
    template <class Make>
    void writeFailure(std::int64_t id, Make make);
    // The same, by the answer queue's thread.
    template <class Make>
    void queueFailure(std::int64_t id, Make make, bool mayWait = false);
    void writeOutOfMemory(std::int64_t id) noexcept;

    const OutOfMemoryText outOfMemory_;
    RequestDeadlines deadlines_;
    FrameReader reader_;
    FrameWriter writer_;
    AnswerQueue answers_;
    DriverEngine engine_;
};

// AI_COMPUTER_DRIVER_GENERATION: an optional sign and decimal digits within signed 64 bits; anything
// else, and no value, is 1.
std::int64_t parseGeneration(const char* value);

// The program: standard input and output, the generation from the environment, the given platform.
// The server it makes lives until the process ends.
int runComputerDriver(const Platform& platform);

}  // namespace qel::driver
