#pragma once
// Removes private data from one line: the machine's own paths and names (pass A), other users' home,
// temporary, translocated and volume folders (pass B), credentials of every common form, e-mail
// addresses and long random tokens (pass D), after the URL sanitizer. Each step runs only when the
// line's features say it can match, and a step that finds nothing returns its input unchanged.
// Every replaced match counts one hit. Any thread. A pass whose pattern search gives up throws
// text::RegexSearchFailed; scrubSingleLine (ScrubberLineWindow.h) catches it and fails closed.
//
// Calling protocol (this file's scrubSingleLine and the scrub pipelines): features, URL sanitizer with
// prior count 0, pass A, pass B, pass D, computing the features again after a step that raised the count.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Diagnostics/ScrubberAnchors.h"
#include "Diagnostics/ScrubberFastScan.h"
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

Scrubbed scrubSingleLine(std::string line, const DiagnosticsScrubber::EnvironmentAnchors& anchors, bool enforce4KiBCap);

// The calling protocol on a line already capped: URL sanitizer, passes A, B and D.
Scrubbed runLineSteps(std::string line, const DiagnosticsScrubber::EnvironmentAnchors& anchors);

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
