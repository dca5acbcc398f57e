#pragma once
// What the index does with a store it can no longer trust: the store is moved aside as
// "names.damaged", for a look, and the index is built again from the disk. The steps are ordered so
// that a kill at any of them leads to a full walk at the next open: an open resumes only over a store
// directory that is there, and the state file stops claiming a complete scan (the directory synced)
// before a new store takes the name. A store that cannot be moved changes nothing. The copy is kept
// only while the disk has room for it beside a rebuild, and goes when the disk fills up. A copy is
// deleted under a name of its own ("names.damaged.deleting"), taken in one rename, so a kill in the
// middle of the deletion leaves that name, which every open deletes before it opens the store, never a
// part of the copy under the copy's name nor the room it takes. Each outcome is logged as it
// happened, in one line.

#include <functional>
#include <string>
#include <string_view>

#include "State.h"
#include "platform/files/Files.h"
#include "varnel/Varnel.h"

namespace qel::varnel {

// Where an index keeps its files.
struct IndexPaths {
    std::string dir;
    std::string state;    // "state.json"
    std::string names;    // the store
    std::string damaged;  // the last damaged store, kept for a look
    std::string deleting;  // a kept copy while it is deleted
    std::string probe;     // a fresh store opened beside the store, to tell whose a fault is

    static IndexPaths in(std::string directory);
};

// Called at the named steps of a recovery (see IndexEnv::step); empty: nothing is called.
using RecoveryStep = std::function<void(std::string_view step)>;

// Tells the env's step hook, if any, that the recovery reached `step`.
void reportStep(const IndexEnv& env, std::string_view step);

// At open, before the store opens: deletes what a deletion of a kept copy that was cut short left.
void deleteLeftoverOfACopy(const IndexPaths& paths);

// Writes the state, then syncs the directory, so the state's rename reaches the disk before any
// later rename or removal in the directory does.
files::Status saveStateDurably(const IndexPaths& paths, const SavedState& state);

// Moves the damaged store aside; an older copy is deleted only when it stands in the way. When that
// copy cannot be deleted and `mayDelete` holds, the store is deleted instead, under the name of a copy
// being deleted. A store that cannot be moved at all (its own fault or its folder's) stays as it is,
// and nothing else changes: fails with the reason, as whenever the store is still in place.
files::Status setAsideDamagedStore(const IndexPaths& paths, const std::string& damage, bool mayDelete,
                                   const RecoveryStep& step);

// Before a rebuild: drops the kept copy when the disk lacks the room a rebuild of the copy's size
// needs beside it.
void keepDamagedCopyOnlyWithRoom(const IndexPaths& paths, const RecoveryStep& step);

// A write failed, maybe on a full disk: the kept copy goes to give the index its room. True when
// there was one.
bool dropDamagedCopy(const IndexPaths& paths, std::string_view why, const RecoveryStep& step);

}  // namespace qel::varnel
