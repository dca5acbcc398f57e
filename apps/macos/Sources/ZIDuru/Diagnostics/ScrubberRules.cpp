#include "Diagnostics/ScrubberRules.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Diagnostics/ScrubberFurtherReading.h"
#include "Diagnostics/ScrubberPatterns.h"
#include "Diagnostics/ScrubberTerminalEscapes.h"
#include "Diagnostics/ScrubberUrlSanitizer.h"
#include "Diagnostics/ScrubberVendorTable.h"
#include "platform/text/Text.h"

namespace qel::DiagnosticsScrubberRules {
namespace {

using DiagnosticsScrubber::EnvironmentAnchors;
using DiagnosticsScrubberFastScan::UTF8Features;
namespace Flag = DiagnosticsScrubberFastScan::Flag;
namespace FS = DiagnosticsScrubberFastScan;
namespace TerminalEscapes = ScrubberTerminalEscapes;

// "pwd", the shortest secret key name; no secret key name is longer than kMaxKeyNameBytes.
constexpr std::size_t kMinSecretKeyBytes = 3;

// The part of a key name after its last ".", "/" or ":"; the whole name when it has none in its last 129
// bytes (a longer last part names no secret, so a long name costs no more than a short one).
std::string_view lastKeyName(std::string_view key) {
    const std::size_t from = key.size() > kMaxKeyNameBytes + 1 ? key.size() - (kMaxKeyNameBytes + 1) : 0;
    for (std::size_t at = key.size(); at > from; --at) {
        const char c = key[at - 1];
        if (c == '.' || c == '/' || c == ':') return key.substr(at);
    }
    return key;
}

constexpr std::array<std::string_view, 25> kStructuralKeys = {
    "level", "status", "phase", "outcome", "schemaVersion", "reasonCode", "durationMs", "dropped", "droppedCount",
    "capacity", "entries", "lines", "metrics", "summary", "errorCode", "errorCategory", "capturedAt", "generatedAt",
    "startedAt", "createdAt", "hasCredential", "credentialIssue", "providerCredentialIssueCount",
    "launchApprovalKeyState", "SUPublicEDKey"};

struct Word {
    std::string_view bytes;
    std::uint32_t mask;
};
const Word kBearer{"bearer", FS::asciiLetterMask("bearer")};
const Word kBasic{"basic", FS::asciiLetterMask("basic")};
const Word kDigest{"digest", FS::asciiLetterMask("digest")};
const Word kCookie{"cookie", FS::asciiLetterMask("cookie")};
const Word kAuthorization{"authorization", FS::asciiLetterMask("authorization")};

bool holdsWord(std::string_view line, UTF8Features features, const Word& word) {
    return features.hasLetters(word.mask) && FS::containsCaseInsensitiveASCII(line, word.bytes);
}

// Replaces every match; the line is untouched (no copy kept) when there is none.
std::int64_t replaceWith(const text::Regex& regex, std::string& line, std::u16string_view replacement) {
    if (line.empty()) return 0;
    ScrubberPatterns::noteSearch();
    std::u16string wide = text::toUtf16(line);
    const std::size_t count = regex.replaceAll(wide, replacement).value();
    if (count == 0) return 0;
    line = text::fromUtf16(wide);
    return static_cast<std::int64_t>(count);
}

// Every issued key goes.
std::int64_t redactIssuedKeys(std::string& line) {
    ScrubberPatterns::noteSearch();
    const auto keys = ScrubberPatterns::issuedKeys().keysIn(line);
    if (keys.empty()) return 0;
    std::string out;
    out.reserve(line.size());
    std::size_t copied = 0;  // bytes of `line` written to `out`
    for (const auto& [start, end] : keys) {
        out.append(line, copied, start - copied);
        out += "<redacted:api-key>";
        copied = end;
    }
    out.append(line, copied);
    line = std::move(out);
    return static_cast<std::int64_t>(keys.size());
}

// The scrubber's own placeholders ("<user>", "<redacted-token>", ...), which a name must not be found in.
bool isPlaceholderName(std::u16string_view name) {
    for (std::u16string_view fixed : {u"user", u"host", u"tmp", u"volume", u"uuid", u"redacted"}) {
        if (name == fixed) return true;
    }
    if (name.size() < 10 || name.substr(0, 8) != u"redacted" || (name[8] != u'-' && name[8] != u':')) return false;
    for (char16_t c : name.substr(9)) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
        if (!ok) return false;
    }
    return true;
}

bool insidePlaceholder(std::u16string_view wide, std::size_t start, std::size_t end) {
    constexpr std::size_t kReach = 48;
    std::size_t open = start;
    while (open > 0 && start - open < kReach && wide[open - 1] != u'<' && wide[open - 1] != u'>') --open;
    if (open == 0 || wide[open - 1] != u'<') return false;
    std::size_t close = end;
    while (close < wide.size() && close - end < kReach && wide[close] != u'>' && wide[close] != u'<') ++close;
    if (close >= wide.size() || wide[close] != u'>') return false;
    return isPlaceholderName(wide.substr(open, close - open));
}

// Like replaceWith, but a match that lies inside one of the scrubber's placeholders stays.
std::int64_t replaceOutsidePlaceholders(const text::Regex& regex, std::string& line, std::u16string_view replacement) {
    if (line.empty()) return 0;
    ScrubberPatterns::noteSearch();
    const std::u16string wide = text::toUtf16(line);
    const auto ranges = regex.findAll(wide).value();
    if (ranges.empty()) return 0;
    std::u16string edited;
    std::size_t copied = 0;
    std::int64_t count = 0;
    for (const auto& r : ranges) {
        if (insidePlaceholder(wide, r.start, r.end)) continue;
        edited.append(wide, copied, r.start - copied);
        edited += replacement;
        copied = r.end;
        ++count;
    }
    if (count == 0) return 0;
    edited.append(wide, copied, std::u16string::npos);
    line = text::fromUtf16(edited);
    return count;
}

std::vector<text::RegexMatch> matchesOf(const text::Regex& regex, std::u16string_view wide) {
    ScrubberPatterns::noteSearch();
    return regex.findAllMatches(wide).value();
}

std::u16string_view slice(std::u16string_view wide, const std::optional<text::Utf16Range>& range) {
    if (!range) return {};
    return wide.substr(range->start, range->length());
}

// Targets are fixed texts without "$" and a digit, so they are inserted as written.
std::u16string literalReplacement(std::string_view target) { return text::toUtf16(target); }

// A "-" that starts the line or follows a blank, a tab or a written line break or tab, as a
// command-line flag does.
bool holdsFlag(std::string_view line) {
    const auto flagAt = [&](std::size_t at) {
        if (at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t') return true;
        return at >= 2 && line[at - 2] == '\\' && (line[at - 1] == 'n' || line[at - 1] == 'r' || line[at - 1] == 't');
    };
    std::size_t from = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time where the machine compares them so: a line of placeholders holds a "-" in
    // each ("<redacted:api-key>"), and a search for each would cost more than the bytes.
    for (; from + 16 <= line.size(); from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + from));
        for (auto hyphens = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('-')))); hyphens != 0;
             hyphens &= hyphens - 1) {
            if (flagAt(from + static_cast<std::size_t>(std::countr_zero(hyphens)))) return true;
        }
    }
#endif
    for (std::size_t at = line.find('-', from); at != std::string_view::npos; at = line.find('-', at + 1)) {
        if (flagAt(at)) return true;
    }
    return false;
}

// Whether the client password rule may match: a client's name, and its flag after one of the blanks
// its pattern takes.
bool mayHoldClientPasswordFlag(std::string_view line) {
    namespace C = ScrubberClientPasswordFlag;
    const auto named = [&](std::string_view client) { return FS::containsASCII(line, client); };
    if (std::none_of(std::begin(C::kClients), std::end(C::kClients), named)) return false;
    for (std::size_t at = line.find(C::kFlag); at != std::string_view::npos; at = line.find(C::kFlag, at + 1)) {
        if (at > 0 && C::kBlanks.find(line[at - 1]) != std::string_view::npos) return true;
    }
    return false;
}

std::string applyCookieHeaders(std::string line, UTF8Features features, std::int64_t& hits) {
    if (features.has(Flag::hasColon) && holdsWord(line, features, kCookie)) {
        hits += replaceWith(ScrubberPatterns::shared().cookieHeader, line, u"$1$2<redacted>");
    }
    return line;
}

// Pass B's folders in text that writes "/" as "\/".
std::int64_t replaceEscapedPaths(std::string& line) {
    const ScrubberPatterns& p = ScrubberPatterns::shared();
    std::int64_t hits = 0;
    if (FS::containsASCII(line, "\\/Users\\/") || FS::containsASCII(line, "\\/home\\/") ||
        FS::containsASCII(line, "\\/users\\/")) {
        hits += replaceWith(p.escapedHomePath, line, u"\\/Users\\/<user>");
    }
    if (FS::containsASCII(line, "\\/var\\/folders\\/")) {
        if (FS::containsASCII(line, "\\/AppTranslocation\\/")) {
            hits += replaceWith(p.escapedDarwinTranslocated, line,
                                u"\\/private\\/var\\/folders\\/<tmp>\\/AppTranslocation\\/<uuid>");
        }
        hits += replaceWith(p.escapedDarwinTmp, line, u"\\/private\\/var\\/folders\\/<tmp>");
    }
    if (FS::containsASCII(line, "\\/Volumes\\/")) hits += replaceWith(p.escapedVolumes, line, u"\\/Volumes\\/<volume>");
    return hits;
}

std::string lowerAscii(std::u16string_view wide) {
    std::string out = text::fromUtf16(wide);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Whether only indentation and list marks (blanks, tabs, "-") stand between `at` and the start of its
// line: the text's start, a line break, or a line break written as a string writes it ("\n", "\r").
bool startsItsLine(std::u16string_view wide, std::size_t at) {
    while (at > 0 && (wide[at - 1] == u' ' || wide[at - 1] == u'\t' || wide[at - 1] == u'-')) --at;
    if (at == 0 || wide[at - 1] == u'\n' || wide[at - 1] == u'\r') return true;
    return at >= 2 && wide[at - 2] == u'\\' && (wide[at - 1] == u'n' || wide[at - 1] == u'r');
}

// A run of letters this long or longer is no word but a secret (as after "-token").
constexpr std::size_t kLongestPlainWord = 19;

// Whether a bare value reads as a test result: a number ("1234", "0.5", "98%"), or a plain word in parts
// joined by "-", "_" or "." ("lint", "unit-tests", "test_login", "true"), each part letters of one case
// or capitalized, under kLongestPlainWord + 1 letters. Digits among letters, mixed case and other marks
// read as a secret ("hunter2Pw7qZx").
bool readsAsATestResult(std::u16string_view value) {
    value = value.substr(0, value.find_first_of(u" \t"));
    if (value.empty()) return false;
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const auto lower = [](char16_t c) { return c >= u'a' && c <= u'z'; };
    const auto upper = [](char16_t c) { return c >= u'A' && c <= u'Z'; };
    std::size_t i = value[0] == u'-' || value[0] == u'+' ? 1 : 0;
    if (i < value.size() && digit(value[i])) {
        while (i < value.size() && (digit(value[i]) || ((value[i] == u'.' || value[i] == u',') && i + 1 < value.size() && digit(value[i + 1])))) ++i;
        return i == value.size() || (i + 1 == value.size() && value[i] == u'%');
    }
    for (std::size_t from = 0; from <= value.size();) {
        std::size_t to = from;
        while (to < value.size() && (lower(value[to]) || upper(value[to]))) ++to;
        const std::u16string_view part = value.substr(from, to - from);
        if (part.empty() || part.size() > kLongestPlainWord) return false;
        const bool allLower = std::all_of(part.begin() + 1, part.end(), lower);
        const bool allUpper = std::all_of(part.begin(), part.end(), upper);
        if (!allLower && !allUpper) return false;
        if (to == value.size()) return true;
        if (value[to] != u'-' && value[to] != u'_' && value[to] != u'.') return false;
        from = to + 1;
    }
    return false;
}

// Whether a key-value match (groups: key, key quote, separator, then the value's) is a secret pair.
// - A key right after a backslash may start with the letter of a written line break or tab
//   ("\npwd=..."): without it, it may name a secret.
// - The shell's working folder ("PWD=/srv/app", "OLDPWD=~/src") holds a path, not a password.
// - A bare "pass" or "pwd" before a colon, a blank and a bare value is prose or a test report
//   ("first pass: upload", "PASS: test_login"); the same key with "=", a quote or no blank still counts,
//   and so does "pass" at its line's start, as a YAML key ("pass: s3cret"), unless its value reads as a
//   test result ("pass: 1234 fail: 0", "  - pass: unit-tests", "PASS: test_login").
bool namesSecretPair(std::u16string_view wide, const std::vector<std::optional<text::Utf16Range>>& g) {
    std::u16string_view key = slice(wide, g[0]);
    if (key.empty()) return false;
    std::size_t keyStart = g[0]->start;
    if (!isSecretKeyName(text::fromUtf16(key))) {
        const bool afterBackslash = keyStart > 0 && wide[keyStart - 1] == u'\\';
        const bool writtenBreak = key[0] == u'n' || key[0] == u'r' || key[0] == u't';
        if (!afterBackslash || !writtenBreak || !isSecretKeyName(text::fromUtf16(key.substr(1)))) return false;
        key.remove_prefix(1);
        ++keyStart;
    }
    const std::string name = lowerAscii(key);
    if (name != "pwd" && name != "pass") return true;
    std::u16string_view value = wide.substr(g[2]->end);
    while (!value.empty() && (value[0] == u'\\' || value[0] == u'"' || value[0] == u'\'')) value.remove_prefix(1);
    if (name == "pwd") return !isWorkingFolder("pwd", text::fromUtf16(value.substr(0, 3)));
    const std::u16string_view separator = slice(wide, g[2]);
    const bool quoted = value.size() != wide.size() - g[2]->end;
    const bool prose = separator.find(u':') != std::u16string_view::npos && !quoted &&
                       (separator.back() == u' ' || separator.back() == u'\t');
    return !prose || (name == "pass" && startsItsLine(wide, keyStart) && !readsAsATestResult(value));
}

// How deep the values of pairs whose keys name no secret are searched for pairs; the value at that
// depth goes whole, as a secret's would ("a_tokens=b_tokens=c_tokens=..." each level costs one search of
// what is left of a value).
constexpr int kMaxNestedPairs = 3;

using Groups = std::vector<std::optional<text::Utf16Range>>;

// A key-value pattern (groups: key, key quote, separator, then the value's) and what is left of a match's
// value once redacted.
struct PairRule {
    const text::Regex& pattern;
    std::size_t groupCount;
    std::u16string (*redactedValue)(std::u16string_view wide, const Groups& groups);
    // A quoted value that a separator follows may be a key of its own ("Cookie: \"client_secret\": \"...\""):
    // the match then takes the pair's separator and value too. Where that separator starts, when the
    // quoted value names no secret key, so that only what the value was stays the match and what follows
    // is searched as any text; none otherwise (both values go).
    std::optional<std::size_t> (*plainTextAfterValue)(std::u16string_view wide, const Groups& groups) = nullptr;
    // Whether a match is the rule's to redact at all (none: every match is); one that is not is left to
    // the rules after it.
    bool (*takes)(std::u16string_view wide, const Groups& groups) = nullptr;
};

// The matches of a key-value pattern in wide[from, to) whose key (group 1) names a secret, in order. The
// value of a pair whose key names none is searched again on its own: the pattern took into it what
// follows its separator, which may be a secret pair ("tokens=\" password=x\"", "secret_count= password=x").
void collectSecretPairs(const PairRule& rule, std::u16string_view wide, std::size_t from, std::size_t to, int depth,
                        std::vector<text::RegexMatch>& out) {
    for (text::RegexMatch& m : matchesOf(rule.pattern, wide.substr(from, to - from))) {
        if (m.groups.size() < rule.groupCount || !m.groups[0]) continue;
        if (rule.takes && !rule.takes(wide.substr(from), m.groups)) continue;
        m.range.start += from;
        m.range.end += from;
        for (auto& g : m.groups) {
            if (g) *g = {g->start + from, g->end + from};
        }
        if (depth == kMaxNestedPairs || namesSecretPair(wide, m.groups)) {
            const std::size_t end = m.range.end;
            const std::optional<std::size_t> rest =
                depth == kMaxNestedPairs || !rule.plainTextAfterValue ? std::nullopt : rule.plainTextAfterValue(wide, m.groups);
            if (rest) {
                m.range.end = *rest;
                for (auto& g : m.groups) {
                    if (g && g->start >= *rest) g.reset();
                }
            }
            out.push_back(std::move(m));
            if (rest) collectSecretPairs(rule, wide, *rest, end, depth + 1, out);
        } else {
            collectSecretPairs(rule, wide, m.groups[0]->end, m.range.end, depth + 1, out);
        }
    }
}

// Replaces the value of every match of a key-value pattern whose key (group 1) names a secret by
// key, key quote (group 2), separator (group 3) and what the rule makes of the match's value
// groups; last match first, so earlier ranges stay valid.
std::string redactSecretValues(std::string line, std::int64_t& hits, const PairRule& rule) {
    if (line.empty()) return line;
    const std::u16string wide = text::toUtf16(line);
    std::vector<text::RegexMatch> secrets;
    collectSecretPairs(rule, wide, 0, wide.size(), 0, secrets);
    if (secrets.empty()) return line;
    std::u16string edited = wide;
    for (auto it = secrets.rbegin(); it != secrets.rend(); ++it) {
        const auto& g = it->groups;
        std::u16string replacement;
        replacement += slice(wide, g[0]);
        replacement += slice(wide, g[1]);
        replacement += slice(wide, g[2]);
        replacement += rule.redactedValue(wide, g);
        edited.replace(it->range.start, it->range.length(), replacement);
    }
    hits += static_cast<std::int64_t>(secrets.size());
    return text::fromUtf16(edited);
}

// Inside JSON escaped twice or more: the value between the key's kind of quote (group 4), or bare (group 6).
// A bare value with a plain quoted value after it, and no escaped quote in the pair, is left to the
// key-value rule, which runs next and also takes a second pair whose key is that quoted value ("token=::
// \"client_secret\": \"...\""): redacted here, the second pair would lose its key and keep its value.
std::string applyEscapedKvRedaction(std::string line, std::int64_t& hits) {
    static const PairRule rule{ScrubberPatterns::shared().escapedKv, 6,
                               [](std::u16string_view wide, const Groups& g) {
                                   const std::u16string_view quote = slice(wide, g[3]);
                                   std::u16string value(quote);
                                   value += u"<redacted>";
                                   value += quote;
                                   return value;
                               },
                               nullptr,
                               [](std::u16string_view wide, const Groups& g) {
                                   // A bare value holds no quote of its own: one in its group opens the value after it.
                                   const bool plainQuoteAfterBare = slice(wide, g[1]).empty() && !g[3] && g[5] && (g.size() <= 6 || !g[6]) &&
                                                                    slice(wide, g[5]).find_first_of(u"\"'") != std::u16string_view::npos;
                                   return !plainQuoteAfterBare;
                               }};
    return redactSecretValues(std::move(line), hits, rule);
}

}  // namespace

std::string applyAuthSchemes(std::string line, UTF8Features features, std::int64_t& hits) {
    if (holdsWord(line, features, kBearer) || holdsWord(line, features, kBasic) || holdsWord(line, features, kDigest)) {
        hits += replaceWith(ScrubberPatterns::shared().authScheme, line, u"$1 <redacted-token>");
    }
    return line;
}

std::string applyPasswordFlags(std::string line, std::int64_t& hits) {
    const ScrubberPatterns& p = ScrubberPatterns::shared();
    static constexpr std::array<std::string_view, 5> kFlagWords = {"-pass", "-pwd", "secret", "token", "key"};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
    if (!holdsFlag(line)) return line;
    if (FS::containsAnyStemIgnoringCase(bytes, line.size(), kFlagWords.data(), kFlagWords.size())) {
        hits += replaceWith(p.passwordFlag, line, u"$1<redacted>");
    }
    if (mayHoldClientPasswordFlag(line)) {
        hits += replaceWith(p.clientPasswordFlag, line, u"$1<redacted>");
    }
    return line;
}

bool isWorkingFolder(std::string_view qualifiedKey, std::string_view value) {
    const std::string_view key = lastKeyName(qualifiedKey);
    if (key.size() != 3 || std::tolower(static_cast<unsigned char>(key[0])) != 'p' ||
        std::tolower(static_cast<unsigned char>(key[1])) != 'w' || std::tolower(static_cast<unsigned char>(key[2])) != 'd') {
        return false;
    }
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const bool windowsPath = value.size() >= 3 && letter(value[0]) && value[1] == ':' && value[2] == '\\';
    return !value.empty() && (value[0] == '/' || value[0] == '~' || windowsPath);
}

std::uint64_t patternSearchCount() { return ScrubberPatterns::searchCount(); }

std::string truncateUTF8(std::string_view text, std::int64_t maxPrefixBytes, std::string_view suffix) {
    const auto length = static_cast<std::int64_t>(text.size());
    const auto suffixLength = static_cast<std::int64_t>(suffix.size());
    if (maxPrefixBytes <= INT64_MAX - suffixLength && length <= maxPrefixBytes + suffixLength) return std::string(text);
    std::size_t cut = maxPrefixBytes < 0 ? 0 : static_cast<std::size_t>(std::min(maxPrefixBytes, length));
    while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    std::string out = text::withReplacements(text.substr(0, cut));
    out += suffix;
    return out;
}

std::string truncateLine4KiB(std::string_view line) {
    if (line.size() <= kLineCapBytes) return std::string(line);
    return truncateUTF8(line, kLineCapPrefixBytes, kLineCapSuffix);
}

namespace {

// In a line with a "/" a scheme word's token and a cookie header go before the URL and path steps,
// which could take the word or the header's name into a URL's host or path or a home folder's name and
// leave the secret behind.
// `features`: the line's (FS::scanUTF8).
Scrubbed runSteps(std::string line, UTF8Features features, const EnvironmentAnchors& anchors) {
    if (line.empty()) return {std::move(line), 0};
    std::int64_t hits = 0;
    if (features.has(Flag::hasSlash)) {
        line = applyAuthSchemes(std::move(line), features, hits);
        if (hits != 0) features = FS::scanUTF8(line);
        const std::int64_t before = hits;
        line = applyCookieHeaders(std::move(line), features, hits);
        if (hits != before) features = FS::scanUTF8(line);
    }
    auto url = DiagnosticsScrubberURLSanitizer::apply(std::move(line), features, hits);
    if (url.hits != hits) features = FS::scanUTF8(url.text);
    hits = url.hits;
    Scrubbed step = applyPassA(std::move(url.text), anchors, features, hits);
    if (step.hits != hits) features = FS::scanUTF8(step.text);
    hits = step.hits;
    step = applyPassB(std::move(step.text), features, hits);
    if (step.hits != hits) features = FS::scanUTF8(step.text);
    return applyPassD(std::move(step.text), features, step.hits);
}

Scrubbed runSteps(std::string line, const EnvironmentAnchors& anchors) {
    const UTF8Features features = FS::scanUTF8(line);
    return runSteps(std::move(line), features, anchors);
}

}  // namespace

// A key name without the "-" and "_" at its edges, which the name pattern reads past.
std::string_view withoutEdges(std::string_view name) {
    const auto edge = [](char c) { return c == '-' || c == '_'; };
    while (!name.empty() && edge(name.front())) name.remove_prefix(1);
    while (!name.empty() && edge(name.back())) name.remove_suffix(1);
    return name;
}

Scrubbed runTextSteps(std::string line, UTF8Features features, const EnvironmentAnchors& anchors) {
    return runSteps(std::move(line), features, anchors);
}

Scrubbed runTextSteps(std::string line, const EnvironmentAnchors& anchors) { return runSteps(std::move(line), anchors); }

std::array<std::string_view, 5> schemeAndHeaderWords() {
    return {kBearer.bytes, kBasic.bytes, kDigest.bytes, kCookie.bytes, kAuthorization.bytes};
}

// Terminal escape sequences are no part of any word, nor of the text: the steps read the line every way
// (readLineEveryWay), and what any reading finds goes.
Scrubbed runLineSteps(std::string line, const EnvironmentAnchors& anchors) { return readLineEveryWay(std::move(line), anchors); }

Scrubbed applyPassA(std::string line, const EnvironmentAnchors& anchors, UTF8Features features, std::int64_t priorHits) {
    std::int64_t hits = priorHits;
    std::optional<std::string> loweredLine;
    bool words = false;
    const auto holds = [&](const std::string& source, const std::optional<std::string>& lowerASCIIBytes, bool requiresNonASCII) {
        if (lowerASCIIBytes) return FS::containsCaseInsensitiveASCII(line, *lowerASCIIBytes);
        if (requiresNonASCII && !features.has(Flag::hasNonASCII)) return false;
        if (!loweredLine) loweredLine = text::lowercased(line);
        return loweredLine->find(text::lowercased(source)) != std::string::npos;
    };
    const auto replace = [&](const text::Regex& regex, const std::string& target) {
        const std::int64_t n = words ? replaceOutsidePlaceholders(regex, line, literalReplacement(target))
                                     : replaceWith(regex, line, literalReplacement(target));
        if (n > 0) loweredLine.reset();
        hits += n;
    };
    // A path written with "\/" (JSON inside a log line) is looked for in that form too.
    const bool escapedSlashes = features.has(Flag::hasBackslash) && FS::containsASCII(line, "\\/");
    const auto visit = [&](const EnvironmentAnchors::ReplacementPair& pair) {
        if (!features.hasLetters(pair.requiredLetterMask)) return;
        if (holds(pair.source, pair.lowerASCIIBytes, pair.requiresNonASCII)) replace(pair.regex, pair.target);
        const auto& escaped = pair.escapedSlashes;
        if (escapedSlashes && escaped && holds(escaped->source, escaped->lowerASCIIBytes, pair.requiresNonASCII)) {
            replace(escaped->regex, pair.target);
        }
    };
    if ((features.has(Flag::hasSlash) || features.has(Flag::hasBackslash)) && !anchors.pathReplacements.empty()) {
        for (const auto& pair : anchors.pathReplacements) visit(pair);
    }
    words = true;
    for (const auto& pair : anchors.wordReplacements) visit(pair);
    return {std::move(line), hits};
}

Scrubbed applyPassB(std::string line, UTF8Features features, std::int64_t priorHits) {
    std::int64_t hits = priorHits;
    const ScrubberPatterns& p = ScrubberPatterns::shared();
    // Windows profile folders, with one backslash or more (as JSON strings, once or twice escaped, hold them).
    static const std::uint32_t kUsersMask = FS::asciiLetterMask("users");
    if (features.has(Flag::hasBackslash) && features.hasLetters(kUsersMask) && FS::containsCaseInsensitiveASCII(line, "\\users\\")) {
        hits += replaceWith(p.windowsHome, line, u"$1$2Users$2<user>");
    }
    if (!features.has(Flag::hasSlash)) return {std::move(line), hits};
    if (features.has(Flag::hasBackslash) && FS::containsASCII(line, "\\/")) hits += replaceEscapedPaths(line);
    if (FS::containsASCII(line, "/Users/") || FS::containsASCII(line, "/home/") || FS::containsASCII(line, "/users/")) {
        hits += replaceWith(p.homePath, line, u"/Users/<user>");
    }
    if (FS::containsASCII(line, "/var/folders/")) {
        if (FS::containsASCII(line, "/AppTranslocation/")) {
            hits += replaceWith(p.darwinTranslocated, line, u"/private/var/folders/<tmp>/AppTranslocation/<uuid>");
        }
        hits += replaceWith(p.darwinTmp, line, u"/private/var/folders/<tmp>");
    }
    if (FS::containsASCII(line, "/Volumes/")) hits += replaceWith(p.volumes, line, u"/Volumes/<volume>");
    return {std::move(line), hits};
}

namespace {

// Pass D's first half: authorization headers, issued keys, web tokens, cookies, key-value pairs, flags.
std::string redactCredentials(std::string line, UTF8Features features, std::int64_t& hits) {
    const ScrubberPatterns& p = ScrubberPatterns::shared();
    line = applyAuthSchemes(std::move(line), features, hits);
    if (features.has(Flag::hasDot) && FS::containsASCII(line, "ai.auth.")) {
        hits += replaceWith(p.wsSubproto, line, u"ai.auth.<redacted-token>");
    }
    if (features.has(Flag::hasIssuerPrefix)) hits += redactIssuedKeys(line);
    if (features.hasAll(Flag::hasJwtStart | Flag::hasDot)) hits += replaceWith(p.jwt, line, u"<redacted:jwt>");
    line = applyCookieHeaders(std::move(line), features, hits);
    // After an authorization key any scheme word is followed by a credential, however short; after the
    // cookie header, whose name the credential could otherwise be ("Authorization: Token Cookie: sid=...").
    if ((features.has(Flag::hasColon) || features.has(Flag::hasEquals)) && holdsWord(line, features, kAuthorization)) {
        hits += replaceWith(p.authHeader, line, u"$1$2 <redacted-token>");
    }
    if (features.has(Flag::hasSecretKeyValue) && (features.has(Flag::hasColon) || features.has(Flag::hasEquals))) {
        if (features.has(Flag::hasBackslash) && FS::containsASCII(line, "\\\\\\")) line = applyEscapedKvRedaction(std::move(line), hits);
        line = applyPlainKvRedaction(std::move(line), hits);
    }
    return applyPasswordFlags(std::move(line), hits);
}

// Its second half: addresses, random tokens and base64 secrets (also with "/" written "\/").
std::string redactTokens(std::string line, UTF8Features features, std::int64_t& hits) {
    if (features.hasAll(Flag::hasAt | Flag::hasDot)) hits += replaceWith(ScrubberPatterns::shared().email, line, u"<redacted:email>");
    if (features.has(Flag::hasMixedTokenRun)) line = applyRandomTokenRedaction(std::move(line), hits);
    if (line.size() < 32) return line;
    // Base64 secrets split by "/" or "+" that the token step cannot see whole.
    if ((features.has(Flag::hasSlash) || line.find('+') != std::string::npos) &&
        FS::hasBase64Run(reinterpret_cast<const std::uint8_t*>(line.data()), line.size())) {
        line = applyBase64TokenRedaction(std::move(line), hits);
    }
    if (features.has(Flag::hasBackslash) && FS::containsASCII(line, "\\/")) line = applyEscapedBase64TokenRedaction(std::move(line), hits);
    return line;
}

}  // namespace

Scrubbed applyPassD(std::string line, UTF8Features features, std::int64_t priorHits) {
    std::int64_t hits = priorHits;
    line = redactCredentials(std::move(line), features, hits);
    line = redactTokens(std::move(line), features, hits);
    return {std::move(line), hits};
}

namespace {

// The asciiLetterMask of each word.
template <std::size_t N>
std::array<std::uint32_t, N> lettersOf(const std::array<std::string_view, N>& words) {
    std::array<std::uint32_t, N> letters{};
    for (std::size_t i = 0; i < N; ++i) letters[i] = FS::asciiLetterMask(words[i]);
    return letters;
}

// Whether an ASCII name holds what the pattern of secret names needs: one of its words anywhere, "token"
// with at most a short suffix after it, or "pass" or "pwd" at its end. Cheaper than the pattern, for the
// many names that only hold a stem ("passage", "tokenizer"). A name with other bytes goes to the pattern.
// `letters`: the name's asciiLetterMask, which rules out a word it lacks a letter of without a search.
bool mayMatchSecretName(std::string_view name, std::uint32_t letters) {
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) return true;
    return mayMatchAsciiSecretName(name, letters);
}

}  // namespace

bool mayMatchAsciiSecretName(std::string_view name, std::uint32_t letters) {
    constexpr std::array<std::string_view, 8> kAnywhere = {"key",      "secret", "passw",         "credential",
                                                           "session", "database", "authorization", "cookie"};
    static const std::array<std::uint32_t, kAnywhere.size()> kAnywhereLetters = lettersOf(kAnywhere);
    for (std::size_t i = 0; i < kAnywhere.size(); ++i) {
        if ((kAnywhereLetters[i] & ~letters) == 0 && FS::containsCaseInsensitiveASCII(name, kAnywhere[i])) return true;
    }
    const auto endsWith = [&](std::string_view word) {
        return name.size() >= word.size() && FS::containsCaseInsensitiveASCII(name.substr(name.size() - word.size()), word);
    };
    // "token" and the longest suffix the pattern lets follow it ("_string").
    constexpr std::size_t kTokenAndSuffix = 12;
    return endsWith("pass") || endsWith("pwd") ||
           FS::containsCaseInsensitiveASCII(name.substr(name.size() - std::min(name.size(), kTokenAndSuffix)), "token");
}

namespace {

// One name tested whole: 3 to 128 bytes, not a structural key, a secret word as the key-name pattern reads it.
bool wholeNameIsSecret(std::string_view key) {
    if (key.size() < kMinSecretKeyBytes || key.size() > kMaxKeyNameBytes) return false;
    if (std::find(kStructuralKeys.begin(), kStructuralKeys.end(), key) != kStructuralKeys.end()) return false;
    const std::string_view name = withoutEdges(key);
    if (name.size() < kMinSecretKeyBytes) return false;
    static const std::array<std::uint32_t, FS::kSecretStems.size()> kStemLetters = lettersOf(FS::kSecretStems);
    const std::uint32_t letters = FS::asciiLetterMask(name);
    bool stem = false;
    for (std::size_t i = 0; i < FS::kSecretStems.size() && !stem; ++i) {
        stem = (kStemLetters[i] & ~letters) == 0 && FS::containsCaseInsensitiveASCII(name, FS::kSecretStems[i]);
    }
    if (!stem || !mayMatchSecretName(name, letters)) return false;
    ScrubberPatterns::noteSearch();
    // A search that gave up has not shown the name harmless.
    const auto secret = ScrubberPatterns::shared().secretJsonKey.matchesAnywhere(text::toUtf16(name));
    return secret.failed() || secret.value();
}

}  // namespace

// The bundle leaves the machine, so a qualified name ("spring.datasource.password", "db/password",
// "vault:token") is read by its last part as well as whole: the key-value rule over text finds that part
// as a key of its own, and a JSON key must not keep what the same text in a line loses.
bool isSecretKeyName(std::string_view key) {
    if (wholeNameIsSecret(key)) return true;
    const std::string_view last = lastKeyName(key);
    return last.size() != key.size() && wholeNameIsSecret(last);
}

namespace {

// The plain key-value pattern's groups after the separator: four quoted forms of four groups each (quote,
// body, closing quote, and the separator of a second value when one follows), then a bare value.
constexpr std::size_t kFirstQuotedGroup = 3, kQuotedGroups = 4, kBareGroup = 19;

std::optional<std::size_t> quotedFormOf(const Groups& g) {
    for (std::size_t first = kFirstQuotedGroup; first < kBareGroup; first += kQuotedGroups) {
        if (g[first]) return first;
    }
    return std::nullopt;
}

}  // namespace

std::string applyPlainKvRedaction(std::string line, std::int64_t& hits) {
    static const PairRule rule{
        ScrubberPatterns::shared().plainKv, kBareGroup + 1,
        // The quoted form that took part gives the quotes; a bare value has none. A second value goes
        // after its separator.
        [](std::u16string_view wide, const Groups& g) {
            const std::optional<std::size_t> first = quotedFormOf(g);
            if (!first) return std::u16string(u"<redacted>");
            std::u16string value(slice(wide, g[*first]));
            value += u"<redacted>";
            value += slice(wide, g[*first + 2]);
            if (g[*first + 3]) (value += slice(wide, g[*first + 3])) += u"<redacted>";
            return value;
        },
        [](std::u16string_view wide, const Groups& g) -> std::optional<std::size_t> {
            const std::optional<std::size_t> first = quotedFormOf(g);
            if (!first || !g[*first + 3] || isSecretKeyName(text::fromUtf16(slice(wide, g[*first + 1])))) return std::nullopt;
            return g[*first + 3]->start;
        }};
    return redactSecretValues(std::move(line), hits, rule);
}

namespace {

// Redacts each match of `pattern` that `isSecret` takes for a high-entropy token.
std::string redactHighEntropyMatches(std::string line, std::int64_t& hits, const text::Regex& pattern,
                                     bool (*isSecret)(const std::string&)) {
    if (line.empty()) return line;
    const std::u16string wide = text::toUtf16(line);
    ScrubberPatterns::noteSearch();
    const auto ranges = pattern.findAll(wide).value();
    std::u16string edited = wide;
    std::int64_t redacted = 0;
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
        if (!isSecret(text::fromUtf16(wide.substr(it->start, it->length())))) continue;
        edited.replace(it->start, it->length(), u"<redacted:high-entropy>");
        ++redacted;
    }
    if (redacted == 0) return line;
    hits += redacted;
    return text::fromUtf16(edited);
}

}  // namespace

std::string applyRandomTokenRedaction(std::string line, std::int64_t& hits) {
    return redactHighEntropyMatches(std::move(line), hits, ScrubberPatterns::shared().randomToken,
                                    [](const std::string& token) { return isHighEntropyRandomToken(token); });
}

std::string applyBase64TokenRedaction(std::string line, std::int64_t& hits) {
    return redactHighEntropyMatches(std::move(line), hits, ScrubberPatterns::shared().base64Token,
                                    [](const std::string& token) { return isHighEntropyBase64Token(token); });
}

std::string applyEscapedBase64TokenRedaction(std::string line, std::int64_t& hits) {
    return redactHighEntropyMatches(std::move(line), hits, ScrubberPatterns::shared().escapedBase64Token,
                                    [](const std::string& token) {
                                        std::string unescaped;
                                        for (char c : token) {
                                            if (c != '\\') unescaped += c;
                                        }
                                        return isHighEntropyBase64Token(unescaped);
                                    });
}

namespace {

// Classes of the letters and digits of a token (0 upper, 1 lower, 2 digit); other characters are left out.
std::vector<int> classesOf(std::string_view token) {
    std::vector<int> classes;
    classes.reserve(token.size());
    for (char ch : token) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 'A' && c <= 'Z') classes.push_back(0);
        else if (c >= 'a' && c <= 'z') classes.push_back(1);
        else if (c >= '0' && c <= '9') classes.push_back(2);
    }
    return classes;
}

double transitionShare(const std::vector<int>& classes) {
    if (classes.size() < 2) return 0;
    std::size_t transitions = 0;
    for (std::size_t i = 1; i < classes.size(); ++i) transitions += classes[i] != classes[i - 1] ? 1 : 0;
    return static_cast<double>(transitions) / static_cast<double>(classes.size() - 1);
}

double entropyBits(std::string_view token) {
    std::array<std::size_t, 256> freq{};
    for (char ch : token) ++freq[static_cast<unsigned char>(ch)];
    const double total = static_cast<double>(token.size());
    double entropy = 0;
    for (std::size_t f : freq) {
        if (f == 0) continue;
        const double share = static_cast<double>(f) / total;
        entropy -= share * std::log2(share);
    }
    return entropy;
}

// Vowels among the ASCII letters: about 0.19 for random letters, near 0.4 for words.
double vowelShare(std::string_view token) {
    std::size_t letters = 0, vowels = 0;
    for (char ch : token) {
        const auto c = static_cast<unsigned char>(ch | 0x20);
        if (c < 'a' || c > 'z') continue;
        ++letters;
        vowels += (c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u') ? 1 : 0;
    }
    return letters == 0 ? 0 : static_cast<double>(vowels) / static_cast<double>(letters);
}

}  // namespace

bool isHighEntropyBase64Token(std::string_view token) {
    const std::vector<int> classes = classesOf(token);
    const bool upper = std::find(classes.begin(), classes.end(), 0) != classes.end();
    const bool lower = std::find(classes.begin(), classes.end(), 1) != classes.end();
    if (!upper || !lower || classes.size() < 24) return false;
    // Case changes like any random token, or somewhat fewer with nearly every character distinct
    // (words in a path repeat their letters).
    const double share = transitionShare(classes);
    const double bits = entropyBits(token);
    return (share >= 0.35 && bits >= 3.5) || (share >= 0.25 && bits >= 4.6);
}

bool isHighEntropyRandomToken(std::string_view token) {
    if (token.empty()) return false;
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == '-'; };
    if (std::all_of(token.begin(), token.end(), hex)) return false;
    const std::vector<int> classes = classesOf(token);
    const std::size_t n = classes.size();
    const auto count = [&](int k) { return static_cast<std::size_t>(std::count(classes.begin(), classes.end(), k)); };
    const std::size_t digits = count(2);
    if (count(0) == 0 || count(1) == 0 || digits == 0) return false;
    const double share = transitionShare(classes);
    const double bits = entropyBits(token);
    // Few or bunched digits: still random when the classes change at least every other character and
    // the characters vary a lot (camel-case words change class about once a word), or when they change
    // often, vary more, and hold as few vowels as random letters do (names are made of words).
    if (n >= 32 && share >= 0.5 && bits >= 4.0) return true;
    if (n >= 32 && share >= 0.35 && bits >= 4.3 && vowelShare(token) <= 0.25) return true;
    if (n <= 20 ? digits < 3 : digits < (n + 9) / 10) return false;
    const auto firstDigit = static_cast<std::size_t>(std::find(classes.begin(), classes.end(), 2) - classes.begin());
    const auto lastDigit = n - 1 - static_cast<std::size_t>(std::find(classes.rbegin(), classes.rend(), 2) - classes.rbegin());
    if (lastDigit - firstDigit < n / 3) return false;
    if (share < 0.35) return false;
    return bits >= 3.5;
}

}  // namespace qel::DiagnosticsScrubberRules
