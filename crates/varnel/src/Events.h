#pragma once
// The file-system event service behind an index, as an interface: events carry a path, an
// identifier and flags with the bit values below; a stream sends each delivery as one batch on a
// channel until it is stopped. The Linux implementation sits on inotify; tests use a fake.

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "Scope.h"
#include "platform/concurrency/Channel.h"
#include "varnel/Varnel.h"

namespace qel::varnel {

namespace EventFlags {
inline constexpr std::uint32_t MustScanSubDirs = 0x01;
inline constexpr std::uint32_t UserDropped = 0x02;
inline constexpr std::uint32_t KernelDropped = 0x04;
inline constexpr std::uint32_t EventIdsWrapped = 0x08;
inline constexpr std::uint32_t HistoryDone = 0x10;
inline constexpr std::uint32_t RootChanged = 0x20;
inline constexpr std::uint32_t Mount = 0x40;
inline constexpr std::uint32_t Unmount = 0x80;
inline constexpr std::uint32_t ItemCreated = 0x100;
inline constexpr std::uint32_t ItemRemoved = 0x200;
inline constexpr std::uint32_t ItemInodeMetaMod = 0x400;
inline constexpr std::uint32_t ItemRenamed = 0x800;
inline constexpr std::uint32_t ItemModified = 0x1000;
inline constexpr std::uint32_t ItemIsFile = 0x10000;
inline constexpr std::uint32_t ItemIsDir = 0x20000;
inline constexpr std::uint32_t ItemIsSymlink = 0x40000;
}  // namespace EventFlags

struct FsEvent {
    std::string path;
    std::uint64_t id = 0;
    std::uint32_t flags = 0;
    friend bool operator==(const FsEvent&, const FsEvent&) = default;
};

using EventBatch = std::vector<FsEvent>;
using EventChannel = concurrency::Channel<EventBatch>;

class EventStream {
public:
    virtual ~EventStream() = default;
    // Stops deliveries: a delivery in progress finishes, none follows, and the sender is released.
    virtual void stop() = 0;
    // Ready once every folder in scope is watched (or the stream stopped): a stream may set its
    // watches up on its own thread, and a walk that starts before then could miss a change.
    virtual std::shared_future<void> watching() const {
        std::promise<void> ready;
        ready.set_value();
        return ready.get_future().share();
    }
};

// What is stored directly in one root: file names and the names of child folders.
struct StoredChildren {
    std::vector<std::string> files;
    std::vector<std::string> dirs;
};

struct EventStart {
    std::vector<std::string> roots;  // resolved root paths, in root order
    std::uint64_t sinceId = 0;
    bool replay = false;  // deliver the changes after sinceId, then a history-done event
    std::shared_ptr<const IndexScope> scope;
    std::function<StoredChildren(std::size_t root)> stored;
    // Starts the stream's own threads; empty: the system's. A refused thread fails the start, or, for
    // a helper that only shares work, leaves its share to the thread that asked.
    ThreadStarter startThread;
};

class EventSource {
public:
    virtual ~EventSource() = default;
    virtual std::uint64_t currentEventId() = 0;
    // Consumes the sender in every outcome.
    virtual std::variant<std::unique_ptr<EventStream>, VarnelError> start(const EventStart& start,
                                                                          EventChannel::Sender sender) = 0;
};

// Facts about the file system that holds a path.
class VolumeInfo {
public:
    virtual ~VolumeInfo() = default;
    struct Facts {
        bool local = false;
        std::string mountPoint;
    };
    // Nothing when the file system cannot be queried.
    virtual std::optional<Facts> facts(const std::string& path) = 0;
    // The volume's UUID in its canonical upper-case form, or empty.
    virtual std::string uuid(const std::string& path) = 0;
};

// Folders whose status changed up to this long before the saved point are replayed too: ctimes come
// from a coarse clock and may lag the event identifiers.
inline constexpr std::chrono::microseconds kInotifyReplayMargin = std::chrono::seconds(2);
std::shared_ptr<EventSource> makeInotifyEventSource(std::chrono::microseconds replayMargin = kInotifyReplayMargin);
std::shared_ptr<VolumeInfo> makeSystemVolumeInfo();

}  // namespace qel::varnel
