#pragma once
// The driver's conversation on its two descriptors. The ready event is the first frame out, written
// before any input is read. The read loop decodes each request, tests the busy mark of its pid and
// queues it: hello, cancel, busy refusals and out-of-range targets on the control queue, the rest on the
// target pid's queue, so a slow application never delays another. Each request gets one response,
// written whole under the writer's lock; a response the frame cannot carry (over 64 MiB, or not
// encodable) becomes a failure for its id.
//
// The conversation ends at the end of input (status 0) or at a bad length or an unreadable frame
// (status 65, nothing answered for it). Either way, drags and key scopes in progress get up to 2 s to
// hand focus back and release the button before the occlusion keep-alives are released; queued requests
// are not awaited.

#include <chrono>
#include <cstdint>

#include "Engine/DriverEngine.h"
#include "Frames/FrameIO.h"
#include "Frames/FrameReader.h"
#include "Frames/FrameWriter.h"
#include "Platform/Threads.h"

namespace qel::driver {

class DriverServer {
public:
    static constexpr int exitEndOfInput = 0;
    static constexpr int exitBadFrame = 65;
    static constexpr std::chrono::milliseconds drainBound{2000};

    DriverServer(FrameIO& input, FrameIO& output, Platform& platform, std::int64_t generation);
    DriverServer(const DriverServer&) = delete;
    DriverServer& operator=(const DriverServer&) = delete;

    // Serves until the conversation ends; answers the exit status.
    int run();
    DriverEngine& engine() { return engine_; }

    static DriverFailure busyRefusal();

private:
    void dispatch(DriverRequestFrame frame);
    void handle(const DriverRequestFrame& frame);
    void writeResponse(DriverResponseFrame response);

    FrameReader reader_;
    FrameWriter writer_;
    DriverEngine engine_;
    SerialQueue control_{"qel.computer.driver.control"};
};

// AI_COMPUTER_DRIVER_GENERATION: an optional sign and decimal digits within signed 64 bits; anything
// else, and no value, is 1.
std::int64_t parseGeneration(const char* value);

// The program: standard input and output, the generation from the environment, the given platform.
int runComputerDriver(Platform& platform);

}  // namespace qel::driver
