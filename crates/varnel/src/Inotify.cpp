/*
 * Turns Linux inotify notifications into batches of file events for an index, and answers
 * questions about the volume a path lies on. Starting the source builds a stream with its own
 * thread, which first puts a watch on each folder the scope keeps, then sends a replay of earlier
 * changes if one was asked for, and from then on polls for live events. Each raw event is
 * translated through the record of its watch, and that step also adds or drops watches as folders
 * come, go or change scope. Several threads fill the watch maps at the start; later the stream's
 * thread alone uses them. Stopping wakes the poll through an eventfd and joins the thread before
 * the descriptors are closed.
 */
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_map>

#include "Events.h"
#include "Threads.h"
#include "platform/concurrency/Thread.h"
#include "platform/text/Text.h"

namespace qel::varnel {

namespace {

using namespace EventFlags;
using Clock = std::chrono::steady_clock;

// Counted from the first event of a batch, not the last, so later events do not push the deadline
// back.
constexpr auto kLatency = std::chrono::milliseconds(500);
// Includes the stream's own thread, so addTrees starts at most three helpers.
constexpr unsigned kWatchThreads = 4;

// Wall-clock microseconds, strictly increasing across every stream of the process.
std::uint64_t nextEventId() {
    static std::atomic<std::uint64_t> last{0};
    auto now = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::uint64_t wanted = now > 0 ? static_cast<std::uint64_t>(now) : 0;
    std::uint64_t previous = last.load();
    while (true) {
        // The clock may stand still or step back: with last at 1000 and a clock of 990 the id is
        // 1001, while a clock of 1500 gives 1500.
        std::uint64_t id = std::max(wanted, previous + 1);
        // When another thread got in first, the failed exchange loads its id into previous, and
        // the next round goes one above that.
        if (last.compare_exchange_weak(previous, id)) return id;
    }
}

// Gives the change time in the unit of the event ids, so replay can compare it with a stored id:
// 12 s and 3456789 ns become 12003456. Times before 1970 count as 0.
std::uint64_t ctimeMicros(const struct stat& st) {
    if (st.st_ctim.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(st.st_ctim.tv_sec) * 1000000 + static_cast<std::uint64_t>(st.st_ctim.tv_nsec) / 1000;
}

class InotifyStream final : public EventStream {
public:
    InotifyStream(EventStart start, EventChannel::Sender sender, std::chrono::microseconds replayMargin)
        : start_(std::move(start)), sender_(std::move(sender)), replayMargin_(replayMargin) {}

    // The thread works on this object's members, so it has to be joined before they are destroyed.
    ~InotifyStream() override { stop(); }

    std::optional<VarnelError> begin() {
        // Non-blocking, because run reads until the queue is empty and must then get back to its
        // poll.
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) return VarnelError::events(std::string("inotify_init1 failed: ") + std::strerror(errno));
        wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wake_ < 0) return VarnelError::events(std::string("eventfd failed: ") + std::strerror(errno));
        // Watching a large tree takes seconds: it happens on the stream's thread, not the caller's.
        // A thread the system refuses fails the start instead of ending the process.
        int error = 0;
        // The thread holds a bare pointer to this stream. Roots are watched before run starts, so
        // events that arrive meanwhile wait in the kernel's queue until the replay has been sent.
        auto started = startIndexThread(start_.startThread, "varnel-events", [this] {
            watchRoots();
            run();
        }, &error);
        if (!started) return VarnelError::events(std::string("could not start the event thread: ") + std::strerror(error));
        thread_ = std::move(*started);
        return std::nullopt;
    }

    std::shared_future<void> watching() const override { return watching_; }

    void stop() override {
        // The flag ends a walk that is still adding watches; the eventfd write below ends a poll
        // that may be waiting without a timeout. Both are needed, since the thread can be in
        // either place.
        stopping_.store(true);
        if (thread_.valid()) {
            std::uint64_t one = 1;
            (void)!::write(wake_, &one, sizeof one);
            thread_.join();
        }
        // Closed after the join, because the thread reads from these descriptors until it ends.
        // Setting them to -1 keeps a second call, such as the destructor's, from closing them
        // again.
        if (fd_ >= 0) ::close(fd_);
        if (wake_ >= 0) ::close(wake_);
        fd_ = wake_ = -1;
        // Gives up this stream's sender once the thread that sends through it is gone.
        sender_ = EventChannel::Sender();
    }

private:
    struct Watch {
        std::string path;
        std::size_t root;
        // 0 for a root, 1 for the folders directly in it, and so on.
        std::size_t depth;
        bool inWorkTree;  // for its children
        bool isRoot;
        bool selfInWorkTree = false;  // for itself: whether it lies in a work tree it does not start
        // A folder its own .metadata_never_index keeps out of the scope: watched for that file only,
        // so that the folder comes back into the scope when it goes.
        bool markerOnly = false;
    };
    // A folder noted during the first walk, kept so that replay can tell from its change time
    // whether it changed since the stored id.
    struct DirSeen {
        std::string path;
        std::size_t root;
        bool isRoot;
        std::uint64_t ctimeUs;
    };

    void watchRoots() {
        std::vector<DirSeen> seen;
        std::vector<Pending> roots;
        for (std::size_t r = 0; r < start_.roots.size(); ++r) {
            struct stat st;
            // A root that cannot be examined now gets no watch and takes no part in the replay.
            if (::stat(start_.roots[r].c_str(), &st) != 0) continue;
            rootDevices_.push_back(st.st_dev);
            roots.push_back({r, start_.roots[r], 0, false, st.st_dev, true});
        }
        addTrees(std::move(roots), start_.replay ? &seen : nullptr);
        // Sent before run reads its first live event, so the receiver gets the whole history, with
        // its closing HistoryDone, ahead of anything new.
        if (start_.replay && !stopping_.load()) sender_.send(replay(seen));
        // Also set when a stop cut the walk short, so whoever waits on watching() is released.
        watchingSet_.set_value();
    }

    // The watch descriptor, or -1 when the folder could not be watched.
    int addWatch(const std::string& path, Watch watch) {
        // IN_CLOSE_WRITE reports a file when its writer closes it rather than at each write.
        // IN_ONLYDIR and IN_DONT_FOLLOW make the call fail if the path has meanwhile become a file
        // or a link.
        std::uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                             IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
        // Below a root, the parent's watch reports a folder's removal or move by name; a root has
        // no watched parent to do so.
        if (watch.isRoot) mask |= IN_DELETE_SELF | IN_MOVE_SELF;
        int wd = ::inotify_add_watch(fd_, path.c_str(), mask);
        std::lock_guard lock(watchesMutex_);
        if (wd < 0) {
            if (errno == ENOSPC && !warnedWatches_) {
                warnedWatches_ = true;
                std::fprintf(stderr, "varnel: out of inotify watches (fs.inotify.max_user_watches); some folders go unwatched\n");
            }
            return -1;
        }
        // The kernel hands back the same descriptor for a folder it already watches, so adding it
        // again replaces its record. rewatch relies on this to turn a marker-only watch into a
        // full one and back.
        watches_[wd] = std::move(watch);
        byPath_[path] = wd;
        return wd;
    }

    // A directory still to be watched, with what its parent knows of it.
    struct Pending {
        std::size_t root;
        std::string dir;
        std::size_t depth;
        bool inWorkTree;
        dev_t device;
        bool isRoot;
    };

    // Watches `dir` and every directory below it that the scope keeps.
    void addTree(std::size_t root, const std::string& dir, std::size_t depth, bool inWorkTree, dev_t device, bool isRoot,
                 std::vector<DirSeen>* seen) {
        // An explicit stack keeps deep trees from using up the thread's call stack.
        std::vector<Pending> stack{{root, dir, depth, inWorkTree, device, isRoot}};
        while (!stack.empty() && !stopping_.load()) {
            Pending next = std::move(stack.back());
            stack.pop_back();
            std::vector<Pending> children = watchOne(next, seen);
            // Pushed in reverse so that the first child listed is the next one taken.
            for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(std::move(*it));
        }
    }

    // addTree over the roots at the start, on a few threads: a large home folder has tens of
    // thousands of folders, and the scan waits until they are all watched.
    void addTrees(std::vector<Pending> roots, std::vector<DirSeen>* seen) {
        std::mutex mutex;
        std::condition_variable ready;
        std::vector<Pending> queue = std::move(roots);
        // Folders taken from the queue whose children are not queued yet. The walk is over when
        // the queue is empty and this is 0; an empty queue alone may still fill up.
        std::size_t busy = 0;
        auto worker = [&] {
            while (true) {
                Pending next;
                {
                    std::unique_lock lock(mutex);
                    // With a single root, one worker takes it and the others wait here with busy
                    // at 1 until its children are queued. A stop needs no notice of its own: a
                    // worker waits here while another is busy, and that one notifies when its
                    // folder is done.
                    ready.wait(lock, [&] { return !queue.empty() || busy == 0 || stopping_.load(); });
                    if (stopping_.load() || queue.empty()) {
                        ready.notify_all();
                        return;
                    }
                    next = std::move(queue.back());
                    queue.pop_back();
                    ++busy;
                }
                // Done without the lock, so that the slow file system calls run side by side.
                std::vector<Pending> children = watchOne(next, seen);
                {
                    std::lock_guard lock(mutex);
                    // The children go in and busy goes down under one lock; otherwise another
                    // worker could see an empty queue with nobody busy and leave too early.
                    for (Pending& child : children) queue.push_back(std::move(child));
                    --busy;
                }
                ready.notify_all();
            }
        };
        std::vector<concurrency::ThreadHandle> helpers;
        for (unsigned i = 1; i < kWatchThreads; ++i) {
            // A helper that cannot be started is done without: this thread runs the worker too and
            // can finish the walk alone.
            if (auto t = startIndexThread(start_.startThread, "varnel-watch", worker, nullptr)) helpers.push_back(std::move(*t));
        }
        worker();
        // The helpers use this function's locals by reference, so they must end before it returns.
        for (auto& t : helpers) t.join();
    }

    // Watches one directory; the directories below it to watch next. The folder is watched before it
    // is read; its own listing then says whether it starts a work tree or holds the scope's marker
    // (whose name rules its parent asked), and its record is set from that before any of its events
    // is read: every caller runs before the stream's thread reads events, or on that thread.
    std::vector<Pending> watchOne(const Pending& at, std::vector<DirSeen>* seen) {
        const IndexScope& scope = *start_.scope;
        // A subfolder made between watching and reading shows up in the listing, as an event or as
        // both; in the opposite order it could be missed. If the watch fails, the walk still goes
        // on to the folders below.
        int wd = addWatch(at.dir, Watch{at.dir, at.root, at.depth, at.inWorkTree, at.isRoot, at.inWorkTree});
        std::vector<Pending> out;
        int fd = ::open(at.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* d = fd < 0 ? nullptr : ::fdopendir(fd);
        // Once fdopendir succeeds the stream owns the descriptor and closedir closes it, so it is
        // closed by hand just on failure.
        if (fd >= 0 && d == nullptr) ::close(fd);
        // The names of the subdirectories back to back, each ended by a zero byte.
        std::string names;
        // Offsets rather than pointers, because names may move in memory as it grows.
        std::vector<std::size_t> subdirs;
        bool hasGit = false, hasMarker = false;
        if (d != nullptr) {
            while (struct dirent* e = ::readdir(d)) {
                std::string_view name = e->d_name;
                if (name == "." || name == "..") continue;
                if (name == ".git" || name == ".metadata_never_index") {
                    // Followed through a link, as a status call would.
                    struct stat st;
                    bool there = (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) || ::fstatat(fd, e->d_name, &st, 0) == 0;
                    (name == ".git" ? hasGit : hasMarker) = there;
                }
                // Some file systems do not report the type, so unknown entries stay in until the
                // fstatat below decides.
                if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
                subdirs.push_back(names.size());
                names.append(name);
                names.push_back('\0');
            }
        } else {
            // A folder may refuse to be listed and still allow names in it to be looked up, so the
            // two files are asked for directly.
            hasGit = isWorkTreeRoot(at.dir, at.depth);
            struct stat st;
            hasMarker = ::stat((at.dir + "/.metadata_never_index").c_str(), &st) == 0;
        }
        bool markerOnly = !at.isRoot && hasMarker;
        // A work tree starts neither at a root nor inside another work tree. For a folder at depth
        // 1 with a .git, its children get inWorkTree true while its own selfInWorkTree stays
        // false.
        bool isTop = !markerOnly && !at.inWorkTree && at.depth > 0 && hasGit;
        bool childInWorkTree = at.inWorkTree || isTop;
        // addWatch stored what the parent knew; the record needs correcting just in these two
        // cases.
        if (wd >= 0 && (markerOnly || isTop)) {
            std::lock_guard lock(watchesMutex_);
            auto found = watches_.find(wd);
            if (found != watches_.end()) {
                found->second.inWorkTree = childInWorkTree;
                found->second.markerOnly = markerOnly;
            }
        }
        // Nothing below is walked and the folder is not noted for replay, but its own watch stays
        // to see the marker go.
        if (markerOnly) {
            if (d != nullptr) ::closedir(d);
            return out;
        }
        if (seen != nullptr) {
            struct stat st;
            if (::stat(at.dir.c_str(), &st) == 0) {
                // The same lock also guards seen, which the threads of addTrees share.
                std::lock_guard lock(watchesMutex_);
                seen->push_back({at.dir, at.root, at.isRoot, ctimeMicros(st)});
            }
        }
        if (d == nullptr) return out;
        for (std::size_t offset : subdirs) {
            const char* cname = names.c_str() + offset;
            std::string_view name = cname;
            struct stat st;
            // Links are not followed and mount points of other devices are not entered, so a walk
            // stays on the device of its root and cannot run in a circle through links.
            if (::fstatat(fd, cname, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != at.device) {
                continue;
            }
            if (scopeExcludedName(scope, at.root, joinPath(at.dir, name), name, at.depth + 1, childInWorkTree)) continue;
            out.push_back({at.root, joinPath(at.dir, name), at.depth + 1, childInWorkTree, at.device, false});
        }
        ::closedir(d);
        return out;
    }

    // Watches an excluded folder for its marker alone, when the marker is all that keeps it out.
    void watchMarker(std::size_t root, const std::string& path, std::string_view name, std::size_t depth, bool inWorkTree) {
        // A folder that the name rules exclude as well would stay out even without its marker, so
        // watching for it would be of no use.
        if (scopeExcludedName(*start_.scope, root, path, name, depth, inWorkTree)) return;
        addWatch(path, Watch{path, root, depth, inWorkTree, false, inWorkTree, true});
    }

    // A folder below a root whose scope may have changed (its marker or its .git came or went): its
    // watches below are made again from what the scope says now.
    void rewatch(const Watch& watch) {
        // The record passed in must be a copy, since the entries in watches_ are replaced or
        // erased here.
        struct stat st;
        if (::lstat(watch.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
        for (auto it = byPath_.begin(); it != byPath_.end();) {
            // The folder's own watch is kept, as it is the one that reports the next change of its
            // marker or .git. The IN_IGNORED the kernel queues for each watch removed here finds
            // no record in translate and is passed over.
            if (it->first != watch.path && startsWithComponents(it->first, watch.path)) {
                ::inotify_rm_watch(fd_, it->second);
                watches_.erase(it->second);
                it = byPath_.erase(it);
            } else {
                ++it;
            }
        }
        std::size_t slash = watch.path.find_last_of('/');
        std::string name = slash == std::string::npos ? watch.path : watch.path.substr(slash + 1);
        // Uses selfInWorkTree, which the folder's own .git does not affect. When a .git appears,
        // watchOne sets inWorkTree to true for the children; when it goes, the walk starts from
        // false again. Starting from inWorkTree would keep the old answer.
        if (dirExcluded(*start_.scope, watch.root, watch.path, name, watch.depth, watch.selfInWorkTree)) {
            watchMarker(watch.root, watch.path, name, watch.depth, watch.selfInWorkTree);
            return;
        }
        addTree(watch.root, watch.path, watch.depth, watch.selfInWorkTree, st.st_dev, false, nullptr);
    }

    // Needed when a folder is moved away: a watch follows the folder itself, not its path, and
    // would go on reporting under the old name. A deleted folder needs no call, as the kernel
    // drops its watch and says so with IN_IGNORED.
    void removeTree(const std::string& dir) {
        for (auto it = byPath_.begin(); it != byPath_.end();) {
            if (startsWithComponents(it->first, dir)) {
                ::inotify_rm_watch(fd_, it->second);
                watches_.erase(it->second);
                it = byPath_.erase(it);
            } else {
                ++it;
            }
        }
    }

    EventBatch replay(const std::vector<DirSeen>& seen) {
        EventBatch batch;
        auto margin = static_cast<std::uint64_t>(std::max<std::int64_t>(replayMargin_.count(), 0));
        // The margin moves the starting point back: an id of 5000000 with a margin of 2000000
        // gives 3000000. A margin larger than the id gives 0 instead of wrapping round.
        std::uint64_t since = start_.sinceId > margin ? start_.sinceId - margin : 0;
        for (const DirSeen& dir : seen) {
            // A folder's change time moves when an entry in it is added, removed or renamed, so an
            // older one has the same entries as before.
            if (dir.ctimeUs <= since) continue;
            if (!dir.isRoot) {
                batch.push_back({dir.path, nextEventId(), MustScanSubDirs});
                continue;
            }
            // A changed root: its own files, present and stored, not a walk of everything below it.
            std::set<std::string> files;
            std::set<std::string> dirs;
            if (DIR* d = ::opendir(dir.path.c_str())) {
                while (struct dirent* e = ::readdir(d)) {
                    std::string_view name = e->d_name;
                    if (name == "." || name == "..") continue;
                    struct stat st;
                    std::string path = joinPath(dir.path, name);
                    // lstat, so that a link counts neither as a file nor as a folder.
                    if (::lstat(path.c_str(), &st) != 0) continue;
                    if (S_ISREG(st.st_mode)) files.insert(std::string(name));
                    if (S_ISDIR(st.st_mode)) dirs.insert(std::string(name));
                }
                ::closedir(d);
            }
            StoredChildren stored = start_.stored ? start_.stored(dir.root) : StoredChildren{};
            // Joins the stored names to the present ones so that files that are gone get an event
            // too. With a and b present and b and c stored, a, b and c are reported once each, all
            // as modified; the event does not say which are gone.
            for (const std::string& f : stored.files) files.insert(f);
            for (const std::string& f : files) batch.push_back({joinPath(dir.path, f), nextEventId(), ItemIsFile | ItemModified});
            for (const std::string& d : stored.dirs) {
                // Just the stored folders that are gone are reported here; a watched one that is
                // still there has its own entry in seen.
                if (dirs.count(d) == 0) batch.push_back({joinPath(dir.path, d), nextEventId(), ItemIsDir | ItemRemoved});
            }
        }
        // Comes last and is added even when nothing changed, so the batch is not empty and the
        // receiver learns that the history is complete.
        batch.push_back({start_.roots.empty() ? std::string() : start_.roots.front(), nextEventId(), HistoryDone});
        return batch;
    }

    void translate(const struct inotify_event& e, EventBatch& out) {
        // Checked before the lookup because an overflow belongs to no watch. Which events were
        // lost is unknown, so each root is to be scanned in full.
        if (e.mask & IN_Q_OVERFLOW) {
            for (const std::string& root : start_.roots) out.push_back({root, nextEventId(), MustScanSubDirs});
            return;
        }
        auto it = watches_.find(e.wd);
        // Events queued before a watch was removed still arrive under its old descriptor.
        if (it == watches_.end()) return;
        if (e.mask & IN_IGNORED) {
            // Goes first, since its key is read from the record that the next line erases.
            byPath_.erase(it->second.path);
            watches_.erase(it);
            return;
        }
        // A copy, because the calls below may erase or replace this record in the map.
        const Watch watch = it->second;
        if (e.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            if (watch.isRoot) out.push_back({watch.path, nextEventId(), RootChanged});
            return;
        }
        // An event without a name concerns the watched folder itself, not an entry in it.
        if (e.len == 0) return;
        std::string name(e.name);
        std::string path = joinPath(watch.path, name);
        bool isDir = (e.mask & IN_ISDIR) != 0;
        bool scopeFile = name == ".metadata_never_index" || name == ".git";
        // The rest of such a folder is out of the scope, so its other events must not get out.
        if (watch.markerOnly && name != ".metadata_never_index") return;
        std::uint32_t flags = isDir ? ItemIsDir : ItemIsFile;
        if (e.mask & IN_CREATE) flags |= ItemCreated;
        if (e.mask & IN_DELETE) flags |= ItemRemoved;
        // Both halves of a move get the same flag, so the event does not tell whether the path was
        // left or taken.
        if (e.mask & (IN_MOVED_FROM | IN_MOVED_TO)) flags |= ItemRenamed;
        if (e.mask & IN_CLOSE_WRITE) flags |= ItemModified;
        if (e.mask & IN_ATTRIB) flags |= ItemInodeMetaMod;
        out.push_back({path, nextEventId(), flags});
        // Changes to the content or attributes of these files do not matter to the scope; it
        // depends on whether they exist.
        if (scopeFile && !watch.isRoot && (e.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))) {
            // Folders below enter or leave the scope: watched before the sync thread walks them. Not at
            // a root, whose marker changes no scope: making its watches again would drop the events
            // queued under the old ones, and nothing walks a root for its marker.
            rewatch(watch);
            return;
        }
        if (isDir && (e.mask & IN_MOVED_FROM)) removeTree(path);
        // Runs before the batch is sent, so the new folder's tree is already watched when the
        // receiver sees its event.
        if (isDir && (e.mask & (IN_CREATE | IN_MOVED_TO))) {
            struct stat st;
            // The folder may be gone again, or replaced by something else, by the time its event
            // is read.
            if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
            if (watch.root < rootDevices_.size() && st.st_dev != rootDevices_[watch.root]) return;
            if (dirExcluded(*start_.scope, watch.root, path, name, watch.depth + 1, watch.inWorkTree)) {
                watchMarker(watch.root, path, name, watch.depth + 1, watch.inWorkTree);
                return;
            }
            addTree(watch.root, path, watch.depth + 1, watch.inWorkTree, st.st_dev, false, nullptr);
        }
    }

    void run() {
        concurrency::setCurrentThreadName("varnel-events");
        EventBatch pending;
        Clock::time_point firstAt{};
        // Aligned because the records are used in place through a cast. The kernel fills it with
        // whole records, so none is split between two reads.
        alignas(struct inotify_event) char buffer[64 * 1024];
        while (true) {
            // With nothing pending the poll waits without limit; otherwise until the batch is due,
            // so a first event 120 ms old leaves 380 ms.
            int timeout = -1;
            if (!pending.empty()) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(firstAt + kLatency - Clock::now()).count();
                timeout = left > 0 ? static_cast<int>(left) : 0;
            }
            struct pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
            int ready = ::poll(fds, 2, timeout);
            if (ready < 0 && errno != EINTR) return;
            // A stop goes ahead of unread events, and a batch still pending is not sent.
            if (fds[1].revents & POLLIN) return;
            if (ready > 0 && (fds[0].revents & POLLIN)) {
                while (true) {
                    ssize_t n = ::read(fd_, buffer, sizeof buffer);
                    if (n <= 0) break;
                    for (ssize_t at = 0; at < n;) {
                        auto* e = reinterpret_cast<struct inotify_event*>(buffer + at);
                        // Set again until an event really adds something, so ignored events do not
                        // start the clock.
                        if (pending.empty()) firstAt = Clock::now();
                        translate(*e, pending);
                        // A record is the fixed header followed by len bytes of padded name: 16
                        // and 16 make a step of 32.
                        at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
                    }
                }
            }
            if (!pending.empty() && Clock::now() >= firstAt + kLatency) {
                sender_.send(std::move(pending));
                // A moved-from batch need not be empty, and the tests above depend on empty().
                pending = {};
            }
        }
    }

    EventStart start_;
    EventChannel::Sender sender_;
    std::chrono::microseconds replayMargin_;
    int fd_ = -1;
    int wake_ = -1;
    concurrency::ThreadHandle thread_;
    // Guards the watch maps while addTrees fills them from several threads.
    std::mutex watchesMutex_;
    // Finds the record for an incoming event, while byPath_ holds the descriptors by path for
    // dropping whole subtrees. The two must be changed together.
    std::unordered_map<int, Watch> watches_;
    std::map<std::string, int> byPath_;
    std::vector<dev_t> rootDevices_;
    bool warnedWatches_ = false;
    // Set by the thread that calls stop and read by those adding watches.
    std::atomic<bool> stopping_{false};
    std::promise<void> watchingSet_;
    // Must stay below watchingSet_: members are initialized in the order they are declared, and
    // this one takes its future from it.
    std::shared_future<void> watching_ = watchingSet_.get_future().share();
};

class InotifyEventSource final : public EventSource {
public:
    explicit InotifyEventSource(std::chrono::microseconds replayMargin) : replayMargin_(replayMargin) {}
    // Drawn from the same counter as the events, so an event made later has a greater id than the
    // one returned here.
    std::uint64_t currentEventId() override { return nextEventId(); }
    std::variant<std::unique_ptr<EventStream>, VarnelError> start(const EventStart& start,
                                                                  EventChannel::Sender sender) override {
        for (const std::string& root : start.roots) {
            if (!text::isValidUtf8(root)) {
                return VarnelError::events("a root path is not valid UTF-8: " + text::withReplacements(root));
            }
        }
        auto stream = std::make_unique<InotifyStream>(start, std::move(sender), replayMargin_);
        // On failure the stream is destroyed on return, and its destructor closes whatever begin
        // had opened.
        if (auto failed = stream->begin()) return *failed;
        return std::unique_ptr<EventStream>(std::move(stream));
    }

private:
    std::chrono::microseconds replayMargin_;
};

// Network file systems by their statfs magic.
bool isNetworkFileSystem(long type) {
    // Where f_type is a signed 32-bit value, 0xFF534D42 arrives as a negative number and widens
    // with its sign; the mask brings it back to the constant below.
    switch (static_cast<unsigned long>(type) & 0xFFFFFFFFul) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFE534D42:  // SMB2
    case 0xFF534D42:  // CIFS
    case 0x73757245:  // CODA
    case 0x5346414F:  // AFS
    case 0x564C:      // NCP
    case 0x00C36400:  // Ceph
        return true;
    default: return false;
    }
}

// The kernel writes blanks and some other characters in mount paths as a backslash and three octal
// digits: \040 is 32, a space, so /mnt/My\040Disk becomes /mnt/My Disk.
std::string unescapeMountField(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && std::isdigit(static_cast<unsigned char>(field[i + 1]))) {
            out.push_back(static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8)));
            // Skips the three digits; the loop's own step passes the backslash.
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

class SystemVolumeInfo final : public VolumeInfo {
public:
    std::optional<Facts> facts(const std::string& path) override {
        struct statfs fs;
        if (::statfs(path.c_str(), &fs) != 0) return std::nullopt;
        Facts facts;
        facts.local = !isNetworkFileSystem(static_cast<long>(fs.f_type));
        std::ifstream in("/proc/self/mountinfo");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string id, parent, device, rootField, mountPoint;
            // The mount point is the fifth field; the four before it are read just to get there.
            fields >> id >> parent >> device >> rootField >> mountPoint;
            mountPoint = unescapeMountField(mountPoint);
            // The longest mount point above the path wins: for /home/a, /home beats /. On equal
            // length the later line wins, since a later mount on the same point covers the earlier
            // one.
            if (startsWithComponents(path, mountPoint) && mountPoint.size() >= facts.mountPoint.size()) {
                facts.mountPoint = mountPoint;
            }
        }
        return facts;
    }

    // Finds the block device whose number equals that of the path's file system and returns the
    // name it has under by-uuid, in upper case. Empty when the path cannot be examined or no
    // device matches.
    std::string uuid(const std::string& path) override {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) return {};
        DIR* d = ::opendir("/dev/disk/by-uuid");
        if (d == nullptr) return {};
        std::string found;
        while (struct dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            struct stat dev;
            // stat follows the link to the device node, whose st_rdev is the number of the device
            // it stands for.
            if (::stat(("/dev/disk/by-uuid/" + name).c_str(), &dev) != 0 || !S_ISBLK(dev.st_mode)) continue;
            if (dev.st_rdev != st.st_dev) continue;
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            found = name;
            break;
        }
        ::closedir(d);
        return found;
    }
};

}  // namespace

std::shared_ptr<EventSource> makeInotifyEventSource(std::chrono::microseconds replayMargin) {
    return std::make_shared<InotifyEventSource>(replayMargin);
}
std::shared_ptr<VolumeInfo> makeSystemVolumeInfo() { return std::make_shared<SystemVolumeInfo>(); }

}  // namespace qel::varnel
