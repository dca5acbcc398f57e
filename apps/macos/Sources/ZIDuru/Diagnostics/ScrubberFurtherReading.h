#pragma once
// A line that holds terminal escape sequences, read every way, and the judgement of what the readings
// find. Promised:
// - Whatever any reading finds goes: the line as a terminal shows it, the same with a blank for each
//   sequence that separates words, and a further reading where the line's bytes may hide a secret from
//   both (a control string's text that ends in a key where it stands, a final letter that only with the
//   text after it leads a secret, a blank where a sequence glues a secret's lead or key name to a word).
// - The result of the reading that kept least of the line is the base; every run of it that another
//   reading took out is withheld too. A line no reading changes comes back byte for byte.
// - Where a control string's end is in doubt (its first terminator written another way than it opened),
//   the line is read again with its strings ended at the first terminator of any writing, and loses what
//   either reading loses.
// - A line without sequences is read once, as text.
// - Work: besides the readings, the control strings' texts are read once each, and the keys before
//   strings whose text may be their value with the text back to the last such string: together one pass
//   over the line's text and its strings' texts, but for the keys' names. A text met again in the line
//   is not read again. The further reading is one more text for the rules, no longer than the line with
//   its strings' texts, however many places it shows them something new: no line fails for its cost.
// Any thread. A search that gives up throws text::RegexSearchFailed, as the rules' passes do.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Diagnostics/ScrubberAnchors.h"
#include "Diagnostics/ScrubberFastScan.h"
#include "Diagnostics/ScrubberRules.h"

namespace qel::DiagnosticsScrubberRules {

// The calling protocol (runLineSteps) of a line already capped, its sequences read every way.
Scrubbed readLineEveryWay(std::string line, const DiagnosticsScrubber::EnvironmentAnchors& anchors);

// What the readings take from the rules (ScrubberRules.cpp).

// No secret key name is longer.
inline constexpr std::size_t kMaxKeyNameBytes = 128;

// The calling protocol on text without sequences: URL sanitizer, passes A, B and D. `features`: the
// text's (scanUTF8).
Scrubbed runTextSteps(std::string text, DiagnosticsScrubberFastScan::UTF8Features features,
                      const DiagnosticsScrubber::EnvironmentAnchors& anchors);
Scrubbed runTextSteps(std::string text, const DiagnosticsScrubber::EnvironmentAnchors& anchors);

// The authorization scheme words and the header names that lead a secret ("bearer", ..., "cookie",
// "authorization"), in small letters; the rules take them in either case.
std::array<std::string_view, 5> schemeAndHeaderWords();

// A key name without the "-" and "_" at its edges, which the name pattern reads past.
std::string_view withoutEdges(std::string_view name);

// Whether an ASCII name holds what the pattern of secret names needs (a cheap gate before the pattern).
// `letters` (asciiLetterMask) may hold more letters than the name does.
bool mayMatchAsciiSecretName(std::string_view name, std::uint32_t letters);

}  // namespace qel::DiagnosticsScrubberRules
