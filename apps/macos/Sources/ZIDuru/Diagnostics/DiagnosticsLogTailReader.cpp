/*
 * Gathers the log text of a bundle in bounded pieces and drives the packing of the staged files.
 * The collecting functions choose files by subject and take the end of each through readTailSlice,
 * which applies the path policy, limits the bytes and trims a cut front. Where several pieces are
 * merged, they go to joinAndCapTail in an order that puts the text most worth keeping last, since
 * the cap cuts from the front. Sources that yield nothing are mostly reported as an empty
 * optional, while writing and archiving report failure by exception. For an archive, the files
 * must be on disk before runArchiver starts the external program on their folder.
 */
#include "Diagnostics/DiagnosticsLogTailReader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>

#include "Diagnostics/DiagnosticsManifest.h"
#include "Diagnostics/DiagnosticsPathPolicy.h"
#include "Diagnostics/Scrubber/Pipelines/ScrubberAbortReason.h"
#include "platform/crypto/Crypto.h"
#include "platform/json/DecodingError.h"
#include "platform/json/Json.h"
#include "platform/json/Writer.h"
#include "platform/text/Text.h"

// POSIX leaves this declaration to the program; runArchiver hands the environment on to the child.
extern char** environ;

namespace qel {

namespace fs = std::filesystem;

// Prefers an executable helper in the running program's own folder. If the link cannot be read or
// no such helper is there, the bare name is returned, which posix_spawnp looks up on PATH. Both
// forms get 2000 ms.
DiagnosticsArchiver DiagnosticsArchiver::standard() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path beside = self.parent_path() / "qel-diagnostics-zip";
        if (::access(beside.c_str(), X_OK) == 0) return {beside.string(), {}, std::chrono::milliseconds(2000)};
    }
    return {"qel-diagnostics-zip", {}, std::chrono::milliseconds(2000)};
}

namespace DiagnosticsLogTailReader {

namespace {

// How far into a cut tail a line break is looked for. If the first line is longer, its partial
// text is kept instead of giving up more than 4096 bytes.
constexpr std::size_t kCutWindow = 4096;

struct ServiceFile {
    const char* name;
    std::int64_t budget;
};
// The order here becomes the order of the joined text. Since the cap removes text from the front,
// service.log keeps its lines longest among the three.
constexpr ServiceFile kServiceFiles[] = {
    {"service.2.log", serviceRotatedTailBytes},
    {"service.1.log", serviceRotatedTailBytes},
    {"service.log", servicePrimaryTailBytes},
};

// Splits at line feeds and drops empty lines: "a\n\nb" gives "a" and "b". Text after the last line
// feed counts as a line too, and a carriage return stays part of its line.
std::vector<std::string> nonEmptyLines(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Without a further line feed, end is size() and start becomes size() + 1, which ends the
    // loop.
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace

// Reads at most maxBytes from the end of a file. No value means refused, not openable, not a
// regular file or failed while reading; an empty file gives an empty string instead. A cut slice
// is usually shorter than maxBytes, because its first partial line is removed.
std::optional<std::string> readTailSlice(const fs::path& file, std::int64_t maxBytes,
                                         const std::optional<fs::path>& dataDirectoryURL) {
    if (maxBytes <= 0 || DiagnosticsPathPolicy::isHardExcludedSource(file, dataDirectoryURL)) return std::nullopt;
    // Non-blocking open and a regular-file check: a pipe or device planted at a log's name never stalls
    // the export.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    // Closes the descriptor on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // The size is taken once, and the buffer is sized from it, so text appended during the read
    // does not make the slice grow.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end <= 0) return std::string();
    // With maxBytes 300, a file of 1000 bytes is read from offset 700 and one of 200 bytes from 0.
    const off_t start = end > maxBytes ? end - static_cast<off_t>(maxBytes) : 0;
    ::lseek(fd, start, SEEK_SET);
    std::string data(static_cast<std::size_t>(std::min<std::int64_t>(maxBytes, end)), '\0');
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        // The file became shorter after its size was taken; what was read so far is still used.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got == 0) return std::nullopt;
    data.resize(got);
    // The whole file fitted, so its first line is complete and must not be trimmed.
    if (end <= maxBytes) return data;
    // The slice may begin inside a line, so it continues after the first line feed. A cut that
    // falls exactly on a line start is not recognised and loses that line too.
    const auto lf = std::string_view(data).substr(0, std::min(data.size(), kCutWindow)).find('\n');
    if (lf != std::string_view::npos) return data.substr(lf + 1);
    // No line feed near the front: skip up to 3 continuation bytes, the most that a cut 4-byte
    // UTF-8 character can leave behind.
    std::size_t skip = 0;
    while (skip < 3 && skip < data.size() && text::isUtf8Continuation(static_cast<unsigned char>(data[skip]))) ++skip;
    return data.substr(skip);
}

// Joins the non-empty parts, adding a line feed where one is missing, then keeps the last
// maxBytes. "ab" and "cd" become "ab\ncd"; with a cap of 4 the tail is "b\ncd", which is trimmed
// to "cd".
std::string joinAndCapTail(const std::vector<std::string>& parts, std::int64_t maxBytes) {
    std::string joined;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        if (!joined.empty() && joined.back() != '\n') joined.push_back('\n');
        joined += part;
    }
    // A negative limit counts as 0 and would otherwise turn into a huge unsigned size.
    const auto cap = static_cast<std::size_t>(std::max<std::int64_t>(0, maxBytes));
    if (joined.size() <= cap) return joined;
    std::string tail = joined.substr(joined.size() - cap);
    const auto window = std::min(tail.size(), kCutWindow);
    const auto lf = std::string_view(tail).substr(0, window).find('\n');
    // A line feed that is the tail's last byte is not used, as cutting after it would leave
    // nothing; the partial line stays instead.
    if (lf != std::string_view::npos && lf + 1 < tail.size()) return tail.substr(lf + 1);
    return tail;
}

std::optional<std::string> collectShellTail(const std::optional<fs::path>& shellLogURL,
                                            const std::optional<fs::path>& dataDirectoryURL) {
    if (!shellLogURL || DiagnosticsPathPolicy::isHardExcludedSource(*shellLogURL, dataDirectoryURL)) return std::nullopt;
    std::string extension = shellLogURL->extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    // Builds the rotated name in the same folder: "shell.log" gives "shell.1.log".
    const fs::path rotated = shellLogURL->parent_path() / (shellLogURL->stem().string() + ".1." + extension);
    std::vector<std::string> parts;
    // The rotated file goes first, so the cap takes its text before that of the current log.
    // Either file may be missing.
    for (const auto& file : {rotated, *shellLogURL}) {
        auto tail = readTailSlice(file, shellTailPerFileBytes, dataDirectoryURL);
        if (tail && !tail->empty()) parts.push_back(std::move(*tail));
    }
    if (parts.empty()) return std::nullopt;
    return joinAndCapTail(parts, maxCombinedLogTailBytes);
}

// All or nothing: a missing key, a wrong type, a single element that is not a string or
// undecodable JSON gives an empty list, never part of the lines.
std::vector<std::string> extractBoundedLogRingLines(const std::optional<std::string>& snapshotJSON) {
    if (!snapshotJSON) return {};
    try {
        json::Parser parser;
        const auto root = parser.parse(*snapshotJSON);
        if (root.type() != json::Type::object) return {};
        const auto ring = root.find("boundedLogRing");
        if (!ring.valid() || ring.type() != json::Type::object) return {};
        const auto lines = ring.find("lines");
        if (!lines.valid() || lines.type() != json::Type::array) return {};
        std::vector<std::string> out;
        for (auto e : lines.elements()) {
            if (e.type() != json::Type::string) return {};
            out.emplace_back(e.getString());
        }
        return out;
    } catch (const json::DecodingError&) {
        return {};
    }
}

std::optional<std::string> collectServiceTail(const std::optional<fs::path>& logDir,
                                              const std::vector<std::string>& ringLines,
                                              const std::optional<std::string>& snapshotJSON,
                                              const std::optional<fs::path>& dataDirectoryURL) {
    std::vector<std::string> parts;
    if (logDir && !DiagnosticsPathPolicy::isHardExcludedSource(*logDir, dataDirectoryURL)) {
        for (const auto& file : kServiceFiles) {
            auto tail = readTailSlice(*logDir / file.name, file.budget, dataDirectoryURL);
            if (tail && !tail->empty()) parts.push_back(std::move(*tail));
        }
    }
    // Lines handed in directly win; the snapshot is parsed only when there are none.
    const std::vector<std::string> lines = !ringLines.empty() ? ringLines : extractBoundedLogRingLines(snapshotJSON);
    if (!lines.empty()) {
        std::set<std::string> seen;
        for (const auto& part : parts) {
            // The file text passes through text::withReplacements before the split, so ring lines
            // are compared with that form and not with the raw bytes.
            for (auto& line : nonEmptyLines(text::withReplacements(part))) seen.insert(std::move(line));
        }
        std::string selected;
        for (const auto& line : lines) {
            // insert both tests and remembers the line, so repeats within the ring are dropped as
            // well: a ring of a, b, a with b already in the files adds only one a.
            if (line.empty() || !seen.insert(line).second) continue;
            selected += line;
            selected.push_back('\n');
        }
        // Ring lines go last, where the cap reaches them only after the file text.
        if (!selected.empty()) parts.push_back(std::move(selected));
    }
    if (parts.empty()) return std::nullopt;
    return joinAndCapTail(parts, maxCombinedLogTailBytes);
}

// Reads one file, so nothing has to be joined. An empty log comes back as an empty string, where
// the other collectors give no value.
std::optional<std::string> collectComputerDriverTail(const std::optional<fs::path>& dataDir) {
    if (!dataDir) return std::nullopt;
    return readTailSlice(*dataDir / "computer" / "qel-computer-driver.log", computerDriverTailBytes,
                                  dataDir);
}

// Takes the two most recently modified logs of the folder and puts a header line above the tail of
// each. An unreadable folder or only empty logs give no value.
std::optional<std::string> collectBrowserWorkersTail(const std::optional<fs::path>& dataDir) {
    if (!dataDir) return std::nullopt;
    const fs::path folder = *dataDir / "computer" / "browser-workers";
    if (DiagnosticsPathPolicy::isHardExcludedSource(folder, dataDir)) return std::nullopt;
    struct Candidate {
        fs::path path;
        std::int64_t modifiedNs;
    };
    std::vector<Candidate> candidates;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        const fs::path p = it->path();
        const std::string name = p.filename().string();
        if (name.empty() || name.front() == '.') continue;
        if (p.extension() != ".log") continue;
        struct stat st {};
        // lstat does not follow links, so a symbolic link fails the regular-file test and is
        // skipped.
        if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Seconds and nanoseconds form one number, so files changed within the same second can
        // still be ordered.
        candidates.push_back({p, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.modifiedNs > b.modifiedNs; });
    if (candidates.size() > 2) candidates.resize(2);
    std::string out;
    // The list is sorted newest first; walking it backwards puts the newest tail at the end, which
    // the cap spares.
    for (auto c = candidates.rbegin(); c != candidates.rend(); ++c) {
        auto tail = readTailSlice(c->path, browserWorkerTailBytes, dataDir);
        if (!tail || tail->empty()) continue;
        // The header shows the first 4 bytes of the SHA-256 of the file's stem as 8 hex digits
        // instead of the name. Equal names give equal headers, so bundles can still be compared.
        const auto digest = crypto::sha256(c->path.stem().string());
        static constexpr char kHex[] = "0123456789abcdef";
        out += "=== profile-";
        for (int i = 0; i < 4; ++i) {
            // High half first, then low half: the byte 0x3f becomes "3f".
            out.push_back(kHex[digest[static_cast<std::size_t>(i)] >> 4]);
            out.push_back(kHex[digest[static_cast<std::size_t>(i)] & 15]);
        }
        out += " ===\n";
        out += *tail;
        // Lets the next header begin on a line of its own.
        if (out.back() != '\n') out.push_back('\n');
    }
    if (out.empty()) return std::nullopt;
    return joinAndCapTail({out}, browserWorkersCombinedCapBytes);
}

// Parses the text and writes one member out again as a JSON document of its own, so its layout
// follows diagnosticsWriterOptions and not the source. A member that is a string, number, boolean
// or null gives no value, as does any failure in parsing or writing.
std::optional<std::string> extractSubobjectJSON(const std::optional<std::string>& json, std::string_view key) {
    if (!json) return std::nullopt;
    try {
        json::Parser parser;
        const auto root = parser.parse(*json);
        if (root.type() != json::Type::object) return std::nullopt;
        const auto member = root.find(key);
        if (!member.valid() || (member.type() != json::Type::object && member.type() != json::Type::array)) {
            return std::nullopt;
        }
        json::Writer w(diagnosticsWriterOptions);
        w.value(member);
        return w.take();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void writeChunked64KiB(std::string_view data, const fs::path& file) {
    const fs::path folder = file.parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        // Folders created here are the owner's alone.
        std::vector<fs::path> missing;
        // Collects the missing folders from the deepest upwards; the next loop creates them in
        // reverse, parent before child. For a/b/c with only a present, a/b is created first and
        // then a/b/c.
        for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
            missing.push_back(p);
            // A root is its own parent, so the walk could not end there without this.
            if (p == p.parent_path()) break;
        }
        for (auto m = missing.rbegin(); m != missing.rend(); ++m) {
            // EEXIST is accepted because the folder may have appeared since the check.
            if (::mkdir(m->c_str(), 0700) != 0 && errno != EEXIST) {
                throw std::system_error(errno, std::generic_category(), "cannot create " + m->string());
            }
        }
    }
    // O_NOFOLLOW refuses a symbolic link as the last path component. The mode 0600 takes effect
    // only when the file is created; an existing file is emptied and keeps its mode.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw ScrubberAbort(ScrubberAbortReason::scrubberException);
    std::size_t offset = 0;
    while (offset < data.size()) {
        const std::size_t chunkEnd = std::min(data.size(), offset + static_cast<std::size_t>(streamChunkBytes));
        // write may accept fewer bytes than asked, so the rest of the chunk is offered again until
        // it is done.
        while (offset < chunkEnd) {
            const ssize_t n = ::write(fd, data.data() + offset, chunkEnd - offset);
            if (n < 0 && errno == EINTR) continue;
            // A result of 0 counts as a failure too, since repeating it could loop without
            // progress.
            if (n <= 0) {
                ::close(fd);
                throw ScrubberAbort(ScrubberAbortReason::scrubberException);
            }
            offset += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
}

namespace {

// Waits for the child up to `limit`; true when it ended (status stored), false on time-out.
bool waitWithLimit(pid_t pid, std::chrono::milliseconds limit, int& status) {
    // The steady clock is not moved by changes to the system time, so the limit stays a true
    // duration.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A pidfd becomes readable when the child ends, so poll can sleep until then. If the system
    // call fails, the loop checks again after at most 5 ms each time.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    while (true) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        // The child cannot be waited for, for example because it was already reaped elsewhere. A
        // status of -1 does not pass WIFEXITED, so runArchiver treats it as a failed run.
        if (done < 0 && errno != EINTR) {
            if (pidfd >= 0) ::close(pidfd);
            status = -1;
            return true;
        }
        // Checked after waitpid, so a child that has already ended counts as ended even at the
        // deadline. The cast rounds down: less than 1 ms left is a time-out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            if (pidfd >= 0) ::close(pidfd);
            return false;
        }
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
        } else {
            ::usleep(static_cast<useconds_t>(std::min<long long>(left.count(), 5) * 1000));
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    return true;
}

}  // namespace

// Runs the archiver with its leading arguments, then the source folder, then the output file, and
// returns only after a zero exit status. No shell is involved, so spaces in paths need no quoting.
void runArchiver(const fs::path& sourceDirectory, const fs::path& outputZip, const DiagnosticsArchiver& archiver) {
    std::vector<std::string> args;
    args.push_back(archiver.program);
    for (const auto& a : archiver.leadingArguments) args.push_back(a);
    args.push_back(sourceDirectory.string());
    args.push_back(outputZip.string());
    // These pointers refer into the strings of args, so args must be complete before this loop and
    // stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Connects the child's standard streams to /dev/null: it reads end of file at once, and its
    // messages are discarded, leaving the exit status as the only report.
    for (int fd = 0; fd <= 2; ++fd) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, archiver.program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (rc != 0) throw std::system_error(rc, std::generic_category(), "cannot start " + archiver.program);

    int status = 0;
    if (!waitWithLimit(pid, archiver.timeLimit, status)) {
        ::kill(pid, SIGKILL);
        // The killed child must still be reaped, or it would remain as a zombie; the loop repeats
        // if a signal interrupts the wait.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        throw ScrubberAbort(ScrubberAbortReason::cpuBudgetExceeded);
    }
    // An end by signal and a non-zero exit status are both failures.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw ScrubberAbort(ScrubberAbortReason::scrubberException);
}

}  // namespace DiagnosticsLogTailReader

}  // namespace qel
