#include "Diagnostics/Scrubber/Rules/ScrubberRules.h"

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
#include <unordered_map>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Diagnostics/Scrubber/Rules/ScrubberPatterns.h"
#include "Diagnostics/Scrubber/Rules/ScrubberUrlSanitizer.h"
#include "Diagnostics/Scrubber/Rules/ScrubberVendorTable.h"
#include "platform/text/Text.h"

namespace qel::DiagnosticsScrubberRules {
namespace {

using DiagnosticsScrubber::EnvironmentAnchors;
using DiagnosticsScrubberFastScan::UTF8Features;
namespace Flag = DiagnosticsScrubberFastScan::Flag;
namespace FS = DiagnosticsScrubberFastScan;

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

namespace SecretLeads = ScrubberSecretLeads;

// A lead word (ScrubberSecretLeads) and its letters, which a line must hold for the word to be in it.
struct Word {
    std::string_view bytes;
    std::uint32_t mask;
};
Word wordOf(std::string_view bytes) { return {bytes, FS::asciiLetterMask(bytes)}; }
const std::array<Word, std::size(SecretLeads::kSchemes)> kSchemeWords = [] {
    std::array<Word, std::size(SecretLeads::kSchemes)> words;
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = wordOf(SecretLeads::kSchemes[i]);
    return words;
}();
const Word kCookie = wordOf(SecretLeads::kCookie.name);
const Word kAuthorization = wordOf(SecretLeads::kAuthorization.name);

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

using MatchVisit = std::function<bool(text::RegexMatch&)>;

// Visits the matches of `regex` in `wide` one by one, until `visit` answers false: a search that goes
// on elsewhere from there reads no further. With `nextPlace`, the pattern is tried only at the places
// it gives (Regex::visitMatchesAtPlaces).
void visitMatchesOf(const text::Regex& regex, std::u16string_view wide, const MatchVisit& visit,
                    const std::function<std::size_t(std::size_t)>& nextPlace = nullptr) {
    ScrubberPatterns::noteSearch();
    const auto owned = [&](const text::RegexMatch& found) {
        text::RegexMatch m = found;
        return visit(m);
    };
    (void)(nextPlace ? regex.visitMatchesAtPlaces(wide, nextPlace, owned) : regex.visitMatches(wide, owned)).value();
}

// Where a key that may name a secret starts at or after `from`. A key name starts with a byte of one,
// as the key-value patterns read them without regard to letter case (which also takes the long s and
// the Kelvin sign), at the text's start or after a byte that is no key name's; the name runs on to the
// first byte that is none, no further than kMaxKeyNameBytes and the letter before it, holds a secret stem
// (every secret word of the patterns holds one) and comes before its separator. Every match of those
// patterns starts at such a place; the pattern decides. A key after a line break or tab as strings write
// it ("\npassword=") starts at the break's letter, which follows its backslash: the patterns take the
// letter into the name (a name and that letter), and the pair's judgement reads the name without it. A
// name that holds the long s or the Kelvin sign is left to the pattern.
std::size_t nextKeyStart(std::u16string_view wide, std::size_t from) {
    const auto asciiKeyUnit = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
    };
    const auto foldedKeyUnit = [](char16_t c) { return c == u'\u017F' || c == u'\u212A'; };
    constexpr std::size_t kLongestName = kMaxKeyNameBytes + 1;
    // What it reads, charged to the work meters as it leaves: the units passed, and each name with what
    // stands after it.
    std::size_t read = 0;
    struct Charge {
        std::size_t& units;
        ~Charge() { text::WorkMeter::charge(units); }
    } const charge{read};
    for (std::size_t at = from; at < wide.size(); ++at, ++read) {
        const char16_t c = wide[at];
        if (!asciiKeyUnit(c) && !foldedKeyUnit(c)) continue;
        if (at != 0 && asciiKeyUnit(wide[at - 1])) continue;
        std::array<std::uint8_t, kLongestName + 1> name{};
        std::size_t end = at;
        while (end < wide.size() && end - at <= kLongestName && asciiKeyUnit(wide[end])) {
            name[end - at] = static_cast<std::uint8_t>(wide[end]);
            ++end;
        }
        if (end < wide.size() && foldedKeyUnit(wide[end])) return at;
        if (end - at > kLongestName) continue;
        // Its separator: a quote may close the name (the backslashes that escape it before it, as JSON
        // escaped once or more writes them), blanks may stand before the "=" or ":" (the placeholders'
        // "<redacted-token>" is no key).
        constexpr std::size_t kMostBackslashes = 15;
        std::size_t separator = end;
        while (separator < wide.size() && wide[separator] == u'\\' && separator - end < kMostBackslashes) ++separator;
        if (separator < wide.size() && (wide[separator] == u'"' || wide[separator] == u'\'')) {
            ++separator;
        } else {
            separator = end;
        }
        while (separator < wide.size() && (wide[separator] == u' ' || wide[separator] == u'\t')) ++separator;
        read += separator - at;
        if (separator == wide.size() || (wide[separator] != u'=' && wide[separator] != u':')) continue;
        if (FS::containsAnyStemIgnoringCase(name.data(), end - at, FS::kSecretStems.data(), FS::kSecretStems.size())) return at;
    }
    return std::u16string_view::npos;
}

// visitMatchesOf for a key-value pattern, tried only where a key may start.
void visitKeyValueMatchesOf(const text::Regex& regex, std::u16string_view wide, const MatchVisit& visit) {
    visitMatchesOf(regex, wide, visit, [&](std::size_t from) { return nextKeyStart(wide, from); });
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

// Whether a key's separator may follow a folder's name.
bool mayHoldPair(UTF8Features features) { return features.has(Flag::hasColon) || features.has(Flag::hasEquals); }

std::u16string expandedReplacement(std::u16string_view replacement, std::u16string_view wide, const text::RegexMatch& m);

// How a secret key name may end, its "_" and "-" left out, in small letters: a word of the secret-name
// test (ScrubberSecretNames) that may stand last in a name.
const std::vector<std::string>& secretNameEndings() {
    static const std::vector<std::string> endings = [] {
        namespace N = ScrubberSecretNames;
        std::vector<std::string> out;
        const auto plain = [](std::string_view word) {
            std::string letters;
            for (std::size_t i = 0; i < word.size(); ++i) {
                if (word.substr(i, 5) == "[_-]?") i += 4;
                else letters += word[i];
            }
            return letters;
        };
        for (std::string_view word : N::kAnywhere) out.push_back(plain(word));
        out.emplace_back(N::kToken);
        for (std::string_view suffix : N::kTokenSuffixes) out.push_back(std::string(N::kToken) + std::string(suffix));
        out.emplace_back(N::kAuthorization);
        for (std::string_view word : N::kShortPasswordWords) out.emplace_back(word);
        return out;
    }();
    return endings;
}

// Whether a home folder's name may be a key glued to a person's name ("bob_password", "xMYSQL_PWD"): a
// secret key name that ends in a secret word (one "s" after it aside). A name that only holds one
// ("secretsync", "cookiejar") is a folder's, whatever follows it ("/home/secretsync: mount point does not
// exist").
bool mayBeAGluedKey(std::u16string_view name) {
    std::string letters, ascii;
    for (char16_t c : name) {
        if (c > 0x7F) return false;
        ascii += static_cast<char>(c);
        if (c != u'_' && c != u'-') letters += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (!letters.empty() && letters.back() == 's') letters.pop_back();
    const auto ends = [&](const std::string& ending) { return letters.ends_with(ending); };
    return std::any_of(secretNameEndings().begin(), secretNameEndings().end(), ends) && isSecretKeyName(ascii);
}

// Whether a key's separator follows `at`: backslashes (a JSON string's escapes), a quote, blanks, then
// "=" or ":".
bool separatorFollows(std::u16string_view wide, std::size_t at) {
    while (at < wide.size() && wide[at] == u'\\') ++at;
    if (at < wide.size() && (wide[at] == u'"' || wide[at] == u'\'')) ++at;
    while (at < wide.size() && (wide[at] == u' ' || wide[at] == u'\t')) ++at;
    return at < wide.size() && (wide[at] == u'=' || wide[at] == u':');
}

// What stands in for a match, and where the text it takes ends (at the match's end or past it).
struct MatchEdit {
    std::u16string replacement;
    std::size_t end;
};

// Rewrites `line` where `regex` matches, as `edit(wide, match)` answers for each match of the line's
// UTF-16 text (nothing: the match stays); a match inside the text an earlier edit took goes with it.
// Answers the count of matches edited.
template <class Edit>
std::int64_t editMatches(const text::Regex& regex, std::string& line, Edit edit) {
    if (line.empty()) return 0;
    const std::u16string wide = text::toUtf16(line);
    std::u16string edited;
    std::size_t copied = 0;  // units of `wide` written to `edited`, or taken
    std::int64_t count = 0;
    visitMatchesOf(regex, wide, [&](text::RegexMatch& m) {
        if (m.range.start < copied) {
            copied = std::max(copied, m.range.end);
            return true;
        }
        std::optional<MatchEdit> e = edit(std::u16string_view(wide), m);
        if (!e) return true;
        edited.append(wide, copied, m.range.start - copied);
        edited += e->replacement;
        copied = std::max(e->end, m.range.end);
        ++count;
        return true;
    });
    if (count == 0) return 0;
    edited.append(wide, copied, std::u16string::npos);
    line = text::fromUtf16(edited);
    return count;
}

// Replaces each home folder's name that `regex` matches by `replacement` ("$1" and "$2" its groups); with
// `keysLeft`, a name that may be a key glued to a person's name (mayBeAGluedKey) before a key's
// separator is left.
std::int64_t replaceHomeNames(const text::Regex& regex, std::string& line, std::u16string_view replacement, bool keysLeft) {
    if (!keysLeft) return replaceWith(regex, line, replacement);
    return editMatches(regex, line, [&](std::u16string_view wide, const text::RegexMatch& m) -> std::optional<MatchEdit> {
        const std::u16string_view match = wide.substr(m.range.start, m.range.length());
        const std::size_t name = match.find_last_of(u"/\\");
        if (separatorFollows(wide, m.range.end) && name != std::u16string_view::npos && mayBeAGluedKey(match.substr(name + 1))) return std::nullopt;
        return MatchEdit{expandedReplacement(replacement, wide, m), m.range.end};
    });
}

// Home folders' names, in text that writes "/" as "/" or "\/", and Windows profile folders' names. With
// `keysLeft`, a name that may be a key glued to a person's name and that a key's separator follows is
// left: it may end a key ("/home/bob_password=") whose value the pairs' rules take, which they could not
// once the name was gone. The names left go after them, by the same call without it.
std::int64_t replaceHomeFolders(std::string& line, UTF8Features features, bool keysLeft) {
    const ScrubberPatterns& p = ScrubberPatterns::shared();
    std::int64_t hits = 0;
    static const std::uint32_t kUsersMask = FS::asciiLetterMask("users");
    if (features.has(Flag::hasBackslash) && features.hasLetters(kUsersMask) && FS::containsCaseInsensitiveASCII(line, "\\users\\")) {
        hits += replaceHomeNames(p.windowsHome, line, u"$1$2Users$2<user>", keysLeft);
    }
    if (!features.has(Flag::hasSlash)) return hits;
    if (features.has(Flag::hasBackslash) &&
        (FS::containsASCII(line, "\\/Users\\/") || FS::containsASCII(line, "\\/home\\/") || FS::containsASCII(line, "\\/users\\/"))) {
        hits += replaceHomeNames(p.escapedHomePath, line, u"\\/Users\\/<user>", keysLeft);
    }
    if (FS::containsASCII(line, "/Users/") || FS::containsASCII(line, "/home/") || FS::containsASCII(line, "/users/")) {
        hits += replaceHomeNames(p.homePath, line, u"/Users/<user>", keysLeft);
    }
    return hits;
}

std::optional<std::size_t> endOfAPairGluedToARun(std::u16string_view wide, std::size_t start, std::size_t end);

// Like replaceWith, for a folder's rule (`replacement` a fixed text): a secret key that ends the folder's
// path before its separator ("/var/folders/xy/T/MYSQL_PWD=V") cannot be told from the path's last name,
// which the rule takes, so the key's pair goes with the folder (endOfAPairGluedToARun).
std::int64_t replaceFolders(const text::Regex& regex, std::string& line, std::u16string_view replacement) {
    return editMatches(regex, line, [&](std::u16string_view wide, const text::RegexMatch& m) -> std::optional<MatchEdit> {
        return MatchEdit{std::u16string(replacement), endOfAPairGluedToARun(wide, m.range.start, m.range.end).value_or(m.range.end)};
    });
}

// Pass B's other folders in text that writes "/" as "\/".
std::int64_t replaceEscapedPaths(std::string& line) {
    const ScrubberPatterns& p = ScrubberPatterns::shared();
    std::int64_t hits = 0;
    if (FS::containsASCII(line, "\\/var\\/folders\\/")) {
        if (FS::containsASCII(line, "\\/AppTranslocation\\/")) {
            hits += replaceFolders(p.escapedDarwinTranslocated, line,
                                   u"\\/private\\/var\\/folders\\/<tmp>\\/AppTranslocation\\/<uuid>");
        }
        hits += replaceFolders(p.escapedDarwinTmp, line, u"\\/private\\/var\\/folders\\/<tmp>");
    }
    if (FS::containsASCII(line, "\\/Volumes\\/")) hits += replaceFolders(p.escapedVolumes, line, u"\\/Volumes\\/<volume>");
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

// Whether a key of a line's own, its colon and blanks stand right before `at` ("db: pass: x": a config's
// nesting on one line, as an inline summary joins its lines), read back no further than a key goes.
bool followsALineKey(std::u16string_view wide, std::size_t at) {
    constexpr std::size_t kMostBlanks = 16;
    std::size_t i = at;
    while (i > 0 && at - i < kMostBlanks && (wide[i - 1] == u' ' || wide[i - 1] == u'\t')) --i;
    if (i == at || i == 0 || wide[i - 1] != u':') return false;
    const std::size_t end = --i;
    const auto keyUnit = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-'; };
    while (i > 0 && end - i < kMaxKeyNameBytes && keyUnit(wide[i - 1])) --i;
    return i < end && startsItsLine(wide, i);
}

// A run of letters this long or longer is no word but a secret (as after "-token").
constexpr std::size_t kLongestPlainWord = 19;

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isAsciiNameByte(char c) { return isAsciiDigit(c) || isAsciiLower(c) || isAsciiUpper(c) || c == '_' || c == '-'; }

// Whether `text` is parts of name bytes joined by `joint`, at least two, none empty.
bool isJoinedName(std::string_view text, char joint) {
    if (text.find(joint) == std::string_view::npos) return false;
    for (std::size_t from = 0;;) {
        const std::size_t to = std::min(text.find(joint, from), text.size());
        const std::string_view part = text.substr(from, to - from);
        if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return isAsciiNameByte(c) || c == '.'; })) return false;
        if (to == text.size()) return true;
        from = to + 1;
    }
}

// A number or a share ("1234", "0.5", "-3", "98%").
bool isNumber(std::string_view value) {
    std::size_t i = value[0] == '-' || value[0] == '+' ? 1 : 0;
    if (i == value.size() || !isAsciiDigit(value[i])) return false;
    while (i < value.size() && (isAsciiDigit(value[i]) || ((value[i] == '.' || value[i] == ',') && i + 1 < value.size() && isAsciiDigit(value[i + 1])))) ++i;
    return i == value.size() || (i + 1 == value.size() && value[i] == '%');
}

// A run time in parentheses after a test's name ("(2.43s)", "(0.00s)", "(12 ms)").
bool startsWithDuration(std::string_view rest) {
    rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(" \t")));
    if (rest.empty() || rest[0] != '(') return false;
    std::size_t i = 1;
    const std::size_t digits = i;
    while (i < rest.size() && (isAsciiDigit(rest[i]) || rest[i] == '.')) ++i;
    if (i == digits) return false;
    while (i < rest.size() && rest[i] == ' ') ++i;
    const std::size_t unit = i;
    while (i < rest.size() && (isAsciiLower(rest[i]) || rest[i] == '\xC2' || rest[i] == '\xB5')) ++i;
    return i > unit && i - unit <= 3 && i < rest.size() && rest[i] == ')';
}

// How much of the text after a bare "pass:" is read to judge its value.
constexpr std::size_t kPassValueReach = 256;

// Machine architectures, as build and test matrices name their steps ("pass: x86_64").
constexpr std::string_view kArchitectureNames[] = {"x86_64", "x86", "i386", "i686", "amd64", "arm64", "aarch64",
                                                   "armv7", "armv7l", "armhf", "ppc64le", "s390x", "riscv64"};
// The most digits a test's number has right after the word "test" ("test2", "test12"); "test123" is a
// password as often as a test.
constexpr std::size_t kMostTestNumberDigits = 2;

// Whether a value names a test or a build step as runners print them after their verdict: the word "test"
// in either case, then one or two digits ("test2"), or a name of letters, digits, "_", "-" and "." joined
// to it by one of those marks or a capital ("test_oauth2_flow", "test-login", "TestParse"); or a machine
// architecture ("x86_64"). A longer number, small letters ("testing1") or a mark of another kind
// ("test_pw!") leave it to the password reading.
bool namesATestOrStep(std::string_view value) {
    if (std::find(std::begin(kArchitectureNames), std::end(kArchitectureNames), value) != std::end(kArchitectureNames)) return true;
    constexpr std::string_view kTest = "test";
    const auto sameLetter = [](char c, char lower) { return c == lower || c == lower - ('a' - 'A'); };
    if (value.size() <= kTest.size() || !std::equal(kTest.begin(), kTest.end(), value.begin(), [&](char t, char c) { return sameLetter(c, t); })) return false;
    const std::string_view rest = value.substr(kTest.size());
    if (std::all_of(rest.begin(), rest.end(), isAsciiDigit)) return rest.size() <= kMostTestNumberDigits;
    const bool joined = rest[0] == '_' || rest[0] == '-' || rest[0] == '.' || isAsciiUpper(rest[0]);
    return joined && rest.size() > 1 && std::all_of(rest.begin(), rest.end(), [](char c) { return isAsciiNameByte(c) || c == '.'; });
}

// Whether the value after a bare "pass:" key at its line's start (`text`: the text after its separator)
// reads as a password: letters with digits or marks as people choose them ("hunter2", "Summer2024",
// "Password1", "p4ssw0rd", "hunter!x": a word and digits, leet spellings), or a run of more than
// kLongestPlainWord letters of one case. None is a number or share, a word of letters alone ("lint",
// "unit-tests", "true", "CryptoTests"), a dotted name ("pkg.TestParse"), a path ("TestParse/empty_input"),
// a version ("v1.2.3") or a name before a run time ("TestX (2.43s)").
bool readsAsAPassword(std::string_view text) {
    // The value ends at a line break or tab as strings write them, as at a blank.
    for (std::size_t at = text.find('\\'); at != std::string_view::npos && at + 1 < text.size(); at = text.find('\\', at + 1)) {
        if (text[at + 1] == 'n' || text[at + 1] == 'r' || text[at + 1] == 't') {
            text = text.substr(0, at);
            break;
        }
    }
    const std::size_t blank = std::min(text.find_first_of(" \t"), text.size());
    const std::string_view value = text.substr(0, blank);
    if (value.empty() || isNumber(value) || startsWithDuration(text.substr(blank)) || namesATestOrStep(value)) return false;
    if (isJoinedName(value, '/') || isJoinedName(value, '\\') || isJoinedName(value, '.')) return false;
    const auto mark = [](char c) { return static_cast<unsigned char>(c) < 0x80 && !isAsciiNameByte(c); };
    if (std::any_of(value.begin(), value.end(), mark)) return true;
    // Each word between "_" and "-".
    for (std::size_t from = 0; from < value.size();) {
        const std::size_t to = std::min(value.find_first_of("_-", from), value.size());
        const std::string_view word = value.substr(from, to - from);
        bool letters = false, digits = false;
        std::size_t oneCaseRun = 0;
        for (std::size_t i = 0; i < word.size(); ++i) {
            letters = letters || isAsciiLower(word[i]) || isAsciiUpper(word[i]);
            digits = digits || isAsciiDigit(word[i]);
            const bool sameCase = i > 0 && ((isAsciiLower(word[i]) && isAsciiLower(word[i - 1])) || (isAsciiUpper(word[i]) && isAsciiUpper(word[i - 1])));
            oneCaseRun = sameCase ? oneCaseRun + 1 : 1;
            if (oneCaseRun > kLongestPlainWord) return true;
        }
        if (letters && digits) return true;
        from = to + 1;
    }
    return false;
}

// Whether a key-value match (groups: key, key quote, separator, then the value's) is a secret pair.
// - A key right after a backslash may start with the letter of a written line break or tab
//   ("\npwd=..."): without it, it may name a secret.
// - The shell's working folder ("PWD=/srv/app", "OLDPWD=~/src") holds a path, not a password.
// - A bare "pass" or "pwd" before a colon, a blank and a bare value is prose or a test report
//   ("first pass: upload"); the same key with "=", a quote or no blank still counts, and so does "pass"
//   at its line's start, as a config key, where its value reads as a password ("pass: hunter2"; not
//   "pass: 1234 fail: 0", "  - pass: unit-tests", "pass: TestX (2.43s)"). The line's form tells a test
//   runner's verdict from a key, not the value's letters: runners write "PASS" in capitals at the line's
//   start ("PASS: md5sum", "--- PASS: TestX (2.43s)", "PASS: g++.dg/x.C -O2 execution test"), which
//   a config's key is not.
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
    if (!prose) return true;
    const bool verdict = key == u"PASS";
    return name == "pass" && !verdict && (startsItsLine(wide, keyStart) || followsALineKey(wide, keyStart)) &&
           readsAsAPassword(text::fromUtf16(value.substr(0, kPassValueReach)));
}

// --- Where a rule's match meets another pair ----------------------------------------------------
//
// A rule's match never runs over a key that the rules know into that key's pair: where a match would
// end inside such a pair (a key whose own rule takes a value after it, and the value past the match's
// end), it stops where the key starts (before its quote and the blanks before it), and the key's own
// rule takes the value. A match that holds the whole of the other pair, its value too, stays as it is:
// that value goes either way, and a secret's own text may read as a key ("password=secret:Hq7...").

bool isKeyNameUnit(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
}

bool isBlankUnit(char16_t c) { return c == u' ' || c == u'\t'; }

// How far before a match's end a key may start whose pair the match would run into, and how far past
// the key its pair is read: a key with its separator and blanks, and a value as long as a flag's
// quoted value. A key further back, or a pair that runs on further, is left to the match, which then
// takes what it did.
constexpr std::size_t kPairReach = 1024;

void shiftMatch(text::RegexMatch& m, std::size_t by) {
    m.range.start += by;
    m.range.end += by;
    for (auto& g : m.groups) {
        if (g) *g = {g->start + by, g->end + by};
    }
}

// What a line's readings may spend on its pairs beyond their rules' own searches (LinePairReads), in units of work as
// text::WorkMeter counts them (they stand for time): a pair read at a key costs what its search does (its
// matcher, the states it saves by the pattern's frame, what it spans), measured as it runs, and
// kPairJudgementWork more for the key's judgement; a search again from a key costs the units left to
// search. The allowance grows with the line, kPairWorkPerUnit a unit and kPairWorkPerLine, so a short line
// is not read a hundred times over; and a read is made only while what is left covers the text it may
// read at what the reads before it cost a unit. Past it a match is taken as its pattern finds it, so a
// line made of pairs that run into each other ("password= password= ...", `pwd="pwd="...`) costs a share
// of one more reading of itself, however much a reading of its values costs the pattern.
constexpr std::uint64_t kPairWorkPerUnit = 8, kPairWorkPerLine = 16 * 1024, kPairJudgementWork = 32;
struct PairReads {
    std::uint64_t left = 0;   // work
    std::uint64_t spent = 0;  // work, by the reads so far
    std::uint64_t read = 0;   // the units those reads could read
};
thread_local PairReads tPairReads;

thread_local bool tPairReadsAllowed = false;

}  // namespace

LinePairReads::LinePairReads(std::size_t units) : outermost_(!tPairReadsAllowed) {
    if (!outermost_) return;
    tPairReads = {kPairWorkPerUnit * units + kPairWorkPerLine, 0, 0};
    tPairReadsAllowed = true;
}

LinePairReads::~LinePairReads() {
    if (outermost_) tPairReadsAllowed = false;
}

namespace {

bool pairWorkLeft() { return tPairReads.left != 0; }
void spendPairWork(std::uint64_t work) { tPairReads.left -= std::min(tPairReads.left, work); }

// Whether a pair read of up to `units` may be made; when what is left does not cover it, nothing is left.
bool mayReadPair(std::size_t units) {
    if (tPairReads.read != 0 && tPairReads.left < units * (tPairReads.spent / tPairReads.read)) tPairReads.left = 0;
    return pairWorkLeft();
}

// The match of `regex` in wide[from, to) that starts at `from`, if there is one; its work is spent.
std::optional<text::RegexMatch> matchStartingAt(const text::Regex& regex, std::u16string_view wide, std::size_t from, std::size_t to) {
    ScrubberPatterns::noteSearch();
    std::optional<text::RegexMatch> m;
    std::uint64_t work = 0;
    {
        // Counted whether or not a test's meter is alive (one alive counts it too): the read's own work.
        const text::WorkMeter read;
        m = regex.matchAtStart(wide.substr(from, to - from)).value();
        work = read.units() + kPairJudgementWork;
    }
    spendPairWork(work);
    tPairReads.spent += work;
    tPairReads.read += std::max<std::size_t>(to - from, 1);
    if (m) shiftMatch(*m, from);
    return m;
}

bool equalsIgnoringCase(std::u16string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i] >= u'A' && text[i] <= u'Z' ? static_cast<char16_t>(text[i] + 32) : text[i];
        if (c != static_cast<char16_t>(lower[i])) return false;
    }
    return true;
}

bool holdsSecretStem(std::u16string_view name) {
    std::string ascii;
    ascii.reserve(name.size());
    for (char16_t c : name) ascii += static_cast<char>(c);  // a key name's units are ASCII
    return FS::containsAnyStemIgnoringCase(reinterpret_cast<const std::uint8_t*>(ascii.data()), ascii.size(), FS::kSecretStems.data(),
                                           FS::kSecretStems.size());
}

// A value-taking rule: its pattern, where its value starts in a match (its own key, separator and scheme
// word stand before), and where a pair stops its match however far that pair runs: the token after a
// header's scheme word, which alone (a header's one word) is the header's value.
struct ValueRule {
    const text::Regex& pattern;
    std::size_t (*valueStart)(std::u16string_view wide, const text::RegexMatch& m);
    std::size_t (*tokenStart)(std::u16string_view wide, const text::RegexMatch& m) = nullptr;
    // How a line is searched for the pattern's matches, when not from every place: an anchored pattern
    // is tried only at its own places (a match at a place it is handed is found as it is).
    void (*visitMatches)(std::u16string_view wide, const std::function<bool(const text::RegexMatch&)>& visit) = nullptr;
    // Whether the value starts with a bare token (a scheme word's, a password flag's), to which a key
    // glued at its end belongs as to the token at tokenStart.
    bool tokenAtValueStart = false;
    // Whether a key's name and "=" alone in the value (isOnlyAKeyAndEquals) goes with the pair after it
    // rather than stopping the match: a scheme word's or a header's token, a cookie's name, a pair's value.
    bool takesAKeyAlone = false;
};

std::optional<text::RegexMatch> stoppedAtPairs(const ValueRule& rule, std::u16string_view wide, text::RegexMatch m,
                                               std::optional<std::size_t>& resumeAt, int depth = 0);

// How deep a pair inside a pair inside a match is read; deeper, a pair is taken as its rule's match.
constexpr int kMaxPairDepth = 3;

// Whether `at` follows a line break or tab as strings write it ("\n", "\r", "\t").
bool afterWrittenBreak(std::u16string_view wide, std::size_t at) {
    return at >= 2 && wide[at - 2] == u'\\' && (wide[at - 1] == u'n' || wide[at - 1] == u'r' || wide[at - 1] == u't');
}

const ValueRule& schemeRule();
const ValueRule& cookieRule();
const ValueRule& headerRule();
const ValueRule& flagRule();
const ValueRule& clientFlagRule();
const ValueRule& plainPairRule();
const ValueRule& escapedPairRule();

// Where the pair ends whose key starts at `at`, when one of the rules takes a value after that key (as
// the rule takes it, stopped at the pairs in it where it runs past `limit`): a secret key and its separator (bare, quoted,
// escaped), a header name, a scheme word, a password flag or a database client before its "-p". `at`
// follows no letter, digit, "_" or "-" (or starts a value). With `allowanceBound`, the reads it makes at
// `at` are made only while the line's allowance lasts (those of the pairs inside them always are).
std::optional<std::size_t> pairEndingAfter(std::u16string_view wide, std::size_t at, std::size_t limit, int depth, bool allowanceBound) {
    const std::size_t to = std::min(wide.size(), at + kPairReach);
    // A key's opening quote: a quote after no backslash, one, or three to fifteen (JSON escaped twice).
    std::size_t name = at;
    while (name < to && wide[name] == u'\\' && name - at < 15) ++name;
    const bool quoted = name < to && (wide[name] == u'"' || wide[name] == u'\'');
    name = quoted ? name + 1 : at;
    std::size_t end = name;
    while (end < to && end - name <= kMaxKeyNameBytes && isKeyNameUnit(wide[end])) ++end;
    if (end == name) return std::nullopt;
    const std::u16string_view run = wide.substr(name, end - name);
    std::optional<std::size_t> pairEnd;
    const auto take = [&](const ValueRule& rule, std::size_t from, bool secretKey) {
        if (allowanceBound && !mayReadPair(to - from)) return;
        std::optional<text::RegexMatch> m = matchStartingAt(rule.pattern, wide, from, to);
        if (!m || (secretKey && !namesSecretPair(wide, m->groups))) return;
        // Stopped at the pairs in it, a pair may end sooner, but never later.
        std::optional<std::size_t> resumeAt;
        if (m->range.end > limit && depth < kMaxPairDepth) m = stoppedAtPairs(rule, wide, std::move(*m), resumeAt, depth + 1);
        if (m && (!pairEnd || m->range.end > *pairEnd)) pairEnd = m->range.end;
    };
    const bool blankAfter = end < to && isBlankUnit(wide[end]);
    if (!quoted && run[0] == u'-') {
        if (blankAfter) take(flagRule(), at, false);
        return pairEnd;
    }
    if (!quoted && blankAfter) {
        const auto isRun = [&](std::string_view word) { return equalsIgnoringCase(run, word); };
        if (std::any_of(std::begin(SecretLeads::kSchemes), std::end(SecretLeads::kSchemes), isRun)) {
            take(schemeRule(), at, false);
            return pairEnd;
        }
        const auto client = [&](std::string_view c) {
            return equalsIgnoringCase(run, c) || (run.size() == c.size() + 4 && equalsIgnoringCase(run, std::string(c) + ".exe"));
        };
        if (std::any_of(std::begin(ScrubberClientPasswordFlag::kClients), std::end(ScrubberClientPasswordFlag::kClients), client)) {
            take(clientFlagRule(), at, false);
            return pairEnd;
        }
    }
    // A key: its closing quote (the opening one's), then blanks and "=" or ":".
    std::size_t separator = end;
    if (quoted) {
        const std::u16string_view quote = wide.substr(at, name - at);
        if (wide.substr(end, quote.size()) != quote) return std::nullopt;
        separator += quote.size();
    }
    while (separator < to && isBlankUnit(wide[separator])) ++separator;
    text::WorkMeter::charge(separator - at);
    if (separator == to || (wide[separator] != u'=' && wide[separator] != u':') || !holdsSecretStem(run)) return std::nullopt;
    take(plainPairRule(), name, true);
    take(escapedPairRule(), name, true);
    if (!quoted) {
        // A header's name, alone or at the end of a run (a value glued to it: "<40 hex>Cookie: theme=dark;
        // session=..."), reads its value as the header does.
        const auto header = [&](SecretLeads::Header h, const ValueRule& rule) {
            for (const std::string_view writing : {h.longer, h.name}) {
                if (run.size() >= writing.size() && equalsIgnoringCase(run.substr(run.size() - writing.size()), writing)) {
                    take(rule, end - writing.size(), false);
                    // An authorization header's one word is its value, which the key-value rule takes.
                    if (&rule == &headerRule()) take(plainPairRule(), end - writing.size(), true);
                    return;
                }
            }
        };
        header(SecretLeads::kCookie, cookieRule());
        header(SecretLeads::kAuthorization, headerRule());
    }
    return pairEnd;
}

bool readsAsAGluedValue(std::u16string_view text);

// The first place in a match's value, wide[from, to), where a key starts whose pair runs on past `to`,
// or at `strictAt` a key whose pair ends anywhere.
std::optional<std::size_t> pairRunOver(std::u16string_view wide, std::size_t from, std::size_t to, std::size_t strictAt, int depth) {
    const std::size_t start = std::max(from, to > kPairReach ? to - kPairReach : 0);
    text::WorkMeter::charge(to > start ? to - start : 0);
    // No pair ends past the text's end: a match that reaches it runs into none, but for the key at `strictAt`.
    const bool atTextEnd = to >= wide.size();
    for (std::size_t at = start; at < to; ++at) {
        if (atTextEnd && at != strictAt) continue;
        if (at > from && isKeyNameUnit(wide[at - 1]) && !afterWrittenBreak(wide, at)) continue;
        if (!isKeyNameUnit(wide[at]) && wide[at] != u'"' && wide[at] != u'\'' && wide[at] != u'\\') continue;
        // A value glued to a key's name at the value's start (`token: <hex>Cookie: ...`, whose header only this
        // read finds) is read whatever the allowance has left, once a match the rule takes. Other keys only
        // while it lasts: past it the match is not stopped there, and takes more.
        const bool allowanceBound = depth != 0 || at != from || !readsAsAGluedValue(wide.substr(at));
        if (const std::optional<std::size_t> end = pairEndingAfter(wide, at, to, depth, allowanceBound); end && (*end > to || at == strictAt)) {
            return at;
        }
    }
    return std::nullopt;
}

// Whether the run of key name units at `at` ends in a header's name and holds more before it (a token
// glued to the header: "abc123Cookie").
bool endsInAGluedHeader(std::u16string_view wide, std::size_t at) {
    std::size_t end = at;
    while (end < wide.size() && end - at <= kMaxKeyNameBytes && isKeyNameUnit(wide[end])) ++end;
    const std::u16string_view run = wide.substr(at, end - at);
    for (const SecretLeads::Header& header : {SecretLeads::kCookie, SecretLeads::kAuthorization}) {
        for (const std::string_view writing : {header.longer, header.name}) {
            if (run.size() > writing.size() && equalsIgnoringCase(run.substr(run.size() - writing.size()), writing)) return true;
        }
    }
    return false;
}

// Whether the value or token at `from` in wide[, to) is a key's name and "=" right after it, alone
// ("Zpassword="): a blank or `to` after it. Such a text may be a key or a token ending in base64's
// padding. Alone it goes with its pair; beside what follows it, it is read as either, so it goes then
// too. A name before ":" is a key ("tool password: V", "db: pass: V" as a config nests them on one line).
bool isOnlyAKeyAndEquals(std::u16string_view wide, std::size_t from, std::size_t to) {
    std::size_t at = from;
    while (at < to && isKeyNameUnit(wide[at])) ++at;
    return at != from && at < to && wide[at] == u'=' && (at + 1 == to || isBlankUnit(wide[at + 1]));
}

// Whether the token at `from` in wide[, to) opens with a key's name and "=" with more of the token after
// it ("etxnsecreta==", "Zpassword=Q9x"): base64's padding, or a key and its bare value. The token and the
// pair it would start cannot be told apart, so the token goes whole, with what the pair's value runs on
// into. A quote after the "=" opens the key's value: that is a pair.
bool opensWithAKeyAndEquals(std::u16string_view wide, std::size_t from, std::size_t to) {
    std::size_t at = from;
    while (at < to && isKeyNameUnit(wide[at])) ++at;
    if (at == from || at + 1 >= to || wide[at] != u'=') return false;
    const char16_t next = wide[at + 1];
    return !isBlankUnit(next) && next != u'"' && next != u'\'' && next != u'\\';
}

// A rule's match as it stops at the pairs it would run into (see above): the match itself when it runs
// into none; the rule's match in the text before the first such key (blanks and a written line break
// before the key left out) when it starts where the match did and takes a value; none when the rule
// takes nothing there. `resumeAt`: where the rule's search goes on, the first such key, when there is one.
std::optional<text::RegexMatch> stoppedAtPairs(const ValueRule& rule, std::u16string_view wide, text::RegexMatch m,
                                               std::optional<std::size_t>& resumeAt, int depth) {
    resumeAt.reset();
    for (;;) {
        const std::size_t from = std::min(rule.valueStart(wide, m), m.range.end);
        const std::size_t strictAt = rule.tokenStart ? rule.tokenStart(wide, m) : SIZE_MAX;
        const std::optional<std::size_t> key = pairRunOver(wide, from, m.range.end, strictAt, depth);
        if (!key) return m;
        // A token glued to a header's name ("Bearer abc123Cookie: a=b") or to a secret key
        // ("Bearer <token>token: V") goes with that pair's value, as a value glued to the next key does:
        // neither can be told apart from the other; so does a token or value that is a key's name and "="
        // alone ("Basic Zpassword= PASSED", "access_token=secret2x= token:"), which alone goes as the
        // pair's. Read whatever the line's allowance has left: it is one read a match, and only it takes
        // the glued pair's value.
        const bool atToken = *key == strictAt || (rule.tokenAtValueStart && *key == from);
        const bool glued = atToken && (endsInAGluedHeader(wide, *key) || readsAsAGluedValue(wide.substr(*key)));
        const bool keyAlone = rule.takesAKeyAlone && isOnlyAKeyAndEquals(wide, *key, m.range.end);
        // A token that opens with a key's name and "=" goes with that pair where the pair runs on past it;
        // one the pair ends with is a pair inside the value ("Authorization: Token api_key=V").
        const bool keyInToken = atToken && opensWithAKeyAndEquals(wide, *key, m.range.end);
        if (glued || keyAlone || keyInToken) {
            if (const std::optional<std::size_t> end = pairEndingAfter(wide, *key, m.range.end, depth, false);
                end && (*end > m.range.end || (*end == m.range.end && (glued || keyAlone)))) {
                for (auto& g : m.groups) {
                    if (g && g->end == m.range.end) g->end = *end;
                }
                m.range.end = *end;
                resumeAt = *end;
                return m;
            }
        }
        resumeAt = key;
        std::size_t cut = *key;
        while (cut > from && (isBlankUnit(wide[cut - 1]) || (afterWrittenBreak(wide, cut) && cut - 2 >= from))) cut -= isBlankUnit(wide[cut - 1]) ? 1 : 2;
        std::optional<text::RegexMatch> shorter = matchStartingAt(rule.pattern, wide, m.range.start, cut);
        if (!shorter || shorter->range.end <= rule.valueStart(wide, *shorter)) return std::nullopt;
        m = std::move(*shorter);
    }
}

// Where the pair ends whose key's name a run that a rule takes whole, wide[start, end), ends in, when that
// pair runs on past the run ("<40 random characters>Authorization: V", "...AmAUTHORIZATION=V.x", a
// folder's path "/var/folders/xy/T/MYSQL_PWD=V"): the name cannot be told from the run it is glued to, so
// the run, the name and the pair's value go together. The name is the run's last run of key name units
// (the "=" that ends the run left out), or the one before its last "=" when a value ends the run. None
// when neither starts a pair whose rule takes a value past the run, or whose value a rule has taken
// already (a placeholder after its separator, which no read is made for). Read whatever the line's
// allowance has left: only this read takes that pair's value, and it is at most two reads a run the rule
// takes, and one look back for its last "=".
std::optional<std::size_t> endOfAPairGluedToARun(std::u16string_view wide, std::size_t start, std::size_t end) {
    const auto nameBefore = [&](std::size_t nameEnd) {
        std::size_t key = nameEnd;
        while (key > start && nameEnd - key < kMaxKeyNameBytes && isKeyNameUnit(wide[key - 1])) --key;
        return key;
    };
    const auto valueTaken = [&](std::size_t nameEnd) {
        std::size_t at = nameEnd;
        const auto skip = [&](std::u16string_view units) {
            while (at < wide.size() && units.find(wide[at]) != std::u16string_view::npos) ++at;
        };
        skip(u"\\\"' \t");
        if (at == wide.size() || (wide[at] != u'=' && wide[at] != u':')) return false;
        ++at;
        skip(u"\\\"' \t");
        return wide.substr(at).starts_with(u"<redacted");
    };
    const auto pairPast = [&](std::size_t nameEnd) -> std::optional<std::size_t> {
        const std::size_t key = nameBefore(nameEnd);
        if (key == nameEnd || valueTaken(nameEnd)) return std::nullopt;
        const std::optional<std::size_t> pairEnd = pairEndingAfter(wide, key, end, 1, false);
        return pairEnd && *pairEnd > end ? pairEnd : std::nullopt;
    };
    std::size_t nameEnd = end;
    while (nameEnd > start && wide[nameEnd - 1] == u'=') --nameEnd;
    if (const std::optional<std::size_t> pairEnd = pairPast(nameEnd)) return pairEnd;
    if (nameEnd != end) return std::nullopt;
    const std::size_t equals = wide.substr(start, end - start).rfind(u'=');
    return equals == std::u16string_view::npos ? std::nullopt : pairPast(start + equals);
}

// The replacement text of a match: "$" and a digit stand for that group, as Regex::replaceAll reads them.
std::u16string expandedReplacement(std::u16string_view replacement, std::u16string_view wide, const text::RegexMatch& m) {
    std::u16string out;
    for (std::size_t i = 0; i < replacement.size(); ++i) {
        if (replacement[i] == u'$' && i + 1 < replacement.size() && replacement[i + 1] >= u'0' && replacement[i + 1] <= u'9') {
            const auto group = static_cast<std::size_t>(replacement[++i] - u'0');
            if (group == 0) out += wide.substr(m.range.start, m.range.length());
            else if (group <= m.groups.size()) out += slice(wide, m.groups[group - 1]);
            continue;
        }
        out += replacement[i];
    }
    return out;
}

// Searches wide[from, to) with `regex` (only where a key may start, when `atKeys`), handing each match,
// its places counted from `from`'s search start (`at`), to `take`. `take` answers the key where its match
// stopped, when it stopped at one: the search then goes on from that key, charged what it reads again.
void searchGoingOnAtKeys(const text::Regex& regex, std::u16string_view wide, std::size_t from, std::size_t to, bool atKeys,
                         const std::function<std::optional<std::size_t>(text::RegexMatch& found, std::size_t at)>& take,
                         decltype(ValueRule::visitMatches) visitMatches = nullptr) {
    for (std::size_t at = from, next = from;; at = next) {
        const MatchVisit visit = [&](text::RegexMatch& found) {
            const std::size_t foundEnd = at + found.range.end;
            const std::optional<std::size_t> resumeAt = take(found, at);
            if (!resumeAt) return true;
            spendPairWork(foundEnd > *resumeAt ? foundEnd - *resumeAt : 0);
            next = *resumeAt;
            return false;
        };
        if (atKeys) {
            visitKeyValueMatchesOf(regex, wide.substr(at, to - at), visit);
        } else if (visitMatches != nullptr) {
            visitMatches(wide.substr(at, to - at), [&](const text::RegexMatch& found) {
                text::RegexMatch m = found;
                return visit(m);
            });
        } else {
            visitMatchesOf(regex, wide.substr(at, to - at), visit);
        }
        if (next == at) return;
    }
}

// The replacement text of each match, as the match reads.
using ReplacementOf = std::function<std::u16string(std::u16string_view wide, const text::RegexMatch& m)>;

// Like replaceWith, for a rule that takes a value: each match stops at the pairs it would run into.
std::int64_t replaceStoppingAtPairs(const ValueRule& rule, std::string& line, const ReplacementOf& replacementOf) {
    if (line.empty()) return 0;
    const std::u16string wide = text::toUtf16(line);
    const LinePairReads allowance(wide.size());
    std::vector<text::RegexMatch> taken;
    searchGoingOnAtKeys(
        rule.pattern, wide, 0, wide.size(), false,
        [&](text::RegexMatch& found, std::size_t at) {
            shiftMatch(found, at);
            std::optional<std::size_t> resumeAt;
            if (std::optional<text::RegexMatch> m = stoppedAtPairs(rule, wide, std::move(found), resumeAt)) taken.push_back(std::move(*m));
            return resumeAt;
        },
        rule.visitMatches);
    if (taken.empty()) return 0;
    std::u16string edited;
    std::size_t copied = 0;
    for (const text::RegexMatch& m : taken) {
        edited.append(wide, copied, m.range.start - copied);
        edited += replacementOf(wide, m);
        copied = m.range.end;
    }
    edited.append(wide, copied, std::u16string::npos);
    line = text::fromUtf16(edited);
    return static_cast<std::int64_t>(taken.size());
}

std::int64_t replaceStoppingAtPairs(const ValueRule& rule, std::string& line, std::u16string_view replacement) {
    return replaceStoppingAtPairs(rule, line, [replacement](std::u16string_view wide, const text::RegexMatch& m) { return expandedReplacement(replacement, wide, m); });
}

// Where each value-taking rule's value starts (its groups are given with its pattern).
std::size_t groupStart(const text::RegexMatch& m, std::size_t group) {
    return m.groups.size() >= group && m.groups[group - 1] ? m.groups[group - 1]->start : m.range.end;
}
std::size_t groupEnd(const text::RegexMatch& m, std::size_t group) {
    return m.groups.size() >= group && m.groups[group - 1] ? m.groups[group - 1]->end : m.range.end;
}

const ValueRule& schemeRule() {
    static const ValueRule rule{ScrubberPatterns::shared().authScheme, [](std::u16string_view, const text::RegexMatch& m) { return groupStart(m, 2); },
                                nullptr, nullptr, true, true};
    return rule;
}
const ValueRule& cookieRule() {
    static const ValueRule rule{ScrubberPatterns::shared().cookieHeader, [](std::u16string_view, const text::RegexMatch& m) { return groupEnd(m, 2); },
                                nullptr, nullptr, false, true};
    return rule;
}
// The header's scheme word is its value too: alone ("Authorization: Hq7Zx2Wv9K") the key-value rule takes it.
const ValueRule& headerRule() {
    static const ValueRule rule{ScrubberPatterns::shared().authHeader, [](std::u16string_view, const text::RegexMatch& m) { return groupEnd(m, 1); },
                                [](std::u16string_view wide, const text::RegexMatch& m) {
                                    std::size_t at = groupEnd(m, 2);
                                    while (at < m.range.end && isBlankUnit(wide[at])) ++at;
                                    return at;
                                },
                                nullptr, false, true};
    return rule;
}
const ValueRule& flagRule() {
    static const ValueRule rule{ScrubberPatterns::shared().passwordFlag, [](std::u16string_view, const text::RegexMatch& m) { return groupEnd(m, 1); },
                                nullptr, nullptr, true};
    return rule;
}
const ValueRule& clientFlagRule() {
    static const ValueRule rule{ScrubberPatterns::shared().clientPasswordFlag,
                                [](std::u16string_view, const text::RegexMatch& m) { return groupEnd(m, 1); }, nullptr,
                                ScrubberClientPasswordFlag::visitMatches, true};
    return rule;
}
// A key-value match's value starts after its key, key quote and separator (groups 1 to 3).
const ValueRule& plainPairRule() {
    static const ValueRule rule{ScrubberPatterns::shared().plainKv, [](std::u16string_view, const text::RegexMatch& m) { return groupEnd(m, 3); },
                                nullptr, nullptr, false, true};
    return rule;
}
const ValueRule& escapedPairRule() {
    static const ValueRule rule{ScrubberPatterns::shared().escapedKv, [](std::u16string_view, const text::RegexMatch& m) { return groupEnd(m, 3); },
                                nullptr, nullptr, false, true};
    return rule;
}

std::string applyCookieHeaders(std::string line, UTF8Features features, std::int64_t& hits) {
    if (features.has(Flag::hasColon) && holdsWord(line, features, kCookie)) {
        hits += replaceStoppingAtPairs(cookieRule(), line, u"$1$2<redacted>");
    }
    return line;
}

// How deep the values of pairs whose keys name no secret are searched for pairs; the value at that
// depth goes whole, as a secret's would, where it holds a key that may name a secret with a value after
// it ("a_tokens=b_tokens=c_tokens=..." each level costs one search of what is left of a value).
constexpr int kMaxNestedPairs = 3;

// Whether wide[from, to) holds a key that may name a secret (nextKeyStart) with its separator and more
// than blanks after it. Reads the text once.
bool holdsAPairWithAValue(std::u16string_view wide, std::size_t from, std::size_t to) {
    const std::u16string_view text = wide.substr(0, to);
    for (std::size_t key = nextKeyStart(text, from); key != std::u16string_view::npos; key = nextKeyStart(text, key + 1)) {
        std::size_t at = key;
        while (at < to && text[at] != u'=' && text[at] != u':') ++at;
        while (++at < to && (text[at] == u' ' || text[at] == u'\t')) {
        }
        if (at < to) return true;
    }
    return false;
}

using Groups = std::vector<std::optional<text::Utf16Range>>;

// A key-value pattern (groups: key, key quote, separator, then the value's) and what is left of a match's
// value once redacted.
struct PairRule {
    const ValueRule& pairs;  // the pattern, and where its value starts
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

// How long a run before a key's last secret word must be (the marks that join it to the word aside) to
// read as a value glued to the key.
constexpr std::size_t kGluedValueBytes = 8;

// Whether the key name that `text` starts with reads as a value glued to a key ("Hq7Lm2Vx9Rt4Kb8NapiKey",
// "85tC5rm8l6Si4aaR8G12n567ACookie", "abcdefghijklmnopapiKey", "Hq7_Lm2-Vx9RtpapiKey"): before the last
// secret stem it holds stand kGluedValueBytes or more, not counting the "_" or "-" right before the stem,
// whatever they hold; a name's words before its last are fewer ("X-Api-Key", "client_secret",
// "oauth2Token"). A name with a longer first part ("aws_secret_access_key") reads so too: either way both
// values go, and only that name is lost with them.
bool readsAsAGluedValue(std::u16string_view text) {
    std::string name;
    for (std::size_t i = 0; i < text.size() && i <= kMaxKeyNameBytes && isKeyNameUnit(text[i]); ++i) {
        name += static_cast<char>(text[i] >= u'A' && text[i] <= u'Z' ? text[i] + 32 : text[i]);
    }
    std::size_t stem = std::string::npos;
    for (std::string_view s : FS::kSecretStems) {
        const std::size_t at = name.rfind(s);
        if (at != std::string::npos && (stem == std::string::npos || at > stem)) stem = at;
    }
    if (stem == std::string::npos) return false;
    while (stem > 0 && (name[stem - 1] == '_' || name[stem - 1] == '-')) --stem;
    return stem >= kGluedValueBytes;
}

// The matches of a key-value pattern in wide[from, to) whose key (group 1) names a secret, in order, each
// stopped at the pairs it would run into. The value of a pair whose key names none is searched again on
// its own: the pattern took into it what follows its separator, which may be a secret pair ("tokens=\"
// password=x\"", "secret_count= password=x").
void collectSecretPairs(const PairRule& rule, std::u16string_view wide, std::size_t from, std::size_t to, int depth,
                        std::vector<text::RegexMatch>& out) {
    // Matches of keys that name no secret, each inside the one before ("a_tokens=b_tokens=..."): how deep
    // the last one stands, and where the outermost one ends.
    int nested = depth;
    std::size_t nestedEnd = 0;
    searchGoingOnAtKeys(rule.pairs.pattern, wide, from, to, true, [&](text::RegexMatch& found, std::size_t at) -> std::optional<std::size_t> {
        if (found.groups.size() < rule.groupCount || !found.groups[0]) return std::nullopt;
        if (rule.takes && !rule.takes(wide.substr(at), found.groups)) return std::nullopt;
        shiftMatch(found, at);
        const int level = found.range.start < nestedEnd ? nested + 1 : depth;
        if (level >= kMaxNestedPairs && !namesSecretPair(wide, found.groups)) {
            // At the depth where a value is read no further, a key that names no secret takes its value
            // only where a key in it may with a value of its own ("PASS: PASS: PASS: PASS: done" stays);
            // a key at the value's end starts the search again, as its pair runs on past the match.
            const std::size_t valueStart = rule.pairs.valueStart(wide, found);
            if (!holdsAPairWithAValue(wide, valueStart, found.range.end)) {
                const std::size_t key = nextKeyStart(wide.substr(0, found.range.end), valueStart);
                if (key == std::u16string_view::npos) return std::nullopt;
                return key;
            }
        }
        if (level < kMaxNestedPairs && !namesSecretPair(wide, found.groups)) {
            // What the match took after its key may start pairs that run on past it ("PASS: token: V",
            // "bypass: secret=V"): the search goes on right after the key, within the line's allowance
            // (it is charged what it reads again); past it, the match's value is searched on its own.
            if (pairWorkLeft()) {
                nested = level;
                nestedEnd = level == depth ? found.range.end : std::max(nestedEnd, found.range.end);
                return found.groups[0]->end;
            }
            collectSecretPairs(rule, wide, found.groups[0]->end, found.range.end, level + 1, out);
            return std::nullopt;
        }
        std::optional<std::size_t> resumeAt;
        // A bare value glued to the next pair's key, with no separator between ("token=Hq7...NapiKey = \"...\"",
        // "X-Api-Key: 85tC...ACookie: theme=dark"), reads from its start as that key: both values go, the
        // match taking the other pair whole (as far as a pair reaches).
        std::optional<text::RegexMatch> glued;
        const std::size_t bare = rule.groupCount - 1;
        if (found.groups[bare] && found.groups[bare]->start == rule.pairs.valueStart(wide, found)) glued = found;
        std::optional<text::RegexMatch> m = stoppedAtPairs(rule.pairs, wide, std::move(found), resumeAt);
        // A run longer than any key name ends in the key glued to it, within its last kMaxKeyNameBytes; the
        // match took the run whole and stops there.
        std::size_t runEnd = glued ? glued->groups[bare]->start : 0;
        while (glued && runEnd < to && isKeyNameUnit(wide[runEnd])) ++runEnd;
        const bool longRun = glued && runEnd - glued->groups[bare]->start > kMaxKeyNameBytes && m && m->range.end >= runEnd;
        const bool stoppedAtValue = glued && !m && resumeAt == glued->groups[bare]->start;
        if (longRun || (stoppedAtValue && readsAsAGluedValue(wide.substr(*resumeAt)))) {
            // Within the text searched: the matches of a value searched again stay inside that value.
            const std::size_t keyFrom = longRun ? runEnd - kMaxKeyNameBytes : *resumeAt;
            // Read whatever the line's allowance has left: a name glued to a value is no key to its header's
            // own rule, so only this read takes that pair's value; it is one read a match the rule takes.
            if (const std::optional<std::size_t> end = pairEndingAfter(wide, keyFrom, glued->range.end, 1, false);
                end && *end > glued->range.end && *end <= to) {
                glued->range.end = *end;
                glued->groups[bare]->end = *end;
                m = std::move(glued);
                resumeAt = *end;
            }
        }
        if (m && m->range.end > to) {
            // Gone with a pair past the text searched (isOnlyAKeyAndEquals): the text after it is searched
            // on its own.
            m->range.end = to;
            for (auto& g : m->groups) {
                if (g && g->start >= to) g.reset();
                else if (g && g->end > to) g->end = to;
            }
            resumeAt = to;
        }
        if (m) {
            const std::size_t end = m->range.end;
            const std::optional<std::size_t> rest =
                depth == kMaxNestedPairs || !rule.plainTextAfterValue ? std::nullopt : rule.plainTextAfterValue(wide, m->groups);
            if (rest) {
                m->range.end = *rest;
                for (auto& g : m->groups) {
                    if (g && g->start >= *rest) g.reset();
                }
            }
            out.push_back(std::move(*m));
            if (rest) collectSecretPairs(rule, wide, *rest, end, depth + 1, out);
        }
        return resumeAt;
    });
}

// Replaces the value of every match of a key-value pattern whose key (group 1) names a secret by
// key, key quote (group 2), separator (group 3) and what the rule makes of the match's value
// groups; last match first, so earlier ranges stay valid.
std::string redactSecretValues(std::string line, std::int64_t& hits, const PairRule& rule) {
    if (line.empty()) return line;
    const std::u16string wide = text::toUtf16(line);
    std::vector<text::RegexMatch> secrets;
    const LinePairReads allowance(wide.size());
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
    static const PairRule rule{escapedPairRule(), 6,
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
    if (std::any_of(kSchemeWords.begin(), kSchemeWords.end(), [&](const Word& w) { return holdsWord(line, features, w); })) {
        hits += replaceStoppingAtPairs(schemeRule(), line, u"$1 <redacted-token>");
    }
    return line;
}

std::string applyPasswordFlags(std::string line, std::int64_t& hits) {
    static constexpr std::array<std::string_view, 5> kFlagWords = {"-pass", "-pwd", "secret", "token", "key"};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
    if (!holdsFlag(line)) return line;
    if (FS::containsAnyStemIgnoringCase(bytes, line.size(), kFlagWords.data(), kFlagWords.size())) {
        hits += replaceStoppingAtPairs(flagRule(), line, u"$1<redacted>");
    }
    if (mayHoldClientPasswordFlag(line)) {
        hits += replaceStoppingAtPairs(clientFlagRule(), line, u"$1<redacted>");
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

// What a line costs is linear in its length, by construction: each step reads the line a fixed number
// of times (the features and the gates a pass each); each pattern is searched over the line once, the
// key-value patterns tried only at the places a key may start; a match's value is read again only for
// the pairs it runs into, as far back as kPairReach from its end, no deeper than kMaxPairDepth and
// within a share of one more reading of the line (kPairWorkPerUnit); no read runs back or ahead unbounded but
// over a run the rule then takes or passes. No pattern saves a backtracking state a character of a run
// (runs are read in atomic groups or as bracketed classes, which the engine reads in one step; a quoted
// value's escapes cost one state each), and counted repeats have bounds of their own (a key name's 129
// bytes, a flag value's 512). A line's readings are a fixed few texts no longer than the line with its
// strings' texts. Nothing is kept from one line for the next. ScrubberCostTests count the units read
// (text::WorkMeter) and bound them per byte on generated and searched lines.

// Pass B (applyPassB); with `namesBeforeASeparatorLeft`, a home folder's name that a key's separator
// follows is left (replaceHomeFolders), for the line's steps, which replace it after the pairs' rules.
Scrubbed passB(std::string line, UTF8Features features, std::int64_t priorHits, bool namesBeforeASeparatorLeft);

// In a line with a "/" or "\" a scheme word's token and a cookie header go before the URL and path steps,
// which could take the word or the header's name into a URL's host or path or a home folder's name and
// leave the secret behind.
// `features`: the line's (FS::scanUTF8).
Scrubbed runSteps(std::string line, UTF8Features features, const EnvironmentAnchors& anchors) {
    if (line.empty()) return {std::move(line), 0};
    const LinePairReads pairReads(line.size());
    // The steps' scans and gates read the line a few times each, which the line's length stands for.
    text::WorkMeter::charge(line.size());
    std::int64_t hits = 0;
    if (features.has(Flag::hasSlash) || features.has(Flag::hasBackslash)) {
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
    // Pass B leaves a home folder's name that a key's separator follows to the pairs' rules first.
    step = passB(std::move(step.text), features, hits, mayHoldPair(features));
    if (step.hits != hits) features = FS::scanUTF8(step.text);
    step = applyPassD(std::move(step.text), features, step.hits);
    // The home folders' names that pass B left before a key's separator, once the pairs' rules had them.
    if (mayHoldPair(features)) step.hits += replaceHomeFolders(step.text, features, false);
    // A reading that ended past the line's work limit ends the line's work: what the steps read outside the
    // engine no search stops, and the readings of a line's sequences would read on, and compare, past it.
    text::WorkLimit::throwIfPassed();
    return step;
}

Scrubbed runSteps(std::string line, const EnvironmentAnchors& anchors) {
    const UTF8Features features = FS::scanUTF8(line);
    return runSteps(std::move(line), features, anchors);
}

}  // namespace

thread_local LineNameVerdicts* LineNameVerdicts::current_ = nullptr;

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

std::vector<text::RegexMatch> keyValueMatches(const text::Regex& pattern, std::u16string_view wide) {
    std::vector<text::RegexMatch> out;
    visitKeyValueMatchesOf(pattern, wide, [&](text::RegexMatch& m) {
        out.push_back(std::move(m));
        return true;
    });
    return out;
}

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
    return passB(std::move(line), features, priorHits, false);
}

namespace {

Scrubbed passB(std::string line, UTF8Features features, std::int64_t priorHits, bool namesBeforeASeparatorLeft) {
    std::int64_t hits = priorHits;
    const ScrubberPatterns& p = ScrubberPatterns::shared();
    hits += replaceHomeFolders(line, features, namesBeforeASeparatorLeft);
    if (!features.has(Flag::hasSlash)) return {std::move(line), hits};
    if (features.has(Flag::hasBackslash) && FS::containsASCII(line, "\\/")) hits += replaceEscapedPaths(line);
    if (FS::containsASCII(line, "/var/folders/")) {
        if (FS::containsASCII(line, "/AppTranslocation/")) {
            hits += replaceFolders(p.darwinTranslocated, line, u"/private/var/folders/<tmp>/AppTranslocation/<uuid>");
        }
        hits += replaceFolders(p.darwinTmp, line, u"/private/var/folders/<tmp>");
    }
    if (FS::containsASCII(line, "/Volumes/")) hits += replaceFolders(p.volumes, line, u"/Volumes/<volume>");
    return {std::move(line), hits};
}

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
        hits += replaceStoppingAtPairs(headerRule(), line, [](std::u16string_view wide, const text::RegexMatch& m) {
            // A word that is no known scheme may be the credential itself, the word after it then plain
            // text: the line loses both.
            const std::u16string_view word = slice(wide, m.groups.size() >= 2 ? m.groups[1] : std::nullopt);
            const auto isWord = [&](std::string_view scheme) { return equalsIgnoringCase(word, scheme); };
            const bool known = std::any_of(std::begin(SecretLeads::kHeaderSchemes), std::end(SecretLeads::kHeaderSchemes), isWord);
            return expandedReplacement(known ? u"$1$2 <redacted-token>" : u"$1<redacted> <redacted-token>", wide, m);
        });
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
    namespace N = ScrubberSecretNames;
    // The letters each word of the pattern must find in the name ("authorization" stands among them, as
    // "proxy[_-]?authorization" gives it).
    static const auto kAnywhere = [] {
        std::array<std::string_view, std::size(N::kAnywhere)> stems{};
        for (std::size_t i = 0; i < stems.size(); ++i) stems[i] = N::lettersOf(N::kAnywhere[i]);
        return stems;
    }();
    static const std::array<std::uint32_t, kAnywhere.size()> kAnywhereLetters = lettersOf(kAnywhere);
    for (std::size_t i = 0; i < kAnywhere.size(); ++i) {
        if ((kAnywhereLetters[i] & ~letters) == 0 && FS::containsCaseInsensitiveASCII(name, kAnywhere[i])) return true;
    }
    const auto endsWith = [&](std::string_view word) {
        return name.size() >= word.size() && FS::containsCaseInsensitiveASCII(name.substr(name.size() - word.size()), word);
    };
    // The token word and the longest suffix the pattern lets follow it ("_string").
    static const std::size_t kTokenAndSuffix =
        N::kToken.size() + 1 +
        std::max_element(std::begin(N::kTokenSuffixes), std::end(N::kTokenSuffixes), [](auto a, auto b) { return a.size() < b.size(); })->size();
    return std::any_of(std::begin(N::kShortPasswordWords), std::end(N::kShortPasswordWords), endsWith) ||
           FS::containsCaseInsensitiveASCII(name.substr(name.size() - std::min(name.size(), kTokenAndSuffix)), N::kToken);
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
    LineNameVerdicts* const line = LineNameVerdicts::current();
    if (line != nullptr) {
        if (const std::optional<bool> kept = line->of(name)) return *kept;
    }
    ScrubberPatterns::noteSearch();
    // A search that gave up has not shown the name harmless: it is taken for a secret's, and not kept.
    const auto secret = ScrubberPatterns::shared().secretJsonKey.matchesAnywhere(text::toUtf16(name));
    if (secret.failed()) return true;
    if (line != nullptr) line->keep(name, secret.value());
    return secret.value();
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
        plainPairRule(), kBareGroup + 1,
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
    std::u16string edited;
    std::size_t copied = 0;  // units of `wide` written to `edited`, or taken
    std::int64_t redacted = 0;
    for (const auto& r : ranges) {
        // A run inside the value of a pair glued to the run before it went with that run.
        if (r.start < copied) {
            copied = std::max(copied, r.end);
            continue;
        }
        if (!isSecret(text::fromUtf16(wide.substr(r.start, r.length())))) continue;
        edited.append(wide, copied, r.start - copied);
        edited += u"<redacted:high-entropy>";
        copied = endOfAPairGluedToARun(wide, r.start, r.end).value_or(r.end);
        ++redacted;
    }
    if (redacted == 0) return line;
    edited.append(wide, copied, std::u16string::npos);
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
