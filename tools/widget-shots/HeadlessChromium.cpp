/*
 * Runs a browser as a child process and drives it with JSON messages over two pipes. The
 * constructor opens a page, attaches to it and keeps the session id that later page commands
 * carry. Commands go through call, which sends one and reads until the answer with the same id
 * arrives, showing each message to noteEvent so that a load event is not lost. Callers use load
 * first, then evaluate and screenshot on the page it left open. One deadline, fixed at
 * construction, covers all waiting for answers.
 */
#include "HeadlessChromium.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "platform/crypto/Crypto.h"
#include "platform/json/Writer.h"

extern char** environ;

namespace qel::shots {

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// Quotes and escapes the text, so that URLs and scripts can be spliced into the hand-built
// messages.
std::string jsonText(std::string_view text) {
    std::string out;
    json::appendQuoted(out, text);
    return out;
}

std::string number(double value) { return json::formatNumber(value); }

// A descriptor moved above the range the child's dup2 targets use, closed on exec.
int high(int fd) {
    // Takes the lowest free descriptor from 10 up. If childOut sat at 3, the child's first dup2
    // would replace it with childIn before the second could copy it to 4.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    if (moved < 0) fail("cannot move a pipe descriptor");
    return moved;
}

}  // namespace

HeadlessChromium::HeadlessChromium(const Options& options) : deadline_(options.deadline) {
    int commands[2];
    int answers[2];
    // Close-on-exec keeps the parent's ends out of the browser. If it inherited the write end of
    // commands, closing toBrowser_ would not give it end of input.
    if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) fail("cannot make pipes");
    const int childIn = high(commands[0]);
    toBrowser_ = high(commands[1]);
    fromBrowser_ = high(answers[0]);
    const int childOut = high(answers[1]);

    std::vector<std::string> args{options.program,
                                  "--headless",
                                  "--disable-gpu",
                                  "--no-sandbox",
                                  "--no-first-run",
                                  "--no-default-browser-check",
                                  "--disable-extensions",
                                  "--disable-background-networking",
                                  "--hide-scrollbars",
                                  "--force-color-profile=srgb",
                                  "--remote-debugging-pipe",
                                  "--user-data-dir=" + options.userDataDir.string(),
                                  "about:blank"};
    std::vector<char*> argv;
    // These pointers refer to the strings in args, so args must not change until posix_spawn has
    // returned.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, options.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added, so 1 is already the log when it is copied to
    // 2.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The copies made by dup2 do not carry close-on-exec, so 3 and 4 stay open in the browser
    // while the originals close.
    posix_spawn_file_actions_adddup2(&actions, childIn, 3);
    posix_spawn_file_actions_adddup2(&actions, childOut, 4);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so the browser's helpers can be ended with it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's own pid its group id, which is why shutdown can signal -pid_.
    posix_spawnattr_setpgroup(&attributes, 0);
    const int spawned = ::posix_spawn(&pid_, options.program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(childIn);
    ::close(childOut);
    if (spawned != 0) {
        pid_ = -1;
        fail("cannot start " + options.program);
    }

    try {
        // This call and the next address the browser itself, as session_ is still empty.
        auto target = call("Target.createTarget", R"({"url":"about:blank"})", false);
        const auto targetId = target.root().find("result").find("targetId");
        if (!targetId.valid()) fail("the browser made no page");
        // With flatten, page messages share this pipe and carry a top-level sessionId, the form
        // that call builds.
        auto attached = call("Target.attachToTarget",
                             R"({"targetId":)" + jsonText(targetId.getString()) + R"(,"flatten":true})", false);
        const auto session = attached.root().find("result").find("sessionId");
        if (!session.valid()) fail("the browser gave no page session");
        session_ = std::string(session.getString());
        // Turns on page events. Without it Page.loadEventFired would not arrive and load would
        // wait until the deadline.
        call("Page.enable", "{}");
    } catch (...) {
        // No destructor runs for a constructor that throws: end the browser here.
        shutdown();
        throw;
    }
}

HeadlessChromium::~HeadlessChromium() { shutdown(); }

void HeadlessChromium::shutdown() {
    if (pid_ > 0) {
        try {
            // Id 0 is not used by call, which counts from 1, and the answer is not awaited. A
            // failed send is ignored because the steps below end the browser anyway.
            send(R"({"id":0,"method":"Browser.close"})");
        } catch (const std::exception&) {
        }
        // The pipe ends when the browser has gone; wait for that, bounded.
        const auto until = std::min(deadline_, std::chrono::steady_clock::now() + std::chrono::seconds(5));
        char sink[4096];
        while (std::chrono::steady_clock::now() < until) {
            // The clock is read again after the loop's check, so left can be 0 or negative. A
            // negative timeout would make poll wait without limit; the floor of 1 ms prevents
            // that.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{fromBrowser_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 1))) <= 0) break;
            // Leftover messages are read and dropped; 0 means the browser's end of the pipe is
            // closed.
            if (::read(fromBrowser_, sink, sizeof sink) <= 0) break;
        }
        int status = 0;
        // A result of 0 means the browser has not exited yet. The whole group is then killed, and
        // the second waitpid collects the browser so that no zombie stays.
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    // With these members at -1, a second call does nothing.
    pid_ = -1;
    if (toBrowser_ >= 0) ::close(toBrowser_);
    if (fromBrowser_ >= 0) ::close(fromBrowser_);
    toBrowser_ = -1;
    fromBrowser_ = -1;
}

void HeadlessChromium::send(const std::string& message) {
    std::string bytes = message;
    bytes.push_back('\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the message, so the loop resumes at done. Of 70001 bytes,
        // a first write of 65536 leaves 4465.
        const ssize_t n = ::write(toBrowser_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("the browser stopped reading");
        done += static_cast<std::size_t>(n);
    }
}

// Serves messages from buffer_ before reading more, since one read can bring several messages or
// only part of one. If a NUL follows {"id":1} in the buffer, end is 8: those 8 characters are
// parsed, 9 are erased, and the rest waits for the next call.
json::Document HeadlessChromium::next() {
    for (;;) {
        const auto end = buffer_.find('\0');
        if (end != std::string::npos) {
            const std::string message = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return json::Document::parse(message);
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline_) fail("the browser did not answer in time");
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now).count();
        pollfd p{fromBrowser_, POLLIN, 0};
        // Less than a millisecond left is cut to 0, which would make poll return at once and the
        // loop spin; it waits at least 1 ms instead.
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left, 1)));
        if (ready < 0 && errno == EINTR) continue;
        // After a timeout the loop returns to the deadline check, which throws.
        if (ready <= 0) continue;
        char chunk[65536];
        const ssize_t n = ::read(fromBrowser_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("the browser closed its pipe");
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

json::Document HeadlessChromium::call(std::string_view method, std::string_view params, bool inPage) {
    const std::int64_t id = nextId_++;
    std::string message = R"({"id":)" + std::to_string(id) + R"(,"method":)" + jsonText(method) + R"(,"params":)" +
                          std::string(params);
    // The session id directs the command to the page; without it the browser itself handles the
    // command.
    if (inPage) message += R"(,"sessionId":)" + jsonText(session_);
    message += "}";
    send(message);
    for (;;) {
        json::Document answer = next();
        // Done before the id check, because an event can arrive ahead of the awaited answer and
        // would otherwise be dropped unseen.
        noteEvent(answer);
        const auto answerId = answer.root().find("id");
        // While waiting for id 5, an event without an id or an answer with id 4 is skipped.
        if (!answerId.valid() || answerId.type() != json::Type::int64 || answerId.getInt64() != id) continue;
        const auto error = answer.root().find("error");
        if (error.valid()) {
            const auto text = error.find("message");
            fail(std::string(method) + " failed: " +
                 (text.valid() && text.type() == json::Type::string ? std::string(text.getString()) : "no reason"));
        }
        return answer;
    }
}

// Does not look at the session id, so a load event from any attached page counts; the constructor
// attaches to one.
void HeadlessChromium::noteEvent(const json::Document& message) {
    const auto method = message.root().find("method");
    if (method.valid() && method.type() == json::Type::string && method.getString() == "Page.loadEventFired") {
        loaded_ = true;
    }
}

void HeadlessChromium::load(const std::string& url, int width, double scale) {
    // Set before navigating, so the page is laid out at this width from the start. The height of
    // 800 does not limit pictures, as screenshot can capture beyond the viewport.
    call("Emulation.setDeviceMetricsOverride", R"({"width":)" + std::to_string(width) + R"(,"height":800,"deviceScaleFactor":)" +
                                                   number(scale) + R"(,"mobile":false})");
    // Loaded once the load event has fired and the fonts are ready.
    loaded_ = false;
    // The flag is cleared before this call because the load event may arrive while call still
    // waits for its answer; clearing it later could erase that event.
    call("Page.navigate", R"({"url":)" + jsonText(url) + "}");
    while (!loaded_) noteEvent(next());
    // evaluate asks the browser to await promises, so this returns only when the fonts are ready.
    evaluate("document.fonts.ready.then(() => 'ready')");
}

std::string HeadlessChromium::evaluate(std::string_view expression) {
    auto answer = call("Runtime.evaluate",
                       R"({"expression":)" + jsonText(expression) + R"(,"returnByValue":true,"awaitPromise":true})");
    // The outer result belongs to the protocol answer, the inner one describes the script's value.
    const auto value = answer.root().find("result").find("result").find("value");
    if (!value.valid() || value.type() != json::Type::string) {
        const auto exception = answer.root().find("result").find("exceptionDetails");
        if (exception.valid()) fail("the page script failed: " + std::string(expression.substr(0, 80)));
        // A value that is not a string, such as 5 or undefined, gives an empty string if no
        // exception details came with it.
        return {};
    }
    return std::string(value.getString());
}

std::string HeadlessChromium::screenshot(const CardRect& area) {
    // The clip is in page points and its scale of 1 adds no zoom. After load with scale 2, an area
    // of 300 by 200 gives a picture of 600 by 400 pixels.
    const std::string clip = R"({"x":)" + number(area.x) + R"(,"y":)" + number(area.y) + R"(,"width":)" +
                             number(area.width) + R"(,"height":)" + number(area.height) + R"(,"scale":1})";
    auto answer = call("Page.captureScreenshot",
                       R"({"format":"png","optimizeForSpeed":true,"captureBeyondViewport":true,"fromSurface":true,"clip":)" + clip + "}");
    const auto data = answer.root().find("result").find("data");
    if (!data.valid() || data.type() != json::Type::string) fail("the browser sent no picture");
    auto bytes = crypto::base64Decode(data.getString());
    if (!bytes) fail("the browser sent a picture that is not Base64");
    return *std::move(bytes);
}

}  // namespace qel::shots
