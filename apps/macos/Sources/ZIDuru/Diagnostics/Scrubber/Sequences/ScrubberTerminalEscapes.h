#pragma once
// Terminal escape sequences (colour and cursor codes, titles, hyperlinks) in a line to be scrubbed, the
// views of the line the rules read, and the way back from each: the line without them, exactly as a
// terminal shows it, so a secret that sequences split (`grep --color` highlighting part of a match) is
// whole again; the same with one white-space character for each sequence, so no rule takes a
// sequence's final letter for part of a word; and further views that show chosen sequences' text,
// final letter or a blank.
//
// Sequences are read by their grammar (ECMA-48): an introducer, then for a control sequence parameter
// bytes (any number), intermediate bytes and one final byte; for an escape sequence intermediate bytes
// and a final byte; for a control string (OSC, DCS, APC, PM, SOS: titles, hyperlinks) its text up to
// BEL or ST. Introducers are ESC in 7 bits ("ESC [", "ESC ]", ...) or the C1 characters in UTF-8
// (U+009B and its kin); the escape character also counts as strings write it ("\u001b", "\u{1b}",
// "\u{001b}", "\x{1b}", "\x{001b}", "\x1b", "\033", "\e", "\E", each escaped once more or not) and as
// `cat -v` shows it ("^["), followed by "[" or "]", or, spelled out in digits, by any control string's
// opener (a written "\e" before any other byte is far more often a folder's name); the 8-bit CSI also
// as an ASCII-only writer spells it ("\u009b"). A control string ends only at a terminator written as
// its introducer writes the escape character: one opened by ESC or a C1 control at BEL, ESC "\" or ST as
// bytes (the "\a" of "C:\Users\annabel" is its text, as a terminal reads it); a written one at BEL or ST
// written in its notation ("\u0007" after "\u001b", "\a" after "\e") at its level of escaping, its ST
// taking one backslash as the text writes one ("\u001B\\" before a path's "\mkowalski"), `cat -v`'s
// ("^[\") one. A control string with no such terminator within kMaxStringBytes is no string: its
// introducer alone is the sequence and its text stays text, which every rule reads. Where a terminator
// written another way comes first, the string's end is in doubt, and a second reading ends it there
// (StringsEndAtAnyTerminator); so it is where the reading may differ in other ways (a string never
// ended, "\e" or "^[" before a control string's other openers, a BEL inside tmux's passthrough,
// backslashes after `cat -v`'s ST, which tells no level of escaping: "^[\\" in a JSON string).
//
// Where a sequence ends follows from the grammar alone, as a terminal reads it: an ESC interrupts an
// unfinished sequence (which ends before it), CAN and SUB abort one, C0 controls and DEL inside one are
// executed or ignored and it goes on. A control string that another sequence, CAN or SUB interrupts is
// no string (its text is read as text, which fails closed: a terminal would drop it).
// tmux's passthrough (a DCS string "tmux;" with each escape character doubled the string's way; another
// string whose text starts so is none) is one string, whose text is what it passes (after "tmux;"). What the text means (a secret's lead, a key's
// name) is no concern of this reader: the rules choose, sequence by sequence, how a further reading
// shows it (shownWith).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Diagnostics/Scrubber/Sequences/ReusedBlocks.h"

namespace qel::ScrubberTerminalEscapes {

// A control string's text longer than this is not taken for one.
inline constexpr std::size_t kMaxStringBytes = 4096;

struct Sequence {
    Sequence() = default;
    // Made in place from its fields: a record made empty and then filled costs twice the stores.
    Sequence(std::size_t place, std::string_view sequenceBytes, std::string_view stringText, std::size_t shownWidth)
        : at(place), bytes(sequenceBytes), body(stringText), width(shownWidth) {}

    std::size_t at = 0;      // the blank's offset in the view (where it stood, in a view without them)
    std::string_view bytes;  // the sequence, in the line the view was made from
    std::string_view body;   // a control string's text (a title, a link), empty for other sequences
    std::size_t width = 0;   // bytes of the view's text from `at` that stand for it (a blank, its text)
};

// A view's text, its block kept for the thread's next line as the sequence lists' are: a coloured line's
// views are each as long as the line, and freed at the heap's top line after line they would be faulted
// in again page by page.
using Text = std::basic_string<char, std::char_traits<char>, ReusedBlocks::Allocator<char>>;

struct View {
    Text text;
    // A line dense with sequences lists thousands of them for each view of it.
    std::vector<Sequence, ReusedBlocks::Allocator<Sequence>> sequences;
    // How many of them are control strings (with a `body`): a line without any skips each pass that
    // only reads strings.
    std::size_t strings = 0;
    // A tab when the line holds none (no rule tells it from a blank, and it marks exactly the
    // sequences the scrub left), else a blank.
    char blank = '\t';
};

// A control string whose first terminator is written another way than its introducer ("\e]0;t\x07",
// ESC "]0;" before a path's "\a"), or is ESC "\" whose backslash also starts a written sequence (ESC
// before "\u001b[1m"), ends in doubt: at its own terminator (or nowhere, its text read as
// text), or there. While one of these lives on the thread, the sequence reader ends every string at the
// first terminator it meets, however written (BEL or ST as bytes, as C1 controls, as `cat -v` shows
// them, or written in any notation at any level of escaping), a BEL inside tmux's passthrough too, which
// also passes an escape character written twice a level of escaping lower or higher than its
// introducer (a path's backslash beside the introducer changes its level); takes "\e", "\E" and "^[" to
// open every kind of control string, as a spelled-out escape character does (the line's own reading
// takes them for a folder's name before any but "]"); and reads a string that never ends as its
// introducer and what precedes its text (an OSC's number, the clipboard's selections, a DCS's
// parameters and final byte, "tmux;"), its text read on as the line's: a second reading of such a line,
// whose finds the line loses too.
class StringsEndAtAnyTerminator {
public:
    StringsEndAtAnyTerminator();
    ~StringsEndAtAnyTerminator();
    StringsEndAtAnyTerminator(const StringsEndAtAnyTerminator&) = delete;
    StringsEndAtAnyTerminator& operator=(const StringsEndAtAnyTerminator&) = delete;

private:
    bool before_;
};

// What the reader's work counts on the work meters (text::WorkMeter): a byte read or written one unit,
// and each sequence listed, placed or weighed what making its record costs.
inline constexpr std::uint64_t kUnitsPerSequence = 4;

// Whether a control string of the line ends elsewhere when every terminator ends it (one pass over the
// line, a second only where a string opens).
bool stringEndsInDoubt(std::string_view line);

// The line as a terminal shows it with the text of every control string in place of the string (its
// opening and terminator left out), as the readings of a line whose string ends are in doubt compare.
std::string textWithEveryString(std::string_view line);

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
// The same, and in `blankedText` its text with a blank for each sequence (the text `blanked` gives), for
// a reading that may find nothing and so needs no sequence's place.
View stripped(std::string_view line, Text& blankedText);

// A sequence's intermediate bytes and final byte when that is an ASCII letter (which, with them, could
// also start what a secret starts with: "ESC [/U" before "sers/ann/"), or its intermediate bytes alone
// where an escape, CAN or SUB ended it before its final byte ("CSI /" before ESC "(B" and "Users/ann/");
// else nothing. Asked of every sequence of a line, so defined here.
inline std::string_view finalBytes(const Sequence& sequence) {
    if (!sequence.body.empty() || sequence.bytes.size() < 2) return {};
    // Read through pointers: most sequences end in a letter after a parameter byte, and the checked
    // accessors would cost as much as that.
    const char* const first = sequence.bytes.data();
    const char* end = first + sequence.bytes.size();
    const auto intermediate = [](char c) { return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x2F; };
    if (end[-1] == '\x18' || end[-1] == '\x1A') --end;
    const auto folded = static_cast<unsigned char>(end[-1] | 0x20);
    const bool letter = folded >= 'a' && folded <= 'z';
    if (!letter && !intermediate(end[-1])) return {};
    const char* from = end - (letter ? 1 : 0);
    while (from - first > 1 && intermediate(from[-1])) --from;
    return {from, static_cast<std::size_t>(end - from)};
}

// How a further reading shows one sequence, in this order: the backslashes it took, its control
// string's text, a blank, the last `finalBytes` of its finalBytes(), the last backslash it took (the
// other readings show none of them).
struct Shown {
    // A written sequence escaped once more takes the backslashes before its own for its own; they may
    // also be a folder's separator ("C:\Users\" before "\u001b[1m", "C:\\" before "\u001b[1m" and
    // "Users\\"): shown, as many as stand first (no more than the sequence took).
    std::uint32_t backslashes = 0;
    bool body = false;
    bool blank = false;
    std::uint32_t finalBytes = 0;
    // A written ST whose escape character takes one backslash after it may take two ("\e\\"), the
    // second a folder's separator ("C:\Users" before "\e]0;t\e\" and "\ann"): shown, it stands last.
    bool lastBackslash = false;
};

// The letter that opens a control string just before its text (a device control string's "P"), or none.
inline char openerLetter(const Sequence& sequence) {
    if (sequence.body.empty() || sequence.body.data() == sequence.bytes.data()) return 0;
    const char before = sequence.body.data()[-1];
    return (before >= 'A' && before <= 'Z') || (before >= 'a' && before <= 'z') ? before : 0;
}

// Whether the sequence is a written one escaped once more ("\\u001b[1m"), whose first backslash may
// belong to the text before it.
inline bool escapedOnceMore(const Sequence& sequence) {
    return sequence.bytes.size() >= 2 && sequence.bytes[0] == '\\' && sequence.bytes[1] == '\\';
}

// Whether the sequence ends in two backslashes (a written ST: "\e\\", "\u001b\\"), whose last may be
// the text's.
inline bool endsInTwoBackslashes(const Sequence& sequence) {
    return sequence.bytes.size() >= 3 && sequence.bytes.ends_with("\\\\");
}

// The line without its sequences but what `how` (one for each of the stripped view's sequences) shows
// of each; each sequence's `at` and `width` cover what stands for it.
View shownWith(const View& stripped, const std::vector<Shown>& how);

// The scrubbed view, with the sequences back where the scrub left the text around them as it was:
// before its first change and after its last (what stands for a sequence unchanged too). Those
// between go with the changed text.
std::string restoredAround(const View& view, std::string_view scrubbed);

// The control strings of a view, each whole as its line holds it, in byte order.
std::vector<std::string_view> stringsOf(const View& view);

// The text of a reading's result as readings are compared, or nothing when it holds no control string
// that is not among `known` (stringsOf the line read): what a terminal shows, with the text of each
// such string and its terminator as a terminal shows it where no string opens (a BEL stays, ST is a
// sequence), as in the line read. A reading's result can make a string of text the line shows (an
// escape that kept "ESC ]0;" from opening one went with a part the reading redacted): a terminal hides
// it, but whoever reads the file still reads it.
std::optional<std::string> textWithNewStrings(const View& view, const std::vector<std::string_view>& known);

// Where two readings of a line disagree, what either took out goes. Readings are compared by the
// pieces of kPieceBytes of the line's text as a terminal shows it that each one's result still shows.
inline constexpr std::size_t kPieceBytes = 8;

// The distinct pieces of kPieceBytes of a text, which must outlive the set.
class PieceSet {
public:
    explicit PieceSet(std::string_view text);
    bool holds(std::uint64_t piece) const;
    // How many of `other`'s pieces this set holds.
    std::size_t heldOf(const PieceSet& other) const;

private:
    std::size_t slotOf(std::uint64_t piece) const;

    std::string_view text_;
    std::vector<std::uint32_t> slots_;  // a piece's offset in the text plus one, 0 for none
    unsigned shift_ = 0;
};

class ReadingPieces {
public:
    // `visible`: the line as a terminal shows it.
    explicit ReadingPieces(std::string_view visible);
    // How many of the line's distinct pieces a reading's result still holds.
    std::size_t keptBy(const PieceSet& shown) const;
    // Every run of `line`'s text that is only covered by pieces of the line that `otherShown` (the other
    // reading's result as readings are compared, textWithNewStrings) no longer holds is replaced by
    // `placeholder`, with the sequences inside it. `line`'s text holds the text of its strings that are
    // not among `known`, each followed by its terminator as a terminal shows it alone (as
    // textWithNewStrings reads it): each string's opening stands where its text starts and its
    // terminator where its text ends, in place of what shows it. Answers the number of runs replaced.
    std::size_t withholdWhatOtherTookOut(std::string& line, const PieceSet& otherShown, std::string_view placeholder,
                                         const std::vector<std::string_view>& known) const;

private:
    PieceSet pieces_;
};

// As ReadingPieces::withholdWhatOtherTookOut, by place rather than by text, and only at the end of the
// text read: `read` (the text the line's scrub read, as readings compare it) is the start of a longer
// text that the other scrub read (`otherShown`: its result as readings compare it), and what the other
// scrub took out of the run of `read` that reaches its end goes, as a secret there may run on past it;
// what the other scrub took out before that run stays as the line's scrub left it. A piece of `read`
// counts as kept by a scrub only where it stands in order in what the scrub left, so a copy of it
// elsewhere (a secret's piece that a later copy, cut where the other scrub's text ends, still shows)
// does not keep it.
std::size_t withholdWhatOtherTookOutAtTheEnd(std::string& line, std::string_view read, std::string_view otherShown, std::string_view placeholder,
                                             const std::vector<std::string_view>& known);

}  // namespace qel::ScrubberTerminalEscapes
