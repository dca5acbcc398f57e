#pragma once
// The shell's own log: JSON lines {"ts","level","cat","msg"} in one file kept small by numbered rotation
// (shell.log, shell.1.log, … shell.<maxFiles-1>.log, newest first; files 0600).
// enqueue() only copies the record into a ring of preallocated slots under a short lock; encoding and
// file work happen in batches on the writer's serial queue. A full ring refuses records and counts them;
// the next batch ends with one overflow line {"level":"warn","cat":"diagnostics",
// "msg":"shell_log_ring_overflow","dropped":N}. Nothing is ever reported to the caller: file failures
// lose the affected batch. After a failed write the next batch starts on a fresh line.
//
// Blocks on the queue hold the writer weakly: once it is gone they do nothing. flush() and close()
// called from the queue itself drain inline instead of waiting for a block that cannot start.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Diagnostics/InlineText64.h"
#include "Diagnostics/ShellLogQueue.h"
#include "platform/enums/RawValues.h"
#include "platform/time/Time.h"

namespace qel {

// Owns the log file's descriptor, the size check and the rotation. Used only on the writer's queue,
// except that close and destruction take the descriptor out from other threads.
class ShellLogFileSink {
public:
    ShellLogFileSink(std::filesystem::path logFileURL, std::int64_t maxFileBytes, std::int64_t maxFiles);
    ~ShellLogFileSink();
    ShellLogFileSink(const ShellLogFileSink&) = delete;
    ShellLogFileSink& operator=(const ShellLogFileSink&) = delete;

    void writeBatch(std::string_view data);
    // Takes the descriptor out (-1 left behind) and closes it.
    void closeDescriptor();

    // File number k of the rotation: 0 is the log itself, k >= 1 is <stem>.<k>.<extension>.
    static std::filesystem::path numberedFile(const std::filesystem::path& logFile, std::int64_t k);

private:
    int prepareDescriptor(std::size_t incomingBytes);
    void rotateFiles();
    int openLog();
    int takeDescriptor();

    const std::filesystem::path logFileURL_;
    const std::int64_t maxFileBytes_;
    const std::int64_t maxFiles_;
    std::mutex fdMutex_;
    int fd_ = -1;
    // A write failed part-way through a line: the file may end without a line feed.
    bool lineOpen_ = false;
};

class ShellLogWriter {
public:
    enum class Level { debug, info, warn, error, fault };

    static constexpr std::int64_t defaultCapacity = 256;
    static constexpr std::int64_t maxMessageUTF8Bytes = 384;
    static constexpr std::int64_t immediateFlushThreshold = 64;
    static constexpr std::int64_t defaultMaxFileBytes = 2097152;
    static constexpr std::int64_t defaultMaxFiles = 5;

    // Preconditions (a programming error of the caller; std::invalid_argument otherwise): capacity a
    // power of two >= 1, maxFileBytes >= 1024, maxFiles >= 2. No file is opened until the first batch.
    // `queue` and `clock` default to the writer's own thread and the system clock.
    ShellLogWriter(std::filesystem::path logFileURL, std::int64_t capacity, std::int64_t maxFileBytes,
                   std::int64_t maxFiles, std::chrono::nanoseconds coalesceDelay,
                   std::shared_ptr<ShellLogQueue> queue = nullptr, std::shared_ptr<const time::Clock> clock = nullptr);
    // Marks the writer closed and closes the file; records still pending are lost.
    ~ShellLogWriter();
    ShellLogWriter(const ShellLogWriter&) = delete;
    ShellLogWriter& operator=(const ShellLogWriter&) = delete;

    void enqueue(Level level, std::string_view category, std::string_view message);
    // Writes everything pending; true when that finished within the timeout (always true once closed).
    bool flush(std::chrono::nanoseconds timeout);
    // Writes everything pending, closes the file and refuses later records.
    void close(std::chrono::nanoseconds timeout);

    const std::filesystem::path& logFileURL() const { return logFileURL_; }
    std::int64_t capacity() const { return capacity_; }
    std::int64_t maxFileBytes() const { return maxFileBytes_; }
    std::int64_t maxFiles() const { return maxFiles_; }
    std::chrono::nanoseconds coalesceDelay() const { return coalesceDelay_; }

    // development: <dataDirectory>/logs/shell.log; otherwise <home>/Library/Logs/AI/shell.log.
    static std::filesystem::path defaultLogURL(const std::filesystem::path& dataDirectory,
                                               const std::filesystem::path& homeDirectory, bool isDevelopment);

private:
    struct Core;
    const std::filesystem::path logFileURL_;
    const std::int64_t capacity_;
    const std::int64_t maxFileBytes_;
    const std::int64_t maxFiles_;
    const std::chrono::nanoseconds coalesceDelay_;
    std::shared_ptr<ShellLogQueue> queue_;
    std::shared_ptr<Core> core_;
};

template <>
struct RawValues<ShellLogWriter::Level> {
    static constexpr std::string_view name = "Level";
    using E = ShellLogWriter::Level;
    static constexpr auto entries = std::to_array<RawEntry<E>>(
        {{E::debug, "debug"}, {E::info, "info"}, {E::warn, "warn"}, {E::error, "error"}, {E::fault, "fault"}});
};

}  // namespace qel
