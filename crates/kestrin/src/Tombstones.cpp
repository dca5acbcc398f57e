/*
 * Decides whether a stored entry is hidden by a prefix removal. PrefixTombstoneSet keeps a list in
 * which no tombstone covers another, and index() turns it into a TombstoneIndex that is cached
 * until the next change. entryTombstoned folds the key, walks its '/' boundaries and looks up the
 * prefixes whose length is in use. The table itself ignores case for ASCII letters only, so
 * prefixes with other letters must have gone through normalizeTombstonePrefix before they are
 * inserted.
 */
#include "Tombstones.h"

#include <unicode/ustring.h>

#include <algorithm>

namespace qel::kestrin {

namespace {

// Bytes of multi-byte UTF-8 characters pass through unchanged, and the length stays the same.
char lowerAsciiLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string lowerAsciiLetters(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lowerAsciiLetter(c);
    return out;
}

bool allAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string normalizeTombstonePrefix(std::string_view prefix) {
    // A backslash stays itself: a file system that keeps "a\b" and "a/b" apart must see them apart here.
    std::string slashed(prefix);
    // The full mapping gives the same result for pure ASCII, so the ICU round trip is kept for
    // other text.
    if (allAscii(slashed)) return lowerAsciiLetters(slashed);

    UErrorCode status = U_ZERO_ERROR;
    // UTF-16 never needs more units than UTF-8 has bytes; the extra unit leaves room for a
    // terminator.
    std::u16string wide(slashed.size() + 1, u'\0');
    int32_t wideLength = 0;
    u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &wideLength, slashed.data(),
                         static_cast<int32_t>(slashed.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return slashed;
    wide.resize(static_cast<std::size_t>(wideLength));
    std::u16string lower(wide.size() * 3 + 8, u'\0');
    status = U_ZERO_ERROR;
    int32_t lowerLength = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), wide.data(), wideLength, "",
                                       &status);
    if (U_FAILURE(status)) return slashed;
    lower.resize(static_cast<std::size_t>(lowerLength));
    // One UTF-16 unit takes at most three UTF-8 bytes, so 5 units get a buffer of 16.
    std::string out(lower.size() * 3 + 1, '\0');
    int32_t outLength = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &outLength, lower.data(), lowerLength, 0xFFFD,
                       nullptr, &status);
    if (U_FAILURE(status)) return slashed;
    out.resize(static_cast<std::size_t>(outLength));
    return out;
}

// With equal seq, "/a" covers "/A" and "/a/b" but not "/ab", whose next byte is no '/'. A
// tombstone without a value covers one with a value, never the other way round.
bool tombstoneCovers(const PrefixTombstone& a, const PrefixTombstone& b) {
    if (a.seq < b.seq) return false;
    if (a.valueMatch && (!b.valueMatch || *a.valueMatch != *b.valueMatch)) return false;
    if (a.prefix.size() > b.prefix.size()) return false;
    for (std::size_t i = 0; i < a.prefix.size(); ++i) {
        if (lowerAsciiLetter(a.prefix[i]) != lowerAsciiLetter(b.prefix[i])) return false;
    }
    return a.prefix.size() == b.prefix.size() || b.prefix[a.prefix.size()] == '/';
}

// Has to lower the same bytes as FoldedEqual: "/Docs" and "/docs" compare equal, so they must hash
// equal to share a bucket.
std::size_t TombstoneIndex::FoldedHash::operator()(std::string_view text) const {
    // FNV-1a over the lowered bytes.
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : text) {
        hash ^= static_cast<unsigned char>(lowerAsciiLetter(c));
        hash *= 1099511628211ull;
    }
    return static_cast<std::size_t>(hash);
}

bool TombstoneIndex::FoldedEqual::operator()(std::string_view a, std::string_view b) const {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAsciiLetter(x) == lowerAsciiLetter(y); });
}

TombstoneIndex::TombstoneIndex(const std::vector<PrefixTombstone>& list) {
    for (const PrefixTombstone& t : list) {
        maxSeq_ = std::max(maxSeq_, t.seq);
        maxPrefixLength_ = std::max(maxPrefixLength_, t.prefix.size());
        // Keeps the vector one longer than the longest prefix, so that every index up to
        // maxPrefixLength_ can be read.
        if (prefixLengths_.size() <= t.prefix.size()) prefixLengths_.resize(t.prefix.size() + 1, false);
        prefixLengths_[t.prefix.size()] = true;
        Bucket& bucket = buckets_[t.prefix];
        if (!t.valueMatch) {
            // Only the newest seq matters, since whatever an older one hides the newest hides too.
            bucket.unscopedSeq = std::max(bucket.unscopedSeq, t.seq);
            continue;
        }
        auto pair = std::find_if(bucket.scoped.begin(), bucket.scoped.end(),
                                 [&](const auto& p) { return p.first == *t.valueMatch; });
        if (pair == bucket.scoped.end()) {
            bucket.scoped.emplace_back(*t.valueMatch, t.seq);
        } else {
            pair->second = std::max(pair->second, t.seq);
        }
    }
}

// The comparison is strict: a tombstone with seq 7 hides version 6 but not version 7.
bool TombstoneIndex::checkTombstones(std::string_view lookup, std::string_view value, std::uint64_t version) const {
    auto found = buckets_.find(lookup);
    if (found == buckets_.end()) return false;
    const Bucket& bucket = found->second;
    if (bucket.unscopedSeq > version) return true;
    return std::any_of(bucket.scoped.begin(), bucket.scoped.end(),
                       [&](const auto& p) { return p.second > version && p.first == value; });
}

bool TombstoneIndex::entryTombstoned(std::string_view value, std::string_view key, std::uint64_t version) const {
    // No tombstone is newer than the entry, so the key need not be folded. An empty index has
    // maxSeq_ 0 and always leaves here.
    if (version >= maxSeq_) return false;
    // The key is folded exactly as the prefixes were, so "/Äpfel" hides "/Äpfel/x" and "/Σ" hides "/Σ/z".
    // An ASCII key folds to itself with its letters lowered, which the lookup does.
    std::string_view folded = key;
    // Declared outside the branch because folded may view it until the loop ends.
    std::string unicodeFolded;
    if (!allAscii(key)) {
        unicodeFolded = normalizeTombstonePrefix(key);
        folded = unicodeFolded;
    }
    std::size_t n = std::min(maxPrefixLength_, folded.size());
    for (std::size_t i = 0; i <= n; ++i) {
        // For "/a/bc" the boundaries are 0, 2 and 5. The size test comes first, so folded[i] is
        // not read at the end of the key.
        if (!prefixLengths_[i] || (i != folded.size() && folded[i] != '/')) continue;
        if (checkTombstones(folded.substr(0, i), value, version)) return true;
    }
    return false;
}

// With "/a" at seq 5 live, "/a/b" at 4 is dropped while "/a/b" at 7 is kept; "/a" at 8 then
// replaces both.
void PrefixTombstoneSet::insert(PrefixTombstone t) {
    discardIndex();
    for (const PrefixTombstone& live : list_) {
        if (tombstoneCovers(live, t)) return;
    }
    std::erase_if(list_, [&](const PrefixTombstone& live) { return tombstoneCovers(t, live); });
    list_.push_back(std::move(t));
}

// A caller's pointer stays valid after discardIndex, but shows the list as it was when built. The
// mutex guards the cached index, not changes to list_, so insert must not run at the same time.
std::shared_ptr<const TombstoneIndex> PrefixTombstoneSet::index() const {
    std::lock_guard lock(indexMutex_);
    if (!index_) index_ = std::make_shared<const TombstoneIndex>(list_);
    return index_;
}

void PrefixTombstoneSet::discardIndex() {
    std::lock_guard lock(indexMutex_);
    index_.reset();
}

}  // namespace qel::kestrin
