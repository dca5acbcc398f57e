#pragma once
// A driver process started the way the desktop shell starts it: posix_spawn with its standard input and
// output on pipes. Requests go out through the protocol's frame writer; what comes back is read through
// the protocol's decoder, every wait bounded by a deadline.

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Frames/FrameDecoder.h"
#include "Frames/FrameIO.h"
#include "Frames/FrameWriter.h"

namespace qel::sim {

class DriverChild {
public:
    // Where the child's other streams go: standard input from a file instead of the pipe (nothing is
    // then sent), standard error into a file instead of the caller's.
    struct Streams {
        std::string inputFrom;
        std::string errorsTo;
    };

    // Starts `program` with `arguments`; `environment` entries ("NAME=value") are added to the caller's.
    DriverChild(const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment = {}, const Streams& streams = {});
    // A driver this process runs itself (a server in a test): no program starts; the server reads
    // serverInput() and writes serverOutput(), both closed here when the child goes.
    struct InProcess {};
    explicit DriverChild(InProcess);
    int serverInput() const { return serverInput_; }
    int serverOutput() const { return serverOutput_; }
    ~DriverChild();
    DriverChild(const DriverChild&) = delete;
    DriverChild& operator=(const DriverChild&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    void send(const DriverRequestFrame& frame);
    // Raw bytes on the driver's input (broken frames).
    void sendBytes(const std::string& bytes);
    void closeInput();

    // The next frame out, or nothing when none came within `bound` or the output ended.
    std::optional<DriverOutgoing> next(std::chrono::milliseconds bound);
    // The response with this id (other frames read on the way are kept for later calls).
    std::optional<DriverResponseFrame> response(std::int64_t id, std::chrono::milliseconds bound);
    // Whether the output ended (end of file) within `bound` with no further frame.
    bool outputEnds(std::chrono::milliseconds bound);
    // The exit status, or nothing when the process did not end within `bound`.
    std::optional<int> exitStatus(std::chrono::milliseconds bound);

private:
    bool fill(std::chrono::steady_clock::time_point deadline);  // one read; false on timeout or end

    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    int serverInput_ = -1;
    int serverOutput_ = -1;
    bool ended_ = false;
    std::optional<int> status_;
    DescriptorFrameIO* io_ = nullptr;
    FrameWriter* writer_ = nullptr;
    FrameDecoder decoder_;
    std::deque<DriverOutgoing> pending_;
};

}  // namespace qel::sim
