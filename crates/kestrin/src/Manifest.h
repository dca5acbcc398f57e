#pragma once
// The manifest: the numbers of the Segments a store holds, in the order of its Segment list; the
// numbers of the Segments it replaced (or failed to publish) whose files may still be on disk; and the
// names of the journals whose records those Segments hold but which may still be on disk. It is
// written anew, whole, each time one of the lists changes, and read at open:
//  - a Segment it names as retired is never loaded, whatever the file system left of it; it is
//    removed. A Segment is named retired in the same write that takes it off the list, before any of
//    its files goes, and stays so until its removal is durable;
//  - a complete Segment it does not name at all was committed by a store that keeps no manifest (an
//    earlier version of this one, which may have flushed into it since) or by this store just before
//    a crash kept it from being published. Either way nothing it holds was forgotten since, so it is
//    loaded and joins the list: dropping it would lose entries without a word;
//  - a journal it names is never replayed again (its records could bring back entries removed since).
// A store without a manifest loads every committed Segment it finds, and gets one at the first change
// of its list. Manifests of versions 1 and 2 (without the retired list) cannot tell a Segment the store
// replaced from one it never saw: a complete Segment they do not name is reported as damage.
//
//   +------+---------+-------+--------------------+---------------+----------+---------------+-------------------+-----------+
//   | kMAN | version | count | count numbers, u64 | journal count | journals | retired count | retired numbers   | CRC-32C   |
//   +------+---------+-------+--------------------+---------------+----------+---------------+-------------------+-----------+
//    0      4         8       12                   12 + 8 * count                              u64 each            of what is before
//
// Version, the counts and each journal's name length are u32, everything little-endian; a journal is
// its name's length and then the name (a file name in the store's folder). Version 1 has no journals
// and no retired list, version 2 no retired list; both are still read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Common.h"

namespace qel::kestrin {

inline constexpr char kManifestName[] = "segments.manifest";
inline constexpr char kManifestTemporaryName[] = "segments.manifest.tmp";
inline constexpr char kManifestMagic[4] = {'k', 'M', 'A', 'N'};
inline constexpr std::uint32_t kManifestVersion = 3;

struct Manifest {
    std::vector<std::uint64_t> segments;
    // File names, not paths.
    std::vector<std::string> publishedJournals;
    std::vector<std::uint64_t> retiredSegments;
    // False for a manifest of version 1 or 2, which keeps no retired list.
    bool namesRetired = true;
};

// Replaces the manifest of `dir` with one naming `manifest`'s lists: written to a temporary file (the
// store's own: whatever else stands at its path is cleared first), made durable, renamed over the
// manifest, and the directory synced. Until the rename the old manifest stands; a failure after it
// (the directory sync) leaves the new one in place.
struct ManifestWrite {
    bool inPlace = false;
    files::Status failure;
};
ManifestWrite writeManifest(Env& env, const std::string& dir, const Manifest& manifest);

// What the manifest of `dir` names; nothing when the store has no manifest. A manifest that cannot
// be read is an error; one whose checks fail, or anything but a regular file in its place (a folder,
// a link, a FIFO: opened without following or waiting), is damage: nothing else tells which Segments
// are live.
Result<std::optional<Manifest>> readManifest(Env& env, const std::string& dir);

}  // namespace qel::kestrin
