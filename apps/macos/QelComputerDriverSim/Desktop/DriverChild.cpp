/*
 * Runs a driver at the far end of two pipes, or lends those ends to a server in this process, and
 * exchanges protocol frames with it. Output is read by a single function that feeds the decoder
 * and queues complete frames; the waiting calls take frames from that queue and read more until
 * their deadline. The queue and the end-of-output flag are shared by those calls without a lock,
 * so one thread at a time should use them. Closing the input tells the driver that no more
 * requests follow, which is why destruction begins there.
 */
#include "Desktop/DriverChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace qel::sim {

namespace {
// The driver's input pipe and output pipe; nothing stays open when either fails.
// A driver that has ended closes its input: writing to it then fails with EPIPE instead of killing the caller.
bool openPipes(int (&in)[2], int (&out)[2]) {
    // This applies to the whole process and outlasts the object. Ignored signals stay ignored
    // across exec, so the driver starts with SIGPIPE ignored too.
    signal(SIGPIPE, SIG_IGN);
    // Close-on-exec keeps the raw pipe ends out of the driver; the copies made by dup2 onto 0 and
    // 1 stay open. Otherwise the driver would hold the writing end of its own input and never see
    // it end.
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) == 0) return true;
    close(in[0]);
    close(in[1]);
    return false;
}
}  // namespace

DriverChild::DriverChild(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment, const Streams& streams) {
    int in[2], out[2];
    // On failure here or at the spawn, pid_ stays -1 and started() reports false; nothing is
    // thrown.
    if (!openPipes(in, out)) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (streams.inputFrom.empty()) {
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, streams.inputFrom.c_str(), O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (!streams.errorsTo.empty()) {
        posix_spawn_file_actions_addopen(&actions, 2, streams.errorsTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so program must be a path to the file.
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The driver has its own copies now. Keeping out[1] open here would prevent end of file from
    // ever showing on fromChild_.
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        return;
    }
    pid_ = pid;
    toChild_ = in[1];
    fromChild_ = out[0];
    io_ = new DescriptorFrameIO(toChild_);
    writer_ = new FrameWriter(*io_);
}

// All four ends stay open in this process. Since pid_ remains -1, started() is false and
// exitStatus() gives nothing.
DriverChild::DriverChild(InProcess) {
    int in[2], out[2];
    if (!openPipes(in, out)) return;
    serverInput_ = in[0];
    toChild_ = in[1];
    fromChild_ = out[0];
    serverOutput_ = out[1];
    io_ = new DescriptorFrameIO(toChild_);
    writer_ = new FrameWriter(*io_);
}

DriverChild::~DriverChild() {
    // End of input lets a driver finish by itself; it gets up to five seconds, then is killed and
    // reaped so no zombie remains. Its output pipe is closed only after that, so its last writes
    // still have a reader.
    closeInput();
    for (int fd : {serverInput_, serverOutput_}) {
        if (fd >= 0) close(fd);
    }
    if (pid_ > 0 && !status_) {
        if (!exitStatus(std::chrono::milliseconds(5000))) {
            kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    if (fromChild_ >= 0) close(fromChild_);
    // The writer was built on *io_, so it goes first.
    delete writer_;
    delete io_;
}

void DriverChild::send(const DriverRequestFrame& frame) {
    if (writer_) writer_->write(frame);
}

// Repeats after short writes and interruptions. Any other error, such as EPIPE from a driver that
// has ended, drops the rest silently.
void DriverChild::sendBytes(const std::string& bytes) {
    std::size_t done = 0;
    while (toChild_ >= 0 && done < bytes.size()) {
        const auto n = write(toChild_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void DriverChild::closeInput() {
    if (toChild_ >= 0) {
        close(toChild_);
        toChild_ = -1;
    }
}

// True means only that the read did not fail or end, not that a frame is complete. After false,
// next() and response() check ended_ and the clock to tell a finished wait from one worth
// repeating.
bool DriverChild::fill(std::chrono::steady_clock::time_point deadline) {
    if (ended_ || fromChild_ < 0) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{fromChild_, POLLIN, 0};
    // The cap keeps the value within int. With a bound of 90 seconds the first poll may time out
    // after 60, and next() or response() then calls again for the remaining 30.
    const int ready = poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
    if (ready <= 0) return false;
    char buffer[65536];
    const auto n = read(fromChild_, buffer, sizeof buffer);
    // End of file and read errors other than an interruption both count as the end of the output,
    // for good.
    if (n <= 0) {
        if (n < 0 && errno == EINTR) return true;
        ended_ = true;
        return false;
    }
    auto out = decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    // One read can complete several frames or none; they are queued in the order they arrived.
    for (auto& frame : out.frames) pending_.push_back(std::move(frame));
    return true;
}

std::optional<DriverOutgoing> DriverChild::next(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // Queued frames are served first, even with a bound of zero or after the output has ended.
    while (pending_.empty()) {
        if (!fill(deadline) && (ended_ || std::chrono::steady_clock::now() >= deadline)) break;
    }
    if (pending_.empty()) return std::nullopt;
    auto frame = std::move(pending_.front());
    pending_.pop_front();
    return frame;
}

std::optional<DriverResponseFrame> DriverChild::response(std::int64_t id, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (auto* r = std::get_if<DriverOutgoing::Response>(&it->value); r && r->payload.id == id) {
                // Copied before the erase, because r points into the queued element.
                auto out = r->payload;
                pending_.erase(it);
                return out;
            }
        }
        if (!fill(deadline) && (ended_ || std::chrono::steady_clock::now() >= deadline)) return std::nullopt;
    }
}

bool DriverChild::outputEnds(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!ended_) {
        const auto before = pending_.size();
        if (!fill(deadline) && !ended_) return false;
        // Any new frame settles the answer at once, while bytes that complete no frame let the
        // wait go on. Frames queued before the call also make the result false, through the last
        // line.
        if (pending_.size() != before) return false;
    }
    return pending_.empty();
}

std::optional<int> DriverChild::exitStatus(std::chrono::milliseconds bound) {
    // A reaped process cannot be waited for again, so the first status is kept for later calls.
    if (status_) return status_;
    if (pid_ <= 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        int status = 0;
        const auto rc = waitpid(pid_, &status, WNOHANG);
        if (rc == pid_) {
            // A death by signal is reported as 128 plus its number, so SIGKILL (9) gives 137.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        // The clock is checked after waitpid, so even a bound of zero looks once.
        if (rc < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polling the child's end, not timing it
    }
}

}  // namespace qel::sim
