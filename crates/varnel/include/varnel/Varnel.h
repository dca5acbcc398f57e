#pragma once
// The file index core: open an index directory over a set of roots, start it (a first walk for a
// fresh index, a replay of the changes since the saved point for a resumed one, then live events),
// query it, read its status and close it. Every failure is a VarnelError whose text is what users
// see. An IndexHandle may be shared between threads; queries may run concurrently.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/concurrency/Thread.h"

namespace qel::kestrin {
class Env;
}

namespace qel::varnel {

struct VarnelError {
    enum class Kind { InvalidOptions, Store, Events, Io, Internal, Closed };
    Kind kind = Kind::Internal;
    std::string detail;

    static VarnelError invalidOptions(std::string d) { return {Kind::InvalidOptions, std::move(d)}; }
    static VarnelError store(std::string d) { return {Kind::Store, std::move(d)}; }
    static VarnelError events(std::string d) { return {Kind::Events, std::move(d)}; }
    static VarnelError io(std::string d) { return {Kind::Io, std::move(d)}; }
    static VarnelError internal(std::string d) { return {Kind::Internal, std::move(d)}; }
    static VarnelError closed() { return {Kind::Closed, {}}; }
    std::string text() const;
};

// Success, or the failure.
using VarnelStatus = std::optional<VarnelError>;

struct RootOptions {
    std::string path;
    std::string label;  // empty for the home folder
    bool home = false;
};

// The home folder, then its iCloud Drive folder when that exists.
std::vector<RootOptions> defaultRoots(const std::string& home);

struct IndexOptions {
    std::vector<RootOptions> roots;
    std::vector<std::string> extensions;
};

enum class Phase : std::uint8_t { Idle = 0, Scanning = 1, Replaying = 2, Watching = 3, Failed = 4, Stopped = 5 };

struct IndexStatus {
    std::vector<std::string> skippedRoots;
    std::optional<std::string> error;
    std::uint64_t scannedFiles = 0;
    std::uint64_t lastEventId = 0;
    bool resumed = false;
    Phase phase = Phase::Idle;
};

struct MatchRange {
    std::uint32_t from;
    std::uint32_t to;
    friend bool operator==(const MatchRange&, const MatchRange&) = default;
};

struct QueryHit {
    std::string id;
    std::string path;
    std::string name;
    std::string location;
    std::int64_t score = 0;
    std::vector<MatchRange> matches;
    std::optional<std::uint64_t> modifiedAt;
    std::optional<std::uint64_t> size;
};

class EventSource;
class VolumeInfo;

// Starts `body` on a new thread named `name`; nothing when the system refuses one.
using ThreadStarter = concurrency::ThreadStarter;

// The world an index runs in: the file-system event service, volume facts, the wall clock and
// where the user's git settings live.
struct IndexEnv {
    std::shared_ptr<EventSource> events;
    std::shared_ptr<VolumeInfo> volumes;
    // Seconds and nanoseconds since the epoch.
    std::function<std::pair<std::uint64_t, std::uint32_t>()> now;
    // $HOME and $XDG_CONFIG_HOME, for the global git excludes file; empty: none is read.
    std::string userHome;
    std::string xdgConfigHome;
    // Called at the named steps of setting a damaged store aside, of deleting the copy kept of one and
    // of starting afresh ("damage.state_saved", ...), so a test can stop the process there. Empty:
    // nothing is called.
    std::function<void(std::string_view step)> step;
    // Starts every thread of the index: the event stream's, the scan, the sync thread, the final
    // flush's and the helpers of a query's scan and of a whole-root walk. A share or a flush whose
    // thread is refused is done by the thread that asked; a refused stream, scan or sync thread fails
    // the start (see IndexHandle::start). Empty: the system's threads.
    ThreadStarter startThread;
    // The files and clock of the index's store, for a test's faults (its threads are then the Env's to
    // start). Empty: the real ones.
    std::shared_ptr<kestrin::Env> storeEnv;

    // inotify, statfs, the system clock and the process's environment.
    static IndexEnv system();
};

struct IndexShared;

class IndexHandle {
public:
    ~IndexHandle();  // closes the index first, ignoring the result
    IndexHandle(const IndexHandle&) = delete;
    IndexHandle& operator=(const IndexHandle&) = delete;

    // Starts the event stream and the threads. A stream that cannot start leaves the index idle; a
    // thread refused after it fails the index (its status says "failed" with the error), and this and
    // every later call answer that error.
    VarnelStatus start();
    IndexStatus status() const;
    // The first call stops the threads, flushes, saves and releases the store and its lock; the names
    // table stays, so queries still answer. Later calls succeed at once.
    VarnelStatus close();
    std::vector<QueryHit> query(const std::string& text, std::uint32_t limit) const;

    IndexShared& shared() { return *shared_; }

private:
    friend std::variant<std::unique_ptr<IndexHandle>, VarnelError> openRoots(const std::string&, const IndexOptions&,
                                                                             IndexEnv);
    explicit IndexHandle(std::shared_ptr<IndexShared> shared);
    struct Running;
    std::shared_ptr<IndexShared> shared_;
    mutable std::mutex handleMutex_;
    std::unique_ptr<Running> running_;     // guarded by handleMutex_
    VarnelStatus startFailure_;            // guarded by handleMutex_; a thread of the start was refused
};

std::variant<std::unique_ptr<IndexHandle>, VarnelError> openRoots(const std::string& directory,
                                                                  const IndexOptions& options,
                                                                  IndexEnv env = IndexEnv::system());

}  // namespace qel::varnel
