#include "Diagnostics/Scrubber/Readings/ScrubberLineWindow.h"

#include <algorithm>
#include <optional>

#include "Diagnostics/Scrubber/Readings/ScrubberFurtherReading.h"
#include "Diagnostics/Scrubber/Sequences/ScrubberTerminalEscapes.h"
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

namespace TE = ScrubberTerminalEscapes;

// What the cut may show of a secret the window's scrub saw whole, withheld from the kept bytes' scrub:
// the run of the kept bytes that reaches the cut and that the window's scrub took out, all of it, however
// far back it goes ("password=Hq7" before the cut, whose value the window shows whole; a quoted value or a
// cookie header the cut splits, which the window takes whole; take-outs one after another before them,
// which may be one secret as the window read it). Nothing before that run: the two scrub the same text up
// to the cut, but a line's readings weigh all the text they read, so the scrubs may part anywhere (a
// reading's find placed differently, a blank where a sequence stood), which is no sign of a secret the
// cut splits. By place, not by text: a copy of the secret cut where the window ends still shows its
// first pieces, which are not the ones the cut leaves in the kept bytes. `keptBytes` and `windowBytes`:
// the texts scrubbed. Answers the runs withheld.
std::size_t withholdWhatTheWindowTookOut(std::string& keptScrub, std::string_view keptBytes, std::string_view windowBytes,
                                         std::string_view windowScrub) {
    const TE::View kept = TE::stripped(keptBytes);
    const std::vector<std::string_view> keptStrings = TE::stringsOf(kept);
    const TE::View window = TE::stripped(windowScrub);
    // The window's scrub as readings are compared: with the text of any string its result made.
    const std::optional<std::string> windowRead = TE::textWithNewStrings(window, TE::stringsOf(TE::stripped(windowBytes)));
    const std::string_view windowShown = windowRead ? std::string_view(*windowRead) : std::string_view(window.text);
    return TE::withholdWhatOtherTookOutAtTheEnd(keptScrub, kept.text, windowShown, "<redacted>", keptStrings);
}

// The kept prefix of a line longer than the cut, always marked as cut.
std::string keptWithSuffix(std::string_view scrubbed) {
    std::string out = Rules::truncateUTF8(scrubbed, Rules::kLineCapPrefixBytes, "");
    out += Rules::kLineCapSuffix;
    return out;
}

// The line's first `end` bytes as the rules read them and their scrub; on a search that gave up, a
// shorter window's that still reaches past the cut by kRetryMarginBytes (`retried` tells).
struct WindowScrub {
    std::string bytes;
    std::string scrubbed;
};

std::optional<WindowScrub> windowScrub(std::string_view line, std::size_t end, std::size_t cut, const EnvironmentAnchors& anchors,
                                       bool& retried) {
    retried = false;
    std::string bytes = text::withReplacements(line.substr(0, end));
    if (std::optional<Scrubbed> out = lineStepsOrFailure(bytes, anchors)) return WindowScrub{std::move(bytes), std::move(out->text)};
    retried = true;
    const std::size_t shorter = windowCharacterStart(line, cut + kRetryMarginBytes);
    if (shorter >= end) return std::nullopt;
    bytes = text::withReplacements(line.substr(0, shorter));
    std::optional<Scrubbed> out = lineStepsOrFailure(bytes, anchors);
    if (!out) return std::nullopt;
    return WindowScrub{std::move(bytes), std::move(out->text)};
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
    const std::string keptBytes = text::withReplacements(line.substr(0, cut));
    std::optional<Scrubbed> kept = lineStepsOrFailure(keptBytes, anchors);
    if (!kept) return unscannedLine();
    bool retried = false;
    const std::optional<WindowScrub> window = windowScrub(line, std::max(end, cut), cut, anchors, retried);
    if (!window) return unscannedLine();
    if (retried) kept->hits += kFailedSearchHits;
    // The kept bytes may end in a piece of a secret that only the window's scrub saw whole: what that
    // scrub took out of them goes, each run one hit.
    kept->hits += static_cast<std::int64_t>(withholdWhatTheWindowTookOut(kept->text, keptBytes, window->bytes, window->scrubbed));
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

Scrubbed runLineSteps(std::string line, const DiagnosticsScrubber::EnvironmentAnchors& anchors) {
    const LineNameVerdicts names;
    const LinePairReads pairReads(line.size());
    return readLineEveryWay(std::move(line), anchors);
}

}  // namespace qel::DiagnosticsScrubberRules
