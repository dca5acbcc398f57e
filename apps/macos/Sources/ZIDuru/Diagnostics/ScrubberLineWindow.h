#pragma once
// How one line meets the rules (DiagnosticsScrubberRules::scrubSingleLine, defined beside this header):
//
// - A line within the 4 KiB cut, or any line when the cut is off, is scrubbed whole (and capped again
//   when a replacement lengthened it).
// - A longer line is scrubbed before it is cut, so that no secret straddling the cut leaves a part
//   behind, but never whole: only its first kWindowBytes, what is kept (4077 bytes) plus a margin
//   longer than any secret form, so a secret that starts in the kept bytes is seen whole or from its
//   lead. The window's end may cut a secret short of what its rule needs; if the scrub shortened the
//   text so much that such a piece could reach into the kept bytes, the text the rules left unchanged
//   at the window's end (at most kWindowTailBytes) goes. The kept bytes end with the cut's suffix.
// - It fails closed: when a rule's search gives up (a pattern out of backtracking stack), the text has
//   not been shown clean. A line over the cut is then cut first and scrubbed after; a line that fails
//   even so becomes kUnscannedLine. The failure counts one hit.

#include <cstddef>
#include <string_view>

#include "Diagnostics/ScrubberRules.h"

namespace qel::DiagnosticsScrubberLineWindow {

// The kept 4077 bytes plus 12 KiB, longer than any cookie header, token or URL a log line carries in
// practice (a secret whose lead lies in the kept bytes is matched from its lead however long it is).
inline constexpr std::size_t kWindowBytes = 16 * 1024;
// The longest piece of a secret that the window's end can leave unrecognised: a quoted key-value
// value of 512 characters of up to 3 bytes with its key, an address, a run short of a token.
inline constexpr std::size_t kWindowTailBytes = 4096;
// What a line becomes when a rule could not finish on it.
inline constexpr std::string_view kUnscannedLine = "<redacted:unscanned-line>";

// scrubSingleLine's step for a line over the cut, with the window as a parameter: tests reach the
// fail-closed paths with a window wide enough for a pattern to run out of stack.
DiagnosticsScrubberRules::Scrubbed scrubLongLine(std::string_view line, const DiagnosticsScrubber::EnvironmentAnchors& anchors,
                                                 std::size_t windowBytes);

}  // namespace qel::DiagnosticsScrubberLineWindow
