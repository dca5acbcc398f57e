// The driver programs run as the shell runs them: spawned over pipes, spoken to in frames, every wait
// bounded.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "Desktop/DriverChild.h"
#include "Desktop/SimLog.h"
#include "Frames/FrameFormat.h"
#include "Server/AnswerQueue.h"
#include "Server/DriverServer.h"
#include "Server/TargetExecutors.h"
#include "Support/DriverAnswers.h"
#include "Support/Scenarios.h"
#include "Support/StallSimulator.h"
#include "platform/crypto/Crypto.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using sim::DriverChild;
using test::frame;

// A limit on waiting, not an expected duration. Further down the name is reused for a parameter of
// exitStatusWithin and for the answer queue's bound in the help test.
constexpr auto bound = 20s;

using test::hasResult;
using test::isReady;
using test::payloadOf;
using test::readFile;

TEST(DriverProgram, AnswersHelloAndProbeOverPipesAndExitsWhenInputCloses) {
    // The generation is handed over in the environment and has to come back in the ready event.
    DriverChild driver(QEL_DRIVER_BIN, {}, {"AI_COMPUTER_DRIVER_GENERATION=7"});
    ASSERT_TRUE(driver.started());
    auto ready = driver.next(bound);
    ASSERT_TRUE(isReady(ready));
    const auto& hello =
        std::get<DriverEvent::Ready>(std::get<DriverOutgoing::Event>(ready->value).payload.value).payload;
    EXPECT_EQ(hello.generation, 7);
    ASSERT_EQ(hello.capabilities.size(), 6u);
    // Here the driver has no usable desktop: every capability is listed but unavailable, and a
    // probe finds no window, which gives a targetGone failure without a message.
    for (const auto& capability : hello.capabilities) EXPECT_FALSE(capability.available) << capability.name;
    EXPECT_EQ(hello.capabilities[1].detail, std::optional<std::string>("missing private symbols"));

    driver.send(frame(1, DriverRequest::hello({99})));
    const auto answered = payloadOf<DriverResult::Hello>(driver.response(1, bound));
    ASSERT_TRUE(answered);
    // The client names version 99 and the driver answers with its own version, so a mismatch is
    // left for the client to see and is no failure.
    EXPECT_EQ(answered->protocolVersion, 2);
    driver.send(frame(2, DriverRequest::probe({{4242, 7}})));
    auto probe = driver.response(2, bound);
    ASSERT_TRUE(probe && probe->failure);
    EXPECT_EQ(probe->failure->code, DriverRefusalCode::targetGone);
    EXPECT_FALSE(probe->failure->message.has_value());

    // Closing the input is how a client asks the driver to end. The output ends first, then the
    // exit status can be collected.
    driver.closeInput();
    EXPECT_TRUE(driver.outputEnds(bound));
    EXPECT_EQ(driver.exitStatus(bound), std::optional<int>(0));
}

TEST(DriverProgram, WritesTheReadyEventFirstEvenWithRequestsWaiting) {
    test::TempDir dir;
    const auto scenario = dir.file("s.json", test::twoAppsScenario);
    DriverChild driver(QEL_DRIVER_SIM_BIN, {scenario});
    ASSERT_TRUE(driver.started());
    // Both requests are sent before anything is read, so they may already wait in the pipe when
    // the driver begins. The ready event still has to be the first frame out.
    driver.send(frame(1, DriverRequest::hello({2})));
    driver.send(frame(2, DriverRequest::probe({{200, 21}})));
    EXPECT_TRUE(isReady(driver.next(bound)));
    EXPECT_TRUE(driver.response(1, bound).has_value());
    EXPECT_TRUE(driver.response(2, bound).has_value());
}

// Raw bytes that no valid frame starts with. The name becomes part of the generated test's name,
// so it may hold only letters, digits and underscores.
struct BrokenInput {
    const char* name;
    std::string bytes;
};

class DriverProgramBrokenInput : public ::testing::TestWithParam<BrokenInput> {};

TEST_P(DriverProgramBrokenInput, EndsUnansweredWithDataErrorStatus) {
    DriverChild driver(QEL_DRIVER_BIN, {});
    ASSERT_TRUE(driver.started());
    // The ready event is taken off the output first, because it is sent whatever the input holds.
    ASSERT_TRUE(isReady(driver.next(bound)));
    driver.sendBytes(GetParam().bytes);
    // Nothing else is answered, even a request that follows the broken frame.
    driver.send(frame(9, DriverRequest::hello({2})));
    EXPECT_TRUE(driver.outputEnds(bound));
    EXPECT_EQ(driver.exitStatus(bound), std::optional<int>(65));
}

// The first two cases send a prefix without any body, so the length alone has to end the
// conversation: 67108865 is 64 MiB plus one byte. The last two have a correct length around a body
// that cannot be decoded.
INSTANTIATE_TEST_SUITE_P(
    Frames, DriverProgramBrokenInput,
    ::testing::Values(BrokenInput{"zeroLength", FrameFormat::prefix(0)},
                      BrokenInput{"overLimit", FrameFormat::prefix(67108865)},
                      BrokenInput{"unknownKind",
                                  FrameFormat::frame(R"({"id":1,"request":{"type":"reboot","payload":{}}})")},
                      BrokenInput{"notJson", FrameFormat::frame("{\"id\":")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DriverProgram, ReadsAFrameOfExactlyTheLimit) {
    DriverChild driver(QEL_DRIVER_BIN, {});
    ASSERT_TRUE(driver.started());
    ASSERT_TRUE(isReady(driver.next(bound)));
    std::string body = R"({"id":5,"request":{"type":"hello","payload":{"clientProtocolVersion":2}}})";
    // JSON allows blanks after the value, so padding brings the body to exactly the greatest
    // length without changing the request.
    body.append(FrameFormat::maxBodyLength - body.size(), ' ');
    driver.sendBytes(FrameFormat::frame(body));
    EXPECT_TRUE(driver.response(5, bound).has_value());
}

TEST(DriverSimulator, ProbesOfTwoPidsOverlapAndOnePidsRunInOrder) {
    test::TempDir dir;
    const auto scenario = dir.file("s.json", R"({
      "processes": [{"pid": 10, "hangsOnRead": true}, {"pid": 20}],
      "windows": [{"id": 1, "owner": 10, "bounds": {"x": 0, "y": 0, "width": 100, "height": 100}},
                  {"id": 2, "owner": 20, "bounds": {"x": 0, "y": 0, "width": 100, "height": 100}}]})");
    const auto release = dir.path("release");
    // Reads in pid 10 block until the release file exists, so the test decides when the first
    // probe may go on.
    DriverChild driver(QEL_DRIVER_SIM_BIN, {scenario, "--release-file", release});
    ASSERT_TRUE(isReady(driver.next(bound)));
    driver.send(frame(1, DriverRequest::probe({{10, 1}})));
    driver.send(frame(2, DriverRequest::probe({{10, 1}})));
    driver.send(frame(3, DriverRequest::probe({{20, 2}})));
    // Pid 20 is answered while pid 10's first probe is still blocked in the application.
    auto first = driver.next(bound);
    ASSERT_TRUE(first.has_value());
    const auto* response = std::get_if<DriverOutgoing::Response>(&first->value);
    ASSERT_NE(response, nullptr);
    // The last request sent is answered first, because the two pids do not wait for each other.
    EXPECT_EQ(response->payload.id, 3);
    // The temporary stream is closed at the end of this statement, so the file is in place before
    // the next wait. Requests 1 and 2 share a pid and therefore come back in the order sent.
    std::ofstream(release) << "go";
    auto second = driver.next(bound);
    auto third = driver.next(bound);
    ASSERT_TRUE(second && third);
    EXPECT_EQ(std::get<DriverOutgoing::Response>(second->value).payload.id, 1);
    EXPECT_EQ(std::get<DriverOutgoing::Response>(third->value).payload.id, 2);
}

// A press that hangs is given up at its deadline, but the call itself cannot be taken back. Its
// pid therefore refuses work until the call returns, while requests that name no application are
// still served.
TEST(DriverSimulator, HungPressIsCancelledAtItsDeadlineAndItsPidIsBusyUntilItReturns) {
    test::TempDir dir;
    const auto scenario = dir.file("s.json", test::twoAppsScenario);
    const auto release = dir.path("release");
    DriverChild driver(QEL_DRIVER_SIM_BIN, {scenario, "--release-file", release});
    ASSERT_TRUE(isReady(driver.next(bound)));
    const DriverTarget notes{100, 11};
    driver.send(frame(1, DriverRequest::snapshot({notes, std::nullopt, std::nullopt})));
    const auto snapshot = payloadOf<DriverResult::Snapshot>(driver.response(1, bound));
    ASSERT_TRUE(snapshot);
    std::string stuck;
    for (const auto& e : snapshot->elements) {
        // An element token is the snapshot id, ".e" and the element's index. Finding the index by
        // identifier keeps the test independent of the order of elements in the scenario.
        if (e.identifier == std::optional<std::string>("stuck"))
            stuck = snapshot->snapshotId + ".e" + std::to_string(e.index);
    }
    ASSERT_FALSE(stuck.empty());

    // The last argument is the action's own deadline of 50 ms, which the stuck press is certain to
    // pass because nothing releases it before the release file is written.
    driver.send(frame(2, test::performRequest(notes, DriverPrimitive::axAction(stuck, DriverAXActionKind::press),
                                              {DriverRoute::axAction}, 50)));
    auto cancelled = driver.response(2, bound);
    ASSERT_TRUE(cancelled && cancelled->failure);
    EXPECT_EQ(cancelled->failure->code, DriverRefusalCode::cancelled);
    EXPECT_EQ(cancelled->failure->message,
              std::optional<std::string>("AX action exceeded the deadline and is still running"));
    // The press had already gone to the application, so the client must not assume that nothing
    // happened. The refusal of request 3 below says the opposite, since that request never
    // started.
    EXPECT_TRUE(cancelled->failure->mayHaveDispatched);

    driver.send(frame(3, DriverRequest::snapshot({notes, std::nullopt, std::nullopt})));
    auto busy = driver.response(3, bound);
    ASSERT_TRUE(busy && busy->failure);
    EXPECT_EQ(busy->failure->code, DriverRefusalCode::cancelled);
    EXPECT_EQ(busy->failure->message, std::optional<std::string>("target pid is busy with a prior stuck action"));
    EXPECT_FALSE(busy->failure->mayHaveDispatched);
    // A hello belongs to no application, so the busy pid does not hold it up.
    driver.send(frame(4, DriverRequest::hello({2})));
    EXPECT_TRUE(hasResult(driver.response(4, bound)));

    std::ofstream(release) << "go";
    // Once the press returns the pid is served again; until then each try is refused at once.
    EXPECT_TRUE(test::servedAgain(driver, DriverRequest::snapshot({notes, std::nullopt, std::nullopt}), 100, bound));
}

TEST(DriverSimulator, SnapshotPerformSnapshotTypesIntoTheField) {
    test::TempDir dir;
    const auto scenario = dir.file("s.json", test::twoAppsScenario);
    const auto log = dir.path("events.jsonl");
    // The second argument names a file in which the simulated desktop records the input it
    // receives, one JSON entry per line.
    DriverChild driver(QEL_DRIVER_SIM_BIN, {scenario, log});
    ASSERT_TRUE(isReady(driver.next(bound)));
    const DriverTarget notes{100, 11};
    driver.send(frame(1, DriverRequest::snapshot({notes, std::nullopt, std::nullopt})));
    const auto before = payloadOf<DriverResult::Snapshot>(driver.response(1, bound));
    ASSERT_TRUE(before);
    driver.send(frame(2, test::performRequest(notes, DriverPrimitive::text("milk"), {DriverRoute::text})));
    const auto performed = payloadOf<DriverResult::Perform>(driver.response(2, bound));
    ASSERT_TRUE(performed);
    EXPECT_EQ(performed->receipt.route, DriverRoute::text);
    // The receipt tells whether key focus had to be moved for the typing and whether the person's
    // window got it back. The log checks below confirm the same from the desktop's side.
    ASSERT_TRUE(performed->receipt.keyScope.has_value());
    EXPECT_TRUE(performed->receipt.keyScope->used);
    EXPECT_EQ(performed->receipt.keyScope->userWindowRestored, std::optional<bool>(true));
    driver.send(frame(3, DriverRequest::snapshot({notes, std::nullopt, std::nullopt})));
    const auto after = payloadOf<DriverResult::Snapshot>(driver.response(3, bound));
    ASSERT_TRUE(after);
    // Every snapshot gets a new id, even of the same window, so tokens from the earlier one cannot
    // be mistaken for tokens of this one.
    EXPECT_NE(before->snapshotId, after->snapshotId);
    std::optional<std::string> value;
    for (const auto& e : after->elements) {
        if (e.identifier == std::optional<std::string>("field")) value = e.value;
    }
    EXPECT_EQ(value, std::optional<std::string>("milk"));

    // Each key event went out once, privately, and the focus records came back to the notes window 12.
    driver.closeInput();
    // The log is read only after the driver has exited, so all entries are in it. An assertion is
    // used because a log from a driver that failed would make the checks below meaningless.
    ASSERT_EQ(driver.exitStatus(bound), std::optional<int>(0));
    std::ifstream lines(log);
    int keyEvents = 0;
    std::vector<std::pair<std::int64_t, bool>> focusRecords;
    for (std::string line; std::getline(lines, line);) {
        const auto entry = decodeLogEntry(line);
        if (entry.kind == "event" && (entry.type == std::optional<std::string>("keyDown") ||
                                      entry.type == std::optional<std::string>("keyUp"))) {
            ++keyEvents;
            EXPECT_EQ(entry.via, std::optional<std::string>("private"));
            EXPECT_EQ(entry.text, std::optional<std::string>("milk"));
        }
        if (entry.kind == "record" && entry.type == std::optional<std::string>("focus")) {
            focusRecords.emplace_back(*entry.windowId, *entry.focused);
        }
    }
    // One key down and one key up, each carrying the whole text "milk": short text goes out as one
    // pair and not as a pair per letter.
    EXPECT_EQ(keyEvents, 2);
    // The notes app is frontmost and holds key focus itself: no bracketing, so one focus, one undo, one hand-back.
    EXPECT_EQ(focusRecords, (std::vector<std::pair<std::int64_t, bool>>{{11, true}, {11, false}, {12, true}}));
}

// The number of threads of a running process.
int threadsOf(pid_t pid) {
    // Linux lists a process's thread count in this file.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // "Threads:" is eight characters long, and stoi skips the blanks before the number. When
        // the process is gone or the line is absent, the result is -1.
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    }
    return -1;
}

// Probes of `count` pids that own no window (ids 1 to count), each answered targetGone; `after` is sent
// behind them with the next id.
void probeUnknownPids(DriverChild& driver, int count, std::optional<DriverRequest> after = std::nullopt) {
    // All probes are sent before any answer is read, so they pile up in the driver. The answer to
    // `after` is left for the caller to read. A failed assertion in here leaves only this helper
    // and not the calling test.
    for (int i = 0; i < count; ++i) driver.send(frame(i + 1, DriverRequest::probe({{1000 + i, 7}})));
    if (after) driver.send(frame(count + 1, *after));
    for (int i = 0; i < count; ++i) {
        auto answer = driver.response(i + 1, bound);
        ASSERT_TRUE(answer && answer->failure) << i;
        EXPECT_EQ(answer->failure->code, DriverRefusalCode::targetGone);
    }
}

// The last argument redirects standard input and standard error to paths. A failed read is not the
// same as the end of input: the ready event still goes out, but the status is 74 and not 0.
TEST(DriverProgram, AReadErrorOnItsInputEndsWithAnErrorStatus) {
    test::TempDir dir;
    const auto errors = dir.path("stderr");
    // A directory opens for reading, but reading it fails (EISDIR).
    DriverChild driver(QEL_DRIVER_BIN, {}, {}, {dir.root(), errors});
    ASSERT_TRUE(driver.started());
    EXPECT_TRUE(isReady(driver.next(bound)));
    EXPECT_TRUE(driver.outputEnds(bound));
    EXPECT_EQ(driver.exitStatus(bound), std::optional<int>(74));
    EXPECT_EQ(readFile(errors), "");
}

// Spawns `program` with standard input `in` and standard output `out`, closing every other descriptor of
// this process in the child; its pid, or -1.
pid_t spawnOver(const char* program, int in, int out) {
    const pid_t pid = fork();
    // The parent returns here with the child's pid, or with -1 when the fork failed; everything
    // below runs in the child. It uses _exit and not exit, so that it neither flushes the parent's
    // buffered output a second time nor runs its exit handlers.
    if (pid != 0) return pid;
    // Copies made by dup2 do not inherit the close-on-exec flag, so descriptors 0 and 1 survive
    // the exec although the pipes were opened with O_CLOEXEC.
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(127);
    // A copy of the input pipe's write end left open in the child would keep it from ever seeing
    // the end of its own input.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
}

// Its exit status within `bound`, killing it past that; -1 when it did not exit by itself.
int exitStatusWithin(pid_t pid, std::chrono::milliseconds bound) {
    // The deadline is computed once, in the loop's first clause, and then only compared.
    for (const auto until = std::chrono::steady_clock::now() + bound; std::chrono::steady_clock::now() < until;) {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child still runs. A child ended by a signal
        // has no exit status and is reported as -1.
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(5ms);  // waiting for the exit, not timing it
    }
    kill(pid, SIGKILL);
    // The killed child still has to be collected, or it would stay behind as a zombie.
    waitpid(pid, nullptr, 0);
    return -1;
}

// The driver is passed the write end of a pipe this process keeps writing to (one open file description,
// shared), and the read end of its input pipe, kept too: however it ends, both descriptions' flags are
// as they were, and a write of 1 MiB to the shared pipe afterwards goes out whole.
TEST(DriverProgram, LeavesTheStandardStreamsItSharesAsItFoundThem) {
    // The bad frame's four zero bytes are given with an explicit length, because a string made
    // from the literal alone would end at the first zero.
    const struct {
        const char* name;
        std::string input;
        int status;
        int outputFlags;  // set on the shared output before the driver starts
    } cases[] = {
        {"the end of input", FrameFormat::frame(DriverCoding::encode(frame(1, DriverRequest::hello({2})))),
         driver::DriverServer::exitEndOfInput, 0},
        {"a bad frame", std::string("\0\0\0\0", 4), driver::DriverServer::exitBadFrame, 0},
        {"an output found non-blocking", FrameFormat::frame(DriverCoding::encode(frame(1, DriverRequest::hello({2})))),
         driver::DriverServer::exitEndOfInput, O_NONBLOCK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int in[2], out[2];
        // Close-on-exec keeps these descriptors out of the driver, apart from the two that
        // spawnOver places on its standard streams.
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        if (c.outputFlags != 0) {
            // The flag is added to those already set, since F_SETFL replaces the whole set.
            ASSERT_EQ(fcntl(out[1], F_SETFL, fcntl(out[1], F_GETFL) | c.outputFlags), 0);
        }
        // Both sets of flags are taken after the case's own flag is set, so in the non-blocking
        // case O_NONBLOCK must still be there afterwards. They belong to the open pipe end that
        // the driver shares, so a change made there would show here.
        const int inputFlags = fcntl(in[0], F_GETFL);
        const int outputFlags = fcntl(out[1], F_GETFL);
        const pid_t pid = spawnOver(QEL_DRIVER_BIN, in[0], out[1]);
        ASSERT_GT(pid, 0);
        // The input, then its end; the answers are few and small enough for the pipe.
        ASSERT_EQ(write(in[1], c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
        // With this end closed no writer is left, and the driver meets the end of its input.
        close(in[1]);
        EXPECT_EQ(exitStatusWithin(pid, bound), c.status);
        // This process kept its own copies of both ends, which is why the flags can still be read
        // once the driver is gone.
        EXPECT_EQ(fcntl(in[0], F_GETFL), inputFlags);
        EXPECT_EQ(fcntl(out[1], F_GETFL), outputFlags);
        // The non-blocking case is left out, since such a pipe may rightly take only part of a
        // large write.
        if (c.outputFlags == 0) {
            // Drained beside the write, which then goes out whole.
            std::size_t drained = 0;
            // A pipe holds far less than 1 MiB by default, so without a reader the blocking write
            // below would never return.
            std::thread reader([&] {
                char buffer[65536];
                for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) drained += static_cast<std::size_t>(n);
            });
            const std::string mebibyte(1 << 20, 'm');
            EXPECT_EQ(write(out[1], mebibyte.data(), mebibyte.size()), static_cast<ssize_t>(mebibyte.size()));
            // This is the last write end, and closing it gives the reader its end of file. Joining
            // before this close would wait for good.
            close(out[1]);
            reader.join();
            // The driver's own answers are still in the pipe and are drained as well, so the total
            // may exceed the mebibyte. Reading the count needs no lock, because the thread has
            // been joined.
            EXPECT_GE(drained, mebibyte.size());
        } else {
            close(out[1]);
        }
        close(in[0]);
        close(out[0]);
    }
}

TEST(DriverProgram, HelpNamesTheExitStatuses) {
    test::TempDir dir;
    const auto out = dir.path("help");
    // Help goes to standard output; reading it from a file keeps the frame reader out of it.
    const std::string command = std::string(QEL_DRIVER_BIN) + " --help > " + out + " 2>&1";
    // The shell passes on the program's own status, so 0 also says that asking for help is not an
    // error.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto text = readFile(out);
    EXPECT_NE(text.find("0 at the end of input"), std::string::npos) << text;
    EXPECT_NE(text.find("65 for a bad length"), std::string::npos) << text;
    EXPECT_NE(text.find("74 when standard input cannot be read"), std::string::npos) << text;
    // The expected text is built from the server's constants, so changing a number without
    // rewriting the help fails here.
    EXPECT_NE(text.find(std::to_string(driver::DriverServer::exitRestoreLost) +
                        " when standard input cannot be read, and when memory"),
              std::string::npos)
        << text;
    // What a client that does not read meets, with the server's own numbers.
    const auto bound = driver::AnswerQueue::defaultBound;
    // Shifting right by 20 turns bytes into whole MiB, the unit the help uses.
    EXPECT_NE(text.find("at most " + std::to_string(bound.count) + " requests (and " +
                        std::to_string(bound.bytes >> 20) + " MiB of"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("while " + std::to_string(bound.bytes >> 20) + " MiB of answers wait"), std::string::npos)
        << text;
    // Work under way when the answers fill their bound still adds its answer: one per request the lanes
    // may run at once, whatever the number of applications.
    const auto running = driver::TargetExecutors::maxThreads + driver::TargetExecutors::maxReleased;
    EXPECT_NE(text.find("work already under way still adds its answer, up to " + std::to_string(running) +
                        " applications' at once"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("more than " + std::to_string(bound.count) + " requests before reading any answer waits for good"),
              std::string::npos)
        << text;
    // The bound is kept in milliseconds and the help states whole seconds.
    const auto drain = std::to_string(driver::DriverServer::drainBound.count() / 1000) + " s";
    EXPECT_NE(text.find("running ones get " + drain + " to"), std::string::npos) << text;
    EXPECT_NE(text.find("at least every " + drain), std::string::npos) << text;
}

// The simulator on the two-app desktop with its standard error in a file; at the end of its input it
// must exit 0 having written nothing there.
struct QuietSimulator {
    // The driver starts as part of construction, so options have to be given here and cannot be
    // added later.
    explicit QuietSimulator(const std::vector<std::string>& options = {})
        : driver(QEL_DRIVER_SIM_BIN, arguments(options), {}, {"", errors}) {}
    std::vector<std::string> arguments(const std::vector<std::string>& options) const {
        // The scenario comes first on the command line and the options follow it.
        std::vector<std::string> out{scenario};
        out.insert(out.end(), options.begin(), options.end());
        return out;
    }
    // Call this last: it closes the input, so nothing can be sent afterwards. The error file is
    // read once the exit has been waited for, when nothing more can be written to it.
    void expectCleanEnd() {
        driver.closeInput();
        EXPECT_EQ(driver.exitStatus(bound), std::optional<int>(0));
        EXPECT_EQ(readFile(errors), "");
    }

    // The order of these members matters. They are initialised as declared, and the driver's
    // arguments use `scenario` and `errors`, which in turn need `dir`. Moving `driver` up would
    // pass strings that do not exist yet. On destruction the driver goes first, before the
    // directory it works in.
    test::TempDir dir;
    std::string scenario = dir.file("s.json", test::twoAppsScenario);
    std::string errors = dir.path("stderr");
    DriverChild driver;
};

TEST(DriverSimulator, ProbesOfManyPidsAreAllAnsweredOnABoundedNumberOfThreads) {
    QuietSimulator run;
    auto& driver = run.driver;
    ASSERT_TRUE(isReady(driver.next(bound)));
    constexpr int pids = 300;
    // The probe of the real window 21 goes behind the 300 unknown pids and must still succeed,
    // which shows that the lanes come free again for later applications.
    probeUnknownPids(driver, pids, DriverRequest::probe({{200, 21}}));
    EXPECT_TRUE(hasResult(driver.response(pids + 1, bound)));
    // The main thread and at most the lanes' bound, not one thread per pid ever named.
    const int threads = threadsOf(driver.pid());
    EXPECT_GE(threads, 1);
    // The extra one is the main thread. The upper limit is taken from the executors, so the test
    // follows a change of it.
    EXPECT_LE(threads, 1 + static_cast<int>(driver::TargetExecutors::maxThreads));
    run.expectCleanEnd();
}

TEST(DriverSimulator, WithoutThreadsEachRequestIsAnsweredAsAFailureForItsId) {
    // With a limit of zero no worker can start. The driver has to stay up and report this per
    // request, so that each client call gets its own answer.
    QuietSimulator run({"--thread-limit", "0"});
    auto& driver = run.driver;
    ASSERT_TRUE(isReady(driver.next(bound)));
    driver.send(frame(1, DriverRequest::hello({2})));
    driver.send(frame(2, DriverRequest::probe({{100, 11}})));
    driver.send(frame(3, DriverRequest::snapshot({{200, 21}, std::nullopt, std::nullopt})));
    // A hello needs no thread at all.
    EXPECT_TRUE(test::hasResult(driver.response(1, bound)));
    for (std::int64_t id = 2; id <= 3; ++id) {
        auto answer = driver.response(id, bound);
        ASSERT_TRUE(answer && answer->failure) << id;
        EXPECT_EQ(answer->failure->code, DriverRefusalCode::internalError);
        EXPECT_EQ(answer->failure->message, std::optional<std::string>("no thread could start to run the request"));
        // The work never began, so a client may send the request again without doing something
        // twice.
        EXPECT_FALSE(answer->failure->mayHaveDispatched);
    }
    run.expectCleanEnd();
}

// The one thread there is serves the applications: hello and cancel between the probes take none.
TEST(DriverSimulator, ControlRequestsTakeNoThreadFromTheApplications) {
    QuietSimulator run({"--thread-limit", "1"});
    auto& driver = run.driver;
    ASSERT_TRUE(isReady(driver.next(bound)));
    constexpr int probes = 50;
    // Each round uses three ids: 1, 2 and 3 in the first, then 4, 5 and 6. The cancel names the
    // probe sent just before it, and that probe must still come back with its result.
    for (int i = 0; i < probes; ++i) {
        driver.send(frame(3 * i + 1, DriverRequest::hello({2})));
        driver.send(frame(3 * i + 2, DriverRequest::probe({{100, 11}})));
        driver.send(frame(3 * i + 3, DriverRequest::cancel({3 * i + 2})));
    }
    for (int i = 0; i < probes; ++i) {
        EXPECT_TRUE(test::hasResult(driver.response(3 * i + 1, bound))) << i;
        EXPECT_TRUE(payloadOf<DriverResult::Probe>(driver.response(3 * i + 2, bound))) << i;
        EXPECT_TRUE(test::hasResult(driver.response(3 * i + 3, bound))) << i;
    }
    run.expectCleanEnd();
}

TEST(DriverSimulator, OneThreadServesEveryPidInTurnAndRefusesOnlyTheCallThatNeedsASecond) {
    QuietSimulator run({"--thread-limit", "1"});
    auto& driver = run.driver;
    ASSERT_TRUE(isReady(driver.next(bound)));
    // With one thread the fifty pids have to take turns on it; a lane that kept its thread would
    // leave the later ones unanswered.
    probeUnknownPids(driver, 50);
    // The press needs its own thread besides the lane's: refused before anything is pressed.
    const DriverTarget notes{100, 11};
    // The probes above used the ids 1 to 50, so these requests start at 100 to keep every id
    // distinct.
    driver.send(frame(100, DriverRequest::snapshot({notes, std::nullopt, std::nullopt})));
    const auto snapshot = payloadOf<DriverResult::Snapshot>(driver.response(100, bound));
    ASSERT_TRUE(snapshot);
    std::string ok;
    for (const auto& e : snapshot->elements) {
        if (e.identifier == std::optional<std::string>("ok")) {
            ok = snapshot->snapshotId + ".e" + std::to_string(e.index);
        }
    }
    driver.send(frame(101, test::performRequest(notes, DriverPrimitive::axAction(ok, DriverAXActionKind::press),
                                                {DriverRoute::axAction})));
    auto refused = driver.response(101, bound);
    ASSERT_TRUE(refused && refused->failure);
    EXPECT_EQ(refused->failure->code, DriverRefusalCode::internalError);
    // Refusing before the press goes out is what makes this flag false, unlike a press given up at
    // its deadline.
    EXPECT_FALSE(refused->failure->mayHaveDispatched);
    // The pid is not left busy.
    driver.send(frame(102, DriverRequest::snapshot({notes, std::nullopt, std::nullopt})));
    // A pid marked busy would be refused here, so this success shows that the failed start of the
    // press left no mark behind.
    EXPECT_TRUE(hasResult(driver.response(102, bound)));
    run.expectCleanEnd();
}

// Two applications are typed into at once, each on its own lane: both texts go out whole, and key focus
// ends where the person had it (notes' window 12), not on the window the other scope made key.
TEST(DriverSimulator, TwoApplicationsAreTypedIntoAtOnce) {
    test::StallSimulator run(test::twoAppsScenario);
    auto& driver = run.driver;
    ASSERT_TRUE(isReady(driver.next(bound)));
    // Different letters for the two applications make any text that reaches the wrong one visible.
    // Both requests are sent before either answer is awaited, so the typing can overlap.
    const std::string notesText(2000, 'a'), mailText(2000, 'b');
    driver.send(frame(1, test::performRequest({100, 11}, DriverPrimitive::text(notesText), {DriverRoute::text})));
    driver.send(frame(2, test::performRequest({200, 21}, DriverPrimitive::text(mailText), {DriverRoute::text})));
    EXPECT_TRUE(payloadOf<DriverResult::Perform>(driver.response(1, bound)));
    EXPECT_TRUE(payloadOf<DriverResult::Perform>(driver.response(2, bound)));
    std::map<std::int64_t, std::string> typed;
    std::optional<std::pair<std::int64_t, bool>> lastFocus;
    for (const auto& entry : run.input()) {
        if (entry.kind == "event" && entry.type == std::optional<std::string>("keyDown") && entry.text) {
            // Only key downs are added up, because a key up carries the same text and would double
            // it. Joining the pieces per pid gives the whole text however it was split into
            // events.
            typed[*entry.pid] += *entry.text;
        }
        if (entry.kind == "record" && entry.type == std::optional<std::string>("focus")) {
            // Each record replaces the one before, so the value left at the end is the final state
            // of key focus.
            lastFocus.emplace(*entry.windowId, *entry.focused);
        }
    }
    EXPECT_EQ(typed[100], notesText);
    EXPECT_EQ(typed[200], mailText);
    EXPECT_EQ(lastFocus, std::make_optional(std::make_pair(std::int64_t{12}, true)));
}

// Decodes the whole image and not just its header, so the pixel data has to be readable as well.
// The width is returned and the height goes out through the reference.
unsigned decodeJpegSize(const std::string& bytes, unsigned& height) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // The output size is settled only once decompression has started, so the row cannot be
    // allocated earlier.
    std::vector<unsigned char> row(info.output_width * info.output_components);
    // Reading a line advances output_scanline, which ends the loop. All lines have to be read
    // before jpeg_finish_decompress may be called.
    while (info.output_scanline < info.output_height) {
        unsigned char* p = row.data();
        jpeg_read_scanlines(&info, &p, 1);
    }
    const unsigned width = info.output_width;
    height = info.output_height;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return width;
}

TEST(DriverSimulator, CaptureOfAWideWindowDecodesAtTheBoundedSize) {
    test::TempDir dir;
    const auto scenario = dir.file("s.json", R"({
      "processes": [{"pid": 10}],
      "windows": [{"id": 5, "owner": 10, "bounds": {"x": 0, "y": 0, "width": 1000, "height": 500}, "scale": 2,
                   "color": "#336699"}]})");
    DriverChild driver(QEL_DRIVER_SIM_BIN, {scenario});
    ASSERT_TRUE(isReady(driver.next(bound)));
    driver.send(frame(1, DriverRequest::capture({{10, 5}, std::nullopt})));
    const auto capture = payloadOf<DriverResult::Capture>(driver.response(1, bound));
    ASSERT_TRUE(capture);
    // At scale 2 the window of 1000 by 500 points has 2000 by 1000 pixels. It is reduced to 1280
    // pixels wide, and the height follows in proportion: 1000 * 1280 / 2000 = 640.
    EXPECT_EQ(capture->pixelWidth, 1280);
    EXPECT_EQ(capture->pixelHeight, 640);
    // The factor describes the delivered image and not the screen: 1280 pixels over 1000 points
    // gives 1.28, where the window's own scale is 2. A client needs it to turn image positions
    // into window positions.
    EXPECT_DOUBLE_EQ(capture->scaleFactor, 1.28);
    auto jpeg = crypto::base64Decode(capture->jpegBase64);
    ASSERT_TRUE(jpeg.has_value());
    unsigned height = 0;
    // The size stated in the answer is checked against the image itself, since the two could
    // differ.
    EXPECT_EQ(decodeJpegSize(*jpeg, height), 1280u);
    EXPECT_EQ(height, 640u);
}

}  // namespace
}  // namespace qel
