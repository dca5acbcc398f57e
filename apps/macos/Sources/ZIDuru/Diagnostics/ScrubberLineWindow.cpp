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

std::size_t commonSuffixBytes(std::string_view a, std::string_view b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
    return n;
}

// Drops what the rules left unchanged at the window's end (at most kWindowTailBytes): a secret the end
// cut short may be in it. A placeholder at the end means a rule took the text up to the end: it stays.
void dropUnrecognisedTail(std::string& scrubbed, std::string_view window) {
    const std::size_t drop = std::min(commonSuffixBytes(scrubbed, window), kWindowTailBytes);
    scrubbed.resize(windowCharacterStart(scrubbed, scrubbed.size() - drop));
}

// The kept prefix of a line longer than the cut, always marked as cut.
std::string keptWithSuffix(std::string_view scrubbed) {
    std::string out = Rules::truncateUTF8(scrubbed, Rules::kLineCapPrefixBytes, "");
    out += Rules::kLineCapSuffix;
    return out;
}

// The order of the rules without the window: cut, then scrub.
Scrubbed cutThenScrub(std::string_view line, const EnvironmentAnchors& anchors) {
    std::optional<Scrubbed> out = lineStepsOrFailure(Rules::truncateLine4KiB(line), anchors);
    if (!out) return unscannedLine();
    out->hits += kFailedSearchHits;
    return cappedAgain(std::move(*out));
}

}  // namespace

Scrubbed scrubLongLine(std::string_view line, const EnvironmentAnchors& anchors, std::size_t windowBytes) {
    const std::size_t end = windowCharacterStart(line, windowBytes);
    if (end == line.size()) {
        std::optional<Scrubbed> whole = lineStepsOrFailure(std::string(line), anchors);
        return whole ? cappedAgain(std::move(*whole)) : cutThenScrub(line, anchors);
    }
    const std::string window = text::withReplacements(line.substr(0, end));
    std::optional<Scrubbed> out = lineStepsOrFailure(window, anchors);
    if (!out) return cutThenScrub(line, anchors);
    dropUnrecognisedTail(out->text, window);
    out->text = keptWithSuffix(out->text);
    return std::move(*out);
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
