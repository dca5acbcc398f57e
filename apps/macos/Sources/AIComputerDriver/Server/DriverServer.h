#pragma once
// The driver's conversation on its two descriptors. The ready event is the first frame out, written
// before any input is read. The reading thread only decodes each request, tests the busy mark of its pid
// and hands it on: hello, cancel, busy refusals and out-of-range targets need no application and are
// answered by the answer queue's thread (so a client that writes many requests before it reads any answer
// is still read); the rest go to the target pid's lane, so a slow application never delays another. Every
// answer leaves through the answer queue, whose one thread writes each whole; a lane only posts its
// answer, so it never waits for the client. What waits for the client is bounded (AnswerQueue), answers
// counted by their own bytes: the reading stops once `answerBound.count` requests and answers wait (or
// the requests' frames hold `answerBound.bytes`), and a request's work waits only while the answers
// queued hold `answerBound.bytes` or more; work under way, hung or not, holds no room, and always
// finishes and posts its answer. So the answers queued stay below `answerBound.bytes` plus one answer of
// each request whose work was under way as they filled it (one per application, at most 256 at once: the
// 32 lanes and the 224 released as slow; see AnswerQueue for the arithmetic), a client that does not read
// stops the reading and the start of new work, and every request is answered once it reads. A client that writes more than `answerBound.count` requests before
// it reads any answer waits for good: the driver reads no further until the client reads. A response the
// frame cannot carry (over 64 MiB, not encodable, or out of memory) becomes a failure for its id, and so
// does a request for which no thread can run.
//
// A request on a pid's lane has a deadline, kept beside the reading (RequestDeadlines): `requestDeadline`
// for the reads it makes, from when it was read or, behind its own pid's earlier requests, from when the
// one ahead of it ended; it stands still while the client keeps the room for answers taken and the
// request has not started. A request's input moves it on:
// each new input that goes out gives the reads after it `requestDeadline` again, plus what the input
// waits for (an accessibility action's own deadline, the web area's wait after turning web accessibility
// on). One still running `slowAfter` after its deadline began (and at least `slowAfterWaiting` after it
// started) no longer holds one of the lanes' threads. One that the deadline finds waiting for a thread is
// answered `cancelled` ("no thread was free ...") and never runs; one that it finds running (an
// application that does not answer) is answered `cancelled` at once and starts no new input from then on
// (what restores the person's state still goes out), its pid is busy until it returns, and what waits
// behind it on its lane gets the busy refusal.
//
// The conversation ends at the end of input (status 0), at a bad length, an unreadable frame, input
// ending inside a frame or a frame whose memory cannot be had (status 65, nothing answered for it), or at
// a read error (status 74). Every end follows one rule: every request's gate shuts to new input, so drags
// and key scopes already running stop their input and release the button and hand focus back at once;
// nothing queued starts and it is answered `cancelled`; the requests still running get up to `drainBound`
// to answer, and the rest are answered `cancelled` then. The occlusion keep-alives are released and every
// request read has its answer written before `run` returns, as long as the client takes some of them
// within `drainBound` from the end, and again within `drainBound` of each byte it takes (ClientOutput).
// No step of the end needs memory it may not get, and one that throws all the same leaves the next to
// run: `run` answers its status at every end, out of memory too. A reading that throws ends as a frame
// there is no memory for (65). What restores the person's state (a key-up or mouse-up after its press,
// a key scope's undo and hand-back) is tried again while memory runs out, at the end no longer than
// `drainBound`: what is then still not out is said in one line on standard error, and the status is 74
// whatever the end was, so an owner of the server never waits for memory that does not come back.
//
// The answer and deadline threads are started through the options' starter; what cannot start is said
// on standard error in one line, and the reading thread does its work (ServicedInput).

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "Engine/DriverEngine.h"
#include "Frames/FrameIO.h"
#include "Frames/FrameReader.h"
#include "Frames/FrameWriter.h"
#include "Server/AnswerQueue.h"
#include "Server/ClientOutput.h"
#include "Server/RequestDeadlines.h"
#include "Server/ServicedInput.h"
#include "platform/concurrency/Thread.h"

namespace qel::driver {

class DriverServer {
public:
    static constexpr int exitEndOfInput = 0;
    static constexpr int exitBadFrame = 65;
    static constexpr int exitReadError = 74;
    // At the end, memory did not come back by the end's deadline for what restores the person's state: the
    // status documented for an end that runs out of memory.
    static constexpr int exitRestoreLost = exitReadError;
    static constexpr std::chrono::milliseconds drainBound{2000};
    // Far longer than an application that answers takes to be probed or walked.
    static constexpr std::chrono::milliseconds requestDeadline{3000};
    // A request still running then stops holding one of the lanes' threads, so the applications
    // behind it are served: one accessibility call of an application that answers takes less.
    static constexpr std::chrono::milliseconds slowAfter{250};
    // A request that spent its quarter second waiting for a thread is slow this soon after it starts, so
    // a queue behind hung applications moves on in steps of this rather than of `slowAfter`.
    static constexpr std::chrono::milliseconds slowAfterWaiting{50};

    struct Options {
        // Starts the answer and deadline threads; empty: ThreadHandle::spawn.
        concurrency::ThreadStarter startThread;
        // Where the server says what it cannot do as it should (one line in all); empty: standard error.
        std::function<void(std::string_view)> complain;
        AnswerQueue::Bound answerBound = AnswerQueue::defaultBound;
        // Grows the storage of a large request's body; empty: std::realloc.
        FrameReader::Reallocate reallocate;
        // A request's deadline for its reads, and when a request still running stops holding one of the
        // lanes' threads (a test's conversation shortens them).
        std::chrono::milliseconds deadline = requestDeadline;
        std::chrono::milliseconds slowAfter = DriverServer::slowAfter;
    };

    DriverServer(FrameIO& input, FrameIO& output, const Platform& platform, std::int64_t generation,
                 Options options);
    DriverServer(FrameIO& input, FrameIO& output, const Platform& platform, std::int64_t generation)
        : DriverServer(input, output, platform, generation, Options()) {}
    ~DriverServer();
    DriverServer(const DriverServer&) = delete;
    DriverServer& operator=(const DriverServer&) = delete;

    // Serves until the conversation ends; answers the exit status.
    int run();
    DriverEngine& engine() { return engine_; }
    // What waits for the client now (for tests and benchmarks).
    AnswerQueue::Stats answerStats() const { return answers_.stats(); }

    static DriverFailure busyRefusal();
    static DriverFailure unscheduledRefusal();
    static DriverFailure overrunFailure(bool mayHaveDispatched);
    // A request its deadline found still waiting for a thread: it never reached its application.
    static DriverFailure noFreeThreadFailure();
    // A request still open when the conversation ended: it ran (`started`) or never did.
    static DriverFailure endedFailure(bool started, bool mayHaveDispatched);
    static DriverFailure outOfMemoryFailure();
    // The response frame for a request that ran out of memory, and the same text split around its id,
    // made before memory can run out (written with the id between them, it needs none).
    static std::string outOfMemoryFrameFor(std::int64_t id);
    struct OutOfMemoryText {
        std::string head;
        std::string tail;
    };
    static OutOfMemoryText outOfMemoryText();

private:
    // A request read and not yet answered: its id, and the bytes it holds while it waits.
    struct Owed {
        std::int64_t id = 0;
        std::size_t bytes = 0;
    };
    void dispatch(DriverRequestFrame frame, std::size_t length);
    // The conversation ended: input stops, everything read is answered, and the answers are written.
    void finish() noexcept;
    // Waits until every request read has its answer posted, or `until`; keeps the deadlines meanwhile
    // when their thread does not.
    bool waitAnswered(RequestDeadlines::Clock::time_point until);
    void complain(std::string_view line) const;
    // The router's response, within a process activity that keeps the system awake.
    DriverResponseFrame answer(const DriverRequestFrame& frame, DispatchGate* gate = nullptr);
    // handle() on the pid's lane, unless its deadline answered it first.
    void handleWithin(const DriverRequestFrame& frame, std::int32_t pid,
                      const std::shared_ptr<RequestDeadlines::Guard>& guard, std::size_t bytes);
    // Queues `response` for writing, encoded here: never waits for the client.
    void postResponse(DriverResponseFrame response, Owed owed) noexcept;
    // Queues the answer `make()` makes, made and written by the answer queue's thread.
    template <class Make>
    void postMade(Owed owed, Make make) noexcept;
    // Writes `response` (on the writing thread).
    void writeResponse(DriverResponseFrame response);
    // On the writing thread: what `write` writes for `id`, or, when it runs out of memory before its
    // frame went out, the answer that needs none. So no answer is lost to a failed allocation there.
    template <class Write>
    void writeOrOutOfMemory(std::int64_t id, const Write& write) noexcept;
    // The response's frame body; one the frame cannot carry (over 64 MiB, not encodable) becomes a
    // failure for its id.
    static std::string encodeResponse(DriverResponseFrame response);
    void writeOutOfMemory(std::int64_t id) noexcept;

    const OutOfMemoryText outOfMemory_;
    const Options options_;
    ServicedInput input_;
    RequestDeadlines deadlines_;
    FrameReader reader_;
    ClientOutput output_;
    FrameWriter writer_;
    AnswerQueue answers_;
    DriverEngine engine_;
};

// AI_COMPUTER_DRIVER_GENERATION: an optional sign and decimal digits within signed 64 bits; anything
// else, and no value, is 1.
std::int64_t parseGeneration(const char* value);

// The program: standard input and output, the generation from the environment, the given platform.
// The server it makes lives until the process ends.
int runComputerDriver(const Platform& platform, DriverServer::Options options);
inline int runComputerDriver(const Platform& platform) { return runComputerDriver(platform, {}); }

}  // namespace qel::driver
