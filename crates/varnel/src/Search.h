#pragma once
// The search over the names table: every file that can match a parsed query is scored (literal
// name matches, folder matches, recency, depth and noise penalties, and our fuzzy matcher for
// names that match no literal way), the best `budget` candidates are kept while walking, ordered
// best first and turned into hits with highlighted ranges of the name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Fuzzy.h"
#include "Names.h"
#include "Pattern.h"
#include "varnel/Varnel.h"

namespace qel::varnel {


enum class CandidateMatch : std::uint8_t { None, Name, Fuzzy };

struct Candidate {
    std::string_view root;
    std::string_view location;
    std::string_view name;
    std::int64_t score = 0;
    std::uint64_t modified = 0;
    const FoldedText* folded = nullptr;  // the name's folded form, none for ASCII names
    std::uint32_t nameChars = 0;
    CandidateMatch match = CandidateMatch::None;
    MatchRange range{0, 0};
};

// Best first: higher score, newer, shorter name, then root, location and name by bytes.
int compareCandidates(const Candidate& a, const Candidate& b);
// The total hit order on the core's candidate record.
struct SearchCandidate {
    std::string_view rootKey;
    std::string_view directory;
    std::string_view fileName;
    std::int64_t score;
    std::uint64_t modified;
    std::uint32_t lengthKey;
};
int compareSearchCandidates(const SearchCandidate& a, const SearchCandidate& b);

// Folder-component match of the needle against one text: 1560/1540/1520 or 100.
std::optional<std::int64_t> scoreNameMatch(const CodePoints& needle, std::string_view text);

// The haystack the fuzzy matcher sees for a name (its stem, unless the extension matters).
std::string_view fuzzyHaystack(std::string_view text, const CodePoints& needleText);

// Ranges of a name from fuzzy positions (byte offsets into the haystack).
std::vector<MatchRange> rangesFromPositions(std::vector<std::uint32_t> positions, const FoldedText* folded);

// The absolute path of a hit, or nothing when its root is not one of the roots.
std::optional<std::string> resolveHitPath(const std::vector<RootLabel>& roots, std::string_view root,
                                          std::string_view displayPath);

// Ranked hits before the file-system check (modifiedAt provisional, size absent). The scan is split
// over that many threads (0: by the table's size), the helpers started by `startThread`.
std::vector<QueryHit> runQuery(const SearchRequest& request, const NamesTable& table, std::size_t scanThreads = 0,
                               const ThreadStarter& startThread = {});

std::string fnv1aHex(std::string_view bytes);

}  // namespace qel::varnel
