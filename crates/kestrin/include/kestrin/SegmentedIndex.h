#pragma once
// The index store engine: a durable set of StoreEntry records in one directory, behind an exclusive
// lock file. Writes go to the journal and the memtable; full memtables become Segments in the
// background; compaction merges Segments; prefix tombstones hide removed subtrees.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrin/Env.h"
#include "kestrin/Types.h"

namespace qel::kestrin {

struct StoreCore;

class SegmentedIndex {
public:
    // Creates or opens the store in `dir`. Journals left by an earlier run are replayed by a
    // background thread that is already running when this returns; lookups and listings wait for
    // that replay to end, so none shows the store without what the journals hold. A replay that
    // cannot put every record in force (a file operation failed) leaves the journals for the next
    // open, and every operation of this store then fails with that error (KestrinError::Kind::Recovery)
    // until it is closed. A journal that cannot be read or made durable fails the open itself, naming
    // it, before anything in the folder changes; one the store may read but not write is replayed.
    static Result<std::unique_ptr<SegmentedIndex>> open(const std::string& dir, StoreOptions options);

    // Closes: syncs the journal, waits for recovery, flush and compaction. The memtable stays in the
    // journal and comes back at the next open.
    ~SegmentedIndex();
    SegmentedIndex(const SegmentedIndex&) = delete;
    SegmentedIndex& operator=(const SegmentedIndex&) = delete;

    // Waits for the recovery thread, if one runs.
    void waitForRecovery();

    // Writes entries in chunks of at most 1024: each gets the next sequence number (deletion mark
    // clear), is journalled and put in the memtable. An entry whose record would exceed 8192 bytes, or
    // whose kind is above 2, refuses the whole batch before anything is written.
    Status insertEntries(std::vector<StoreEntry> entries);
    // Removes one key; a key that is not valid UTF-8 is refused, as insertEntries refuses it.
    Status remove(std::string_view key);
    // Hides every older entry whose key is `prefix` or lies under `prefix` + "/" (letters in any
    // case; '/' is the only separator, a '\' is part of a name), or only those whose value equals
    // `valueMatch`.
    Status removePrefix(const std::optional<std::string>& valueMatch, std::string_view prefix);

    // Every live entry whose key is `prefix` or lies under `prefix` + "/", in ascending key order,
    // newest version of each key, without removed, covered or kind-other-than-0 entries.
    Result<std::vector<StoreEntry>> lookup(std::string_view prefix) const;
    // The same entries handed to `each` one by one, in the same order, without gathering them: a
    // full listing of a large store would otherwise be held twice. On a failure, the entries
    // handed out so far are not the whole listing.
    Status forEach(std::string_view prefix, const std::function<void(StoreEntry&&)>& each) const;

    // Makes every journal record appended so far durable.
    Status syncWal();
    // Returns once the memtable is empty and no flush runs, rotating and waiting as often as needed;
    // a flush that failed is reported here (its entries stay in memory and in their journal).
    Status waitForFlush();

    Result<bool> memtableNeedsRotation();
    // Moves the journal aside and hands the memtable to a flush thread (does nothing while a flush
    // runs or when there is nothing to write). When no thread can start, the caller flushes it.
    Status rotateWal();

    // Waits for a running compaction (closing does too).
    void waitForCompaction();

    const std::string& dir() const;
    const StoreOptions& options() const;
    // These three read the store as lookups do: once the replay ended, and failing as every operation
    // of a store whose recovery failed does.
    Result<std::size_t> segmentCount() const;
    Result<std::size_t> memtableSize() const;
    Result<std::vector<PrefixTombstone>> prefixTombstones() const;

private:
    explicit SegmentedIndex(std::shared_ptr<StoreCore> core) : core_(std::move(core)) {}
    std::shared_ptr<StoreCore> core_;
};

}  // namespace qel::kestrin
