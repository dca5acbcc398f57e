/*
 * Answers whether a pattern matches anywhere in a UTF-8 text, compiling each pattern on first use
 * and keeping it for later calls on the same thread. A query first goes through `lookup`, which
 * tries a short list of recent patterns, then the hash map, and compiles on a miss.
 * `patternMatches` then runs the direct matcher on the bytes if there is one; otherwise `icuFind`
 * converts the text to UTF-16 and asks ICU. No locks are needed, since all shared state is
 * thread-local.
 */
#include "platform/text/Pattern.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/text/DirectPattern.h"
#include "platform/text/internal/IcuLength.h"

namespace qel::text {
namespace {

constexpr std::size_t kMaxCachedPatterns = 256;

// One compiled pattern. A pattern that ICU refuses keeps a null matcher and never matches, even when
// the direct matcher could read it.
struct CompiledPattern {
    // Declared before `matcher` so that it is destroyed after it: an ICU matcher refers to its
    // pattern.
    std::unique_ptr<icu::RegexPattern> regex;
    std::unique_ptr<icu::RegexMatcher> matcher;
    std::optional<detail::DirectPattern> direct;
};

// Transparent, so the map can be searched with a `string_view` without building a `std::string`.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// Per-thread cache: ICU matchers are not thread-safe, and compiling costs far more than matching.
struct PatternCache {
    // Owns the compiled patterns, refused ones included, so a bad pattern is not compiled again at
    // each call; `recent` only borrows.
    std::unordered_map<std::string, std::unique_ptr<CompiledPattern>, StringHash, std::equal_to<>> entries;
    // The few patterns a decoder alternates between, checked before hashing.
    static constexpr std::size_t kRecent = 8;
    // A key counts only while the pointer in the same slot of `recent` is set; a flush leaves old
    // keys behind.
    std::array<std::string, kRecent> recentKeys;
    std::array<CompiledPattern*, kRecent> recent{};
    std::size_t nextRecent = 0;
    icu::UnicodeString input;  // reused UTF-16 buffer for the subject text
};

PatternCache& cache() {
    thread_local PatternCache instance;
    return instance;
}

using internal::fitsIcuLength;
std::unique_ptr<CompiledPattern> compile(std::string_view pattern) {
    auto compiled = std::make_unique<CompiledPattern>();
    if (!fitsIcuLength(pattern.size())) return compiled;
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<std::int32_t>(pattern.size())));
    UParseError parseError;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> regex(icu::RegexPattern::compile(source, 0, parseError, status));
    if (U_FAILURE(status) || !regex) return compiled;
    std::unique_ptr<icu::RegexMatcher> matcher(regex->matcher(status));
    if (U_FAILURE(status) || !matcher) return compiled;
    compiled->regex = std::move(regex);
    compiled->matcher = std::move(matcher);
    // Reached only once ICU has accepted the pattern, so `direct` is never set without a matcher.
    compiled->direct = detail::DirectPattern::compile(pattern);
    return compiled;
}

// The reference lasts until a later miss flushes the cache, so use it before looking up another
// pattern.
CompiledPattern& lookup(std::string_view pattern) {
    PatternCache& c = cache();
    for (std::size_t i = 0; i < PatternCache::kRecent; ++i) {
        if (c.recent[i] != nullptr && c.recentKeys[i] == pattern) return *c.recent[i];
    }
    auto found = c.entries.find(pattern);
    if (found == c.entries.end()) {
        if (c.entries.size() >= kMaxCachedPatterns) {
            // These pointers would dangle once the entries are gone.
            c.recent.fill(nullptr);
            c.entries.clear();
        }
        found = c.entries.emplace(std::string(pattern), compile(pattern)).first;
    }
    // Slots are reused in turn: the ninth pattern to get here takes slot 0 again.
    const std::size_t slot = c.nextRecent++ % PatternCache::kRecent;
    c.recent[slot] = found->second.get();
    c.recentKeys[slot].assign(pattern);
    return *c.recent[slot];
}

// Fills `out` with the UTF-16 form of `utf8`; ill-formed sequences become U+FFFD.
bool fillUtf16(icu::UnicodeString& out, std::string_view utf8) {
    if (!fitsIcuLength(utf8.size())) return false;
    const auto* p = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto n = static_cast<std::int32_t>(utf8.size());
    // One unit per byte is enough: a four-byte sequence gives two units, shorter or ill-formed
    // ones give one.
    char16_t* buffer = out.getBuffer(n > 0 ? n : 1);
    if (buffer == nullptr) return false;
    std::int32_t i = 0;
    std::int32_t units = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            buffer[units++] = p[i++];
            continue;
        }
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c < 0) c = 0xFFFD;
        if (c > 0xFFFF) {
            buffer[units++] = U16_LEAD(c);
            buffer[units++] = U16_TRAIL(c);
        } else {
            buffer[units++] = static_cast<char16_t>(c);
        }
    }
    // Must follow `getBuffer`: it sets the length and makes the string usable again.
    out.releaseBuffer(units);
    return true;
}

bool icuFind(CompiledPattern& compiled, std::string_view text) {
    if (!compiled.matcher) return false;
    icu::UnicodeString& input = cache().input;
    if (!fillUtf16(input, text)) return false;
    // The matcher reads `input` in place, so the buffer must stay unchanged until `find` returns.
    compiled.matcher->reset(input);
    UErrorCode status = U_ZERO_ERROR;
    const bool found = compiled.matcher->find(status);
    // An engine error during the search counts as no match.
    return U_SUCCESS(status) && found;
}

}  // namespace

bool patternMatches(std::string_view pattern, std::string_view text) {
    CompiledPattern& compiled = lookup(pattern);
    if (!compiled.matcher) return false;
    if (compiled.direct) return compiled.direct->search(text);
    return icuFind(compiled, text);
}

bool patternMatchesWithIcu(std::string_view pattern, std::string_view text) { return icuFind(lookup(pattern), text); }

bool patternCompiles(std::string_view pattern) { return lookup(pattern).matcher != nullptr; }

bool patternHasDirectMatcher(std::string_view pattern) {
    const CompiledPattern& compiled = lookup(pattern);
    return compiled.matcher != nullptr && compiled.direct.has_value();
}

}  // namespace qel::text
