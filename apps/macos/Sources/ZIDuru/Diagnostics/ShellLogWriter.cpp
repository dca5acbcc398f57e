/*
 * Writes the shell's log in two halves: callers put records into a ring in memory, and blocks on a
 * serial queue turn them into JSON lines and append them to a rotated file. enqueue() arranges a
 * drain, delayed so that records gather, or at once for a fault or a well-filled ring. drain()
 * empties the ring under the mutex, then encodes and writes without it, so callers do not wait for
 * the disk. flush() and close() queue a drain of their own and wait for it up to a timeout. The
 * ring, the pending flush and the closed flag share one mutex; the descriptor has its own.
 */
#include "Diagnostics/ShellLogWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "Diagnostics/MonotonicTimestampAnchor.h"
#include "Diagnostics/Scrubber/Rules/ScrubberRules.h"
#include "platform/json/Writer.h"
#include "platform/text/Text.h"

namespace qel {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------------
// Sink

ShellLogFileSink::ShellLogFileSink(fs::path logFileURL, std::int64_t maxFileBytes, std::int64_t maxFiles)
    : logFileURL_(std::move(logFileURL)), maxFileBytes_(maxFileBytes), maxFiles_(maxFiles) {}

ShellLogFileSink::~ShellLogFileSink() { closeDescriptor(); }

fs::path ShellLogFileSink::numberedFile(const fs::path& logFile, std::int64_t k) {
    if (k == 0) return logFile;
    std::string extension = logFile.extension().string();
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    return logFile.parent_path() / (logFile.stem().string() + "." + std::to_string(k) + "." + extension);
}

// Swapping in -1 under the lock hands the descriptor to one caller, so two threads closing at once
// cannot close the same number twice.
int ShellLogFileSink::takeDescriptor() {
    std::lock_guard lock(fdMutex_);
    return std::exchange(fd_, -1);
}

void ShellLogFileSink::closeDescriptor() {
    const int fd = takeDescriptor();
    if (fd >= 0) ::close(fd);
}

int ShellLogFileSink::openLog() {
    // No following a link planted at the log's name: the log is ours alone.
    const int fd = ::open(logFileURL_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    const int flags = ::fcntl(fd, F_GETFD);
    // The close-on-exec flag is added to the flags already set, which F_SETFD would otherwise
    // replace.
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    std::lock_guard lock(fdMutex_);
    fd_ = fd;
    return fd;
}

void ShellLogFileSink::rotateFiles() {
    // The descriptor follows the file through a rename, so keeping it open would send later lines
    // to shell.1.log.
    closeDescriptor();
    ::unlink(numberedFile(logFileURL_, maxFiles_ - 1).c_str());
    // Goes from the oldest down so that no file lands on one still to be moved. With maxFiles_ 5,
    // shell.4.log is deleted, then 3 becomes 4, 2 becomes 3, 1 becomes 2 and shell.log becomes
    // shell.1.log. A missing number is skipped.
    for (std::int64_t i = maxFiles_ - 2; i >= 0; --i) {
        const fs::path from = numberedFile(logFileURL_, i);
        struct stat st {};
        if (::lstat(from.c_str(), &st) != 0) continue;
        const fs::path to = numberedFile(logFileURL_, i + 1);
        ::unlink(to.c_str());
        ::rename(from.c_str(), to.c_str());
    }
}

// Answers a descriptor for the file now at the log's name, rotating first when the batch would
// push it past the limit, or -1 when it cannot be opened.
int ShellLogFileSink::prepareDescriptor(std::size_t incomingBytes) {
    int fd = -1;
    {
        std::lock_guard lock(fdMutex_);
        fd = fd_;
    }
    const auto incoming = static_cast<std::int64_t>(incomingBytes);
    if (fd < 0) {
        struct stat st {};
        // With a limit of 1024, a file of 900 bytes and a batch of 200, 900 > 824 rotates. An
        // empty file is not rotated, so a batch larger than the limit still gets written, whole,
        // into a fresh file.
        if (::lstat(logFileURL_.c_str(), &st) == 0 && st.st_size > 0 && st.st_size > maxFileBytes_ - incoming) {
            rotateFiles();
        }
        return openLog();
    }
    struct stat open {};
    struct stat named {};
    // The log may have been deleted, moved or replaced by another process while open. Inode and
    // device are compared together because an inode number is unique only within its device.
    const bool stale = ::fstat(fd, &open) != 0 || open.st_nlink == 0 || ::lstat(logFileURL_.c_str(), &named) != 0 ||
                       named.st_ino != open.st_ino || named.st_dev != open.st_dev;
    if (stale) {
        closeDescriptor();
        return openLog();
    }
    if (open.st_size == 0 || open.st_size <= maxFileBytes_ - incoming) return fd;
    rotateFiles();
    return openLog();
}

void ShellLogFileSink::writeBatch(std::string_view data) {
    if (data.empty()) return;
    std::error_code ignored;
    // A failure here shows up as a failed open below, which drops the batch.
    fs::create_directories(logFileURL_.parent_path(), ignored);
    const int fd = prepareDescriptor(data.size());
    if (fd < 0) return;
    std::string joined;
    // The last batch broke off inside a line, so a line feed goes first to keep the fragment from
    // swallowing the next record. An empty or newly rotated file has no fragment to end.
    if (lineOpen_) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_size > 0) {
            joined.reserve(data.size() + 1);
            joined.push_back('\n');
            joined.append(data);
            // `data` now points into `joined`, which therefore has to live until the write loop is
            // done.
            data = joined;
        }
        lineOpen_ = false;
    }
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as a failure too, so the loop cannot spin without progress. The rest of the
        // batch is not retried.
        if (n <= 0) {
            // If 20 bytes of a 50-byte line got out, byte 20 is no line feed and the flag is set;
            // if the break fell right after a line feed, it is not.
            if (written > 0) lineOpen_ = data[written - 1] != '\n';
            closeDescriptor();
            return;
        }
        written += static_cast<std::size_t>(n);
    }
}

// ---------------------------------------------------------------------------------------------------
// Writer

namespace {

struct Slot {
    std::int64_t epochMs = 0;
    ShellLogWriter::Level level = ShellLogWriter::Level::info;
    InlineText64 category;
    std::string message;
};

// Lets a caller wait for a block on the queue. Both hold it through a shared_ptr, so a block that
// finishes after the caller timed out still signals a live object. The flag covers a signal that
// comes before the wait begins.
struct Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool signalled = false;
    void signal() {
        {
            std::lock_guard lock(mutex);
            signalled = true;
        }
        cv.notify_all();
    }
    bool waitFor(std::chrono::nanoseconds timeout) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, timeout, [this] { return signalled; });
    }
};

// Appends one record as a JSON line. `out` is moved into the JSON writer and taken back, so a
// batch gathers in one string. The "dropped" key is written only when a number is given.
void appendLine(std::string& out, std::int64_t epochMs, ShellLogWriter::Level level, std::string_view category,
                std::string_view message, std::optional<std::uint64_t> dropped) {
    json::Writer w({json::KeyOrder::declaration, json::Slash::escaped}, std::move(out));
    w.beginObject();
    w.key("ts");
    w.string(diagnosticsTimestamp(epochMs));
    w.key("level");
    w.string(rawValue(level));
    w.key("cat");
    w.string(category);
    w.key("msg");
    w.string(message);
    if (dropped) {
        w.key("dropped");
        w.uint64(*dropped);
    }
    w.endObject();
    out = w.take();
    out.push_back('\n');
}

}  // namespace

// What the queue's blocks need of the writer, apart from it so that they can refer to it weakly.
// `mutex` guards the ring, its counters, pendingFlush and isClosed; the sink is written to without
// it.
struct ShellLogWriter::Core {
    Core(const fs::path& file, std::int64_t capacity, std::int64_t maxFileBytes, std::int64_t maxFiles,
         std::shared_ptr<const time::Clock> clock)
        : capacity(capacity), slots(static_cast<std::size_t>(capacity)), clock(std::move(clock)),
          sink(file, maxFileBytes, maxFiles) {}

    const std::int64_t capacity;
    std::mutex mutex;
    std::vector<Slot> slots;
    std::int64_t readIndex = 0;
    std::int64_t writeIndex = 0;
    std::int64_t count = 0;
    std::uint64_t droppedCount = 0;
    std::shared_ptr<ShellLogWorkItem> pendingFlush;
    bool isClosed = false;
    std::shared_ptr<const time::Clock> clock;
    ShellLogFileSink sink;

    // close() passes true because it sets isClosed before its drain runs; blocks queued earlier
    // then return here and leave the records to that drain.
    void drain(bool allowWhenClosed) {
        std::vector<Slot> records;
        std::uint64_t dropped = 0;
        {
            std::lock_guard lock(mutex);
            if (isClosed && !allowWhenClosed) return;
            // Cleared so that the next record schedules a new flush. When this runs inside that
            // very flush, the queue still holds the item, so the running block is not destroyed.
            pendingFlush.reset();
            if (count == 0 && droppedCount == 0) return;
            records.reserve(static_cast<std::size_t>(count));
            for (std::int64_t i = 0; i < count; ++i) {
                // The mask wraps the index because capacity is a power of two: with 256 slots, 255
                // + 1 masked by 255 is 0.
                Slot& slot = slots[static_cast<std::size_t>((readIndex + i) & (capacity - 1))];
                records.push_back(std::move(slot));
                slot = Slot{};
            }
            readIndex = (readIndex + count) & (capacity - 1);
            dropped = std::exchange(droppedCount, 0);
            count = 0;
        }
        std::string buffer;
        buffer.reserve(records.size() * 160 + 128);
        for (const auto& r : records) {
            appendLine(buffer, r.epochMs, r.level, r.category.stringValue(), r.message, std::nullopt);
        }
        if (dropped != 0) {
            // Stamped with the time of the drain, as the refused records left nothing but their
            // count.
            appendLine(buffer, clock->now().unixMillis, Level::warn, "diagnostics", "shell_log_ring_overflow", dropped);
        }
        sink.writeBatch(buffer);
    }
};

ShellLogWriter::ShellLogWriter(fs::path logFileURL, std::int64_t capacity, std::int64_t maxFileBytes,
                               std::int64_t maxFiles, std::chrono::nanoseconds coalesceDelay,
                               std::shared_ptr<ShellLogQueue> queue, std::shared_ptr<const time::Clock> clock)
    : logFileURL_(std::move(logFileURL)), capacity_(capacity), maxFileBytes_(maxFileBytes), maxFiles_(maxFiles),
      coalesceDelay_(coalesceDelay) {
    // A power of two shares no bit with the number below it: 256 & 255 is 0, while 96 & 95 is 64
    // and is refused.
    if (capacity < 1 || (capacity & (capacity - 1)) != 0) {
        throw std::invalid_argument("shell log capacity must be a power of two of at least 1");
    }
    if (maxFileBytes < 1024) throw std::invalid_argument("shell log files must allow at least 1024 bytes");
    if (maxFiles < 2) throw std::invalid_argument("shell log keeps at least two files");
    queue_ = queue ? std::move(queue) : std::make_shared<ThreadShellLogQueue>();
    if (!clock) clock = std::make_shared<time::SystemClock>();
    core_ = std::make_shared<Core>(logFileURL_, capacity, maxFileBytes, maxFiles, std::move(clock));
}

ShellLogWriter::~ShellLogWriter() {
    std::shared_ptr<ShellLogWorkItem> pending;
    {
        std::lock_guard lock(core_->mutex);
        core_->isClosed = true;
        // Taken out under the lock and cancelled after it. A block that still runs finds the core
        // closed or gone.
        pending = std::move(core_->pendingFlush);
    }
    if (pending) pending->cancel();
    core_->sink.closeDescriptor();
}

// The record is made ready before the lock is taken, so other callers wait only for the move into
// a slot.
void ShellLogWriter::enqueue(Level level, std::string_view category, std::string_view message) {
    Slot slot;
    slot.level = level;
    slot.category = InlineText64(category);
    const std::string valid = text::isValidUtf8(message) ? std::string(message) : text::withReplacements(message);
    // Three bytes are held back for the ellipsis, which takes three in UTF-8: 381 + 3 = 384.
    slot.message = DiagnosticsScrubberRules::truncateUTF8(valid, maxMessageUTF8Bytes - 3, "\xE2\x80\xA6");
    slot.epochMs = core_->clock->now().unixMillis;

    std::shared_ptr<ShellLogWorkItem> toSchedule;
    std::shared_ptr<ShellLogWorkItem> toCancel;
    bool writeNow = false;
    const std::weak_ptr<Core> weak = core_;
    {
        std::lock_guard lock(core_->mutex);
        Core& c = *core_;
        if (c.isClosed) return;
        // The new record is refused and the older ones stay. No flush is arranged here, since the
        // records that filled the ring already caused one.
        if (c.count == c.capacity) {
            ++c.droppedCount;
            return;
        }
        c.slots[static_cast<std::size_t>(c.writeIndex)] = std::move(slot);
        c.writeIndex = (c.writeIndex + 1) & (c.capacity - 1);
        ++c.count;
        // A ring of fewer than 64 slots cannot reach the threshold; with 16, a fault or the delay
        // empties it.
        if (level == Level::fault || c.count >= immediateFlushThreshold) {
            writeNow = true;
            toCancel = std::move(c.pendingFlush);
        } else if (!c.pendingFlush) {
            c.pendingFlush = std::make_shared<ShellLogWorkItem>([weak] {
                if (auto core = weak.lock()) core->drain(false);
            });
            toSchedule = c.pendingFlush;
        }
    }
    // Done after the mutex is released, because drain() takes it too. If another thread cancelled
    // the item in between, its flag still keeps it from running.
    if (toSchedule) queue_->schedule(std::move(toSchedule), coalesceDelay_);
    if (writeNow) {
        if (toCancel) toCancel->cancel();
        queue_->async([weak] {
            if (auto core = weak.lock()) core->drain(false);
        });
    }
}

bool ShellLogWriter::flush(std::chrono::nanoseconds timeout) {
    std::shared_ptr<ShellLogWorkItem> pending;
    {
        std::lock_guard lock(core_->mutex);
        if (core_->isClosed) return true;
        pending = std::move(core_->pendingFlush);
    }
    if (pending) pending->cancel();
    // On the queue's own thread a queued block could not start until this call returned, so
    // waiting would just use up the timeout.
    if (queue_->isCurrent()) {
        core_->drain(false);
        return true;
    }
    auto waiter = std::make_shared<Waiter>();
    const std::weak_ptr<Core> weak = core_;
    queue_->async([weak, waiter] {
        if (auto core = weak.lock()) core->drain(false);
        waiter->signal();
    });
    // False means the time ran out; the block stays queued and may still write the records later.
    return waiter->waitFor(timeout);
}

void ShellLogWriter::close(std::chrono::nanoseconds timeout) {
    std::shared_ptr<ShellLogWorkItem> pending;
    {
        std::lock_guard lock(core_->mutex);
        if (core_->isClosed) return;
        // Set before the drain is queued, so that records arriving from now on are refused and the
        // drain takes a fixed set.
        core_->isClosed = true;
        pending = std::move(core_->pendingFlush);
    }
    if (pending) pending->cancel();
    if (queue_->isCurrent()) {
        core_->drain(true);
        core_->sink.closeDescriptor();
        return;
    }
    auto waiter = std::make_shared<Waiter>();
    // Held strongly, unlike in flush(): if the wait times out and the writer is destroyed, the
    // last records can still be written while the queue lives on.
    std::shared_ptr<Core> strong = core_;
    queue_->async([strong, waiter] {
        strong->drain(true);
        // Closed on the queue after the last write, so the descriptor is not taken away from under
        // that batch.
        strong->sink.closeDescriptor();
        waiter->signal();
    });
    waiter->waitFor(timeout);
}

fs::path ShellLogWriter::defaultLogURL(const fs::path& dataDirectory, const fs::path& homeDirectory,
                                       bool isDevelopment) {
    if (isDevelopment) return dataDirectory / "logs" / "shell.log";
    return homeDirectory / "Library" / "Logs" / "AI" / "shell.log";
}

}  // namespace qel
