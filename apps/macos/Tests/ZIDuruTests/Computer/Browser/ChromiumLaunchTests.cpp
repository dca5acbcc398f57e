// The managed launch rules against a real browser: Debian's Chromium started with our arguments on a
// fresh profile, its port file read by our reader, its version endpoint fetched on loopback, and the
// debugger address it reports checked by our matcher. Skipped where no Chromium is installed
// (scripts/bootstrap installs it).

#include "Computer/Browser/ManagedChromeLaunch.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/json/Record.h"

extern char** environ;

namespace qel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kChromium = "/usr/bin/chromium";

// The one member these tests need from the version endpoint's JSON answer, which carries others as
// well.
struct VersionReply {
    std::string webSocketDebuggerUrl;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&VersionReply::webSocketDebuggerUrl>("webSocketDebuggerUrl"));
    }
};

// Never negative, because poll treats a negative timeout as waiting forever.
int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// None means the file could not be opened. A file that exists but is still empty gives an empty
// string, which the port reader then has to reject.
std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits, woken by the directory's changes, until the port file reads; at most until the deadline.
std::optional<DevToolsActivePort> waitForPortFile(const fs::path& profile, Clock::time_point deadline) {
    const fs::path file = profile / ManagedChromeLaunch::activePortFile;
    // Non-blocking, so the loop that empties the event queue ends when nothing is left instead of
    // hanging.
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0) return std::nullopt;
    // The directory is watched because the file does not exist yet. Adding the watch before the
    // first read closes the gap between them: a file written in between is either read at once or
    // leaves an event that wakes the poll.
    inotify_add_watch(watch, profile.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE);
    std::optional<DevToolsActivePort> port;
    while (true) {
        if (const auto text = readFile(file)) port = DevToolsActivePort::fromContents(*text);
        // Tested after the read, so the file is tried at least once even if the deadline has
        // already passed. A half-written file yields no port and simply leads to another round.
        if (port || remainingMs(deadline) == 0) break;
        pollfd p{watch, POLLIN, 0};
        ::poll(&p, 1, std::min(remainingMs(deadline), 1000));  // a missed event costs a second at most
        char drain[4096];
        // The events themselves do not matter, since the file is read again anyway. Left in the
        // queue, they would make each later poll return immediately and turn the wait into a busy
        // loop.
        while (::read(watch, drain, sizeof drain) > 0) {
        }
    }
    ::close(watch);
    return port;
}

// The whole answer is in: headers and as many body bytes as Content-Length says.
bool complete(const std::string& response) {
    const std::size_t bodyAt = response.find("\r\n\r\n");
    if (bodyAt == std::string::npos) return false;
    std::string headers = response.substr(0, bodyAt);
    // Header names are case-insensitive in HTTP. Lowering each character keeps the length, so
    // positions stay valid.
    for (char& c : headers) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = headers.find("\r\ncontent-length:");
    if (at == std::string::npos) return false;  // read to the end of the stream
    // 17 is the length of the searched text, line break and colon included; stoul skips the blank
    // after it and stops at the line's end.
    const std::size_t length = std::stoul(headers.substr(at + 17));
    // The 4 is the blank line's "\r\n\r\n". With bodyAt 100 and a length of 50, the answer is
    // complete from 154 bytes on.
    return response.size() - (bodyAt + 4) >= length;
}

// GET over loopback HTTP/1.1, the connection closed after the answer; the body, or none.
std::optional<std::string> httpGet(std::int64_t port, const std::string& path, Clock::time_point deadline) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    // At least one second, because a zero timeout means no limit for these socket options. The
    // limit applies to each call: with 29500 ms left, every receive may wait up to 29 s.
    timeval timeout{std::max(1, remainingMs(deadline) / 1000), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string response;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
        // MSG_NOSIGNAL turns a connection closed by the peer into an error return, where SIGPIPE
        // would otherwise end the whole test program.
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            ssize_t n;
            // Stops as soon as the announced body is in, without waiting for the server to close.
            // A closed stream, an error or a timeout ends the loop too.
            while (!complete(response) && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
                response.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    ::close(fd);
    const std::size_t bodyAt = response.find("\r\n\r\n");
    // A failed connect or send leaves the response empty, so those cases also end here as none.
    if (!response.starts_with("HTTP/1.") || bodyAt == std::string::npos) return std::nullopt;
    return response.substr(bodyAt + 4);
}

// Owns a temporary profile directory and the browser process running on it. A test calls start
// once; TearDown then stops the process before deleting the directory.
class ChromiumLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        // TearDown still runs after a skip. It then finds pid_ at 0 and profile_ empty, and does
        // nothing.
        if (::access(kChromium, X_OK) != 0) GTEST_SKIP() << "no " << kChromium << " (scripts/bootstrap installs it)";
        char name[] = "/tmp/qel-chromium-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        profile_ = name;
    }
    void TearDown() override {
        // The check matters because kill with -0 would signal the test program's own process
        // group.
        if (pid_ > 0) {
            ::kill(-pid_, SIGTERM);  // the browser's own process group, which it leads
            // The browser gets ten seconds to exit by itself, checked every 50 ms, and is then
            // killed. It is reaped either way, so no zombie remains.
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            int status = 0;
            while (::waitpid(pid_, &status, WNOHANG) == 0) {
                if (remainingMs(deadline) == 0) {
                    ::kill(-pid_, SIGKILL);
                    ::waitpid(pid_, &status, 0);
                    break;
                }
                ::poll(nullptr, 0, 50);
            }
            ::kill(-pid_, SIGKILL);  // helpers that outlived the browser
        }
        // Comes after the processes are stopped, as a running browser would keep writing into the
        // directory. Errors are ignored so that cleanup cannot fail a test.
        if (!profile_.empty()) {
            std::error_code ignored;
            fs::remove_all(profile_, ignored);
        }
    }

    void start(const std::vector<std::string>& arguments) {
        std::vector<std::string> all{kChromium, "--headless=new", "--disable-gpu", "--disable-background-networking"};
        // Chromium refuses to run as root with its sandbox on, as is common in containers.
        if (::geteuid() == 0) all.emplace_back("--no-sandbox");
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // These pointers refer into the strings of all, so that vector must not change from here
        // until the spawn.
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 makes the child the leader of a new group whose id equals its pid. TearDown
        // relies on this when it signals -pid_ to reach the helper processes as well.
        posix_spawnattr_setpgroup(&attributes, 0);
        const int rc = ::posix_spawn(&pid_, kChromium, &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ASSERT_EQ(rc, 0);
    }

    fs::path profile_;
    pid_t pid_ = 0;
};

TEST_F(ChromiumLaunch, PortFileVersionEndpointAndLock) {
    start(ManagedChromeLaunch::arguments(profile_.string(), std::string_view("about:blank")));
    // One deadline covers both the wait for the port file and the fetch, so a slow start leaves
    // less time for the answer.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    const auto port = waitForPortFile(profile_, deadline);
    ASSERT_TRUE(port) << "no readable " << ManagedChromeLaunch::activePortFile << " within 30 s";
    EXPECT_TRUE(port->browserPath.starts_with("/devtools/browser/"));

    const auto version = port->versionURL();
    ASSERT_TRUE(version);
    ASSERT_EQ(version->host, std::optional<std::string>("127.0.0.1"));
    const auto body = httpGet(static_cast<std::int64_t>(*version->portNumber()), version->path, deadline);
    ASSERT_TRUE(body) << "no answer from " << *version->build();
    const auto reply = json::decode<VersionReply>(*body);
    const std::string address = reply.webSocketDebuggerUrl;
    EXPECT_TRUE(port->matches(address)) << address;

    const std::string portText = ":" + std::to_string(port->port);
    // Swaps the first occurrence of one part. If the part is absent, the address comes back
    // unchanged and still matches, so the EXPECT_FALSE checks below fail visibly instead of
    // passing by accident.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string out = address;
        const auto at = out.find(from);
        if (at != std::string::npos) out.replace(at, from.size(), to);
        return out;
    };
    // Port 65535 has no valid successor, so 1 is used there.
    EXPECT_FALSE(port->matches(replaced(portText, ":" + std::to_string(port->port == 65535 ? 1 : port->port + 1))));
    EXPECT_FALSE(port->matches(replaced("127.0.0.1", "127.0.0.2")));
    EXPECT_FALSE(port->matches(replaced("ws://", "wss://")));

    std::error_code error;
    const fs::path lock = profile_ / ManagedChromeLaunch::singletonLock;
    // symlink_status looks at the link itself. The target is a text naming host and pid, not an
    // existing path, so following it would find nothing.
    if (fs::is_symlink(fs::symlink_status(lock, error))) {
        const fs::path target = fs::read_symlink(lock, error);
        ASSERT_FALSE(error);
        // The pid in the lock must be the one posix_spawn returned, which ties the lock to this
        // very process.
        EXPECT_EQ(ManagedChromeLaunch::lockOwner(target.string()), std::optional<std::int32_t>(pid_)) << target;
    }
}

}  // namespace
}  // namespace qel
