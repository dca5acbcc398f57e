#include "kestrin/SegmentedIndex.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <set>

#include "Logging.h"
#include "Manifest.h"
#include "StoreCore.h"

namespace qel::kestrin {

namespace {

// 2^50 numbers (35 years of microseconds) below the cap.
constexpr std::uint64_t kMaxClockSeed = kMaxSequence - (std::uint64_t{1} << 50);

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t saturatingMul(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

std::optional<std::uint64_t> parseNumber(std::string_view text) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The text after the last '.', that '.' not being the first character.
std::optional<std::string_view> extensionOf(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

// Moves a journal aside as "<name>.frozen"; when a frozen journal of that name is still waiting for
// its replay, or the manifest names that name as published, the new one takes "<name>.<k>.frozen"
// instead.
std::optional<std::string> freezeJournal(Env& env, const std::string& dir, const std::string& name,
                                         const std::set<std::string>& published, files::OsError& error) {
    return renameToFreeName(
        env, dir + "/" + name,
        [&](std::uint64_t k) { return dir + "/" + name + (k == 0 ? std::string() : "." + std::to_string(k)) + ".frozen"; },
        [&](const std::string& path) { return published.count(path.substr(dir.size() + 1)) == 0; }, error);
}

// A file of a Segment: "<stem>.<part>", the part naming one of its files.
struct SegmentFileName {
    std::string stem;
    std::string_view extension;
};

std::optional<SegmentFileName> segmentFileName(std::string_view name) {
    auto extension = extensionOf(name);
    if (!extension) return std::nullopt;
    const std::string_view parts[] = {"seg", "dat", "post", "meta", "sum"};
    if (std::find(std::begin(parts), std::end(parts), *extension) == std::end(parts)) return std::nullopt;
    return SegmentFileName{std::string(name.substr(0, name.size() - extension->size() - 1)), *extension};
}

bool isTemporaryStem(const std::string& stem) { return stem.find(".tmp") != std::string::npos; }

// The number in the name of a file the store makes for a Segment: one of its files ("<n>.seg"...),
// under its temporary base ("<n>.tmp.seg"..., the build's spill "<n>.tmp.postings"), or the marker of
// its removal ("<n>.sum.dropped"). Nothing for any other name.
std::optional<std::uint64_t> ownFileNumber(std::string_view name) {
    std::string_view stem;
    const std::string droppedSuffix = std::string(".sum") + kDroppedSuffix;
    if (name.ends_with(droppedSuffix)) {
        stem = name.substr(0, name.size() - droppedSuffix.size());
    } else if (name.ends_with(".tmp.postings")) {
        stem = name.substr(0, name.size() - std::string_view(".postings").size());
    } else if (auto file = segmentFileName(name)) {
        stem = name.substr(0, file->stem.size());
    } else {
        return std::nullopt;
    }
    if (stem.ends_with(".tmp")) stem.remove_suffix(4);
    return parseNumber(stem);
}

// A fault of the system's on one of the store's files, naming it: the owner says which file failed.
files::OsError namingFile(const std::string& path, const files::OsError& error) {
    return files::OsError::custom(error.code, path + ": " + error.text());
}

Result<files::FileHandle> lockStoreDirectory(Env& env, const std::string& dir) {
    if (auto failure = env.createDirectories(dir, 0777)) return KestrinError::os(namingFile(dir, *failure));
    const std::string path = dir + "/.kestrin.lock";
    files::OsError error;
    // Opened without truncation and never written: whatever file the name leads to keeps its bytes,
    // and a second name of the lock file (a hard-link snapshot) leads to the very file another store
    // may hold the lock on, so that one is refused.
    auto lockFile = env.openFile(path, O_RDONLY | O_CREAT, 0666, &error);
    if (!lockFile && error.code == files::kNotOwnFile) {
        // The name is the store's own: a link, a FIFO, a folder or a device in its place is cleared
        // (never followed nor waited on) and the lock file made anew.
        log::emit(log::Level::Warn, log::kSegmentedIndex, "Clearing what stands in place of the lock file: " + path);
        if (auto failure = env.clearStranger(path)) return KestrinError::os(namingFile(path, *failure));
        lockFile = env.openFile(path, O_RDONLY | O_CREAT, 0666, &error);
    }
    if (!lockFile) return KestrinError::os(namingFile(path, error));
    // Only a lock another open file holds means another store: any other failure is the system's.
    files::Status refused;
    while ((refused = env.lockExclusive(lockFile->fd())) && refused->code == EINTR) {
    }
    if (refused && refused->code == EWOULDBLOCK) return KestrinError::lockfileBusy(*refused);
    if (refused) return KestrinError::io(namingFile(path, *refused));
    return std::move(*lockFile);
}

// Builds and removals that stopped half-way: a build leaves files of its temporary base, a removal
// its dropped marker. Their final-named files go first, then the temporary files and the marker,
// so that a crash in between still leaves what tells the next open. Answers the stems of those
// Segments: none of them is loaded.
std::set<std::string> finishHalfDoneSegments(Env& env, const std::string& dir, const std::set<std::string>& names) {
    std::set<std::string> halfCommitted, dropped;
    const std::string droppedSuffix = std::string(".sum") + kDroppedSuffix;
    for (const std::string& name : names) {
        if (name.ends_with(droppedSuffix)) dropped.insert(name.substr(0, name.size() - droppedSuffix.size()));
        auto file = segmentFileName(name);
        if (file && file->stem.ends_with(".tmp")) halfCommitted.insert(file->stem.substr(0, file->stem.size() - 4));
    }
    std::set<std::string> unfinished = halfCommitted;
    unfinished.insert(dropped.begin(), dropped.end());
    std::set<std::string> left;
    for (const std::string& name : names) {
        auto file = segmentFileName(name);
        if (!file || isTemporaryStem(file->stem) || unfinished.count(file->stem) == 0) continue;
        log::emit(log::Level::Trace, log::kSegmentedIndex, "Cleaning up orphaned file: " + dir + "/" + name);
        if (auto failure = env.removeFile(dir + "/" + name); failure && failure->code != ENOENT) left.insert(file->stem);
    }
    for (const std::string& name : names) {
        auto file = segmentFileName(name);
        if (!file || !isTemporaryStem(file->stem)) continue;
        if (file->extension == "seg") {
            log::emit(log::Level::Trace, log::kSegmentedIndex, "Cleaning up orphaned temporary file: " + file->stem);
        }
        (void)env.removeFile(dir + "/" + name);
    }
    // A marker stays while anything else of its Segment does.
    for (const std::string& stem : dropped) {
        if (left.count(stem) == 0) (void)env.removeFile(dir + "/" + stem + droppedSuffix);
    }
    return unfinished;
}

// Removes what is left of a Segment the store no longer holds: one it replaced, or one whose
// publication failed. Answers whether every file of it is gone; whatever cannot be removed stays, and
// is never loaded.
bool removeRetiredSegment(Env& env, const std::string& dir, const std::string& stem) {
    log::emit(log::Level::Trace, log::kSegmentedIndex, "Removing a Segment the store no longer holds: " + dir + "/" + stem);
    if (auto failure = deleteSegmentFiles(segmentFilePaths(dir + "/" + stem), env)) {
        log::emit(log::Level::Error, log::kSegmentedIndex,
                  "failed to remove a Segment the store no longer holds (it is not loaded): " + failure->text());
        return false;
    }
    return true;
}

// What the manifest says of the Segments at open; without a manifest every committed Segment is live.
struct SegmentsNamed {
    const Manifest* manifest = nullptr;

    bool listed(std::uint64_t number) const {
        return manifest != nullptr &&
               std::find(manifest->segments.begin(), manifest->segments.end(), number) != manifest->segments.end();
    }
    bool retired(std::uint64_t number) const {
        return manifest != nullptr && std::find(manifest->retiredSegments.begin(), manifest->retiredSegments.end(),
                                                number) != manifest->retiredSegments.end();
    }
};

// Loads every committed Segment the manifest names, and every complete one it names neither live nor
// retired, into `list`, and raises `seed` past the number of every Segment found or named. A seg file
// that is not one of ours is set aside; the other files of a listed Segment without its seg file, or a
// listed Segment not found, are damage. Answers the retired Segments still on disk.
Result<std::set<std::uint64_t>> loadCommittedSegments(Env& env, const std::string& dir,
                                                      const std::set<std::string>& names,
                                                      const std::set<std::string>& unfinished,
                                                      const SegmentsNamed& named, SegmentList& list,
                                                      std::uint64_t& seed) {
    auto has = [&](const std::string& name) { return names.count(name) != 0; };
    // No number that named anything of a Segment on disk is taken again, whatever is left under it (a
    // marker, a temporary): a removal finished later must not meet a new Segment's files. Only the
    // store's own names count: a stranger's file that starts with a large number must not use up the
    // numbers.
    for (const std::string& name : names) {
        auto number = ownFileNumber(name);
        if (number && *number < kMaxSequence) seed = std::max(seed, saturatingAdd(*number, 1));
    }
    if (named.manifest) {
        for (const auto* numbers : {&named.manifest->segments, &named.manifest->retiredSegments}) {
            for (std::uint64_t number : *numbers) {
                if (number < kMaxSequence) seed = std::max(seed, saturatingAdd(number, 1));
            }
        }
    }
    std::set<std::string> loaded, retired;
    for (const std::string& name : names) {
        auto file = segmentFileName(name);
        if (!file || file->extension != "seg" || isTemporaryStem(file->stem) || unfinished.count(file->stem) != 0) {
            continue;
        }
        const std::string& stem = file->stem;
        auto number = parseNumber(stem);
        bool companions = has(stem + ".sum") || has(stem + ".dat") || has(stem + ".post") || has(stem + ".meta");
        if (!number || *number >= kMaxSequence || !companions) {
            // Not one of ours: set aside under another name, so it blocks nothing.
            log::emit(log::Level::Error, log::kSegmentedIndex, "Setting aside a stray file: " + dir + "/" + name);
            (void)env.rename(dir + "/" + name, dir + "/" + name + ".stray");
            continue;
        }
        if (named.retired(*number)) {
            retired.insert(stem);
            continue;
        }
        bool complete = has(stem + ".sum") && has(stem + ".dat") && has(stem + ".post") && has(stem + ".meta");
        if (named.manifest && named.manifest->namesRetired && !named.listed(*number) && !complete) {
            // Never complete, so never published: what a removal that failed half-way left of a Segment
            // whose publication failed. Its entries are still in the journal it was built from.
            log::emit(log::Level::Warn, log::kSegmentedIndex,
                      "Removing an incomplete Segment the manifest does not name (its publication failed): " +
                          dir + "/" + stem);
            retired.insert(stem);
            continue;
        }
        if (named.manifest && !named.listed(*number)) {
            // Committed after the manifest was last written, by a store that keeps none or by this one
            // just before a crash: nothing it holds was forgotten since. Without a retired list the
            // manifest cannot tell it from a Segment the store replaced.
            if (!named.manifest->namesRetired) {
                return KestrinError::corruption(dir + "/" + name, std::string("a Segment that ") + kManifestName +
                                                                      " does not name, and cannot tell a replaced one from");
            }
            log::emit(log::Level::Warn, log::kSegmentedIndex,
                      "Loading a Segment the manifest does not name (committed by a store that keeps none, or "
                      "before a crash): " + dir + "/" + name);
        }
        auto segment = Segment::load(dir + "/" + stem, env);
        if (!segment) return segment.error();
        list.segments.push_back(std::move(segment.value()));
        loaded.insert(stem);
    }
    for (const std::string& name : names) {
        auto file = segmentFileName(name);
        if (!file || file->extension == "seg" || isTemporaryStem(file->stem) || loaded.count(file->stem) != 0 ||
            unfinished.count(file->stem) != 0) {
            continue;
        }
        auto number = parseNumber(file->stem);
        if (!number) continue;
        // Without its seg file no store ever loads it: what is left of a Segment off the list goes.
        if (named.manifest && !named.listed(*number)) {
            retired.insert(file->stem);
            continue;
        }
        return KestrinError::corruption(dir + "/" + file->stem + ".seg", "missing, while the rest of its Segment is there");
    }
    if (named.manifest) {
        for (std::uint64_t number : named.manifest->segments) {
            if (loaded.count(std::to_string(number)) == 0) {
                return KestrinError::corruption(dir + "/" + std::to_string(number) + ".seg",
                                                std::string("missing, while ") + kManifestName + " names it");
            }
        }
    }
    auto removed = removeDurably(env, dir, std::vector<std::string>(retired.begin(), retired.end()),
                                 [&](const std::string& stem) { return removeRetiredSegment(env, dir, stem); },
                                 "removing Segments");
    // Until the removals are durable the manifest keeps naming them.
    for (const std::string& stem : removed) retired.erase(stem);
    std::set<std::uint64_t> left;
    for (const std::string& stem : retired) left.insert(*parseNumber(stem));
    return left;
}

// The journals the recovery replays, when the newest of them was written, and the largest sequence
// number they hold.
struct FoundJournals {
    std::vector<std::string> paths;
    std::int64_t newestMicros = 0;
    std::uint64_t maxVersion = 0;
};

// The number of a rotated journal, "journal.<n>.flushing.wal", also once frozen.
std::optional<std::uint64_t> rotatedJournalNumber(std::string_view name) {
    if (!name.starts_with("journal.")) return std::nullopt;
    name.remove_prefix(8);
    std::size_t end = name.find(".flushing.wal");
    if (end == std::string_view::npos) return std::nullopt;
    auto number = parseNumber(name.substr(0, end));
    if (!number || *number >= kMaxSequence) return std::nullopt;
    return number;
}

// Deletes the journals the manifest names as published (their records are in Segments: replayed,
// they could bring back entries removed since). Answers the names of those still on disk.
std::set<std::string> deletePublishedJournalsFound(Env& env, const std::string& dir,
                                                  const std::set<std::string>& published,
                                                  const std::vector<files::DirEntry>& listing) {
    std::set<std::string> left;
    for (const files::DirEntry& entry : listing) {
        if (published.count(entry.name) != 0) left.insert(entry.name);
    }
    auto removed = removeDurably(env, dir, std::vector<std::string>(left.begin(), left.end()), [&](const std::string& name) {
        if (auto failure = env.removeFile(dir + "/" + name); failure && failure->code != ENOENT) {
            log::emit(log::Level::Error, log::kStore,
                      "failed to delete published WAL " + dir + "/" + utf8Lossy(name) + " (not replayed): " + failure->text());
            return false;
        }
        return true;
    }, "deleting published journals");
    // Until the deletions are durable the manifest keeps naming them.
    for (const std::string& name : removed) left.erase(name);
    return left;
}

// Checks that a journal the open found can be read, through a descriptor opened to read: a journal the
// store may read but not write (another user's, or of mode 0444) is replayed like any other. Answers
// its size, and raises `maxVersion` past the sequence numbers it holds; nothing when it is gone or not
// a regular file, which its reading reports. A journal that cannot be read fails the open, naming it,
// at every open until it can be. It is made durable later, before anything depends on it
// (StoreCore::makeFoundJournalsDurable): the open waits on no sync.
Result<std::optional<std::uint64_t>> journalReadable(Env& env, const std::string& path, std::uint64_t& maxVersion) {
    files::OsError error;
    auto file = env.openFile(path, O_RDONLY, 0, &error);
    std::optional<std::uint64_t> size;
    if (file) {
        struct stat info {};
        if (::fstat(file->fd(), &info) == 0) {
            maxVersion = std::max(maxVersion, walMaxVersion(file->fd()));
            return std::optional<std::uint64_t>(static_cast<std::uint64_t>(info.st_size));
        }
        error = files::OsError::fromErrno(errno);
    } else if (error.code == ENOENT || error.code == files::kNotOwnFile) {
        return size;
    }
    log::emit(log::Level::Error, log::kStore, "Failed to replay WAL " + path + ": " + error.text());
    return KestrinError::recovery(files::OsError::custom(
        error.code, "the journal " + path + " cannot be read (" + error.text() + "); the store opens once it can be"));
}

// Journals left frozen by a recovery that did not finish come first (their records were never
// published), then the ones found now, frozen under new names so that nothing appends to them. Those
// the manifest names as published are never replayed: they are deleted, and the names of those that
// cannot be are answered in `stillPublished`. Raises `seed` past the numbers of rotated journals.
Result<FoundJournals> freezeFoundJournals(Env& env, const std::string& dir, const std::set<std::string>& published,
                                          std::uint64_t& seed, std::set<std::string>& stillPublished) {
    files::OsError error;
    auto listing = env.listDirectory(dir, &error);
    if (!listing) return KestrinError::io(namingFile(dir, error));
    for (const std::string& name : published) {
        if (auto number = rotatedJournalNumber(name)) seed = std::max(seed, saturatingAdd(*number, 1));
    }
    stillPublished = deletePublishedJournalsFound(env, dir, published, *listing);
    FoundJournals journals;
    std::vector<std::string> found;
    auto seen = [&](const std::string& path) {
        journals.newestMicros = std::max(journals.newestMicros, env.modificationTimeMicros(path).value_or(0));
    };
    // Every journal is checked before any is moved: an open that fails on one of them leaves the
    // folder as it found it, so a fault that lasts never grows it.
    std::map<std::string, std::optional<std::uint64_t>> sizes;
    for (const files::DirEntry& entry : *listing) {
        if (!entry.isRegularFile || published.count(entry.name) != 0) continue;
        std::string name = utf8Lossy(entry.name);
        if (name == "journal.wal" || name.ends_with(".flushing.wal") ||
            (name.starts_with("journal.") && name.ends_with(".frozen"))) {
            auto size = journalReadable(env, dir + "/" + entry.name, journals.maxVersion);
            if (!size) return size.error();
            sizes[entry.name] = size.value();
        }
    }
    for (const files::DirEntry& entry : *listing) {
        if (!entry.isRegularFile || published.count(entry.name) != 0) continue;
        std::string name = utf8Lossy(entry.name);
        if (name == "journal.wal" || name.ends_with(".flushing.wal")) {
            if (auto number = rotatedJournalNumber(name)) seed = std::max(seed, saturatingAdd(*number, 1));
            // A journal that holds nothing has nothing to replay: it goes instead of taking a frozen
            // name, so that an open after one whose recovery failed adds no journal to the folder.
            if (sizes[entry.name] == std::uint64_t{0}) {
                seen(dir + "/" + entry.name);
                if (!env.removeFile(dir + "/" + entry.name)) continue;
            }
            auto frozen = freezeJournal(env, dir, entry.name, published, error);
            if (!frozen) return KestrinError::io(namingFile(dir + "/" + entry.name, error));
            seen(*frozen);
            found.push_back(*frozen);
        } else if (name.starts_with("journal.") && name.ends_with(".frozen")) {
            std::string path = dir + "/" + entry.name;
            seen(path);
            journals.paths.push_back(path);
        }
    }
    journals.paths.insert(journals.paths.end(), found.begin(), found.end());
    return journals;
}

// Past every number the Segments and journals hold, and past the clock: numbers stay unique across
// runs even when a journal was lost. Clock readings are bounded well below the cap: a journal dated
// far in the future must not use up the numbers.
std::uint64_t startingSequence(Env& env, const FoundJournals& journals, std::uint64_t seed) {
    if (!journals.paths.empty()) seed = std::max(seed, saturatingAdd(journals.maxVersion, 1));
    std::uint64_t fromJournalTime =
        journals.newestMicros > 0 ? saturatingAdd(static_cast<std::uint64_t>(journals.newestMicros), 1000000) : 0;
    std::uint64_t fromClock = std::min(std::max(env.nowMicros(), fromJournalTime), kMaxClockSeed);
    return std::max(fromClock, seed);
}

// Opens the new journal and starts the replay of the journals found, if any.
Status startJournalAndRecovery(const std::shared_ptr<StoreCore>& core, const std::vector<std::string>& recovery) {
    files::OsError error;
    auto writer = WalWriter::open(*core->env, core->journalPath(), &error);
    if (!writer && error.code == files::kNotOwnFile) {
        // Every journal found was moved aside: this is not one the store wrote.
        return KestrinError::corruption(core->journalPath(), "not a regular file");
    }
    if (!writer) return KestrinError::wal(namingFile(core->journalPath(), error));
    if (auto failure = core->env->syncDirectory(core->dir)) {
        // An open that fails adds nothing to the folder: the journal it made holds nothing yet.
        writer.reset();
        (void)core->env->removeFile(core->journalPath());
        return KestrinError::io(namingFile(core->dir, *failure));
    }
    core->wal.emplace(std::move(*writer));
    core->wal->nameIsDurable();
    if (recovery.empty()) return Status::ok();
    {
        std::lock_guard lock(core->foundJournalsMutex);
        core->foundJournalsToSync = recovery;
    }
    core->recoveryOutstanding = true;
    core->markReplayRunning(true);
    auto thread = core->env->startThread("kestrin-recovery", [core, recovery] { recoverWalFiles(core, recovery); });
    if (!thread) {
        core->markReplayRunning(false);
        return KestrinError::io(files::OsError::custom(EAGAIN, "the recovery thread could not start"));
    }
    core->recovery.emplace(std::move(*thread));
    return Status::ok();
}

}  // namespace

// The lock file and the journal must still be the files this store opened: a replaced lock lets a
// second process in, and records appended to a removed journal are lost. Called under the journal mutex.
static Status checkFilesInPlace(StoreCore& core) {
    auto lock = core.segments.load()->lockFile;
    std::string lockPath = core.dir + "/.kestrin.lock";
    if (lock && lock->file.valid()) {
        auto held = core.env->identityOf(lock->file.fd());
        if (!held || held != core.env->identityOf(lockPath)) {
            return KestrinError::corruption(lockPath, "replaced or removed while the store was open");
        }
    }
    if (core.wal && core.wal->identity() && core.wal->identity() != core.env->identityOf(core.wal->path())) {
        return KestrinError::corruption(core.wal->path(), "replaced or removed while the store was open");
    }
    return Status::ok();
}

// A store whose recovery failed leaves the folder as its open found it: the journal that open made goes
// when nothing was written to it (the next open would only remove it), so an open that fails adds no
// file, even one whose failure came after it returned.
static void removeUnusedJournal(StoreCore& core) {
    PoisonableMutex::Exclusive wal(core.walLock);
    if (!wal || !core.wal || core.wal->size() != 0 || !core.wal->identity()) return;
    if (core.wal->identity() != core.env->identityOf(core.wal->path())) return;
    const std::string path = core.wal->path();
    core.wal.reset();
    if (!core.env->removeFile(path)) (void)core.env->syncDirectory(core.dir);
}

static Status syncJournal(StoreCore& core) {
    PoisonableMutex::Exclusive wal(core.walLock);
    if (!wal) return KestrinError::writeLockPoisoned();
    if (!core.wal) return Status::ok();
    if (Status inPlace = checkFilesInPlace(core); !inPlace) return inPlace;
    // What it acknowledges came after the records of the journals the open found.
    if (Status found = core.makeFoundJournalsDurable(); !found) return found;
    if (auto failure = core.wal->sync()) return KestrinError::wal(*failure);
    return Status::ok();
}

std::optional<std::string> renameToFreeName(Env& env, const std::string& from,
                                            const std::function<std::string(std::uint64_t)>& nameAt,
                                            const std::function<bool(const std::string&)>& allowed,
                                            files::OsError& error) {
    for (std::uint64_t k = 0; k < std::numeric_limits<std::uint64_t>::max(); ++k) {
        std::string to = nameAt(k);
        if (!allowed(to)) continue;
        auto failure = env.renameNoReplace(from, to);
        if (!failure) return to;
        if (failure->code != EEXIST) {
            error = *failure;
            return std::nullopt;
        }
    }
    error = files::OsError::fromErrno(EEXIST);
    return std::nullopt;
}

Status StoreCore::makeFoundJournalsDurable() {
    std::lock_guard lock(foundJournalsMutex);
    if (foundJournalsFailure) return *foundJournalsFailure;
    while (!foundJournalsToSync.empty()) {
        const std::string& path = foundJournalsToSync.back();
        files::OsError error;
        files::Status failure;
        // Through a descriptor opened to read: a sync needs no write access.
        if (auto file = env->openFile(path, O_RDONLY, 0, &error)) {
            failure = env->sync(file->fd());
        } else if (error.code != ENOENT && error.code != files::kNotOwnFile) {
            // One that is gone or not a file holds nothing to replay: its reading says so.
            failure = error;
        }
        if (failure) {
            const std::string what = "the journal " + path + " cannot be made durable: " + failure->text();
            log::emit(log::Level::Error, log::kStore, "Failed to replay WAL " + path + ": " + failure->text());
            failRecovery(what, failure->code);
            foundJournalsFailure = KestrinError::recovery(files::OsError::custom(failure->code != 0 ? failure->code : EIO, what));
            return *foundJournalsFailure;
        }
        foundJournalsToSync.pop_back();
    }
    return Status::ok();
}

std::uint64_t StoreCore::oldestLiveVersion() {
    PoisonableRwLock::Shared lock(memtableLock);
    if (!lock) return 0;
    std::uint64_t oldest = mem.active.minVersion();
    for (const auto& frozen : mem.frozen) oldest = std::min(oldest, frozen->minVersion);
    return oldest;
}

Result<std::unique_ptr<SegmentedIndex>> SegmentedIndex::open(const std::string& dir, StoreOptions options) {
    std::shared_ptr<Env> envHolder = options.env ? options.env : Env::posix();
    Env& env = *envHolder;
    auto lockFile = lockStoreDirectory(env, dir);
    if (!lockFile) return lockFile.error();

    auto core = std::make_shared<StoreCore>();
    core->envHolder = envHolder;
    core->env = &env;
    core->dir = dir;
    core->options = options;
    auto initial = std::make_shared<SegmentList>();
    initial->lockFile = std::make_shared<LockFile>(LockFile{std::move(lockFile.value())});

    files::OsError error;
    auto listing = env.listDirectory(dir, &error);
    if (!listing) return KestrinError::os(namingFile(dir, error));
    std::set<std::string> names;
    for (const files::DirEntry& entry : *listing) names.insert(entry.name);
    std::set<std::string> unfinished = finishHalfDoneSegments(env, dir, names);
    auto manifest = readManifest(env, dir);
    if (!manifest) return manifest.error();
    SegmentsNamed named;
    std::set<std::string> published;
    if (manifest.value()) {
        named.manifest = &*manifest.value();
        published.insert(manifest.value()->publishedJournals.begin(), manifest.value()->publishedJournals.end());
    }
    std::uint64_t seed = 0;
    auto retired = loadCommittedSegments(env, dir, names, unfinished, named, *initial, seed);
    if (!retired) return retired.error();
    core->retiredSegments = std::move(retired.value());
    core->segments.store(initial);

    auto journals = freezeFoundJournals(env, dir, published, seed, core->publishedJournals);
    if (!journals) return journals.error();
    core->sequence = startingSequence(env, journals.value(), seed);
    if (Status started = startJournalAndRecovery(core, journals.value().paths); !started) return started.error();
    return std::unique_ptr<SegmentedIndex>(new SegmentedIndex(std::move(core)));
}

SegmentedIndex::~SegmentedIndex() {
    // Also in a store whose recovery failed: what was appended before it is made durable.
    (void)syncJournal(*core_);
    auto joinSlot = [](auto& lock, auto& slot) {
        std::optional<concurrency::ThreadHandle> thread;
        {
            typename std::remove_reference_t<decltype(lock)>::Exclusive guard(lock);
            if (!guard) return;
            thread = std::move(slot);
            slot.reset();
        }
        if (thread) thread->join();
    };
    joinSlot(core_->recoveryLock, core_->recovery);
    {
        std::optional<concurrency::ThreadHandle> thread;
        {
            PoisonableRwLock::Exclusive guard(core_->flushLock);
            if (guard) {
                thread = std::move(core_->flush.thread);
                core_->flush.thread.reset();
            }
        }
        if (thread) thread->join();
    }
    core_->waitForCompactionIdle();
    joinSlot(core_->compactorLock, core_->compactor);
    if (core_->refusal()) removeUnusedJournal(*core_);
}

void SegmentedIndex::waitForRecovery() {
    std::optional<concurrency::ThreadHandle> thread;
    {
        PoisonableMutex::Exclusive guard(core_->recoveryLock);
        if (!guard) return;
        thread = std::move(core_->recovery);
        core_->recovery.reset();
    }
    if (thread) {
        log::emit(log::Level::Debug, log::kStore, "Waiting for background WAL recovery to finish...");
        thread->join();
    }
}

void SegmentedIndex::waitForCompaction() {
    (void)core_->env->failPoint("compaction.wait");
    // The slot keeps its handle while we wait: a flush that ends meanwhile must see the compaction
    // as running and start none of its own.
    core_->waitForCompactionIdle();
    std::optional<concurrency::ThreadHandle> thread;
    {
        PoisonableMutex::Exclusive guard(core_->compactorLock);
        if (!guard) return;
        thread = std::move(core_->compactor);
        core_->compactor.reset();
    }
    if (thread) thread->join();
}

Status SegmentedIndex::insertEntries(std::vector<StoreEntry> entries) {
    // Everything is checked before anything is written: an insert that fails applies nothing.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const StoreEntry& entry = entries[i];
        if (!isValidUtf8(entry.key)) return KestrinError::invalidInput("entry " + std::to_string(i) + ": key is not valid UTF-8");
        if (!isValidUtf8(entry.value)) {
            return KestrinError::invalidInput("entry " + std::to_string(i) + ": value is not valid UTF-8");
        }
        std::size_t size = entryEncodingSize(entry.key.size(), entry.value.size());
        if (size > kMaxEntryEncoding) return KestrinError::entryTooLarge(size);
        if (entry.meta.kind > 2) {
            return KestrinError::invalidInput("entry " + std::to_string(i) + ": invalid entry kind " +
                                              std::to_string(entry.meta.kind));
        }
    }
    StoreCore& core = *core_;
    if (auto failed = core.refusal()) return *failed;
    if (entries.empty()) return Status::ok();
    std::uint64_t stallLimit = saturatingMul(core.options.memtableEntryLimit, 3);
    std::size_t count, bytes;
    {
        PoisonableRwLock::Shared lock(core.memtableLock);
        if (!lock) return KestrinError::readLockPoisoned();
        count = core.mem.active.size();
        bytes = core.mem.active.bytes();
    }
    bool full = count > core.options.memtableEntryLimit || bytes > kMemtableByteLimit;
    // A memtable past its limit waits for the running flush instead of growing on to three times the
    // limit: at most one full memtable and one being flushed are held, which bounds the memory of a
    // long load. The wait costs a load little, as it has to wait for every flush in the end anyway.
    if (count > stallLimit || bytes > saturatingMul(kMemtableByteLimit, 3) || (full && core.isFlushActive())) {
        std::optional<concurrency::ThreadHandle> running;
        {
            PoisonableRwLock::Exclusive lock(core.flushLock);
            if (!lock) return KestrinError::writeLockPoisoned();
            running = std::move(core.flush.thread);
            core.flush.thread.reset();
        }
        if (running) running->join();
        core.waitForFlushIdle();
        if (Status status = rotateWal(); !status) return status;
    }

    {
        // The journal mutex is held until the memtable has every entry, so a rotation cannot fall
        // between the two and leave entries in the memtable whose records went to the rotated journal.
        PoisonableMutex::Exclusive wal(core.walLock);
        if (!wal) return KestrinError::writeLockPoisoned();
        if (!core.wal) return KestrinError::walWriterMissing();
        if (Status inPlace = checkFilesInPlace(core); !inPlace) return inPlace;
        auto first = core.takeSeq(entries.size());
        if (!first) return core.sequenceExhausted();
        std::uint64_t seq = *first;
        thread_local std::string records;
        records.clear();
        const JournalPlace at = core.wal->nextRecordAt();
        for (StoreEntry& entry : entries) {
            entry.meta.seq = seq++;
            appendJournalEntry(records, at, entry.key, entry.value, entry.meta);
        }
        std::uint64_t mark = core.wal->size();
        // One piece: either every record is in the journal or none is.
        if (auto failure = core.wal->appendRecords(at, records)) return KestrinError::wal(*failure);
        (void)core.env->failPoint("insert.journalled");
        PoisonableRwLock::Exclusive memtable(core.memtableLock);
        if (!memtable) {
            core.wal->rollbackTo(mark);
            return KestrinError::writeLockPoisoned();
        }
        for (StoreEntry& entry : entries) {
            (void)core.env->failPoint("insert.memtable");
            core.mem.active.insert(entry.key, entry.value, entry.meta);
        }
    }
    sched_yield();
    // The entries are in; a rotation that cannot run now is tried again by the next write, and
    // waitForFlush reports it.
    auto rotate = memtableNeedsRotation();
    if (rotate && rotate.value()) {
        if (Status status = rotateWal(); !status) {
            log::emit(log::Level::Error, log::kStore, "rotation after an insert failed: " + status.error().text());
        }
    }
    return Status::ok();
}

Status SegmentedIndex::remove(std::string_view keyBytes) {
    if (!isValidUtf8(keyBytes)) return KestrinError::invalidInput("key is not valid UTF-8");
    std::string key(keyBytes);
    std::size_t size = entryEncodingSize(key.size(), 0);
    if (size > kMaxEntryEncoding) return KestrinError::entryTooLarge(size);
    StoreCore& core = *core_;
    if (auto failed = core.refusal()) return *failed;
    EntryMeta meta;
    {
        PoisonableMutex::Exclusive wal(core.walLock);
        if (!wal) return KestrinError::writeLockPoisoned();
        if (!core.wal) return KestrinError::walWriterMissing();
        if (Status inPlace = checkFilesInPlace(core); !inPlace) return inPlace;
        auto taken = core.takeSeq();
        if (!taken) return core.sequenceExhausted();
        meta.seq = *taken | kDeletedBit;
        std::uint64_t mark = core.wal->size();
        if (auto failure = core.wal->appendEntry(key, "", meta)) return KestrinError::wal(*failure);
        PoisonableRwLock::Exclusive memtable(core.memtableLock);
        if (!memtable) {
            core.wal->rollbackTo(mark);
            return KestrinError::writeLockPoisoned();
        }
        core.mem.active.insert(key, std::string_view(), meta);
    }
    auto rotate = memtableNeedsRotation();
    if (rotate && rotate.value()) (void)rotateWal();  // the removal itself is done
    return Status::ok();
}

Status SegmentedIndex::removePrefix(const std::optional<std::string>& valueMatch, std::string_view prefix) {
    if (!isValidUtf8(prefix)) return KestrinError::invalidInput("prefix is not valid UTF-8");
    if (valueMatch && !isValidUtf8(*valueMatch)) return KestrinError::invalidInput("value match is not valid UTF-8");
    StoreCore& core = *core_;
    if (auto failed = core.refusal()) return *failed;
    PrefixTombstone tombstone;
    tombstone.prefix = normalizeTombstonePrefix(prefix);
    // "/a/" removes what "/a" removes; "/" alone removes every key under the root.
    while (!tombstone.prefix.empty() && tombstone.prefix.back() == '/') tombstone.prefix.pop_back();
    tombstone.valueMatch = valueMatch;
    if (tombstone.prefix.size() > kMaxEntryEncoding) {
        return KestrinError::invalidInput("prefix too long: " + std::to_string(tombstone.prefix.size()) +
                                          " bytes, at most " + std::to_string(kMaxEntryEncoding) + " are allowed");
    }
    if (valueMatch && valueMatch->size() > kMaxEntryEncoding) {
        return KestrinError::invalidInput("value match too long: " + std::to_string(valueMatch->size()) +
                                          " bytes, at most " + std::to_string(kMaxEntryEncoding) + " are allowed");
    }
    // Held until the set has the tombstone, so that a rotation cannot re-journal the set without it
    // while its record goes to the rotated journal.
    PoisonableMutex::Exclusive wal(core.walLock);
    if (!wal) return KestrinError::writeLockPoisoned();
    if (!core.wal) return KestrinError::walWriterMissing();
    if (Status inPlace = checkFilesInPlace(core); !inPlace) return inPlace;
    auto taken = core.takeSeq();
    if (!taken) return core.sequenceExhausted();
    tombstone.seq = *taken;
    std::uint64_t mark = core.wal->size();
    if (auto failure = core.wal->appendPrefixTombstone(tombstone.valueMatch, tombstone.prefix, tombstone.seq)) {
        return KestrinError::wal(*failure);
    }
    PoisonableRwLock::Exclusive lock(core.tombstoneLock);
    if (!lock) {
        core.wal->rollbackTo(mark);
        return KestrinError::writeLockPoisoned();
    }
    exclusiveSet(core.tombstones).insert(std::move(tombstone));
    return Status::ok();
}

Status SegmentedIndex::syncWal() {
    if (auto failed = core_->refusal()) return *failed;
    return syncJournal(*core_);
}

Result<bool> SegmentedIndex::memtableNeedsRotation() {
    if (auto refused = core_->refusal()) return *refused;
    {
        PoisonableRwLock::Shared lock(core_->memtableLock);
        if (!lock) return KestrinError::readLockPoisoned();
        if (core_->mem.active.size() > core_->options.memtableEntryLimit) return true;
        if (core_->mem.active.bytes() > kMemtableByteLimit) return true;
    }
    PoisonableRwLock::Shared lock(core_->tombstoneLock);
    if (!lock) return KestrinError::readLockPoisoned();
    return core_->tombstones->size() > core_->options.prefixTombstoneLimit;
}

Status SegmentedIndex::rotateWal() {
    StoreCore& core = *core_;
    // The live tombstones it journals may include replayed ones whose journals are not durable.
    if (auto failed = core.refusal()) return *failed;
    // Held for the whole rotation: two rotations must not both start a flush of the same memtables.
    PoisonableRwLock::Exclusive flushSlot(core.flushLock);
    if (!flushSlot) return KestrinError::writeLockPoisoned();
    if (core.isFlushActive()) return Status::ok();

    std::vector<std::shared_ptr<const FrozenMemtable>> pending;
    {
        PoisonableMutex::Exclusive wal(core.walLock);
        if (!wal) return KestrinError::writeLockPoisoned();
        // Taken under the journal mutex: every entry of the memtable has a smaller number.
        auto taken = core.takeSeq(1, true);
        if (!taken) return core.sequenceExhausted();
        std::uint64_t n = *taken;
        bool empty, frozenWaiting;
        {
            PoisonableRwLock::Shared memtable(core.memtableLock);
            if (!memtable) return KestrinError::readLockPoisoned();
            empty = core.mem.active.empty();
            frozenWaiting = !core.mem.frozen.empty();
        }
        if (empty && !frozenWaiting) return Status::ok();
        if (!empty) {
            std::shared_ptr<PrefixTombstoneSet> live;
            {
                PoisonableRwLock::Shared lock(core.tombstoneLock);
                if (!lock) return KestrinError::readLockPoisoned();
                live = core.tombstones;
            }
            if (!core.wal) return KestrinError::walWriterMissing();
            if (Status inPlace = checkFilesInPlace(core); !inPlace) return inPlace;
            // The Segment of the rotated journal is published, and the journal deleted, after it.
            if (Status found = core.makeFoundJournalsDurable(); !found) return found;
            if (auto failure = core.wal->sync()) return KestrinError::wal(*failure);
            (void)core.env->failPoint("rotate.synced");
            std::string rotated = core.dir + "/journal." + std::to_string(n) + ".flushing.wal";
            if (auto failure = core.env->rename(core.wal->path(), rotated)) return KestrinError::wal(*failure);
            // From here the rotated journal holds records that only the active memtable has. A failure
            // before the memtable is frozen with it leaves it stranded: the memtable keeps it, and the
            // flush of the next rotation deletes it with its own journal. Left untracked, it would
            // come back at the next open behind the removals written after it.
            auto strand = [&](files::OsError failure) -> Status {
                PoisonableRwLock::Exclusive memtable(core.memtableLock);
                if (memtable) core.mem.strandedJournals.push_back(rotated);
                return KestrinError::wal(std::move(failure));
            };
            const files::OsError injected = files::OsError::custom(EIO, "injected failure");
            files::OsError error;
            std::optional<WalWriter> fresh;
            if (core.env->failPoint("rotate.renamed")) {
                error = injected;
            } else {
                fresh = WalWriter::open(*core.env, core.journalPath(), &error);
            }
            if (!fresh) {
                // The writer still appends to the renamed file: the rename is undone.
                if (!core.env->rename(rotated, core.journalPath())) return KestrinError::wal(error);
                return strand(error);
            }
            core.wal.emplace(std::move(*fresh));
            for (const PrefixTombstone& t : live->list()) {
                if (auto failure = core.wal->appendPrefixTombstone(t.valueMatch, t.prefix, t.seq)) return strand(*failure);
            }
            // The rotated journal is deleted once its Segment is published; the live tombstones it
            // carries must be durable in the new one by then.
            if (!live->empty()) {
                if (auto failure = core.wal->sync()) return strand(*failure);
            }
            if (auto failure = core.env->syncDirectory(core.dir)) return strand(*failure);
            core.wal->nameIsDurable();
            if (core.env->failPoint("rotate.new_journal")) return strand(injected);

            PoisonableRwLock::Exclusive memtable(core.memtableLock);
            if (!memtable) return KestrinError::writeLockPoisoned();
            auto frozen = std::make_shared<FrozenMemtable>();
            frozen->minVersion = core.mem.active.minVersion();
            frozen->entries = core.mem.active.take();
            frozen->number = n;
            frozen->journalPaths = std::move(core.mem.strandedJournals);
            core.mem.strandedJournals.clear();
            frozen->journalPaths.push_back(rotated);
            core.mem.frozen.push_back(std::move(frozen));
            ++core.mem.rotations;
        }
        PoisonableRwLock::Shared memtable(core.memtableLock);
        if (!memtable) return KestrinError::readLockPoisoned();
        pending = core.mem.frozen;
    }

    FlushJob job{core_, std::move(pending), std::make_shared<std::optional<KestrinError>>()};
    auto outcome = job.outcome;
    FlushJob onCaller = job;
    core.markFlushActive();
    auto thread = core.env->startThread("kestrin-flush", [job = std::move(job)]() mutable {
        concurrency::setCurrentThreadQos(concurrency::QosClass::Utility);
        flushMemtables(std::move(job));
    });
    if (!thread) {
        // The memtables are written out here instead: left to a thread that never comes, every
        // rotation and every wait for the flush would fail while the system refuses threads.
        log::emit(log::Level::Warn, log::kStore, "the flush thread could not start; the memtables are flushed by the caller");
        flushMemtables(std::move(onCaller));
        if (*outcome) return **outcome;
        return Status::ok();
    }
    // The thread it replaces has done all its work; its handle only waits to be joined.
    if (core.flush.thread) core.flush.thread->join();
    core.flush.thread = std::move(*thread);
    core.flush.outcome = std::move(outcome);
    return Status::ok();
}

Status SegmentedIndex::waitForFlush() {
    StoreCore& core = *core_;
    if (auto failed = core.refusal()) return *failed;
    // What was written before this call: the active memtable goes with the next rotation.
    std::uint64_t target;
    {
        PoisonableRwLock::Shared lock(core.memtableLock);
        if (!lock) return KestrinError::readLockPoisoned();
        target = core.mem.rotations + (core.mem.active.empty() ? 0 : 1);
    }
    while (true) {
        std::optional<concurrency::ThreadHandle> thread;
        std::shared_ptr<std::optional<KestrinError>> outcome;
        {
            PoisonableRwLock::Exclusive lock(core.flushLock);
            if (lock) {
                thread = std::move(core.flush.thread);
                core.flush.thread.reset();
                outcome = std::move(core.flush.outcome);
            }
        }
        if (thread) {
            log::emit(log::Level::Debug, log::kStore, "Waiting for background flush to finish...");
            thread->join();
            if (outcome && *outcome) return **outcome;
        }
        // Another caller may be waiting on a running flush's handle.
        core.waitForFlushIdle();
        {
            PoisonableRwLock::Shared lock(core.memtableLock);
            if (!lock) return KestrinError::readLockPoisoned();
            if (core.mem.published >= target) return Status::ok();
        }
        if (Status status = rotateWal(); !status) return status;
    }
}

const std::string& SegmentedIndex::dir() const { return core_->dir; }

const StoreOptions& SegmentedIndex::options() const { return core_->options; }

Result<std::size_t> SegmentedIndex::segmentCount() const {
    core_->waitForReplay();
    if (auto refused = core_->refusal()) return *refused;
    return core_->segments.load()->segments.size();
}

Result<std::size_t> SegmentedIndex::memtableSize() const {
    core_->waitForReplay();
    if (auto refused = core_->refusal()) return *refused;
    PoisonableRwLock::Shared lock(core_->memtableLock);
    if (!lock) return KestrinError::readLockPoisoned();
    return core_->mem.active.size();
}

Result<std::vector<PrefixTombstone>> SegmentedIndex::prefixTombstones() const {
    core_->waitForReplay();
    if (auto refused = core_->refusal()) return *refused;
    PoisonableRwLock::Shared lock(core_->tombstoneLock);
    if (!lock) return KestrinError::readLockPoisoned();
    return core_->tombstones->list();
}

}  // namespace qel::kestrin
