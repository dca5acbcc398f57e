#pragma once
// Terminal escape sequences (colour and cursor codes) in a line to be scrubbed, read two ways, and the
// way back from each: a view of the line with each sequence as one white-space character, so no rule
// takes a sequence's final letter for part of a word; and a view without them, as a terminal shows the
// text, so a secret that sequences split (`grep --color` highlighting part of a match) is whole again. A sequence holds only its introducer, digits, marks and one final byte, never text; the
// string-carrying ones (titles, hyperlinks) are left in the line as they are. A sequence whose escape
// character is written as a string writes it ("\u001b[1m" in JSON text) counts the same.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qel::ScrubberTerminalEscapes {

struct Sequence {
    std::size_t at = 0;     // the blank's offset in the view
    std::string_view bytes;  // the sequence, in the line the view was made from
};

struct View {
    std::string text;
    std::vector<Sequence> sequences;
    // A tab when the line holds none (no rule tells it from a blank, and it marks exactly the
    // sequences the scrub left), else a blank.
    char blank = '\t';
};

// Whether the line holds a sequence: the escape character itself, or as a string writes it
// ("\u001b[", "\x1b[", "\033[", "\e[") followed by the rest of a sequence.
bool mayHold(std::string_view line);

// The end of the sequence that starts at `at`, or `at` when none does.
std::size_t sequenceEnd(std::string_view line, std::size_t at);

// `line` must outlive the view.
View blanked(std::string_view line);

// The scrubbed view with each sequence back in place of the tab that stood for it; sequences inside
// a replaced part are dropped. A view of blanks (the line held a tab) comes back as it is.
std::string restored(const View& view, std::string_view scrubbed);

// The line without its sequences; each sequence's `at` is the view's offset it stood before.
View stripped(std::string_view line);

// The scrubbed view without sequences, with the sequences back where the scrub left the text around
// them as it was: before its first change and after its last. Those between go with the changed text.
std::string restoredAround(const View& view, std::string_view scrubbed);

}  // namespace qel::ScrubberTerminalEscapes
