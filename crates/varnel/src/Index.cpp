#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <filesystem>
#include <thread>
#include <utility>

#include "DamagedStore.h"
#include "IndexShared.h"
#include "KestrinEngine.h"
#include "Search.h"
#include "Threads.h"
#include "platform/concurrency/Thread.h"
#include "platform/files/Files.h"
#include "platform/text/Text.h"

namespace qel::varnel {

std::string VarnelError::text() const {
    switch (kind) {
    case Kind::InvalidOptions: return "invalid index options: " + detail;
    case Kind::Store: return "index store failed: " + detail;
    case Kind::Events: return "file-system events failed: " + detail;
    case Kind::Io: return detail;
    case Kind::Internal: return "internal error: " + detail;
    case Kind::Closed: return "the index is closed";
    }
    return detail;
}

IndexEnv IndexEnv::system() {
    IndexEnv env;
    env.events = makeInotifyEventSource();
    env.volumes = makeSystemVolumeInfo();
    env.now = [] {
        auto since = std::chrono::system_clock::now().time_since_epoch();
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
        if (ns < 0) return std::pair<std::uint64_t, std::uint32_t>{0, 0};
        return std::pair<std::uint64_t, std::uint32_t>{static_cast<std::uint64_t>(ns / 1000000000),
                                                       static_cast<std::uint32_t>(ns % 1000000000)};
    };
    GitUserEnv user = GitUserEnv::fromProcess();
    env.userHome = std::move(user.home);
    env.xdgConfigHome = std::move(user.xdgConfigHome);
    return env;
}

IndexShared::~IndexShared() {
    if (store) store->releaseEngine();
    if (directoryLock >= 0) ::close(directoryLock);
}

std::string IndexShared::rootText(std::size_t root) const { return text::withReplacements(scope->roots[root].path); }

namespace {

std::string osErrorText(int code) { return files::OsError::fromErrno(code).text(); }

std::string quoteExtension(const std::string& ext) {
    std::string out = "\"";
    for (char ch : ext) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == 0) {
            out += "\\0";
        } else if (c < 0x20 || c == 0x7F) {
            char buffer[12];
            std::snprintf(buffer, sizeof buffer, "\\u{%x}", c);
            out += buffer;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// Writes the state only when it changes what the file holds.
void saveIfChanged(IndexShared& shared, const SavedState& before) {
    if (shared.saved == before) return;
    (void)saveState(shared.statePath, shared.saved);
}

// The first part of a failure: the state stops claiming a complete scan before anything else
// changes, so the next open walks everything whatever happens after.
void forgetCompleteScan(IndexShared& shared) {
    shared.stopped.store(true);
    std::lock_guard lock(shared.stateMutex);
    SavedState before = shared.saved;
    shared.saved.scanComplete = false;
    // A repeated failure would rewrite an unchanged file: only a change is written.
    saveIfChanged(shared, before);
}

}  // namespace

void markFailed(IndexShared& shared, const VarnelError& error) {
    forgetCompleteScan(shared);
    std::lock_guard lock(shared.statusMutex);
    shared.status.error = error.text();
    if (shared.status.phase != Phase::Stopped) shared.status.phase = Phase::Failed;
}

VarnelStatus recordProgress(IndexShared& shared, std::uint64_t id, bool complete) {
    std::uint64_t saved;
    {
        std::lock_guard lock(shared.stateMutex);
        if (shared.stopped.load()) return std::nullopt;
        shared.saved.scanComplete = shared.saved.scanComplete || complete;
        if (!shared.saved.scanComplete) return std::nullopt;
        if (!complete && id <= shared.saved.lastEventId) return std::nullopt;
        shared.saved.lastEventId = std::max(shared.saved.lastEventId, id);
        if (auto failed = saveState(shared.statePath, shared.saved)) return VarnelError::io(failed->text());
        saved = shared.saved.lastEventId;
    }
    std::lock_guard lock(shared.statusMutex);
    shared.status.lastEventId = saved;
    return std::nullopt;
}

void syncThreadMain(EventChannel::Receiver receiver, std::shared_ptr<IndexShared> shared) {
    using namespace std::chrono;
    // After a failed store sync the next try waits longer each time (up to a minute), instead of
    // failing every pass of the loop.
    seconds backoff{0};
    steady_clock::time_point retryAt{};
    while (true) {
        EventBatch batch;
        auto status = receiver.receiveFor(batch, milliseconds(250));
        if (status == concurrency::ReceiveStatus::Disconnected) return;
        if (status == concurrency::ReceiveStatus::Received) {
            EventBatch more;
            while (receiver.tryReceive(more) == concurrency::ReceiveStatus::Received) {
                batch.insert(batch.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
                more.clear();
            }
            if (shared->closed.load()) return;
            reconcileRoots(*shared, batch);
        }
        std::unique_lock progress(shared->progressMutex);
        std::uint64_t p = shared->appliedEventId;
        std::uint64_t s;
        {
            std::lock_guard state(shared->stateMutex);
            s = shared->saved.lastEventId;
        }
        bool advanced = p > s;
        seconds interval = shared->unsynced ? seconds(30) : seconds(600);
        auto now = steady_clock::now();
        bool due = (advanced || shared->unsynced) &&
                   duration_cast<seconds>(now - shared->lastCheckpoint) >= interval && now >= retryAt;
        if (!due) continue;
        if (shared->unsynced) {
            if (auto failed = shared->store->sync()) {
                progress.unlock();
                backoff = backoff.count() == 0 ? seconds(1) : std::min(backoff * 2, seconds(60));
                retryAt = steady_clock::now() + backoff;
                markFailed(*shared, VarnelError::store(*failed));
                continue;
            }
            backoff = seconds(0);
            shared->unsynced = false;
        }
        p = shared->appliedEventId;
        shared->lastCheckpoint = now;
        progress.unlock();
        if (auto failed = recordProgress(*shared, p, false)) markFailed(*shared, *failed);
    }
}

namespace {

void scanThreadMain(std::shared_ptr<IndexShared> shared, std::uint64_t since, std::shared_future<void> watching) {
    watching.wait();
    for (std::size_t r = 0; r < shared->scope->roots.size(); ++r) {
        OutcomeOr o = scanRoot(*shared, r, WalkTarget::full());
        if (auto* failed = std::get_if<VarnelError>(&o)) {
            markFailed(*shared, *failed);
            return;
        }
        if (shared->closed.load()) return;
    }
    std::uint64_t applied;
    {
        std::lock_guard lock(shared->progressMutex);
        applied = shared->appliedEventId;
    }
    // The listing reads the memtables as well as the Segments, so the names table is rebuilt while
    // the last flushes run instead of after them; both end before the scan counts as complete.
    // A flush thread the system refuses leaves the flush to this one.
    std::optional<std::string> flushFailed;
    auto flusher = startIndexThread(shared->env.startThread, "varnel-flush", [&] { flushFailed = shared->store->flush(); }, nullptr);
    if (!flusher) flushFailed = shared->store->flush();
    std::optional<std::string> reloadFailed = shared->store->reloadNames();
    if (flusher) flusher->join();
    if (flushFailed || reloadFailed) {
        markFailed(*shared, VarnelError::store(flushFailed ? *flushFailed : *reloadFailed));
        return;
    }
    if (auto failed = recordProgress(*shared, std::max(since, applied), true)) {
        markFailed(*shared, *failed);
        return;
    }
    std::lock_guard lock(shared->statusMutex);
    if (shared->status.phase == Phase::Scanning) shared->status.phase = Phase::Watching;
}

StoredChildren storedChildren(const IndexShared& shared, std::size_t root) {
    StoredChildren out;
    std::string rootText = shared.rootText(root);
    std::string base = shared.scope->roots[root].label.empty() ? "" : "/" + shared.scope->roots[root].label;
    shared.store->withNames([&](const NamesTable& table) {
        for (const RootNames& r : table.roots) {
            if (r.root != rootText) continue;
            std::set<std::string> dirs;
            for (const auto& [location, entry] : r.locations) {
                if (location == base) {
                    for (std::size_t i = 0; i < entry.size(); ++i) out.files.push_back(std::string(entry.nameAt(i)));
                } else if (location.size() > base.size() + 1 && location.compare(0, base.size(), base) == 0 &&
                           location[base.size()] == '/') {
                    std::string rest = location.substr(base.size() + 1);
                    dirs.insert(rest.substr(0, rest.find('/')));
                }
            }
            out.dirs.assign(dirs.begin(), dirs.end());
        }
        return 0;
    });
    return out;
}

}  // namespace

struct IndexHandle::Running {
    std::vector<concurrency::ThreadHandle> threads;
    std::unique_ptr<EventStream> stream;
};

IndexHandle::IndexHandle(std::shared_ptr<IndexShared> shared) : shared_(std::move(shared)) {}

IndexHandle::~IndexHandle() { (void)close(); }

VarnelStatus IndexHandle::start() {
    std::lock_guard lock(handleMutex_);
    if (startFailure_) return startFailure_;
    if (running_) return std::nullopt;
    if (shared_->closed.load()) return VarnelError::closed();
    auto [sender, receiver] = EventChannel::make();
    EventStart start;
    for (const ScopeRoot& r : shared_->scope->roots) start.roots.push_back(r.path);
    start.scope = shared_->scope;
    std::weak_ptr<IndexShared> weak = shared_;
    start.stored = [weak](std::size_t root) {
        auto shared = weak.lock();
        return shared ? storedChildren(*shared, root) : StoredChildren{};
    };
    start.startThread = shared_->env.startThread;
    std::uint64_t since = 0;
    if (shared_->resumeFrom) {
        start.sinceId = *shared_->resumeFrom;
        start.replay = true;
    } else {
        since = shared_->env.events->currentEventId();
        start.sinceId = since;
    }
    // A stream that cannot start (its own thread refused included) changes nothing: the index stays
    // idle and may be started again.
    auto created = shared_->env.events->start(start, std::move(sender));
    if (auto* failed = std::get_if<VarnelError>(&created)) return *failed;
    auto running = std::make_unique<Running>();
    running->stream = std::move(std::get<std::unique_ptr<EventStream>>(created));
    {
        std::lock_guard status(shared_->statusMutex);
        if (shared_->resumeFrom) {
            shared_->status.resumed = true;
            shared_->status.phase = Phase::Replaying;
        } else {
            shared_->status.phase = Phase::Scanning;
        }
    }
    // The sync thread starts before the scan, so a refusal of either leaves no scan running for an
    // index that cannot follow events. A refused thread fails the index and says so in its status:
    // the stream stops, a thread that did start stays in `running_` for close to join, and every
    // later start answers the same failure.
    int error = 0;
    auto sync = startIndexThread(
        shared_->env.startThread, "varnel-sync",
        [r = std::make_shared<EventChannel::Receiver>(std::move(receiver)), s = shared_]() mutable {
            syncThreadMain(std::move(*r), std::move(s));
        },
        &error);
    bool refused = !sync;
    if (sync) running->threads.push_back(std::move(*sync));
    if (sync && !shared_->resumeFrom) {
        auto scan = startIndexThread(
            shared_->env.startThread, "varnel-scan",
            [s = shared_, since, w = running->stream->watching()] { scanThreadMain(s, since, w); }, &error);
        refused = !scan;
        // Close joins the scan first, then the sync thread.
        if (scan) running->threads.insert(running->threads.begin(), std::move(*scan));
    }
    if (refused) {
        running->stream->stop();
        startFailure_ = VarnelError::io(osErrorText(error));
        markFailed(*shared_, *startFailure_);
    }
    running_ = std::move(running);
    return startFailure_;
}

IndexStatus IndexHandle::status() const {
    std::lock_guard lock(shared_->statusMutex);
    return shared_->status;
}

VarnelStatus IndexHandle::close() {
    if (shared_->closed.exchange(true)) return std::nullopt;
    {
        std::lock_guard lock(handleMutex_);
        if (running_) {
            running_->stream->stop();
            for (auto& t : running_->threads) (void)t.join();
            running_.reset();
        }
    }
    VarnelStatus result;
    if (auto failed = shared_->store->flush()) {
        result = VarnelError::store(*failed);
    } else {
        std::uint64_t applied;
        {
            std::lock_guard lock(shared_->progressMutex);
            applied = shared_->appliedEventId;
        }
        std::lock_guard lock(shared_->stateMutex);
        if (shared_->saved.scanComplete && !shared_->stopped.load()) {
            shared_->saved.lastEventId = std::max(shared_->saved.lastEventId, applied);
        }
        if (auto failed = saveState(shared_->statePath, shared_->saved)) result = VarnelError::io(failed->text());
    }
    {
        std::lock_guard lock(shared_->statusMutex);
        shared_->status.phase = Phase::Stopped;
    }
    // The engine and the directory lock go now, so the directory can be opened again at once; the
    // names table stays for queries.
    shared_->store->releaseEngine();
    if (shared_->directoryLock >= 0) {
        ::close(shared_->directoryLock);
        shared_->directoryLock = -1;
    }
    return result;
}

std::vector<QueryHit> IndexHandle::query(const std::string& text, std::uint32_t limit) const {
    std::uint32_t clamped = clampLimit(limit);
    auto [seconds, nanos] = shared_->env.now();
    std::vector<RootLabel> roots;
    for (const ScopeRoot& r : shared_->scope->roots) roots.push_back({text::withReplacements(r.path), r.label});
    SearchRequest request = makeSearchRequest(text, clamped, QueryTime{seconds, nanos}, std::move(roots));
    std::vector<QueryHit> ranked = shared_->store->withNames([&](const NamesTable& table) { return runQuery(request, table, 0, shared_->env.startThread); });
    std::vector<QueryHit> hits;
    for (QueryHit& hit : ranked) {
        if (hits.size() >= clamped) break;
        struct stat st;
        if (::stat(hit.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (st.st_mtim.tv_sec >= 0) {
            hit.modifiedAt = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
                             static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000;
        }
        hit.size = static_cast<std::uint64_t>(st.st_size);
        hit.id = fnv1aHex(hit.path);
        hits.push_back(std::move(hit));
    }
    return hits;
}

namespace {

// The longest extension a user can mean; longer text is a mistake.
constexpr std::size_t kMaxExtensionBytes = 16;
// External disks are mounted below it; the folder itself is not one.
constexpr std::string_view kExternalMounts = "/Volumes/";

std::variant<std::vector<std::string>, VarnelError> extensionSet(const std::vector<std::string>& given) {
    if (given.empty()) return VarnelError::invalidOptions("no extensions given");
    std::vector<std::string> extensions;
    for (const std::string& ext : given) {
        bool valid = !ext.empty() && ext.size() <= kMaxExtensionBytes && std::all_of(ext.begin(), ext.end(), [](char c) {
                         return std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80;
                     });
        if (!valid) {
            return VarnelError::invalidOptions("invalid extension " + quoteExtension(ext) +
                                               ": expected 1-16 ASCII letters or digits");
        }
        std::string lower = ext;
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        extensions.push_back(lower);
    }
    std::sort(extensions.begin(), extensions.end());
    extensions.erase(std::unique(extensions.begin(), extensions.end()), extensions.end());
    return extensions;
}

// Accepts a root on a local volume outside "/Volumes/"; lists any other as skipped.
VarnelStatus addRoot(IndexScope& scope, const RootOptions& root, VolumeInfo& volumes) {
    files::OsError error;
    auto resolved = files::realPath(root.path, &error);
    if (!resolved) {
        return VarnelError::invalidOptions("root " + text::withReplacements(root.path) + " unreadable: " + error.text());
    }
    if (resolved->find('\0') != std::string::npos) {
        scope.skippedRoots.push_back(*resolved);
        return std::nullopt;
    }
    auto facts = volumes.facts(*resolved);
    if (!facts || !facts->local || facts->mountPoint.starts_with(kExternalMounts)) {
        scope.skippedRoots.push_back(*resolved);
        return std::nullopt;
    }
    std::string matcherError;
    auto matcher = buildExclusionMatcher(&matcherError);
    if (!matcher) return VarnelError::internal(matcherError);
    scope.roots.push_back(ScopeRoot{*resolved, root.label, root.home, std::move(*matcher)});
    return std::nullopt;
}

std::variant<std::shared_ptr<IndexScope>, VarnelError> buildScope(const std::string& directory, const IndexOptions& options,
                                                                  std::vector<std::string> extensions, const IndexEnv& env) {
    auto scope = std::make_shared<IndexScope>();
    scope->extensions = std::move(extensions);
    scope->indexDirectory = files::realPath(directory);
    scope->gitUser = GitUserEnv{env.userHome, env.xdgConfigHome};
    for (const RootOptions& root : options.roots) {
        if (auto failed = addRoot(*scope, root, *env.volumes)) return *failed;
    }
    if (scope->roots.empty()) return VarnelError::invalidOptions("no root is on a local volume");
    return scope;
}

Identity currentIdentity(const IndexScope& scope, VolumeInfo& volumes) {
    Identity identity;
    identity.store = kStoreFormatTag;
    identity.extensions = scope.extensions;
    for (const ScopeRoot& r : scope.roots) {
        identity.roots.push_back(text::withReplacements(r.path));
        identity.volumes.push_back(volumes.uuid(r.path));
    }
    return identity;
}

// A store is resumed only from a state that is whole, complete and of this index, that names no
// event the event service has not given yet (changes made while closed would never come), and over
// a store that is there: a store set aside or removed leaves no directory.
bool canResume(const std::optional<SavedState>& loaded, const Identity& identity, const IndexPaths& paths,
               EventSource& events) {
    if (!loaded || loaded->format != kStateFormatVersion || !loaded->scanComplete || loaded->lastEventId == 0) return false;
    if (loaded->identity != identity) return false;
    if (loaded->lastEventId > events.currentEventId()) return false;
    std::error_code ec;
    return std::filesystem::is_directory(paths.names, ec);
}

// The flock'ed index directory: one index per directory.
class IndexDirectoryLock {
public:
    explicit IndexDirectoryLock(int fd) : fd_(fd) {}
    IndexDirectoryLock(IndexDirectoryLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    IndexDirectoryLock& operator=(IndexDirectoryLock&&) = delete;
    ~IndexDirectoryLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

std::variant<IndexDirectoryLock, VarnelError> lockIndexDirectory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return VarnelError::io(dir + ": " + osErrorText(errno));
    IndexDirectoryLock lock(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int code = errno;
        return VarnelError::store(code == EWOULDBLOCK ? lockBusyText() : dir + ": " + osErrorText(code));
    }
    return lock;
}

SavedState freshState(const Identity& identity) {
    SavedState saved;
    saved.format = kStateFormatVersion;
    saved.identity = identity;
    return saved;
}

// A fresh index: the state says so before the old store goes, so a kill in between opens fresh again.
VarnelStatus startAfresh(const IndexPaths& paths, const SavedState& saved, const IndexEnv& env) {
    if (auto failed = saveStateDurably(paths, saved)) return VarnelError::io(failed->text());
    reportStep(env, "fresh.state_saved");
    std::error_code ec;
    std::filesystem::remove_all(paths.names, ec);
    if (ec) return VarnelError::io(osErrorText(ec.value()));
    reportStep(env, "fresh.store_removed");
    keepDamagedCopyOnlyWithRoom(paths, env.step);
    return std::nullopt;
}

// The engine's reports for one index. The first damage is acted on at once while the index runs;
// before that, the open acts on it. A write that fails for lack of room drops the kept damaged copy,
// if there is one: the index needs the room more than the copy. Any other failed write drops it only
// when the disk has not the room a rebuild of its size needs beside it.
struct StoreReports {
    StoreReports(IndexPaths p, RecoveryStep s, ThreadStarter t, std::shared_ptr<kestrin::Env> f)
        : paths(std::move(p)), step(std::move(s)), startThread(std::move(t)), storeFiles(std::move(f)) {}
    const IndexPaths paths;
    const RecoveryStep step;
    const ThreadStarter startThread;  // the engine's threads
    const std::shared_ptr<kestrin::Env> storeFiles;  // the engine's Env, when a test gives one
    std::mutex mutex;
    std::optional<std::string> damage;  // guarded by mutex
    std::weak_ptr<IndexShared> index;   // guarded by mutex; set once the open succeeded
    bool copyDropped = false;           // guarded by mutex

    std::optional<OpenFault> openFault;  // guarded by mutex
    std::optional<std::string> takeDamage() {
        std::lock_guard lock(mutex);
        return std::exchange(damage, std::nullopt);
    }
    std::optional<OpenFault> takeOpenFault() {
        std::lock_guard lock(mutex);
        return std::exchange(openFault, std::nullopt);
    }
    void noteDamage(std::string text) {
        std::lock_guard lock(mutex);
        if (!damage) damage = std::move(text);
    }
};

// Damage found while running: the state forgets the scan, then the store moves aside; the engine
// still holds it, so it is never deleted here (the next open, being fresh, removes it).
void damagedWhileRunning(IndexShared& shared, const IndexPaths& paths, const std::string& damage) {
    forgetCompleteScan(shared);
    (void)files::syncDirectory(paths.dir);
    reportStep(shared.env, "damage.state_saved");
    (void)setAsideDamagedStore(paths, damage, false, shared.env.step);
    reportStep(shared.env, "damage.set_aside");
    markFailed(shared, VarnelError::store(damage));
}

EngineWatch engineWatchFor(const std::shared_ptr<StoreReports>& reports) {
    EngineWatch watch;
    watch.damaged = [reports](const std::string& text) {
        std::shared_ptr<IndexShared> running;
        {
            std::lock_guard lock(reports->mutex);
            if (reports->damage) return;
            reports->damage = text;
            running = reports->index.lock();
        }
        if (running) damagedWhileRunning(*running, reports->paths, text);
    };
    watch.openFault = [reports](const OpenFault& fault) {
        std::lock_guard lock(reports->mutex);
        reports->openFault = fault;
    };
    // At the open's first listing the replay's failure is a fault met by the open, tried again as one;
    // once the index runs, the store can no longer answer for what it holds, as a damaged one.
    watch.recoveryFailed = [reports, damaged = watch.damaged](const OpenFault& fault) {
        {
            std::lock_guard lock(reports->mutex);
            if (reports->index.expired()) {
                reports->openFault = fault;
                return;
            }
        }
        damaged(fault.text);
    };
    watch.writeFailed = [reports](int code) {
        std::lock_guard lock(reports->mutex);
        if (reports->copyDropped) return;
        if (OpenFault{{}, code}.roomLacking()) {
            reports->copyDropped =
                dropDamagedCopy(reports->paths, "a write of the index failed for lack of room (" + osErrorText(code) + ")",
                                reports->step);
        } else {
            keepDamagedCopyOnlyWithRoom(reports->paths, reports->step);
        }
    };
    return watch;
}

std::variant<std::unique_ptr<KestrinStore>, std::string> openNamesStore(const std::shared_ptr<StoreReports>& reports) {
    const std::string& namesPath = reports->paths.names;
    if (auto failed = files::createDirectories(namesPath, 0777)) return failed->text();
    auto engine = openKestrinEngine(namesPath, engineWatchFor(reports), reports->startThread, reports->storeFiles);
    if (auto* failed = std::get_if<std::string>(&engine)) return *failed;
    auto opened = std::make_unique<KestrinStore>(std::move(std::get<std::unique_ptr<EntryStore>>(engine)), namesPath);
    if (auto failed = opened->reloadNames()) {
        opened->releaseEngine();
        return *failed;
    }
    return opened;
}

// Opens a fresh store beside the index's, in a scratch folder removed after, and writes, syncs and
// flushes one entry in it, through the same files and threads: why it failed, nothing when it worked.
std::optional<std::string> freshStoreFails(const StoreReports& reports) {
    std::error_code ec;
    std::filesystem::remove_all(reports.paths.probe, ec);
    std::optional<std::string> failed;
    {
        auto engine = openKestrinEngine(reports.paths.probe, {}, reports.startThread, reports.storeFiles);
        if (auto* text = std::get_if<std::string>(&engine)) {
            failed = *text;
        } else {
            EntryStore& store = *std::get<std::unique_ptr<EntryStore>>(engine);
            failed = store.insert({StoredName{"/probe", "/", 0}});
            if (!failed) failed = store.sync();
            if (!failed) failed = store.flush();
        }
    }
    std::filesystem::remove_all(reports.paths.probe, ec);
    return failed;
}

// A fault an open of the store met, when the store is kept as it is for it: lack of room, which no
// store's files are to blame for.
std::optional<VarnelError> keptForLackOfRoom(const OpenFault& fault) {
    if (!fault.roomLacking()) return std::nullopt;
    std::fprintf(stderr, "varnel: %s; the disk lacks room, so the index store is kept as it is\n", fault.text.c_str());
    return VarnelError::store(fault.text + "; the disk lacks room, and the store is kept as it is");
}

// A fault that lasts across two opens. Lack of room keeps the store whole, and so does a fault a fresh
// store beside it meets too: it is the process's or the folder's (the lock, descriptors, memory,
// permissions), and the open fails naming it, the store and the state as they are, so that the next
// open without the fault resumes. Nothing when the fault may be the store's own.
VarnelStatus keptForLastingFault(const std::shared_ptr<StoreReports>& reports, const OpenFault& fault) {
    if (auto kept = keptForLackOfRoom(fault)) return kept;
    if (auto fresh = freshStoreFails(*reports)) {
        std::fprintf(stderr,
                     "varnel: %s; a fresh store beside it fails too (%s), so the fault is not the store's, which is "
                     "kept as it is\n",
                     fault.text.c_str(), fresh->c_str());
        return VarnelError::store(fault.text + "; a fresh store beside it fails too (" + *fresh +
                                  "), so the store is kept as it is");
    }
    return std::nullopt;
}

// Opens the store. A fault of the moment is gone at the next open, which is tried at once. One that
// lasts is the store's own only when a fresh store beside it opens and the store, tried once more
// after that, still fails (a fault that passed meanwhile, descriptors given back, is not the store's):
// it is then noted as damage. Damage makes the index fresh: the state forgets the scan, the store moves
// aside (or, when an older copy stands in the way for good, is deleted) and a new store opens in its
// place. A store that can be neither opened nor moved aside changes nothing of the index's state.
std::variant<std::unique_ptr<KestrinStore>, VarnelError> openStoreRecovering(const std::shared_ptr<StoreReports>& reports,
                                                                             SavedState& saved, const Identity& identity,
                                                                             const IndexEnv& env) {
    auto opened = openNamesStore(reports);
    if (auto fault = reports->takeOpenFault()) {
        // For lack of room, the next open comes once the kept damaged copy is gone.
        if (fault->roomLacking()) (void)dropDamagedCopy(reports->paths, "the disk lacks room (" + fault->text + ")", env.step);
        opened = openNamesStore(reports);
        if (auto lasting = reports->takeOpenFault()) {
            if (auto kept = keptForLastingFault(reports, *lasting)) return *kept;
            opened = openNamesStore(reports);
            if (auto still = reports->takeOpenFault()) {
                if (auto kept = keptForLackOfRoom(*still)) return *kept;
                reports->noteDamage("a fault that lasts: " + still->text);
            }
        }
    }
    if (auto damage = reports->takeDamage()) {
        if (auto* store = std::get_if<std::unique_ptr<KestrinStore>>(&opened)) (*store)->releaseEngine();
        reportStep(env, "damage.found");
        // The state forgets the scan before the store moves, so that a kill at any step from here walks
        // everything; a store that cannot be moved leaves the store as it was, and the state is put back.
        const SavedState before = saved;
        saved = freshState(identity);
        if (auto failed = saveStateDurably(reports->paths, saved)) return VarnelError::io(failed->text());
        reportStep(env, "damage.state_saved");
        if (auto failed = setAsideDamagedStore(reports->paths, *damage, true, env.step)) {
            saved = before;
            if (auto notBack = saveStateDurably(reports->paths, saved)) {
                std::fprintf(stderr, "varnel: the state cannot be put back (%s), so the next open walks everything\n",
                             notBack->text().c_str());
            }
            return VarnelError::io(failed->text());
        }
        reportStep(env, "damage.set_aside");
        keepDamagedCopyOnlyWithRoom(reports->paths, env.step);
        opened = openNamesStore(reports);
        if (auto again = reports->takeDamage()) return VarnelError::store(*again);
    }
    if (auto* failed = std::get_if<std::string>(&opened)) return VarnelError::store(*failed);
    return std::move(std::get<std::unique_ptr<KestrinStore>>(opened));
}

std::shared_ptr<IndexShared> makeIndexShared(bool resume, const SavedState& saved, const IndexPaths& paths,
                                             std::shared_ptr<IndexScope> scope, std::unique_ptr<KestrinStore> store,
                                             IndexEnv env, IndexDirectoryLock lock) {
    auto shared = std::make_shared<IndexShared>();
    if (resume) shared->resumeFrom = saved.lastEventId;
    shared->statePath = paths.state;
    shared->status.skippedRoots = scope->skippedRoots;
    shared->scope = std::move(scope);
    shared->store = std::move(store);
    shared->env = std::move(env);
    shared->directoryLock = lock.release();
    shared->saved = saved;
    shared->lastCheckpoint = std::chrono::steady_clock::now();
    shared->appliedEventId = saved.lastEventId;
    shared->status.lastEventId = saved.lastEventId;
    return shared;
}

}  // namespace

std::variant<std::unique_ptr<IndexHandle>, VarnelError> openRoots(const std::string& directory,
                                                                  const IndexOptions& options, IndexEnv env) {
    if (auto failed = files::createDirectories(directory, 0777)) return VarnelError::io(failed->text());
    auto extensions = extensionSet(options.extensions);
    if (auto* failed = std::get_if<VarnelError>(&extensions)) return *failed;
    auto built = buildScope(directory, options, std::move(std::get<std::vector<std::string>>(extensions)), env);
    if (auto* failed = std::get_if<VarnelError>(&built)) return *failed;
    auto scope = std::get<std::shared_ptr<IndexScope>>(std::move(built));
    Identity identity = currentIdentity(*scope, *env.volumes);
    IndexPaths paths = IndexPaths::in(directory);
    auto loaded = loadState(paths.state);
    bool resume = canResume(loaded, identity, paths, *env.events);

    // One index per directory: the directory lock is taken before the state is rewritten or the old
    // store removed, so a second open fails here without touching either.
    auto locked = lockIndexDirectory(paths.dir);
    if (auto* failed = std::get_if<VarnelError>(&locked)) return *failed;
    // Resumed or not, the room a cut-short deletion of a kept copy, or a fresh store opened beside the
    // store, still holds is given back first.
    deleteLeftoverOfACopy(paths);
    {
        std::error_code ec;
        std::filesystem::remove_all(paths.probe, ec);
    }
    SavedState saved = resume ? *loaded : freshState(identity);
    if (!resume) {
        if (auto failed = startAfresh(paths, saved, env)) return *failed;
    }
    auto reports = std::make_shared<StoreReports>(paths, env.step, env.startThread, env.storeFiles);
    auto opened = openStoreRecovering(reports, saved, identity, env);
    if (auto* failed = std::get_if<VarnelError>(&opened)) return *failed;
    resume = resume && saved.scanComplete;
    auto shared = makeIndexShared(resume, saved, paths, std::move(scope), std::get<std::unique_ptr<KestrinStore>>(std::move(opened)),
                                  std::move(env), std::get<IndexDirectoryLock>(std::move(locked)));
    {
        std::lock_guard lock(reports->mutex);
        reports->index = shared;
    }
    return std::unique_ptr<IndexHandle>(new IndexHandle(std::move(shared)));
}

}  // namespace qel::varnel
