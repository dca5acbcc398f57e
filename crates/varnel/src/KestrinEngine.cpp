/*
 * Adapts the kestrin index to the EntryStore interface and turns its typed errors into text for
 * the caller plus a callback for the watch. openKestrinEngine picks the Env, opens the index,
 * waits for its recovery and returns a KestrinEngine that owns it. The store calls then end in
 * check, which sends a failure through reportToWatch before returning its text. An error met by
 * the open itself is sorted by isOpenFault first.
 */
#include "KestrinEngine.h"

#include <cerrno>

#include "Threads.h"
#include "kestrin/Env.h"
#include "kestrin/SegmentedIndex.h"

namespace qel::varnel {

namespace {

// The kinds that reach writeFailed. TermMap counts here whatever its error number, while
// isOpenFault takes it only when the number is not zero.
bool isWriteFailure(const kestrin::KestrinError& error) {
    using Kind = kestrin::KestrinError::Kind;
    switch (error.kind()) {
    case Kind::Os:
    case Kind::TermMap:
    case Kind::Io:
    case Kind::Wal:
    case Kind::Flush: return true;
    default: return false;
    }
}

OpenFault openFaultOf(const kestrin::KestrinError& error) { return OpenFault{error.text(), error.osError().code}; }

// Calls at most one callback, and none when the matching one is empty or the kind is not handled;
// the failed method still returns the error's text.
void reportToWatch(const EngineWatch& watch, const kestrin::KestrinError& error) {
    using Kind = kestrin::KestrinError::Kind;
    if (error.kind() == Kind::Corruption) {
        if (watch.damaged) watch.damaged(error.text());
    } else if (error.kind() == Kind::Recovery) {
        if (watch.recoveryFailed) watch.recoveryFailed(openFaultOf(error));
    } else if (watch.writeFailed && isWriteFailure(error)) {
        watch.writeFailed(error.osError().code);
    }
}

// A fault of the system's met by the open, on one of the store's files: a read, a lock or a write
// that failed, or journals that cannot be replayed. Neither damage nor another store holding the lock.
bool isOpenFault(const kestrin::KestrinError& error) {
    using Kind = kestrin::KestrinError::Kind;
    switch (error.kind()) {
    case Kind::Os:
    case Kind::Io:
    case Kind::Wal:
    case Kind::Flush:
    case Kind::Recovery: return true;
    // Without an error number this is not taken as a fault of the system's, and the open passes it
    // to reportToWatch instead.
    case Kind::TermMap: return error.osError().code != 0;
    default: return false;
    }
}

class KestrinEngine final : public EntryStore {
public:
    KestrinEngine(std::unique_ptr<kestrin::SegmentedIndex> index, EngineWatch watch)
        : index_(std::move(index)), watch_(std::move(watch)) {}

    std::optional<std::string> insert(std::vector<StoredName> entries) override {
        std::vector<kestrin::StoreEntry> out;
        out.reserve(entries.size());
        for (StoredName& e : entries) {
            kestrin::StoreEntry entry;
            entry.key = std::move(e.key);
            entry.value = std::move(e.value);
            entry.meta.modifiedUs = e.modifiedUs;
            out.push_back(std::move(entry));
        }
        return check(index_->insertEntries(std::move(out)));
    }
    std::optional<std::string> remove(std::string_view key) override { return check(index_->remove(key)); }
    std::optional<std::string> removePrefix(const std::string& valueMatch, std::string_view prefix) override {
        return check(index_->removePrefix(valueMatch, prefix));
    }
    std::optional<std::string> listAll(const std::function<void(const StoredName&)>& each) override {
        // One name is reused for the whole listing, so `each` must copy what it keeps: the next
        // entry overwrites it.
        StoredName name;
        return check(index_->forEach("", [&](kestrin::StoreEntry&& entry) {
            name.key = std::move(entry.key);
            name.value = std::move(entry.value);
            name.modifiedUs = entry.meta.modifiedUs;
            each(name);
        }));
    }
    std::optional<std::string> sync() override { return check(index_->syncWal()); }
    std::optional<std::string> flush() override { return check(index_->waitForFlush()); }

private:
    // The watch runs on the calling thread, inside the failed call. KestrinStore holds
    // engineMutex_ at that time, so a callback that went on to releaseEngine would wait for its
    // own caller.
    std::optional<std::string> check(const kestrin::Status& status) {
        if (status) return std::nullopt;
        return failed(status.error());
    }
    std::string failed(const kestrin::KestrinError& error) {
        reportToWatch(watch_, error);
        return error.text();
    }
    std::unique_ptr<kestrin::SegmentedIndex> index_;
    EngineWatch watch_;
};

// The real file system and clock, with the engine's threads started by the index's starter.
class IndexThreadsEnv final : public kestrin::Env {
public:
    explicit IndexThreadsEnv(concurrency::ThreadStarter startThread) : startThread_(std::move(startThread)) {}
    std::optional<concurrency::ThreadHandle> startThread(std::string name, std::function<void()> body) override {
        // A starter that throws refuses the thread: the index's callers handle a refusal, not an exception.
        return startIndexThread(startThread_, std::move(name), std::move(body), nullptr);
    }

private:
    concurrency::ThreadStarter startThread_;
};

}  // namespace

std::variant<std::unique_ptr<EntryStore>, std::string> openKestrinEngine(const std::string& dir, EngineWatch watch,
                                                                         concurrency::ThreadStarter startThread,
                                                                         std::shared_ptr<kestrin::Env> files) {
    kestrin::StoreOptions options;
    // A given Env wins over `startThread`, which is then left unused; with neither, the options
    // keep their default Env.
    if (files) {
        options.env = std::move(files);
    } else if (startThread) {
        options.env = std::make_shared<IndexThreadsEnv>(std::move(startThread));
    }
    options.mergeFanIn = 8;
    options.memtableEntryLimit = 100000;
    options.prefixTombstoneLimit = 2500;
    auto opened = kestrin::SegmentedIndex::open(dir, options);
    if (!opened) {
        if (isOpenFault(opened.error())) {
            if (watch.openFault) watch.openFault(openFaultOf(opened.error()));
        } else {
            reportToWatch(watch, opened.error());
        }
        return opened.error().text();
    }
    // A failed replay does not fail the open: nothing is checked here, and the error reaches
    // recoveryFailed through check when a later call returns it.
    opened.value()->waitForRecovery();
    return std::unique_ptr<EntryStore>(std::make_unique<KestrinEngine>(std::move(opened.value()), std::move(watch)));
}

bool OpenFault::roomLacking() const { return code == ENOSPC || code == EDQUOT; }

// Makes the error from EWOULDBLOCK, so no directory or lock is touched to get the text.
std::string lockBusyText() { return kestrin::KestrinError::lockfileBusy(files::OsError::fromErrno(EWOULDBLOCK)).text(); }

}  // namespace qel::varnel
