#include "Diagnostics/ScrubberRules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

#include "Diagnostics/ScrubberPatterns.h"
#include "Diagnostics/ScrubberUrlSanitizer.h"
#include "Diagnostics/ScrubberVendorTable.h"
#include "platform/text/Text.h"

namespace qel::DiagnosticsScrubberRules {
namespace {

using DiagnosticsScrubber::EnvironmentAnchors;
using DiagnosticsScrubberFastScan::UTF8Features;
namespace Flag = DiagnosticsScrubberFastScan::Flag;
namespace FS = DiagnosticsScrubberFastScan;

constexpr std::array<std::string_view, 27> kReservedWords = {
    "root", "daemon", "nobody", "user", "admin", "staff", "local", "localhost", "mac", "pro", "air", "max", "mini", "dev",
    "app", "main", "node", "test", "true", "false", "null", "info", "warn", "error", "host", "qel", "redacted"};

constexpr std::array<std::string_view, 25> kStructuralKeys = {
    "level", "status", "phase", "outcome", "schemaVersion", "reasonCode", "durationMs", "dropped", "droppedCount",
    "capacity", "entries", "lines", "metrics", "summary", "errorCode", "errorCategory", "capturedAt", "generatedAt",
    "startedAt", "createdAt", "hasCredential", "credentialIssue", "providerCredentialIssueCount",
    "launchApprovalKeyState", "SUPublicEDKey"};

// Every secret word of the key-name pattern holds one of these stems, so a key without any is not secret.
constexpr std::array<std::string_view, 9> kKeyNameStems = {"key", "secret", "pass", "cred", "session",
                                                           "database", "cookie", "token", "auth"};

struct Word {
    std::string_view bytes;
    std::uint32_t mask;
};
const Word kBearer{"bearer", FS::asciiLetterMask("bearer")};
const Word kBasic{"basic", FS::asciiLetterMask("basic")};
const Word kDigest{"digest", FS::asciiLetterMask("digest")};
const Word kCookie{"cookie", FS::asciiLetterMask("cookie")};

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

// A run of at least 32 characters of the base64 alphabet that holds "/" or "+" and letters of both
// cases (the only runs the base64 token step can redact).
bool hasBase64Run(std::string_view line) {
    std::size_t run = 0;
    bool mark = false, upper = false, lower = false;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        const auto c = i < line.size() ? static_cast<unsigned char>(line[i]) : 0;
        const bool up = c >= 'A' && c <= 'Z', low = c >= 'a' && c <= 'z';
        if (up || low || (c >= '0' && c <= '9') || c == '/' || c == '+') {
            ++run;
            mark |= c == '/' || c == '+';
            upper |= up;
            lower |= low;
            continue;
        }
        if (run >= 32 && mark && upper && lower) return true;
        run = 0;
        mark = upper = lower = false;
    }
    return false;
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

}  // namespace

bool isReservedWord(std::string_view lowerCaseWord) {
    return std::find(kReservedWords.begin(), kReservedWords.end(), lowerCaseWord) != kReservedWords.end();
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

Scrubbed runLineSteps(std::string line, const EnvironmentAnchors& anchors) {
    if (line.empty()) return {std::move(line), 0};
    UTF8Features features = FS::scanUTF8(line);
    auto url = DiagnosticsScrubberURLSanitizer::apply(std::move(line), features, 0);
    std::int64_t hits = url.hits;
    if (hits != 0) features = FS::scanUTF8(url.text);
    Scrubbed step = applyPassA(std::move(url.text), anchors, features, hits);
    if (step.hits != hits) features = FS::scanUTF8(step.text);
    hits = step.hits;
    step = applyPassB(std::move(step.text), features, hits);
    if (step.hits != hits) features = FS::scanUTF8(step.text);
    return applyPassD(std::move(step.text), features, step.hits);
}

Scrubbed applyPassA(std::string line, const EnvironmentAnchors& anchors, UTF8Features features, std::int64_t priorHits) {
    std::int64_t hits = priorHits;
    std::optional<std::string> loweredLine;
    bool words = false;
    const auto visit = [&](const EnvironmentAnchors::ReplacementPair& pair) {
        if (!features.hasLetters(pair.requiredLetterMask)) return;
        if (pair.lowerASCIIBytes) {
            if (!FS::containsCaseInsensitiveASCII(line, *pair.lowerASCIIBytes)) return;
        } else {
            if (pair.requiresNonASCII && !features.has(Flag::hasNonASCII)) return;
            if (!loweredLine) loweredLine = text::lowercased(line);
            if (loweredLine->find(text::lowercased(pair.source)) == std::string::npos) return;
        }
        const std::int64_t n = words ? replaceOutsidePlaceholders(pair.regex, line, literalReplacement(pair.target))
                                     : replaceWith(pair.regex, line, literalReplacement(pair.target));
        if (n > 0) loweredLine.reset();
        hits += n;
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
    // Windows profile folders, with one backslash or two (as a JSON string holds them).
    static const std::uint32_t kUsersMask = FS::asciiLetterMask("users");
    if (features.has(Flag::hasBackslash) && features.hasLetters(kUsersMask) && FS::containsCaseInsensitiveASCII(line, "\\users\\")) {
        hits += replaceWith(p.windowsHome, line, u"$1$2Users$2<user>");
    }
    if (!features.has(Flag::hasSlash)) return {std::move(line), hits};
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

Scrubbed applyPassD(std::string line, UTF8Features features, std::int64_t priorHits) {
    std::int64_t hits = priorHits;
    const ScrubberPatterns& p = ScrubberPatterns::shared();
    if (holdsWord(line, features, kBearer) || holdsWord(line, features, kBasic) || holdsWord(line, features, kDigest)) {
        hits += replaceWith(p.authScheme, line, u"$1 <redacted-token>");
        // A token too short for the scheme rule is still a credential after an authorization key.
        if (FS::containsCaseInsensitiveASCII(line, "authorization")) {
            hits += replaceWith(p.authHeaderShort, line, u"$1$2 <redacted-token>");
        }
    }
    if (features.has(Flag::hasDot) && FS::containsASCII(line, "ai.auth.")) {
        hits += replaceWith(p.wsSubproto, line, u"ai.auth.<redacted-token>");
    }
    if (features.has(Flag::hasIssuerPrefix)) hits += replaceWith(p.issuerKeys, line, u"<redacted:api-key>");
    if (features.hasAll(Flag::hasJwtStart | Flag::hasDot)) hits += replaceWith(p.jwt, line, u"<redacted:jwt>");
    if (features.has(Flag::hasColon) && holdsWord(line, features, kCookie)) {
        hits += replaceWith(p.cookieHeader, line, u"$1$2<redacted>");
    }
    if (features.has(Flag::hasSecretKeyValue) && (features.has(Flag::hasColon) || features.has(Flag::hasEquals))) {
        line = applyPlainKvRedaction(std::move(line), hits);
    }
    if (features.hasAll(Flag::hasAt | Flag::hasDot)) hits += replaceWith(p.email, line, u"<redacted:email>");
    if (features.has(Flag::hasMixedTokenRun)) line = applyRandomTokenRedaction(std::move(line), hits);
    // Base64 secrets split by "/" or "+" that the token step cannot see whole.
    if (line.size() >= 32 && (features.has(Flag::hasSlash) || line.find('+') != std::string::npos) && hasBase64Run(line)) {
        line = applyBase64TokenRedaction(std::move(line), hits);
    }
    return {std::move(line), hits};
}

bool isSecretKeyName(std::string_view key) {
    if (key.size() < 5 || key.size() > 128) return false;
    if (std::find(kStructuralKeys.begin(), kStructuralKeys.end(), key) != kStructuralKeys.end()) return false;
    std::string_view name = key;
    const auto edge = [](char c) { return c == '-' || c == '_'; };
    if (edge(name.front()) || edge(name.back())) {
        while (!name.empty() && edge(name.front())) name.remove_prefix(1);
        while (!name.empty() && edge(name.back())) name.remove_suffix(1);
        if (name.size() < 5) return false;
    }
    bool stem = false;
    for (std::string_view s : kKeyNameStems) stem = stem || FS::containsCaseInsensitiveASCII(name, s);
    if (!stem) return false;
    ScrubberPatterns::noteSearch();
    // A search that gave up has not shown the name harmless.
    const auto secret = ScrubberPatterns::shared().secretJsonKey.matchesAnywhere(text::toUtf16(name));
    return secret.failed() || secret.value();
}

std::string applyPlainKvRedaction(std::string line, std::int64_t& hits) {
    if (line.empty()) return line;
    const std::u16string wide = text::toUtf16(line);
    const auto matches = matchesOf(ScrubberPatterns::shared().plainKv, wide);
    if (matches.empty()) return line;
    std::u16string edited = wide;
    std::int64_t redacted = 0;
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
        const auto& g = it->groups;
        if (g.size() < 16) continue;
        if (!isSecretKeyName(text::fromUtf16(slice(wide, g[0])))) continue;
        std::u16string open, close;
        for (std::size_t first : {3u, 6u, 9u, 12u}) {
            if (g[first]) {
                open = slice(wide, g[first]);
                close = slice(wide, g[first + 2]);
                break;
            }
        }
        std::u16string replacement;
        replacement += slice(wide, g[0]);
        replacement += slice(wide, g[1]);
        replacement += slice(wide, g[2]);
        replacement += open;
        replacement += u"<redacted>";
        replacement += close;
        edited.replace(it->range.start, it->range.length(), replacement);
        ++redacted;
    }
    if (redacted == 0) return line;
    hits += redacted;
    return text::fromUtf16(edited);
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
    const auto hex = [](unsigned char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
    };
    if (std::all_of(token.begin(), token.end(), [&](char c) { return hex(static_cast<unsigned char>(c)); })) return false;
    std::vector<int> classes;
    classes.reserve(token.size());
    for (char ch : token) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 'A' && c <= 'Z') classes.push_back(0);
        else if (c >= 'a' && c <= 'z') classes.push_back(1);
        else if (c >= '0' && c <= '9') classes.push_back(2);
    }
    const std::size_t n = classes.size();
    const auto count = [&](int k) { return static_cast<std::size_t>(std::count(classes.begin(), classes.end(), k)); };
    const std::size_t digits = count(2);
    if (count(0) == 0 || count(1) == 0 || digits == 0) return false;
    // Few or bunched digits: still random when the classes change at least every other character and
    // the characters vary a lot (camel-case words change class about once a word).
    if (n >= 32 && transitionShare(classes) >= 0.5 && entropyBits(token) >= 4.0) return true;
    if (n <= 20 ? digits < 3 : digits < (n + 9) / 10) return false;
    const auto firstDigit = static_cast<std::size_t>(std::find(classes.begin(), classes.end(), 2) - classes.begin());
    const auto lastDigit = n - 1 - static_cast<std::size_t>(std::find(classes.rbegin(), classes.rend(), 2) - classes.rbegin());
    if (lastDigit - firstDigit < n / 3) return false;
    std::size_t transitions = 0;
    for (std::size_t i = 1; i < n; ++i) transitions += classes[i] != classes[i - 1] ? 1 : 0;
    if (static_cast<double>(transitions) < 0.35 * static_cast<double>(n - 1)) return false;
    std::array<std::size_t, 256> freq{};
    for (char ch : token) ++freq[static_cast<unsigned char>(ch)];
    const double total = static_cast<double>(token.size());
    double entropy = 0;
    for (std::size_t f : freq) {
        if (f == 0) continue;
        const double share = static_cast<double>(f) / total;
        entropy -= share * std::log2(share);
    }
    return entropy >= 3.5;
}

}  // namespace qel::DiagnosticsScrubberRules
