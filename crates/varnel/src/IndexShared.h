#pragma once
// The record an open index shares between its handle, its scan thread and its sync thread.
// Lock order: the sync-progress lock may be held while the state lock is taken, never the reverse;
// the status lock is always taken alone.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Events.h"
#include "Names.h"
#include "Scope.h"
#include "State.h"
#include "varnel/Varnel.h"

namespace qel::varnel {

struct IndexShared {
    std::optional<std::uint64_t> resumeFrom;  // nothing: fresh start
    std::string statePath;
    std::shared_ptr<const IndexScope> scope;
    std::unique_ptr<KestrinStore> store;
    IndexEnv env;
    int directoryLock = -1;  // flock'ed descriptor of the index directory, until close

    std::mutex stateMutex;
    SavedState saved;

    std::mutex progressMutex;
    std::chrono::steady_clock::time_point lastCheckpoint;
    std::uint64_t appliedEventId = 0;
    bool unsynced = false;

    mutable std::mutex statusMutex;
    IndexStatus status;

    std::atomic<bool> closed{false};
    std::atomic<bool> stopped{false};

    ~IndexShared();
    std::string rootText(std::size_t root) const;
};

void markFailed(IndexShared& shared, const VarnelError& error);
VarnelStatus recordProgress(IndexShared& shared, std::uint64_t id, bool complete);

struct Outcome {
    std::uint64_t written = 0;
    bool changed = false;
};
using OutcomeOr = std::variant<Outcome, VarnelError>;

void reconcileRoots(IndexShared& shared, const std::vector<FsEvent>& events);
OutcomeOr reconcileDir(IndexShared& shared, std::size_t root, const std::string& dir);
// Walks and stores; each stored batch counts toward the status's scanned files at once, so a long
// first walk shows its progress.
OutcomeOr scanRoot(IndexShared& shared, std::size_t root, const WalkTarget& target);
// Adds records written to the store to the status's scanned files.
void countScanned(IndexShared& shared, std::uint64_t written);

// The body of the sync thread: event batches, reconciliation and checkpoints.
void syncThreadMain(EventChannel::Receiver receiver, std::shared_ptr<IndexShared> shared);

}  // namespace qel::varnel
