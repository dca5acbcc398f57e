#pragma once
// The manifest: the numbers of the Segments a store holds, in the order of its Segment list, and the
// names of the journals whose records those Segments hold but which may still be on disk. It is
// written anew, whole, each time the list changes, and read at open: a Segment whose files are on
// disk but which the manifest does not name is one the store replaced (or never published), and is
// never loaded, whatever the file system left of it; a journal it names is never replayed again (its
// records could bring back entries removed since). A store without a manifest (written before it
// existed) loads every committed Segment it finds, and gets one at the first change of its list.
//
//   +------+---------+-------+--------------------+---------------+----------+---------------------------+
//   | kMAN | version | count | count numbers, u64 | journal count | journals | CRC-32C of what is before |
//   +------+---------+-------+--------------------+---------------+----------+---------------------------+
//    0      4         8       12                   12 + 8 * count
//
// Version, the counts and each journal's name length are u32, everything little-endian; a journal is
// its name's length and then the name (a file name in the store's folder). Version 1 has no journal
// count nor journals, and is still read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Common.h"

namespace qel::kestrin {

inline constexpr char kManifestName[] = "segments.manifest";
inline constexpr char kManifestTemporaryName[] = "segments.manifest.tmp";
inline constexpr char kManifestMagic[4] = {'k', 'M', 'A', 'N'};
inline constexpr std::uint32_t kManifestVersion = 2;

// Replaces the manifest of `dir` with one naming `numbers`: written to a temporary file, made
// durable, renamed over the manifest, and the directory synced. Until the rename the old manifest
// stands; a failure after it (the directory sync) leaves the new one in place.
struct ManifestWrite {
    bool inPlace = false;
    files::Status failure;
};
ManifestWrite writeManifest(Env& env, const std::string& dir, const std::vector<std::uint64_t>& numbers,
                            const std::vector<std::string>& publishedJournals);

struct Manifest {
    std::vector<std::uint64_t> segments;
    // File names, not paths.
    std::vector<std::string> publishedJournals;
};

// What the manifest of `dir` names; nothing when the store has no manifest. A manifest that
// cannot be read, or whose checks fail, is an error: nothing else tells which Segments are live.
Result<std::optional<Manifest>> readManifest(Env& env, const std::string& dir);

}  // namespace qel::kestrin
