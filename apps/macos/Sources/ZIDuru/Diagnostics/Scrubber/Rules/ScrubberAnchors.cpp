/*
 * Gathers the account's and machine's own strings, filters them, and turns each survivor into a
 * compiled pattern with cheap prefilters. forMachine asks an AnchorFacts for the raw values and
 * hands four lists to the EnvironmentAnchors constructor. There addPath and addWord trim, drop and
 * deduplicate, the candidates are sorted, and a ReplacementPair is built from each. Paths go
 * through addEscapedSlashes as well. The system facts and the current anchors are function-local
 * statics, so each is built once, on first use.
 */
#include "Diagnostics/Scrubber/Rules/ScrubberAnchors.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#include "Diagnostics/Scrubber/Rules/ScrubberFastScan.h"
#include "Diagnostics/Scrubber/Rules/ScrubberReservedWords.h"
#include "platform/text/Characters.h"
#include "platform/text/Text.h"

namespace qel::DiagnosticsScrubber {
namespace {

// A folder matches only when followed by the end, a separator, white space, a quote or a closer.
constexpr std::string_view kPathGuard = "(?=$|/|\\\\|\\s|[\"'`,;:)\\]}])";
// Also right after a line break or tab written as a string writes it ("\\nannlee").
constexpr std::string_view kWordLead = "(?:(?<![A-Za-z0-9])|(?<=\\\\[nrt]))";
// Only ASCII letters and digits continue a word: "annlee" matches in "annlee_old" and "annlee-2"
// but not in "annlees".
constexpr std::string_view kWordTrail = "(?![A-Za-z0-9])";

using Candidate = std::pair<std::string, std::string>;

std::string loweredASCII(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
    }
    return text;
}

// The machine's names match in any letter case ("ANNLEE", "AnnBox" are still its names).
text::Regex compiledIgnoringCase(const std::string& pattern) {
    auto compiled = text::Regex::compile(pattern, text::RegexOptions::caseInsensitive);
    if (!compiled) std::abort();  // escaped sources always compile
    return std::move(*compiled);
}

// Trimming and the slash come before the length test and the duplicate test, so "/home/ann/" and
// "/home/ann" become one candidate. "/" keeps its only character and falls below either caller's
// minimum. The first entry of a path wins, together with its target.
void addPath(std::vector<Candidate>& out, const std::string& raw, std::size_t minCharacters, const char* target) {
    std::string path = text::trimmingWhitespaceAndNewlines(raw);
    if (text::scalarCount(path) > 1 && path.back() == '/') path.pop_back();
    if (text::scalarCount(path) < minCharacters) return;
    for (const Candidate& c : out) {
        if (c.first == path) return;
    }
    out.emplace_back(std::move(path), target);
}

// The reserved test is made on the lowered name, the duplicate test on the exact one, so "Ann" and
// "ann" may both stay. Names under three characters are dropped, as they would match too much
// ordinary text.
void addWord(std::vector<Candidate>& out, const std::string& raw, const char* target) {
    std::string name = text::trimmingWhitespaceAndNewlines(raw);
    if (text::scalarCount(name) < 3) return;
    if (DiagnosticsScrubberRules::isReservedWord(text::lowercased(name))) return;
    for (const Candidate& c : out) {
        if (c.first == name) return;
    }
    out.emplace_back(std::move(name), target);
}

// Where pairs are applied in list order, "/home/ann/tmp" has to come before "/home/ann", which
// would otherwise replace the longer path's beginning. The stable sort keeps insertion order among
// equal lengths.
void sortLongestFirst(std::vector<Candidate>& candidates) {
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return text::scalarCount(a.first) > text::scalarCount(b.first);
    });
}

class SystemAnchorFacts final : public AnchorFacts {
public:
    std::optional<std::string> homeFolder() const override { return entryField([](const passwd& p) { return p.pw_dir; }); }
    std::optional<std::string> loginName() const override { return entryField([](const passwd& p) { return p.pw_name; }); }
    std::optional<std::string> fullName() const override {
        auto gecos = entryField([](const passwd& p) { return p.pw_gecos; });
        // Without a comma find gives npos and substr keeps the whole field; "Ann Lee,Room 4" gives
        // "Ann Lee".
        if (gecos) gecos = gecos->substr(0, gecos->find(','));
        return gecos;
    }
    std::optional<std::string> hostName() const override {
        // One byte is held back from gethostname and the array starts zeroed, so the name is
        // terminated even when it was cut.
        char name[HOST_NAME_MAX + 1] = {};
        if (gethostname(name, sizeof name - 1) != 0) return std::nullopt;
        return std::string(name);
    }
    std::optional<std::string> environment(std::string_view name) const override {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    }
    std::optional<std::string> resolvingLinks(const std::string& path) const override {
        // Given a null buffer, realpath allocates the result itself, so it has to be freed once
        // copied.
        char* resolved = realpath(path.c_str(), nullptr);
        if (resolved == nullptr) return std::nullopt;
        std::string out(resolved);
        std::free(resolved);
        return out;
    }

private:
    // Reads one field of the current user's account entry. The entry's strings lie in the local
    // buffer, so the field is copied before returning. sysconf may give -1 for no fixed limit,
    // hence the 16384 fallback. A lookup can also succeed with no entry, which leaves `found`
    // null.
    template <class F>
    static std::optional<std::string> entryField(F field) {
        long size = sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
        passwd entry{};
        passwd* found = nullptr;
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
        const char* value = field(entry);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    }
};

}  // namespace

std::string AnchorFacts::temporaryDirectory() const {
    const auto tmp = environment("TMPDIR");
    if (tmp && !tmp->empty()) return *tmp;
    return "/tmp";
}

const AnchorFacts& AnchorFacts::system() {
    static const SystemAnchorFacts facts;
    return facts;
}

EnvironmentAnchors::ReplacementPair::ReplacementPair(std::string source_, std::string target_, std::string pattern_)
    : source(std::move(source_)), target(std::move(target_)), pattern(std::move(pattern_)) {
    // The parameters have been moved from by now, so the body reads the members.
    requiredLetterMask = DiagnosticsScrubberFastScan::asciiLetterMask(source);
    const bool ascii = std::all_of(source.begin(), source.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 1 && b <= 127;
    });
    if (ascii) {
        lowerASCIIBytes = loweredASCII(source);
    } else {
        const std::string lower = text::lowercased(source);
        // A non-ASCII source may lower to plain ASCII (the Kelvin sign lowers to "k") and so match
        // a line without high bytes; the lowered form therefore decides.
        requiresNonASCII = std::any_of(lower.begin(), lower.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    }
    regex = compiledIgnoringCase(pattern);
}

void EnvironmentAnchors::ReplacementPair::addEscapedSlashes() {
    if (source.find('/') == std::string::npos) return;
    std::string escaped;
    for (char c : source) {
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    std::optional<std::string> lower;
    if (lowerASCIIBytes) lower = loweredASCII(escaped);
    // Built before `escaped` is moved into the form below. "/home/ann" is written "\/home\/ann"
    // here, and regex escaping is then applied to that text.
    std::string escapedPattern = text::escapedForRegex(escaped);
    escapedPattern += kPathGuard;
    escapedSlashes = EscapedForm{std::move(escaped), std::move(lower), compiledIgnoringCase(escapedPattern), escapedPattern};
}

EnvironmentAnchors::EnvironmentAnchors(const std::vector<std::string>& homePaths, const std::vector<std::string>& tmpPaths,
                                       const std::vector<std::string>& usernames, const std::vector<std::string>& hostnames) {
    std::vector<Candidate> paths;
    // Homes go in before temporary folders, so a folder in both lists becomes "~". The minimum of
    // 5 leaves out "/tmp", which has four characters.
    for (const std::string& p : homePaths) addPath(paths, p, 2, "~");
    for (const std::string& p : tmpPaths) addPath(paths, p, 5, "$TMPDIR");
    sortLongestFirst(paths);
    for (auto& [source, target] : paths) {
        std::string pattern = text::escapedForRegex(source);
        pattern += kPathGuard;
        pathReplacements.emplace_back(source, target, std::move(pattern)).addEscapedSlashes();
    }
    std::vector<Candidate> words;
    // User names go first, so a name that is also the host's becomes "<user>".
    for (const std::string& n : usernames) addWord(words, n, "<user>");
    for (const std::string& n : hostnames) addWord(words, n, "<host>");
    sortLongestFirst(words);
    for (auto& [source, target] : words) {
        std::string pattern(kWordLead);
        pattern += text::escapedForRegex(source);
        pattern += kWordTrail;
        wordReplacements.emplace_back(source, target, std::move(pattern));
    }
}

EnvironmentAnchors EnvironmentAnchors::forMachine(const AnchorFacts& facts) {
    std::vector<std::string> homes, tmps, users, hosts;
    if (auto home = facts.homeFolder()) {
        homes.push_back(*home);
        // Logs may hold either the path as configured or the one behind its links, so both are
        // listed; addPath drops the second when they are equal.
        if (auto resolved = facts.resolvingLinks(*home)) homes.push_back(*resolved);
    }
    tmps.push_back(facts.temporaryDirectory());
    if (auto tmp = facts.environment("TMPDIR"); tmp && !tmp->empty()) {
        tmps.push_back(*tmp);
        if (auto resolved = facts.resolvingLinks(*tmp)) tmps.push_back(*resolved);
    }
    if (auto login = facts.loginName()) users.push_back(*login);
    if (auto full = facts.fullName()) users.push_back(*full);
    if (auto host = facts.hostName()) {
        hosts.push_back(*host);
        constexpr std::string_view kLocal = ".local";
        // The strict comparison keeps a host named just ".local" from giving an empty name.
        // "annbox.local" yields both itself and "annbox".
        if (host->size() > kLocal.size() && std::string_view(*host).substr(host->size() - kLocal.size()) == kLocal) {
            hosts.push_back(host->substr(0, host->size() - kLocal.size()));
        } else {
            hosts.push_back(*host);
        }
    }
    return EnvironmentAnchors(homes, tmps, users, hosts);
}

const EnvironmentAnchors& EnvironmentAnchors::current() {
    static const EnvironmentAnchors anchors = forMachine(AnchorFacts::system());
    return anchors;
}

}  // namespace qel::DiagnosticsScrubber
