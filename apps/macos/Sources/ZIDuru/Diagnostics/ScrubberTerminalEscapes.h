#pragma once
// Terminal escape sequences (colour and cursor codes, titles, hyperlinks) in a line to be scrubbed, read
// two ways, and the way back from each: a view of the line with each sequence as one white-space
// character, so no rule takes a sequence's final letter for part of a word; and a view without them, as
// a terminal shows the text, so a secret that sequences split (`grep --color` highlighting part of a
// match) is whole again.
//
// Sequences are read by their grammar (ECMA-48): an introducer, then for a control sequence parameter
// bytes (any number), intermediate bytes and one final byte; for an escape sequence intermediate bytes
// and a final byte; for a control string (OSC, DCS, APC, PM, SOS: titles, hyperlinks) its text up to
// BEL or ST. Introducers are ESC in 7 bits ("ESC [", "ESC ]", ...) or the C1 characters in UTF-8
// (U+009B and its kin); the escape character also counts as strings write it ("\u001b", "\u{1b}",
// "\x{1b}", "\x1b", "\033", "\e", "\E", each escaped once more or not) and as `cat -v` shows it ("^["),
// followed by "[" or "]", or, spelled out in digits, by any control string's opener (a written "\e"
// before any other byte is far more often a folder's name). A control string with no terminator within
// kMaxStringBytes, or that another sequence interrupts, is no string: its introducer alone is the
// sequence and its text stays text, which every rule reads.
//
// A final byte that is a letter or digit is left to the word after it when that word only becomes a
// secret's lead with it (ESC "[" before "AKIA...", ESC before "Bearer"): the sequence then ends before it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qel::ScrubberTerminalEscapes {

// A control string's text longer than this is not taken for one.
inline constexpr std::size_t kMaxStringBytes = 4096;

struct Sequence {
    std::size_t at = 0;      // the blank's offset in the view (where it stood, in a view without them)
    std::string_view bytes;  // the sequence, in the line the view was made from
    std::string_view body;   // a control string's text (a title, a link), empty for other sequences
    bool blank = false;      // it stands as one blank in the view's text
};

struct View {
    std::string text;
    std::vector<Sequence> sequences;
    // A tab when the line holds none (no rule tells it from a blank, and it marks exactly the
    // sequences the scrub left), else a blank.
    char blank = '\t';
};

// Whether the line may hold a sequence (a test that is cheap for lines without any).
bool mayHold(std::string_view line);

// The end of the sequence that starts at `at`, or `at` when none does.
std::size_t sequenceEnd(std::string_view line, std::size_t at);

// The line with a blank for each sequence, from its view without them (whose line must outlive both).
View blanked(const View& stripped);

// The scrubbed view with each sequence back in place of the blank that stood for it; sequences inside
// a replaced part are dropped. In a view of tabs each tab left stands for one sequence; a view of
// blanks gets its sequences back where the text around them is as it was (as restoredAround).
std::string restored(const View& view, std::string_view scrubbed);

// The line without its sequences; each sequence's `at` is the view's offset it stood before. `line` must
// outlive the view.
View stripped(std::string_view line);

// The view without sequences as the rules read it: a blank where a sequence joins a word to the lead of
// a secret after it (an issued key's or a web token's lead, a scheme word, a header's name), which the
// word would hide ("log" ESC "[1m" "eyJ..."), or a key of fixed length to the word after it.
View readable(const View& stripped);

// The scrubbed view, with the sequences back where the scrub left the text around them as it was:
// before its first change and after its last. Those between go with the changed text.
std::string restoredAround(const View& view, std::string_view scrubbed);

// Where two readings of a line disagree, what either took out goes. Readings are compared by the
// pieces of kPieceBytes of the line's text as a terminal shows it that each one's result still shows.
inline constexpr std::size_t kPieceBytes = 8;

class ReadingPieces {
public:
    // `visible`: the line as a terminal shows it.
    explicit ReadingPieces(std::string_view visible);
    // How many of the line's distinct pieces a reading's result (as a terminal shows it) still holds.
    std::size_t keptBy(std::string_view shown) const;
    // Every run of `line`'s shown text that is only covered by pieces of the line that `otherShown` (the
    // other reading's result as a terminal shows it) no longer holds is replaced by `placeholder`, with
    // the sequences inside it. Answers the number of runs replaced.
    std::size_t withholdWhatOtherTookOut(std::string& line, std::string_view otherShown, std::string_view placeholder) const;

private:
    std::vector<std::uint64_t> pieces_;
};

}  // namespace qel::ScrubberTerminalEscapes
