#pragma once
// Removes private data from text: the machine's own paths and names (pass A), other users' home,
// temporary, translocated and volume folders (pass B), credentials of every common form, e-mail
// addresses and long random tokens (pass D), after the URL sanitizer. Each step runs only when the
// text's features say it can match, and a step that finds nothing returns its input unchanged.
// Every replaced match counts one hit. Any thread. A pass whose pattern search gives up throws
// text::RegexSearchFailed; scrubSingleLine (ScrubberLineWindow.h) catches it and fails closed.
//
// The rules read plain text and know nothing of terminal escape sequences' readings: the readings
// (ScrubberFurtherReading.h) call them, and the line's entry (ScrubberLineWindow.h) calls the readings.
//
// Calling protocol (runTextSteps): features, URL sanitizer with prior count 0, pass A, pass B, pass D,
// computing the features again after a step that raised the count.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Diagnostics/Scrubber/Rules/ScrubberAnchors.h"
#include "Diagnostics/Scrubber/Rules/ScrubberFastScan.h"
#include "platform/text/Regex.h"

namespace qel::DiagnosticsScrubberRules {

struct Scrubbed {
    std::string text;
    std::int64_t hits = 0;
    friend bool operator==(const Scrubbed&, const Scrubbed&) = default;
};

inline constexpr std::size_t kLineCapBytes = 4096;
inline constexpr std::int64_t kLineCapPrefixBytes = 4077;
inline constexpr std::string_view kLineCapSuffix = "\xE2\x80\xA6[truncated:4KiB]";

// What one line may cost the work meter (text::WorkMeter, whose units stand for time), whatever the line:
// units a byte of the line, and a fixed share a line. A line's scrub stops short of it (lineWorkLimit): by
// an eighth of its share a byte, which leaves what the line's pipeline and the rules' own readers read
// around the patterns' searches (which stop at the limit: text::WorkLimit), and by half its share a line,
// which keeps a short line within what twenty ordinary lines of its length cost. A line stopped there is
// withheld whole, as a line whose search gave up.
inline constexpr std::uint64_t kLineUnitsPerByte = 128, kLineUnitsPerLine = 40'000;
constexpr std::uint64_t lineWorkLimit(std::size_t lineBytes) { return kLineUnitsPerByte / 8 * 7 * lineBytes + kLineUnitsPerLine / 2; }

// No secret key name is longer.
inline constexpr std::size_t kMaxKeyNameBytes = 128;

// The calling protocol on text without sequences: URL sanitizer, passes A, B and D. `features`: the
// text's (scanUTF8).
Scrubbed runTextSteps(std::string text, DiagnosticsScrubberFastScan::UTF8Features features,
                      const DiagnosticsScrubber::EnvironmentAnchors& anchors);
Scrubbed runTextSteps(std::string text, const DiagnosticsScrubber::EnvironmentAnchors& anchors);

// The verdicts on the key names one line met so far (a line of pairs names its keys again and again),
// kept while an object of this class lives on the thread (the line's entry holds one while the line is
// read): no verdict passes from one line to the next, so what a line costs does not hang on the lines
// before it. At most kNamesKept are kept; a search that gave up is never kept. Without one, every name
// is judged afresh.
// What a line's readings may spend on reads of the pairs inside their rules' matches, beyond those rules'
// own searches, in units of work (text::WorkMeter's): made where a line's reading starts, the readings of a
// line of `units` UTF-16 units share one allowance; one made while another is alive adds none. A rule read
// alone has one of its own.
class LinePairReads {
public:
    explicit LinePairReads(std::size_t units);
    ~LinePairReads();
    LinePairReads(const LinePairReads&) = delete;
    LinePairReads& operator=(const LinePairReads&) = delete;

private:
    bool outermost_;
};

class LineNameVerdicts {
public:
    LineNameVerdicts() : outer_(current_) { current_ = this; }
    ~LineNameVerdicts() { current_ = outer_; }
    LineNameVerdicts(const LineNameVerdicts&) = delete;
    LineNameVerdicts& operator=(const LineNameVerdicts&) = delete;

    static LineNameVerdicts* current() { return current_; }
    std::optional<bool> of(std::string_view name) const {
        const auto kept = verdicts_.find(std::string(name));
        return kept == verdicts_.end() ? std::nullopt : std::optional<bool>(kept->second);
    }
    void keep(std::string_view name, bool verdict) {
        if (verdicts_.size() < kNamesKept) verdicts_.emplace(name, verdict);
    }

private:
    static constexpr std::size_t kNamesKept = 256;
    static thread_local LineNameVerdicts* current_;
    LineNameVerdicts* outer_;
    std::unordered_map<std::string, bool> verdicts_;
};

// The matches of a key-value pattern in `wide` as the rules read them: tried only where a key may start
// (a test holds them to the pattern's own search).
std::vector<text::RegexMatch> keyValueMatches(const text::Regex& pattern, std::u16string_view wide);

Scrubbed applyPassA(std::string line, const DiagnosticsScrubber::EnvironmentAnchors& anchors,
                    DiagnosticsScrubberFastScan::UTF8Features features, std::int64_t priorHits);
Scrubbed applyPassB(std::string line, DiagnosticsScrubberFastScan::UTF8Features features, std::int64_t priorHits);
Scrubbed applyPassD(std::string line, DiagnosticsScrubberFastScan::UTF8Features features, std::int64_t priorHits);

// A key that names a credential (3 to 128 bytes, not a known harmless key). A qualified name
// ("spring.datasource.password", "db/password", "vault:token") names one when its whole or its part after
// the last ".", "/" or ":" does.
bool isSecretKeyName(std::string_view key);
// A key name without the "-" and "_" at its edges, which the name pattern reads past.
std::string_view withoutEdges(std::string_view name);
// Whether an ASCII name holds what the pattern of secret names needs (a cheap gate before the pattern).
// `letters` (asciiLetterMask) may hold more letters than the name does.
bool mayMatchAsciiSecretName(std::string_view name, std::uint32_t letters);
// The shell's working folder: the key PWD (any case; the last part of a qualified name) with a value that
// starts a path ("/", "~", "C:\"). It is a path, not a password, though PWD names one elsewhere.
bool isWorkingFolder(std::string_view key, std::string_view value);

// The token after "Bearer", "Basic" or "Digest" (the first of pass D's steps; the line protocol also
// runs it before the URL sanitizer).
std::string applyAuthSchemes(std::string line, DiagnosticsScrubberFastScan::UTF8Features features, std::int64_t& hits);
std::string applyPlainKvRedaction(std::string line, std::int64_t& hits);
// Command-line password flags: "--password value", "-pVALUE" after a database client.
std::string applyPasswordFlags(std::string line, std::int64_t& hits);
std::string applyRandomTokenRedaction(std::string line, std::int64_t& hits);
bool isHighEntropyRandomToken(std::string_view token);
// Runs of the base64 alphabet holding "/" or "+" (a cloud secret key, a key's body): both letter cases,
// classes that change often and varied characters; no digit is required.
std::string applyBase64TokenRedaction(std::string line, std::int64_t& hits);
// The same inside JSON text that writes "/" as "\/".
std::string applyEscapedBase64TokenRedaction(std::string line, std::int64_t& hits);
bool isHighEntropyBase64Token(std::string_view token);

// The longest prefix of at most maxPrefixBytes (0 when negative) that does not end inside a character,
// followed by `suffix`; the text itself when it fits in maxPrefixBytes plus the suffix's length.
std::string truncateUTF8(std::string_view text, std::int64_t maxPrefixBytes, std::string_view suffix);
// Lines over 4096 bytes keep at most 4077 bytes and end with "…[truncated:4KiB]".
std::string truncateLine4KiB(std::string_view line);

// Searches of the rules' patterns made by this process (a test proves clean lines make none).
std::uint64_t patternSearchCount();

}  // namespace qel::DiagnosticsScrubberRules
