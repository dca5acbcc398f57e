#pragma once
// How one line meets the rules (DiagnosticsScrubberRules::scrubSingleLine and runLineSteps, declared at the
// end). Above both the rules and the readings: a line is read every way (ScrubberFurtherReading.h),
// which reads a line without terminal escape sequences once, as text (the rules' runTextSteps); the
// line's key-name verdicts are kept while it is read.
//
// - A line within the 4 KiB cut, or any line when the cut is off, is scrubbed whole (and capped again
//   when a replacement lengthened it).
// - A longer line is cut first and its kept bytes (4077) are scrubbed: nothing from past the cut can
//   reach the output, however much the rules shorten the text. A secret that straddles the cut leaves a
//   piece in the kept bytes that its rule may not recognise ("password=Hq7", "sk-proj-Ab"), so the
//   line's first kWindowBytes are scrubbed as well, where such a secret is seen whole: the output is
//   the kept bytes' scrub with the run that reaches the cut withheld where the window's scrub took it
//   out (what the cut may show of such a secret), and nothing before that run. It ends with the cut's
//   suffix.
// - It fails closed: when a rule's search gives up (a pattern out of backtracking stack), the text has
//   not been shown clean; no line fails for what it costs, which is linear in its length.
//   For a line over the cut a window that fails is tried again shorter (the kept bytes and
//   kRetryMarginBytes); a line that fails even so becomes kUnscannedLine. The failure counts one hit.

#include <cstddef>
#include <string>
#include <string_view>

#include "Diagnostics/Scrubber/Rules/ScrubberRules.h"

namespace qel::DiagnosticsScrubberLineWindow {

// The kept 4077 bytes plus 12 KiB, longer than any cookie header, token or URL a log line carries in
// practice (a secret whose lead lies in the kept bytes is matched from its lead however long it is).
inline constexpr std::size_t kWindowBytes = 16 * 1024;
// How far past the cut the shorter window of a retry reaches.
inline constexpr std::size_t kRetryMarginBytes = 4096;
// What a line becomes when a rule could not finish on it.
inline constexpr std::string_view kUnscannedLine = "<redacted:unscanned-line>";

// The bytes of a line that its scrub reads: the whole of a line within the window, else the window and
// a few bytes past it (a character that straddles its end). Pipelines decode and scrub only these, so a
// line costs what its window holds however long it is; the result is the same as for the whole line.
std::string_view readablePart(std::string_view line);

// scrubSingleLine's step for a line over the cut, with the window as a parameter: tests reach the
// fail-closed paths with a window wide enough for a pattern to run out of stack.
DiagnosticsScrubberRules::Scrubbed scrubLongLine(std::string_view line, const DiagnosticsScrubber::EnvironmentAnchors& anchors,
                                                 std::size_t windowBytes);

}  // namespace qel::DiagnosticsScrubberLineWindow

namespace qel::DiagnosticsScrubberRules {

Scrubbed scrubSingleLine(std::string line, const DiagnosticsScrubber::EnvironmentAnchors& anchors, bool enforce4KiBCap);

// The calling protocol on a line already capped. Terminal escape sequences are no part of any word, nor
// of the text: the steps read the line every way (readLineEveryWay), and what any reading finds goes.
Scrubbed runLineSteps(std::string line, const DiagnosticsScrubber::EnvironmentAnchors& anchors);

}  // namespace qel::DiagnosticsScrubberRules
