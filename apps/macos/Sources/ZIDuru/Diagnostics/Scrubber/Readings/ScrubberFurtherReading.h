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
//   is not read again. The further reading is one more text for the rules (two where it shows a final
//   letter with a blank before it), no longer than the line with its strings' texts, however many places
//   it shows them something new: no line fails for its cost.
// Any thread. A search that gives up throws text::RegexSearchFailed, as the rules' passes do.

#include <string>

#include "Diagnostics/Scrubber/Rules/ScrubberAnchors.h"
#include "Diagnostics/Scrubber/Rules/ScrubberRules.h"

namespace qel::DiagnosticsScrubberRules {

// A line already capped, its sequences read every way (the rules' runTextSteps on each reading).
Scrubbed readLineEveryWay(std::string line, const DiagnosticsScrubber::EnvironmentAnchors& anchors);

}  // namespace qel::DiagnosticsScrubberRules
