#pragma once
// The driver's conversation on its two descriptors. The ready event is the first frame out, written
// before any input is read. The read loop decodes each request, tests the busy mark of its pid and
// queues it: hello, cancel, busy refusals and out-of-range targets on the control lane, the rest on the
// target pid's lane, so a slow application never delays another. Each request gets one response,
// written whole under the writer's lock; a response the frame cannot carry (over 64 MiB, or not
// encodable) becomes a failure for its id, and so does a request for which no thread can run.
//
// The conversation ends at the end of input (status 0), at a bad length, an unreadable frame or input
// ending inside a frame (status 65, nothing answered for it), or at a read error (status 74). Then
// nothing queued starts any more; drags and key scopes already running get up to 2 s to hand focus back
// and release the button, and the occlusion keep-alives are released.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "Engine/DriverEngine.h"
#include "Frames/FrameIO.h"
#include "Frames/FrameReader.h"
#include "Frames/FrameWriter.h"

namespace qel::driver {

class DriverServer {
public:
    static constexpr int exitEndOfInput = 0;
    static constexpr int exitBadFrame = 65;
    static constexpr int exitReadError = 74;
    static constexpr std::chrono::milliseconds drainBound{2000};

    DriverServer(FrameIO& input, FrameIO& output, const Platform& platform, std::int64_t generation);
    DriverServer(const DriverServer&) = delete;
    DriverServer& operator=(const DriverServer&) = delete;

    // Serves until the conversation ends; answers the exit status.
    int run();
    DriverEngine& engine() { return engine_; }

    static DriverFailure busyRefusal();
    static DriverFailure unscheduledRefusal();

private:
    void dispatch(DriverRequestFrame frame);
    void handle(const DriverRequestFrame& frame);
    void writeResponse(DriverResponseFrame response);
    // Queues a task on a lane; a task that cannot run is answered at once as a failure for `id`.
    void submit(const std::string& lane, std::int64_t id, std::function<void()> task);

    FrameReader reader_;
    FrameWriter writer_;
    DriverEngine engine_;
};

// AI_COMPUTER_DRIVER_GENERATION: an optional sign and decimal digits within signed 64 bits; anything
// else, and no value, is 1.
std::int64_t parseGeneration(const char* value);

// The program: standard input and output, the generation from the environment, the given platform.
// The server it makes lives until the process ends.
int runComputerDriver(const Platform& platform);

}  // namespace qel::driver
