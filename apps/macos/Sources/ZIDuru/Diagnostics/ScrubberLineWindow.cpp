#include "Diagnostics/ScrubberLineWindow.h"

#include <algorithm>
#include <optional>

#include "platform/text/Regex.h"
#include "platform/text/Text.h"

namespace qel::DiagnosticsScrubberLineWindow {
namespace {

using DiagnosticsScrubber::EnvironmentAnchors;
using DiagnosticsScrubberRules::Scrubbed;
namespace Rules = DiagnosticsScrubberRules;

// A rule that could not finish has not shown its text clean; the failure itself is one hit.
constexpr std::int64_t kFailedSearchHits = 1;
// A cut moves back over at most this many continuation bytes to start a character (UTF-8 has at
// most three after a lead byte; invalid text may have more, which decoding replaces anyway).
constexpr std::size_t kMaxContinuationBytes = 3;

std::size_t windowCharacterStart(std::string_view text, std::size_t at) {
    std::size_t cut = std::min(at, text.size());
    for (std::size_t back = 0; back < kMaxContinuationBytes && cut > 0 && cut < text.size() &&
                               (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80;
         ++back) {
        --cut;
    }
    return cut;
}

// The rules on `text`, or nothing when one of their searches gave up.
std::optional<Scrubbed> lineStepsOrFailure(std::string text, const EnvironmentAnchors& anchors) {
    try {
        return Rules::runLineSteps(std::move(text), anchors);
    } catch (const text::RegexSearchFailed&) {
        return std::nullopt;
    }
}

Scrubbed unscannedLine() { return {std::string(kUnscannedLine), kFailedSearchHits}; }

Scrubbed cappedAgain(Scrubbed out) {
    if (out.text.size() > Rules::kLineCapBytes) out.text = Rules::truncateLine4KiB(out.text);
    return out;
}

std::size_t commonPrefixBytes(std::string_view a, std::string_view b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return n;
}

// The kept prefix of a line longer than the cut, always marked as cut.
std::string keptWithSuffix(std::string_view scrubbed) {
    std::string out = Rules::truncateUTF8(scrubbed, Rules::kLineCapPrefixBytes, "");
    out += Rules::kLineCapSuffix;
    return out;
}

// The scrubbed text of the line's first `end` bytes; on a search that gave up, of a shorter window
// that still reaches past the cut by kRetryMarginBytes (`retried` tells).
std::optional<std::string> windowScrub(std::string_view line, std::size_t end, std::size_t cut,
                                       const EnvironmentAnchors& anchors, bool& retried) {
    retried = false;
    if (std::optional<Scrubbed> out = lineStepsOrFailure(text::withReplacements(line.substr(0, end)), anchors)) {
        return std::move(out->text);
    }
    retried = true;
    const std::size_t shorter = windowCharacterStart(line, cut + kRetryMarginBytes);
    if (shorter >= end) return std::nullopt;
    std::optional<Scrubbed> out = lineStepsOrFailure(text::withReplacements(line.substr(0, shorter)), anchors);
    if (!out) return std::nullopt;
    return std::move(out->text);
}

}  // namespace

std::string_view readablePart(std::string_view line) {
    // Past the window's end: the bytes of the character the window may cut, and one to tell the cut.
    constexpr std::size_t kStraddleBytes = 2 * (kMaxContinuationBytes + 1);
    return line.substr(0, kWindowBytes + kStraddleBytes);
}

Scrubbed scrubLongLine(std::string_view line, const EnvironmentAnchors& anchors, std::size_t windowBytes) {
    const std::size_t end = windowCharacterStart(line, windowBytes);
    // Cut, then scrub: the output is made of the kept bytes' scrub only.
    const std::size_t cut = windowCharacterStart(line, static_cast<std::size_t>(Rules::kLineCapPrefixBytes));
    std::optional<Scrubbed> kept = lineStepsOrFailure(text::withReplacements(line.substr(0, cut)), anchors);
    if (!kept) return unscannedLine();
    bool retried = false;
    const std::optional<std::string> window = windowScrub(line, std::max(end, cut), cut, anchors, retried);
    if (!window) return unscannedLine();
    if (retried) kept->hits += kFailedSearchHits;
    // Where the two scrubs part, the kept bytes may end in a piece of a secret that only the window's
    // scrub saw whole: the rest of the kept bytes' scrub goes, and counts one hit.
    const std::size_t agreed = windowCharacterStart(kept->text, commonPrefixBytes(kept->text, *window));
    if (agreed < kept->text.size()) {
        kept->text.resize(agreed);
        kept->hits += 1;
    }
    kept->text = keptWithSuffix(kept->text);
    return std::move(*kept);
}

}  // namespace qel::DiagnosticsScrubberLineWindow

namespace qel::DiagnosticsScrubberRules {

Scrubbed scrubSingleLine(std::string line, const DiagnosticsScrubber::EnvironmentAnchors& anchors, bool enforce4KiBCap) {
    namespace Window = DiagnosticsScrubberLineWindow;
    if (line.empty()) return {std::move(line), 0};
    if (enforce4KiBCap && line.size() > kLineCapBytes) return Window::scrubLongLine(line, anchors, Window::kWindowBytes);
    std::optional<Scrubbed> out = Window::lineStepsOrFailure(std::move(line), anchors);
    if (!out) return Window::unscannedLine();
    return enforce4KiBCap ? Window::cappedAgain(std::move(*out)) : std::move(*out);
}

}  // namespace qel::DiagnosticsScrubberRules
