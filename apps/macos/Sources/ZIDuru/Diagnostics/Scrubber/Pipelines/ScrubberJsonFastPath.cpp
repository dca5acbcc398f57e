/*
 * Answers cheap questions about raw bytes so that the pipelines can skip costlier work. The clean
 * proof is a chain of refusals: each test looks for something a rule might act on, and a line
 * passes when none of them fires. A wrong refusal costs only time, while a wrong pass would copy a
 * secret to the output, so a new rule needs a matching refusal here. Line splitting and the
 * container test prepare lines for batching, where several are joined into one array and parsed
 * together. No state is kept between calls.
 */
#include "Diagnostics/Scrubber/Pipelines/ScrubberJsonFastPath.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Diagnostics/Scrubber/Rules/ScrubberFastScan.h"
#include "Diagnostics/Scrubber/Rules/ScrubberVendorTable.h"
#include "Diagnostics/Scrubber/Sequences/ScrubberTerminalEscapes.h"

namespace qel::DiagnosticsScrubberJsonFastPath {
namespace {

namespace V = ScrubberVendorTable;
namespace FS = DiagnosticsScrubberFastScan;
using DiagnosticsScrubber::EnvironmentAnchors;

constexpr std::size_t kMaxCleanLine = 4096;

bool containsBytes(const std::uint8_t* bytes, std::size_t count, std::string_view needle) {
    if (needle.size() > count) return false;
    const std::string_view hay(reinterpret_cast<const char*>(bytes), count);
    return hay.find(needle) != std::string_view::npos;
}

template <std::size_t N>
bool containsAnyBytes(const std::uint8_t* bytes, std::size_t count, const std::array<std::string_view, N>& needles) {
    for (std::string_view needle : needles) {
        if (containsBytes(bytes, count, needle)) return true;
    }
    return false;
}

// The secret stems and the words that start the account-id, authorization and database-client rules.
constexpr auto kCaseInsensitiveStems = [] {
    constexpr std::array<std::string_view, 6> kRuleWords = {"account_id", "bearer", "basic", "digest", "mysql", "mariadb"};
    // The size is computed from both lists, so adding a stem or a word needs no other edit here.
    std::array<std::string_view, FS::kSecretStems.size() + kRuleWords.size()> all{};
    std::size_t n = 0;
    for (std::string_view stem : FS::kSecretStems) all[n++] = stem;
    for (std::string_view word : kRuleWords) all[n++] = word;
    return all;
}();

// Tests eight bytes at a time: the mask keeps the top bit of each, so byte order does not matter,
// and memcpy allows any alignment. For 13 bytes, one word is read and the last 5 are tested
// singly.
bool hasHighByte(const std::uint8_t* bytes, std::size_t count) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, 8);
        if ((word & 0x8080808080808080ull) != 0) return true;
    }
    for (; i < count; ++i) {
        if (bytes[i] >= 0x80) return true;
    }
    return false;
}

// True when no anchor can occur in the bytes. Lower-case ASCII anchors are gathered and searched
// 16 at a time, so 20 of them cost two scans instead of 20. Anchors that need a non-ASCII
// character are ruled out together by one search for a high byte, whose answer is kept.
bool anchorsAbsent(const std::uint8_t* bytes, std::size_t count, const EnvironmentAnchors& anchors) {
    constexpr std::size_t kBatch = 16;
    std::array<std::string_view, kBatch> needles{};
    std::size_t n = 0;
    int highByte = -1;  // not looked at yet
    // Answers true when nothing was found and empties the batch for reuse; an empty batch counts
    // as nothing found.
    const auto flush = [&] {
        const bool found = n > 0 && FS::containsAnyStemIgnoringCase(bytes, count, needles.data(), n);
        n = 0;
        return !found;
    };
    const auto visit = [&](const EnvironmentAnchors::ReplacementPair& pair) {
        if (pair.lowerASCIIBytes) {
            needles[n++] = *pair.lowerASCIIBytes;
            // A full batch is searched at once, which keeps the next write inside the array.
            return n < kBatch || flush();
        }
        // A pair with neither ASCII bytes to search for nor a need for non-ASCII text cannot be
        // ruled out here, so the proof fails.
        if (!pair.requiresNonASCII) return false;
        if (highByte < 0) highByte = hasHighByte(bytes, count) ? 1 : 0;
        return highByte == 0;
    };
    for (const auto& pair : anchors.pathReplacements) {
        if (!visit(pair)) return false;
    }
    for (const auto& pair : anchors.wordReplacements) {
        if (!visit(pair)) return false;
    }
    // The last, partly filled batch has not been searched yet; without this call its anchors would
    // go unnoticed.
    return flush();
}

// A backslash may start a JSON escape, so the raw bytes could differ from the text the rules would
// read.
bool holdsUnsafeByte(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        if (b == '\\' || b == '/' || b == '@' || b == 0) return true;
    }
    return false;
}

}  // namespace

bool isProvablyCleanUnescapedJsonBytes(std::string_view buffer, ByteRange range, const EnvironmentAnchors& anchors) {
    // Both bounds are checked before the size is taken, since a start past the end would wrap the
    // unsigned difference.
    if (range.end > buffer.size() || range.start > range.end) return false;
    const std::size_t count = range.size();
    if (count < 2 || count > kMaxCleanLine) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data()) + range.start;
    // The proper test reads only the `count` bytes, so no NUL-terminated copy is needed.
    return isProvablyCleanNullTerminatedJsonBytes(bytes, count, anchors);
}

// Runs cheap byte tests first and the wider scans last. The batch path also passes a whole joined
// array of lines, which may be far longer than one line.
bool isProvablyCleanNullTerminatedJsonBytes(const std::uint8_t* bytes, std::size_t count, const EnvironmentAnchors& anchors) {
    if (count <= 1 || holdsUnsafeByte(bytes, count)) return false;
    const auto has = [&](char c) { return std::memchr(bytes, c, count) != nullptr; };
    // Each single-character search spares a scan of a prefix list. This is sound only while every
    // prefix in the list contains that character, so a prefix without it must not be added there.
    if (has('-') && containsAnyBytes(bytes, count, V::kHyphenPrefixes)) return false;
    if (has('_') && containsAnyBytes(bytes, count, V::kUnderscorePrefixes)) return false;
    if (has('A') && containsAnyBytes(bytes, count, V::kUpperAPrefixes)) return false;
    for (const V::PrefixedToken& token : V::kPlatformTokens) {
        if (containsBytes(bytes, count, token.prefix)) return false;
    }
    if (has('J') && containsBytes(bytes, count, "eyJ")) return false;
    // Terminal escape sequences (the escape character, an 8-bit introducer, "^[") may split a secret's
    // lead or key word, which the rules read whole.
    if ((has('\x1b') || has('^') || has('\xC2')) &&
        ScrubberTerminalEscapes::mayHold({reinterpret_cast<const char*>(bytes), count})) {
        return false;
    }
    // A percent-encoded URL holds neither "/" nor "@" but may carry credentials (encoded once, or more:
    // then it holds an encoded "%").
    static constexpr std::array<std::string_view, 2> kEncodedScheme = {"%3a%2f%2f", "%25"};
    // The search ignores case, so "https%3A%2F%2F" is refused by the first needle and the doubly
    // encoded "https%253A%252F%252F" by the second.
    if (has('%') && FS::containsAnyStemIgnoringCase(bytes, count, kEncodedScheme.data(), kEncodedScheme.size())) return false;
    if (FS::containsAnyStemIgnoringCase(bytes, count, kCaseInsensitiveStems.data(), kCaseInsensitiveStems.size())) {
        return false;
    }
    // A base64 secret split by "+" (a "/" was refused above), which the text rules redact.
    if (has('+') && FS::hasBase64Run(bytes, count)) return false;
    if (!anchorsAbsent(bytes, count, anchors)) return false;
    return !mayHave32ByteMixedTokenRun(bytes, count);
}

bool mayHave32ByteMixedTokenRun(const std::uint8_t* bytes, std::size_t count) {
    return FS::hasMixedTokenRun(bytes, count);
}

// For "a\nb\n" the ranges are {0,1}, {2,3} and the empty {4,4}. Line feeds are left out, but a
// carriage return before one stays in the range for the caller to handle.
std::vector<ByteRange> splitLineRanges(std::string_view data) {
    std::vector<ByteRange> ranges;
    if (data.empty()) return ranges;
    // The reserve is only a guess that saves regrowth: 11,000 bytes reserve 100 ranges, 500 bytes
    // the minimum of 16.
    ranges.reserve(std::max<std::size_t>(16, data.size() / 110));
    std::size_t at = 0;
    while (true) {
        const void* found = std::memchr(data.data() + at, '\n', data.size() - at);
        if (found == nullptr) break;
        const auto lf = static_cast<std::size_t>(static_cast<const char*>(found) - data.data());
        ranges.push_back({at, lf});
        at = lf + 1;
    }
    ranges.push_back({at, data.size()});
    return ranges;
}

// Tests shape, not validity; the batch path still parses the joined lines. It matters there that a
// line is one container: "{},{}" would add two elements to the array and break the match between
// elements and lines.
bool isBalancedTopLevelJsonContainer(std::string_view buffer, ByteRange range) {
    if (range.end > buffer.size() || range.start > range.end || range.size() < 2) return false;
    std::size_t first = range.start;
    std::size_t last = range.end;  // exclusive
    while (first < last && (buffer[first] == ' ' || buffer[first] == '\t')) ++first;
    while (last > first && (buffer[last - 1] == ' ' || buffer[last - 1] == '\t')) --last;
    if (last - first < 2) return false;
    const char open = buffer[first];
    const char close = buffer[last - 1];
    if (!((open == '[' && close == ']') || (open == '{' && close == '}'))) return false;
    if (last - first == 2) return true;
    const std::string_view inside = buffer.substr(first + 1, last - first - 2);
    // Without inner brackets or backslashes, only an unclosed string can spoil the shape, and an
    // even number of quotes rules that out. So {"a":1} passes with two quotes and {"a:1} fails
    // with one.
    if (inside.find_first_of("\\{}[]") == std::string_view::npos) {
        return std::count(inside.begin(), inside.end(), '"') % 2 == 0;
    }
    bool inString = false;
    bool escaped = false;
    long depth = 0;
    for (std::size_t i = first; i < last; ++i) {
        const char c = buffer[i];
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not close the
            // string, and in a double backslash the second does not escape what follows.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '{':
            case '[': ++depth; break;
            case '}':
            case ']': --depth; break;
            default: break;
        }
        // The container may close only on its last byte. In "{},{}" the depth is back to 0 at the
        // second byte with more to come, so the line is refused.
        if (depth <= 0 && i + 1 < last) return false;
    }
    // An open string fails even when the last byte is a bracket: in {"a":"{} the closing brace
    // belongs to the string.
    return !inString && depth == 0;
}

}  // namespace qel::DiagnosticsScrubberJsonFastPath
