#include "Diagnostics/Scrubber/Sequences/ScrubberTerminalEscapes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/text/Regex.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qel::ScrubberTerminalEscapes {
namespace {

// Charges the work of reading or writing `bytes` bytes and handling `sequences` sequences to the work
// meters (text::WorkMeter).
void chargeReading(std::size_t bytes, std::size_t sequences) { text::WorkMeter::charge(bytes + kUnitsPerSequence * sequences); }

constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kBell = 0x07;
constexpr unsigned char kCancel = 0x18;
constexpr unsigned char kSubstitute = 0x1A;
// The UTF-8 lead byte of the C1 controls U+0080 to U+009F.
constexpr unsigned char kC1Lead = 0xC2;
constexpr unsigned char kC1StringTerminator = 0x9C;
// Bytes a sequence may start with: ESC, a backslash (the escape character as a string writes it), "^"
// (as `cat -v` shows it) and the lead byte of a C1 control.
constexpr std::string_view kOpeners = "\x1b\\^\xC2";
// The escape character as strings write it, after their backslash, and BEL written the same way (by
// its code in the same notation, or by its letter after the escape's letter): a control string opened
// with one ends only at a terminator written so.
struct WrittenEscape {
    std::string_view name;
    std::array<std::string_view, 2> bells;
};
constexpr std::array<WrittenEscape, 15> kWrittenEscapes = {{
    {"u001b", {"u0007"}},
    {"u001B", {"u0007"}},
    {"u{1b}", {"u{7}", "u{07}"}},
    {"u{1B}", {"u{7}", "u{07}"}},
    {"u{001b}", {"u{0007}"}},
    {"u{001B}", {"u{0007}"}},
    {"x{1b}", {"x{7}", "x{07}"}},
    {"x{1B}", {"x{7}", "x{07}"}},
    {"x{001b}", {"x{0007}"}},
    {"x{001B}", {"x{0007}"}},
    {"x1b", {"x07"}},
    {"x1B", {"x07"}},
    {"033", {"007"}},
    {"e", {"a"}},
    {"E", {"a"}},
}};
// The 8-bit CSI as strings write it, after their backslash.
constexpr std::array<std::string_view, 2> kWrittenCsis = {"u009b", "u009B"};
// What tmux's passthrough string starts with.
constexpr std::string_view kPassthrough = "tmux;";
constexpr std::array<bool, 256> kIsOpener = [] {
    std::array<bool, 256> table{};
    for (char c : kOpeners) table[static_cast<unsigned char>(c)] = true;
    return table;
}();
bool isOpener(char c) { return kIsOpener[static_cast<unsigned char>(c)]; }

#if defined(__SSE2__)
// Which of sixteen bytes are openers (each one all ones).
__m128i openersIn(__m128i bytes) {
    static_assert(kOpeners.size() == 4);
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(kOpeners[0]))), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kOpeners[1]))),
                        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kOpeners[2])), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(kOpeners[3])))));
}
#endif

// How many openers the line holds, sixteen bytes at a time where the machine compares them so.
std::size_t openerCount(std::string_view line) {
    std::size_t count = 0, i = 0;
#if defined(__SSE2__)
    // Each byte lane counts its openers (a match is -1) for at most 255 blocks; the lanes are then summed.
    __m128i sums = _mm_setzero_si128();
    while (i + 16 <= line.size()) {
        __m128i lanes = _mm_setzero_si128();
        for (std::size_t blocks = std::min<std::size_t>((line.size() - i) / 16, 255); blocks > 0; --blocks, i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + i));
            lanes = _mm_sub_epi8(lanes, openersIn(bytes));
        }
        sums = _mm_add_epi64(sums, _mm_sad_epu8(lanes, _mm_setzero_si128()));
    }
    count = static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) + static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
    for (; i < line.size(); ++i) count += isOpener(line[i]) ? 1 : 0;
    return count;
}

// The first opener at or after `from`, or npos.
std::size_t nextOpener(std::string_view line, std::size_t from) {
    for (std::size_t i = from; i < line.size(); ++i) {
        if (isOpener(line[i])) return i;
    }
    return std::string_view::npos;
}

bool between(unsigned char b, unsigned char low, unsigned char high) { return b >= low && b <= high; }

unsigned char byteAt(std::string_view line, std::size_t i) { return i < line.size() ? static_cast<unsigned char>(line[i]) : 0; }

// The bytes a written escape character or CSI starts with after its backslash: most backslashes (a
// path's, a written line break's, ST's) start none, and are passed at once.
constexpr std::array<bool, 256> kWrittenNameStarts = [] {
    std::array<bool, 256> table{};
    for (const WrittenEscape& escape : kWrittenEscapes) table[static_cast<unsigned char>(escape.name[0])] = true;
    for (std::string_view csi : kWrittenCsis) table[static_cast<unsigned char>(csi[0])] = true;
    return table;
}();
bool mayStartWrittenName(std::string_view line, std::size_t at) {
    return at + 1 < line.size() && kWrittenNameStarts[static_cast<unsigned char>(line[at + 1])];
}

// After a backslash at `at`: the end of the name in `names` that follows it, or `at`.
template <std::size_t N>
std::size_t writtenEnd(std::string_view line, std::size_t at, const std::array<std::string_view, N>& names) {
    if (!mayStartWrittenName(line, at)) return at;
    for (std::string_view name : names) {
        if (name[0] != line[at + 1]) continue;
        if (line.substr(at + 1, name.size()) == name) return at + 1 + name.size();
    }
    return at;
}

// After a backslash at `at`: the index in kWrittenEscapes of the escape character written after it, or
// kWrittenEscapes.size() when there is none.
std::size_t writtenEscapeAt(std::string_view line, std::size_t at) {
    if (!mayStartWrittenName(line, at)) return kWrittenEscapes.size();
    // Names are compared only where their first letter is there ("\\e" is asked of on every written
    // sequence of a coloured line).
    const char first = line[at + 1];
    for (std::size_t i = 0; i < kWrittenEscapes.size(); ++i) {
        const std::string_view name = kWrittenEscapes[i].name;
        if (name[0] == first && line.substr(at + 1, name.size()) == name) return i;
    }
    return kWrittenEscapes.size();
}

// The end of the escape character at `at` (itself, written after a backslash, or as "^["), or `at`.
// `written` tells whether it was spelled out.
std::size_t escapeCharacterEnd(std::string_view line, std::size_t at, bool& written) {
    written = false;
    const unsigned char b = byteAt(line, at);
    if (b == kEscape) return at + 1;
    written = true;
    if (b == '\\') {
        const std::size_t index = writtenEscapeAt(line, at);
        return index < kWrittenEscapes.size() ? at + 1 + kWrittenEscapes[index].name.size() : at;
    }
    if (b == '^' && byteAt(line, at + 1) == '[') return at + 2;
    return at;
}

// Whether a control string opens after ESC (7 bits): OSC "]", DCS "P", SOS "X", PM "^", APC "_".
bool opensString(unsigned char b) { return b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_'; }

// Whether the escape character from `at` to `escape` is spelled out by its code ("\u001b", "\x1b", "\033").
bool spelledAt(std::string_view line, std::size_t at, std::size_t escape) { return byteAt(line, at) == '\\' && escape - at > 2; }

// Whether a StringsEndAtAnyTerminator lives on this thread.
thread_local bool tStringsEndAtAnyTerminator = false;

// Whether "\e", "\E" or "^[" (the escape character written by a letter or as `cat -v` shows it) opens
// a control string other than OSC at `at`: far more often a folder's name ("C:\eXports", "\EPSON"), which
// the line's own reading keeps, but a terminal's too, which the reading with every terminator ending a
// string reads.
bool letterStringOpenerAt(std::string_view line, std::size_t at) {
    bool written = false;
    const std::size_t escape = escapeCharacterEnd(line, at, written);
    if (escape == at || !written || spelledAt(line, at, escape)) return false;
    const unsigned char next = byteAt(line, escape);
    return next != ']' && opensString(next);
}

// Whether the escape character, written, and a sequence's next byte start at `at`. A spelled-out escape
// character ("\u001b", not "\e" or "^[") opens any control string, as ESC does; "\e" and "^[" open only
// "]", but in the reading with every terminator ending a string, where they open any.
bool writtenIntroducerAt(std::string_view line, std::size_t at) {
    bool written = false;
    const std::size_t escape = escapeCharacterEnd(line, at, written);
    if (escape == at || !written) return false;
    const unsigned char next = byteAt(line, escape);
    return next == '[' || next == ']' || ((spelledAt(line, at, escape) || tStringsEndAtAnyTerminator) && opensString(next));
}

// Bytes a terminal executes or ignores inside a sequence, which goes on after them: C0 controls but
// ESC, CAN and SUB, and DEL.
bool executedInside(unsigned char b) { return (b < 0x20 && b != kEscape && b != kCancel && b != kSubstitute) || b == 0x7F; }

// From `from` (after the introducer that starts at `at`): intermediate bytes and one final byte from
// `lowestFinal` up, parameter bytes before them when `parameters`. An ESC interrupts the sequence, which
// ends before it; CAN and SUB abort it and end it; an unfinished one at the line's end is no sequence.
std::size_t finalEnd(std::string_view line, std::size_t at, std::size_t from, bool parameters, unsigned char lowestFinal) {
    std::size_t i = from;
    const auto skip = [&](unsigned char low, unsigned char high) {
        while (i < line.size() && (between(byteAt(line, i), low, high) || executedInside(byteAt(line, i)))) ++i;
    };
    if (parameters) skip(0x30, 0x3F);
    skip(0x20, 0x2F);
    if (i >= line.size()) return at;
    const unsigned char b = byteAt(line, i);
    if (b == kEscape) return i;
    if (b == kCancel || b == kSubstitute) return i + 1;
    if (!between(b, lowestFinal, 0x7E)) return at;
    // A backslash or caret that writes the escape character of the next sequence is not this one's final
    // byte: this one ends before it ("\e[" before "\u001b[1m", ESC "[" before "^[[m").
    if ((b == '\\' || b == '^') && writtenIntroducerAt(line, i)) return i;
    return i + 1;
}

// Whether a written sequence starts at `at`, as sequenceAt reads one: the 8-bit CSI written out, a
// spelled-out escape character before any byte, "\e" or "^[" before "[" or "]".
bool writtenSequenceStarts(std::string_view line, std::size_t at) {
    if (byteAt(line, at) == '\\' && writtenEnd(line, at, kWrittenCsis) != at) return true;
    bool written = false;
    const std::size_t escape = escapeCharacterEnd(line, at, written);
    if (escape == at || !written) return false;
    return spelledAt(line, at, escape) || byteAt(line, escape) == '[' || byteAt(line, escape) == ']';
}

// The end of a `cat -v` ST whose backslash is at `at`, read with every terminator ending a string:
// `cat -v` tells no level of escaping, so the backslashes after it are the ST's too, as a text escaped
// once or more writes one ("^[\\" in a JSON string), but one that writes the next sequence's escape
// character ("^[\" before "\u001b[1m").
std::size_t caretStEnd(std::string_view line, std::size_t at) {
    constexpr std::size_t kDeepestRun = 16;
    std::size_t run = 1;
    while (run < kDeepestRun && byteAt(line, at + run) == '\\') ++run;
    if (run > 1 && writtenSequenceStarts(line, at + run - 1)) --run;
    return at + run;
}

// How a control string's introducer writes the escape character: as a byte (ESC, or the C1 control
// itself), spelled out after a backslash in one notation and at one level of escaping (a JSON string
// holding a written sequence writes "\\u001b", its backslash escaped), or as `cat -v` shows it ("^[").
// The string ends only at a terminator written the same way, and tmux's passthrough doubles escapes
// written so: a written BEL ("\a" of "C:\Users\annabel") is text inside a string opened by ESC, as a
// terminal reads it, and so is a BEL byte inside a written one.
struct Writing {
    enum class Kind : unsigned char { raw, written, caret };
    Kind kind = Kind::raw;
    std::size_t escape = 0;  // written: the index in kWrittenEscapes
    std::size_t level = 1;   // written: how many backslashes write one
};

// The level of escaping of a backslash at `at` that writes a name: the lowest bit of the run of
// backslashes it ends (an odd run writes the name with one; "\\\\" before it are two backslashes of the
// text), counted back no further than `from`.
std::size_t levelAt(std::string_view line, std::size_t from, std::size_t at) {
    std::size_t run = 1;
    while (at - run + 1 > from && line[at - run] == '\\') ++run;
    return run & (~run + 1);
}

// How the escape character that an introducer at `at` starts with is written; its backslashes go back
// no further than `from`.
Writing writingAt(std::string_view line, std::size_t from, std::size_t at) {
    const unsigned char b = byteAt(line, at);
    if (b == kEscape || b == kC1Lead) return {};
    if (b == '^') return {Writing::Kind::caret, 0, 1};
    const std::size_t escape = writtenEscapeAt(line, at);
    // Asked only where an escape character starts; any other byte reads as one written raw.
    if (escape == kWrittenEscapes.size()) return {};
    return {Writing::Kind::written, escape, levelAt(line, from, at)};
}

bool sameLettersIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// The end of the escape character at `i` written the string's way (the notation's letters in either
// case), or `i`. `from`: where the string's text starts.
std::size_t ownEscapeEnd(std::string_view line, std::size_t from, std::size_t i, const Writing& writing) {
    switch (writing.kind) {
        case Writing::Kind::raw: return byteAt(line, i) == kEscape ? i + 1 : i;
        case Writing::Kind::caret: return byteAt(line, i) == '^' && byteAt(line, i + 1) == '[' ? i + 2 : i;
        case Writing::Kind::written: break;
    }
    const std::string_view name = kWrittenEscapes[writing.escape].name;
    if (byteAt(line, i) != '\\' || !sameLettersIgnoringCase(line.substr(i + 1, name.size()), name)) return i;
    return levelAt(line, from, i) == writing.level ? i + 1 + name.size() : i;
}

// The end of BEL at `i` written the string's way, or `i`.
std::size_t ownBellEnd(std::string_view line, std::size_t from, std::size_t i, const Writing& writing) {
    switch (writing.kind) {
        case Writing::Kind::raw: return byteAt(line, i) == kBell ? i + 1 : i;
        case Writing::Kind::caret: return byteAt(line, i) == '^' && byteAt(line, i + 1) == 'G' ? i + 2 : i;
        case Writing::Kind::written: break;
    }
    if (byteAt(line, i) != '\\') return i;
    for (std::string_view bell : kWrittenEscapes[writing.escape].bells) {
        if (!bell.empty() && line.substr(i + 1, bell.size()) == bell && levelAt(line, from, i) == writing.level) return i + 1 + bell.size();
    }
    return i;
}

// A terminator of a control string at `i` written the string's way: BEL or ST. Its end, `i` when there
// is none, or npos when another sequence starts there, which ends the string: any raw one, or a written
// one that is not the string's terminator. `from`: where the string's text starts.
std::size_t terminatorEnd(std::string_view line, std::size_t from, std::size_t i, const Writing& writing) {
    constexpr std::size_t kStop = std::string_view::npos;
    const unsigned char b = byteAt(line, i);
    const bool raw = writing.kind == Writing::Kind::raw;
    if (b == kC1Lead && between(byteAt(line, i + 1), 0x80, 0x9F)) return raw && byteAt(line, i + 1) == kC1StringTerminator ? i + 2 : kStop;
    // ST; but where its backslash also starts a written sequence ("\u001b[1m"), the reading with every
    // terminator ending a string leaves the backslash to that sequence, and the escape interrupts the
    // string: the line is read both ways.
    if (b == kEscape) {
        const bool taken = byteAt(line, i + 1) == '\\' && !(tStringsEndAtAnyTerminator && writtenSequenceStarts(line, i + 1));
        return raw && taken ? i + 2 : kStop;
    }
    const std::size_t bell = ownBellEnd(line, from, i, writing);
    if (bell != i) return bell;
    if (b != '\\' && b != '^') return i;
    const std::size_t escape = raw ? i : ownEscapeEnd(line, from, i, writing);
    if (escape != i && byteAt(line, escape) == '\\') {
        // ST: the escape character and a backslash, written as the text writes one (doubled at each
        // level of escaping, or alone, as `cat -v` and careless writers leave it), and no more: a
        // backslash after it is the text's ("\u001B\\" before "\mkowalski"), and the next sequence's
        // written escape keeps its own.
        // `cat -v` tells no level of escaping: backslashes after its ST's are the text's, or the ST's as
        // a text escaped once or more writes one; the reading with every terminator ending a string
        // takes them (caretStEnd).
        if (writing.kind == Writing::Kind::caret) return tStringsEndAtAnyTerminator ? caretStEnd(line, escape) : escape + 1;
        const std::size_t twice = 2 * writing.level;
        std::size_t run = 0;
        while (run <= twice && byteAt(line, escape + run) == '\\') ++run;
        const std::size_t kept = run <= twice && writtenSequenceStarts(line, escape + run - 1) ? 1 : 0;
        if (run >= twice + kept) return escape + twice;
        if (run >= writing.level + kept) return escape + writing.level;
    }
    return writtenSequenceStarts(line, i) ? kStop : i;
}

// The end of a control string's terminator at `i` however it is written: BEL or ST as bytes or as C1
// controls, as `cat -v` shows them, or after a run of backslashes that starts at `i` (one a level of
// escaping) BEL written in any notation or ST as any written escape character and backslashes; else `i`.
// `from`: where the string's text starts.
std::size_t anyTerminatorEnd(std::string_view line, std::size_t from, std::size_t i) {
    const unsigned char b = byteAt(line, i);
    if (b == kBell) return i + 1;
    if (b == kEscape) return byteAt(line, i + 1) == '\\' && !writtenSequenceStarts(line, i + 1) ? i + 2 : i;
    if (b == kC1Lead) return byteAt(line, i + 1) == kC1StringTerminator ? i + 2 : i;
    if (b == '^') {
        if (byteAt(line, i + 1) == 'G') return i + 2;
        if (byteAt(line, i + 1) != '[' || byteAt(line, i + 2) != '\\') return i;
        return caretStEnd(line, i + 2);
    }
    if (b != '\\' || (i > from && line[i - 1] == '\\')) return i;
    constexpr std::size_t kDeepestLevel = 16;
    std::size_t name = i;
    while (name < line.size() && line[name] == '\\' && name - i < kDeepestLevel) ++name;
    const std::size_t level = name - i;
    for (const WrittenEscape& escape : kWrittenEscapes) {
        for (std::string_view bell : escape.bells) {
            if (!bell.empty() && line.substr(name, bell.size()) == bell) return name + bell.size();
        }
    }
    for (const WrittenEscape& escape : kWrittenEscapes) {
        if (line.substr(name, escape.name.size()) != escape.name) continue;
        const std::size_t after = name + escape.name.size();
        std::size_t run = 0;
        while (run < 2 * level && byteAt(line, after + run) == '\\') ++run;
        if (run > 0) return after + run;
    }
    return i;
}

// A control string's text from `from` up to its terminator: the sequence's end (and the text's end in
// `bodyEnd`), or `from` when no terminator written the string's way comes within kMaxStringBytes or the
// line (`endless` is then set), or when another sequence, CAN or SUB comes first: a terminal drops what
// it read of such a string, but its text is read as text (fails closed), so a key in it still meets its
// value after it. Inside tmux's
// passthrough (`passthrough`: a DCS string whose text starts "tmux;") an escape character written twice
// the string's way, and BEL, are the text's own; but the reading with every terminator ending a string
// ends it at a BEL too.
std::size_t stringEnd(std::string_view line, std::size_t from, const Writing& writing, bool passthrough, std::size_t& bodyEnd, bool& endless) {
    const std::size_t last = std::min(line.size(), from + kMaxStringBytes + 1);
    for (std::size_t i = from; i < last; ++i) {
        if (passthrough) {
            // Only ST ends it: a BEL inside is the passed sequence's own.
            if (const std::size_t bell = tStringsEndAtAnyTerminator ? i : ownBellEnd(line, from, i, writing); bell != i) {
                i = bell - 1;
                continue;
            }
            // The end of an escape character written twice `way` from `i`, or `i`.
            const auto passedEnd = [&](const Writing& way) {
                // One written `way` from `at` with all its backslashes (one a level): its end, or `at`.
                const auto escapeFrom = [&](std::size_t at) {
                    std::size_t name = at;
                    while (name < at + way.level - 1 && byteAt(line, name) == '\\') ++name;
                    const std::size_t end = ownEscapeEnd(line, from, name, way);
                    return end == name ? at : end;
                };
                const std::size_t first = escapeFrom(i);
                const std::size_t second = first == i ? first : escapeFrom(first);
                return second == first ? i : second;
            };
            std::size_t passed = passedEnd(writing);
            // Read with every terminator ending a string, one written a level lower or higher is passed
            // too: the first backslash of an introducer escaped once more may be the text's ("C:\Users\"
            // before "\x1bPtmux;\x1b\x1b[1m"), and a path's backslash before one escaped once more makes
            // an odd run ("C:\Users\" before "\\u001bPtmux;\\u001b\\u001b[1m").
            if (passed == i && tStringsEndAtAnyTerminator && writing.kind == Writing::Kind::written) {
                constexpr std::size_t kDeepestLevel = 16;
                for (const std::size_t level : {writing.level / 2, writing.level * 2}) {
                    if (level == 0 || level > kDeepestLevel || passed != i) continue;
                    Writing other = writing;
                    other.level = level;
                    passed = passedEnd(other);
                }
            }
            if (passed != i) {
                i = passed - 1;
                continue;
            }
        }
        // CAN and SUB abort the string, and another sequence interrupts it: it is no string.
        if (byteAt(line, i) == kCancel || byteAt(line, i) == kSubstitute) return from;
        const std::size_t end = terminatorEnd(line, from, i, writing);
        if (end != std::string_view::npos && end != i) {
            // A terminator written at a level of escaping starts with the backslashes before its name.
            bodyEnd = i + 1 - writing.level;
            return end;
        }
        // Read with every terminator ending a string, one written another way ends it here.
        if (tStringsEndAtAnyTerminator) {
            if (const std::size_t other = anyTerminatorEnd(line, from, i); other != i) {
                bodyEnd = i;
                return other;
            }
        }
        if (end == std::string_view::npos) return from;
    }
    endless = true;
    return from;
}

// What comes before a control string's text from `from`, where the introducer of a string of `kind` (its
// 7-bit opener) ends: an OSC's numbers and their separators ("0;", "8;;"; the clipboard's selections,
// "52;c;"), a DCS's parameter bytes, intermediate bytes and final byte ("1$r", "+q"), tmux's "tmux;";
// the end of it. The reading with every terminator ending a string takes it with the introducer of a
// string that never ends, whose text a terminal hides: the text after it reads on from what precedes
// the string, as the line without the string does.
std::size_t headerEnd(std::string_view line, std::size_t from, unsigned char kind, bool passthrough) {
    if (passthrough) return from + kPassthrough.size();
    std::size_t i = from;
    const auto skip = [&](unsigned char low, unsigned char high) {
        while (i < line.size() && between(byteAt(line, i), low, high)) ++i;
    };
    if (kind == ']') {
        while (i < line.size() && (between(byteAt(line, i), '0', '9') || line[i] == ';')) ++i;
        // The clipboard's: its number, then the selections it names and a separator ("52;c;").
        if (line.substr(from, i - from) == "52;") {
            std::size_t named = i;
            while (named < line.size() && std::string_view("cpqs01234567").find(line[named]) != std::string_view::npos) ++named;
            if (named < line.size() && line[named] == ';') i = named + 1;
        }
        return i;
    }
    if (kind != 'P') return from;
    skip(0x30, 0x3F);
    skip(0x20, 0x2F);
    // A backslash or caret may write the next sequence's escape character.
    const unsigned char finalByte = byteAt(line, i);
    if (between(finalByte, 0x40, 0x7E) && finalByte != '\\' && finalByte != '^') ++i;
    return i;
}

// The sequence at `at`, with its control string's text in `body`. `plainFrom`: where the text after the
// sequence before it starts, which the backslashes that write this one's escape character go back no
// further than (a written ST's last backslashes are its own).
std::size_t sequenceAt(std::string_view line, std::size_t at, std::string_view* body, std::size_t plainFrom = 0) {
    if (at >= line.size()) return at;
    std::size_t introducerEnd = at;
    if (byteAt(line, at) == kC1Lead) {
        // C1 controls in UTF-8: CSI, and the string openers OSC, DCS, APC, PM, SOS.
        const unsigned char c = byteAt(line, at + 1);
        if (c == 0x9B) return finalEnd(line, at, at + 2, true, 0x40);
        if (c != 0x9D && c != 0x90 && c != 0x9F && c != 0x9E && c != 0x98) return at;
        introducerEnd = at + 2;
    } else {
        // The 8-bit CSI as an ASCII-only writer spells it ("\u009b").
        const std::size_t writtenCsi = byteAt(line, at) == '\\' ? writtenEnd(line, at, kWrittenCsis) : at;
        if (writtenCsi != at) return finalEnd(line, at, writtenCsi, true, 0x40);
        bool written = false;
        const std::size_t escape = escapeCharacterEnd(line, at, written);
        if (escape == at) return at;
        const unsigned char next = byteAt(line, escape);
        if (next == '[') return finalEnd(line, at, escape + 1, true, 0x40);
        if (written && !writtenIntroducerAt(line, at)) {
            // A spelled-out escape character before any other byte starts an escape sequence, as ESC does
            // ("\u001b7" saves the cursor); "\e" and "^[" do not (a path's "\exports").
            if (!spelledAt(line, at, escape)) return at;
            return finalEnd(line, at, escape, false, 0x30);
        }
        if (!written) {
            // ESC (and any intermediate bytes) before a written sequence stands alone rather than take the
            // written form's backslash for ST or a final byte, or its caret for PM.
            std::size_t after = escape;
            while (after < line.size() && between(byteAt(line, after), 0x20, 0x2F)) ++after;
            const unsigned char lead = byteAt(line, after);
            if ((lead == '\\' || lead == '^') && sequenceAt(line, after, nullptr) != after) return escape;
        }
        if (!opensString(next)) {
            // ESC, intermediate bytes and a final byte (character sets, keypad modes, cursor saves).
            return finalEnd(line, at, escape, false, 0x30);
        }
        introducerEnd = escape + 1;
    }
    // The string's kind, by its 7-bit opener.
    const unsigned char kind = byteAt(line, introducerEnd - 1) == 0x90 ? 'P' : byteAt(line, introducerEnd - 1) == 0x9D ? ']' : byteAt(line, introducerEnd - 1);
    const bool passthrough = kind == 'P' && line.substr(introducerEnd, kPassthrough.size()) == kPassthrough;
    std::size_t bodyEnd = introducerEnd;
    bool endless = false;
    const std::size_t end = stringEnd(line, introducerEnd, writingAt(line, plainFrom, at), passthrough, bodyEnd, endless);
    if (end == introducerEnd) return tStringsEndAtAnyTerminator && endless ? headerEnd(line, introducerEnd, kind, passthrough) : introducerEnd;
    // tmux's passthrough carries sequences for the terminal outside: its text is what it passes, after
    // "tmux;" (no rule reads the word for a key's value, which would break the string).
    const std::size_t textFrom = passthrough ? introducerEnd + kPassthrough.size() : introducerEnd;
    if (body) *body = line.substr(textFrom, bodyEnd - textFrom);
    return end;
}

// What a byte is in the common form of a control sequence: a parameter byte, an intermediate byte, a
// final byte (but a backslash or caret, which may write the next sequence's escape character), or none.
enum class CommonByte : unsigned char { none, parameter, intermediate, final };
constexpr std::array<CommonByte, 256> kCommonBytes = [] {
    std::array<CommonByte, 256> table{};
    for (unsigned b = 0x20; b <= 0x2F; ++b) table[b] = CommonByte::intermediate;
    for (unsigned b = 0x30; b <= 0x3F; ++b) table[b] = CommonByte::parameter;
    for (unsigned b = 0x40; b <= 0x7E; ++b) table[b] = CommonByte::final;
    table['\\'] = table['^'] = CommonByte::none;
    return table;
}();

// The end of the sequence at `at` when it takes the common form of a control sequence: ESC "[" or the
// 8-bit CSI, parameter bytes, intermediate bytes and a final byte that writes no escape character; else
// 0, and sequenceAt reads it. Most sequences of a coloured line take this form, which one pass reads.
// Inlined: it is asked of every sequence of a line, which the call would cost as much as its work.
__attribute__((always_inline)) inline std::size_t commonSequenceEnd(std::string_view line, std::size_t at) {
    const auto* const bytes = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t size = line.size();
    if (at + 2 >= size) return 0;
    const unsigned introducer = static_cast<unsigned>(bytes[at]) << 8 | bytes[at + 1];
    if (introducer != (kEscape << 8 | '[') && introducer != (kC1Lead << 8 | 0x9B)) return 0;
    // Each byte's kind is looked up once.
    std::size_t i = at + 2;
    CommonByte kind = kCommonBytes[bytes[i]];
    while (kind == CommonByte::parameter) {
        if (++i == size) return 0;
        kind = kCommonBytes[bytes[i]];
    }
    while (kind == CommonByte::intermediate) {
        if (++i == size) return 0;
        kind = kCommonBytes[bytes[i]];
    }
    return kind == CommonByte::final ? i + 1 : 0;
}

// A blank's reach: how much of the text on each side of it tells where it stood.
constexpr std::size_t kBlankReach = 32;

// The text before a blank at `at` that tells where it stood: back to the blank before it, within the
// reach.
std::string_view textBeforeBlank(std::string_view text, std::size_t at, char blank) {
    at = std::min(at, text.size());
    const std::size_t most = std::min(at, kBlankReach);
    std::size_t n = 0;
    while (n < most && text[at - 1 - n] != blank) ++n;
    return text.substr(at - n, n);
}

// The text after a blank at `at` that tells where it stood: on to the blank after it, within the reach.
std::string_view textAfterBlank(std::string_view text, std::size_t at, char blank) {
    if (at >= text.size()) return {};
    const std::size_t most = std::min(kBlankReach, text.size() - at - 1);
    std::size_t n = 0;
    while (n < most && text[at + 1 + n] != blank) ++n;
    return text.substr(at + 1, n);
}

// The text beside a sequence's blank, or beside a blank of the scrubbed text.
struct BlankSides {
    std::string_view before;
    std::string_view after;
};

// How much of the text beside a sequence's blank in the view is beside a blank of the scrubbed text,
// next to it on either side. Neither side holds a blank, so the likeness stops at the nearest ones.
std::size_t likeness(const BlankSides& sequence, const BlankSides& blank) {
    std::size_t score = 0;
    const std::size_t before = std::min(sequence.before.size(), blank.before.size());
    while (score < before && sequence.before[sequence.before.size() - 1 - score] == blank.before[blank.before.size() - 1 - score]) ++score;
    const std::size_t after = std::min(sequence.after.size(), blank.after.size());
    std::size_t k = 0;
    while (k < after && sequence.after[k] == blank.after[k]) ++k;
    chargeReading(score + k, 1);
    return score + k;
}

// Chooses the sequence each blank of a scrubbed view of tabs stands for: of the sequences it may stand
// for, the first of those likeliest to (likeness). Sequences whose text beside them is the same are
// alike to every blank, so where a blank's own sequence is not among the first few looked at, each
// kind of sequence is weighed once rather than each sequence: a line's kinds are few where its
// sequences are many (a unit repeated), and the work stays in proportion to the line.
class BlankChooser {
public:
    explicit BlankChooser(const View& view) {
        chargeReading(0, view.sequences.size());
        sides_.reserve(view.sequences.size());
        for (const Sequence& sequence : view.sequences) {
            sides_.push_back({textBeforeBlank(view.text, sequence.at, view.blank), textAfterBlank(view.text, sequence.at, view.blank)});
        }
    }

    // The likeliest of sequences `next` to `last` for `blank` (the first of them if none is), `next`
    // when there are none. `next` never goes back from one call to the next.
    std::size_t likeliest(std::size_t next, std::size_t last, const BlankSides& blank) {
        std::size_t best = next, bestScore = 0;
        if (last < next) return best;
        // A blank the scrub left with its text beside it is most often its first sequence's, and
        // none can be likelier than one whose text beside it is all the blank's.
        const std::size_t whole = blank.before.size() + blank.after.size();
        std::size_t i = next;
        for (std::size_t looked = 0; i <= last && looked < kFirstLooks; ++i, ++looked) {
            const std::size_t score = likeness(sides_[i], blank);
            if (score > bestScore) best = i, bestScore = score;
            if (score == whole) return best;
        }
        if (i > last) return best;
        if (!kinds_) sortIntoKinds();
        if (live_.size() >= last - i + 1) {
            for (; i <= last; ++i) {
                const std::size_t score = likeness(sides_[i], blank);
                if (score > bestScore) best = i, bestScore = score;
                if (score == whole) return best;
            }
            return best;
        }
        // Each kind's first sequence from `next` on stands for it; the first of the likeliest wins.
        for (std::size_t k = 0; k < live_.size();) {
            Kind& kind = kindsList_[live_[k]];
            while (kind.cursor < kind.end && members_[kind.cursor] < next) ++kind.cursor;
            if (kind.cursor == kind.end) {
                live_[k] = live_.back();
                live_.pop_back();
                continue;
            }
            ++k;
            const std::size_t first = members_[kind.cursor];
            if (first > last) continue;
            const std::size_t score = likeness(sides_[first], blank);
            if (score > bestScore || (score == bestScore && first < best)) best = first, bestScore = score;
        }
        return best;
    }

private:
    static constexpr std::size_t kFirstLooks = 8;

    struct Kind {
        std::size_t cursor = 0;  // its first member not yet passed, in members_
        std::size_t end = 0;
    };

    struct BlankSidesHash {
        std::size_t operator()(const BlankSides& b) const {
            const std::size_t h = std::hash<std::string_view>{}(b.before);
            return h ^ (std::hash<std::string_view>{}(b.after) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
        }
    };
    struct BlankSidesEqual {
        bool operator()(const BlankSides& a, const BlankSides& b) const { return a.before == b.before && a.after == b.after; }
    };

    void sortIntoKinds() {
        kinds_ = true;
        chargeReading(0, sides_.size());
        std::unordered_map<BlankSides, std::size_t, BlankSidesHash, BlankSidesEqual> kindOf;
        kindOf.reserve(sides_.size());
        std::vector<std::size_t> kindOfSequence(sides_.size());
        std::vector<std::size_t> counts;
        for (std::size_t i = 0; i < sides_.size(); ++i) {
            const auto [place, added] = kindOf.try_emplace(sides_[i], counts.size());
            if (added) counts.push_back(0);
            kindOfSequence[i] = place->second;
            ++counts[place->second];
        }
        // Each kind's members, in order, one after the other.
        kindsList_.resize(counts.size());
        std::size_t from = 0;
        for (std::size_t k = 0; k < counts.size(); ++k) {
            kindsList_[k].cursor = kindsList_[k].end = from;
            from += counts[k];
        }
        members_.resize(sides_.size());
        for (std::size_t i = 0; i < sides_.size(); ++i) members_[kindsList_[kindOfSequence[i]].end++] = i;
        live_.resize(counts.size());
        for (std::size_t k = 0; k < counts.size(); ++k) live_[k] = k;
    }

    std::vector<BlankSides> sides_;
    bool kinds_ = false;
    std::vector<Kind> kindsList_;
    std::vector<std::size_t> members_;
    std::vector<std::size_t> live_;  // the kinds with a member not yet passed
};

}  // namespace

bool mayHold(std::string_view line) {
    if (line.find(static_cast<char>(kEscape)) != std::string_view::npos) return true;
    for (std::size_t at = nextOpener(line, 0); at != std::string_view::npos; at = nextOpener(line, at + 1)) {
        if (sequenceEnd(line, at) != at || letterStringOpenerAt(line, at)) return true;
    }
    return false;
}

std::size_t sequenceEnd(std::string_view line, std::size_t at) { return sequenceAt(line, at, nullptr); }

StringsEndAtAnyTerminator::StringsEndAtAnyTerminator() : before_(tStringsEndAtAnyTerminator) { tStringsEndAtAnyTerminator = true; }

StringsEndAtAnyTerminator::~StringsEndAtAnyTerminator() { tStringsEndAtAnyTerminator = before_; }

namespace {

// Whether a sequence is a control string, or the introducer of one that found no terminator.
bool opensAString(const Sequence& sequence) {
    if (!sequence.body.empty()) return true;
    const std::string_view bytes = sequence.bytes;
    if (bytes.size() < 2) return false;
    const auto last = static_cast<unsigned char>(bytes.back());
    if (bytes[bytes.size() - 2] == static_cast<char>(kC1Lead)) return last == 0x9D || last == 0x90 || last == 0x9F || last == 0x9E || last == 0x98;
    return opensString(last);
}

// Whether a "\e", "\E" or "^[" opens a control string other than OSC somewhere in the line
// (letterStringOpenerAt).
bool holdsLetterStringOpener(std::string_view line) {
    for (std::size_t at = nextOpener(line, 0); at != std::string_view::npos; at = nextOpener(line, at + 1)) {
        if (letterStringOpenerAt(line, at)) return true;
    }
    return false;
}

}  // namespace

bool stringEndsInDoubt(std::string_view line) {
    if (tStringsEndAtAnyTerminator) return false;
    const View own = stripped(line);
    if (std::none_of(own.sequences.begin(), own.sequences.end(), opensAString) && !holdsLetterStringOpener(line)) return false;
    View other;
    {
        const StringsEndAtAnyTerminator endsAnywhere;
        other = stripped(line);
    }
    if (other.sequences.size() != own.sequences.size()) return true;
    for (std::size_t i = 0; i < own.sequences.size(); ++i) {
        const std::string_view a = own.sequences[i].bytes, b = other.sequences[i].bytes;
        if (a.data() != b.data() || a.size() != b.size()) return true;
    }
    return false;
}

std::string textWithEveryString(std::string_view line) {
    const View view = stripped(line);
    std::optional<std::string> text = textWithNewStrings(view, {});
    return text ? std::move(*text) : std::string(view.text);
}

namespace {

// Copies `n` bytes. The text between two sequences is mostly short, and a call to copy it costs more
// than its bytes.
void copyRun(char* to, const char* from, std::size_t n) {
    if (n > 16) {
        std::memcpy(to, from, n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
}

// The bytes copied a block at a time: sixteen where the machine compares them so, else one.
#if defined(__SSE2__)
constexpr std::size_t kBlock = 16;
#else
constexpr std::size_t kBlock = 1;
#endif

// Copies a block of `from` to `to` and, unless it is null, to `alsoTo`; answers how many of its bytes
// stand before the first opener in it (kBlock for none). Both may take the whole block.
std::size_t copyBlockToOpener(const char* from, char* to, char* alsoTo) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
    if (alsoTo != nullptr) _mm_storeu_si128(reinterpret_cast<__m128i*>(alsoTo), bytes);
    const auto at = static_cast<unsigned>(_mm_movemask_epi8(openersIn(bytes)));
    return at == 0 ? kBlock : static_cast<std::size_t>(std::countr_zero(at));
#else
    *to = *from;
    if (alsoTo != nullptr) *alsoTo = *from;
    return isOpener(*from) ? 0 : 1;
#endif
}

// The line with each sequence taken out; with `withBlanks`, also its text with a blank for each sequence
// (as `blanked` gives), written as the text is.
template <bool withBlanks>
View withoutSequences(std::string_view line, Text* blankedText) {
    View view;
    // The text is at most the line: written in place, then cut to its length. So is the blanked text, as
    // each sequence takes at least one byte; its bytes stand `placed` (the sequences so far) further on.
    // Both hold a block more, which the text is copied by.
    view.text.resize(line.size() + kBlock);
    char* const text = view.text.data();
    char* blanked = nullptr;
    if constexpr (withBlanks) {
        blankedText->resize(line.size() + kBlock);
        blanked = blankedText->data();
    }
    std::size_t placed = 0;
    std::size_t written = 0;
    std::size_t at = 0;
    std::size_t plainFrom = 0;  // where the text after the last sequence starts in the line
    // Each sequence starts at an opener: as many as there are, so a line dense with sequences does not
    // move its list as it grows (moving it frees blocks large enough for the allocator to hand back to
    // the system and fault in again on the next line).
    view.sequences.reserve(openerCount(line));
    while (true) {
        // The text up to the next opener, copied as it is passed: after its first byte a block at a time,
        // where the line holds one and the text runs on (a line dense with sequences has single letters
        // between them), keeping the bytes up to the opener.
        while (at < line.size() && !isOpener(line[at])) {
            if constexpr (withBlanks) blanked[written + placed] = line[at];
            text[written++] = line[at++];
            while (at + kBlock <= line.size() && !isOpener(line[at])) {
                const std::size_t run = copyBlockToOpener(line.data() + at, text + written, blanked ? blanked + written + placed : nullptr);
                written += run;
                at += run;
                if (run < kBlock) break;
            }
        }
        if (at == line.size()) break;
        std::size_t start = at;
        std::string_view body;
        std::size_t end = commonSequenceEnd(line, at);
        if (end == 0) {
            end = sequenceAt(line, at, &body, plainFrom);
            if (end == at) {
                if constexpr (withBlanks) blanked[written + placed] = line[at];
                text[written++] = line[at++];
                continue;
            }
            // A written sequence escaped once more ("\\u001b[1m" in a JSON string) keeps no backslash of
            // its own in the view: a backslash left there would split the word the sequence splits.
            if (line[at] == '\\') {
                while (start > plainFrom && line[start - 1] == '\\') --start;
                written -= at - start;
            }
            if (!body.empty()) ++view.strings;
        }
        view.sequences.emplace_back(written, std::string_view(line.data() + start, end - start), body, 0);
        if constexpr (withBlanks) blanked[written + placed++] = '\t';
        at = end;
        plainFrom = end;
    }
    view.text.resize(written);
    chargeReading(line.size(), view.sequences.size());
    if constexpr (withBlanks) {
        blankedText->resize(written + placed);
        // A tab stands for each sequence only where the text holds none (as blanked).
        if (view.text.find('\t') != std::string::npos) {
            for (std::size_t i = 0; i < placed; ++i) blanked[view.sequences[i].at + i] = ' ';
        }
    }
    return view;
}

}  // namespace

View blanked(const View& stripped) {
    View view;
    view.strings = stripped.strings;
    const std::string_view from = stripped.text;
    const char blank = from.find('\t') == std::string_view::npos ? '\t' : ' ';
    view.blank = blank;
    // Written in place: the text and a blank for each sequence.
    view.text.resize(from.size() + stripped.sequences.size());
    char* const text = view.text.data();
    std::size_t written = 0;
    view.sequences.reserve(stripped.sequences.size());
    std::size_t copied = 0;  // bytes of the stripped text written
    for (const Sequence& sequence : stripped.sequences) {
        const std::size_t to = std::min(std::max(sequence.at, copied), from.size());
        copyRun(text + written, from.data() + copied, to - copied);
        written += to - copied;
        copied = to;
        view.sequences.push_back({written, sequence.bytes, sequence.body, 1});
        text[written++] = blank;
    }
    std::memcpy(text + written, from.data() + copied, from.size() - copied);
    chargeReading(view.text.size(), view.sequences.size());
    return view;
}

std::string restored(const View& view, std::string_view scrubbed) {
    if (view.blank != '\t') return restoredAround(view, scrubbed);
    chargeReading(scrubbed.size(), view.sequences.size());
    std::vector<std::size_t> blanks;
    for (std::size_t q = scrubbed.find('\t'); q != std::string_view::npos; q = scrubbed.find('\t', q + 1)) blanks.push_back(q);
    std::string out;
    out.reserve(scrubbed.size() + view.sequences.size() * 8);
    std::size_t copied = 0;  // bytes of `scrubbed` written
    std::size_t next = 0;    // the first sequence not placed or passed
    std::optional<BlankChooser> chooser;
    for (std::size_t j = 0; j < blanks.size() && next < view.sequences.size(); ++j) {
        // Each blank left stands for one sequence, in order; the one it stands for is the likeliest of
        // those that leave enough sequences for the blanks after it.
        const std::size_t last = std::min(view.sequences.size() - 1, view.sequences.size() - (blanks.size() - j));
        if (!chooser) chooser.emplace(view);
        const BlankSides sides{textBeforeBlank(scrubbed, blanks[j], view.blank), textAfterBlank(scrubbed, blanks[j], view.blank)};
        const std::size_t best = chooser->likeliest(next, last, sides);
        out.append(scrubbed.substr(copied, blanks[j] - copied));
        out.append(view.sequences[best].bytes);
        copied = blanks[j] + 1;
        next = best + 1;
    }
    out.append(scrubbed.substr(copied));
    return out;
}

View stripped(std::string_view line) { return withoutSequences<false>(line, nullptr); }

View stripped(std::string_view line, Text& blankedText) { return withoutSequences<true>(line, &blankedText); }

View shownWith(const View& stripped, const std::vector<Shown>& how) {
    View view;
    view.strings = stripped.strings;
    view.blank = ' ';
    // Written in place, then cut to its length (its final bytes may be fewer than asked for).
    std::size_t most = stripped.text.size();
    for (std::size_t i = 0; i < how.size() && i < stripped.sequences.size(); ++i) {
        most += how[i].backslashes + (how[i].body ? stripped.sequences[i].body.size() : 0) + (how[i].blank ? 1 : 0) + how[i].finalBytes +
                (how[i].lastBackslash ? 1 : 0);
    }
    view.text.resize(most);
    char* const text = view.text.data();
    std::size_t written = 0;
    view.sequences.reserve(stripped.sequences.size());
    std::size_t copied = 0;  // bytes of the stripped text written
    const auto put = [&](const char* from, std::size_t n) {
        copyRun(text + written, from, n);
        written += n;
    };
    for (std::size_t i = 0; i < stripped.sequences.size(); ++i) {
        const Sequence& sequence = stripped.sequences[i];
        const Shown shown = i < how.size() ? how[i] : Shown{};
        put(stripped.text.data() + copied, sequence.at - copied);
        copied = sequence.at;
        const std::size_t at = written;
        for (std::uint32_t k = 0; k < shown.backslashes; ++k) text[written++] = '\\';
        if (shown.body) put(sequence.body.data(), sequence.body.size());
        if (shown.blank) text[written++] = ' ';
        if (shown.finalBytes != 0) {
            const std::string_view tail = finalBytes(sequence);
            const std::size_t width = std::min<std::size_t>(tail.size(), shown.finalBytes);
            put(tail.data() + tail.size() - width, width);
        }
        if (shown.lastBackslash) text[written++] = '\\';
        view.sequences.emplace_back(at, sequence.bytes, sequence.body, written - at);
    }
    put(stripped.text.data() + copied, stripped.text.size() - copied);
    view.text.resize(written);
    chargeReading(written, view.sequences.size());
    return view;
}

std::vector<std::string_view> stringsOf(const View& view) {
    std::vector<std::string_view> strings;
    if (view.strings == 0) return strings;
    for (const Sequence& sequence : view.sequences) {
        if (!sequence.body.empty()) strings.push_back(sequence.bytes);
    }
    std::sort(strings.begin(), strings.end());
    return strings;
}

namespace {

// A string's terminator as a terminal shows it without the string: a BEL is text, ST a sequence; a
// written terminator as its bytes read alone (a written ST's second backslash is text there).
Text terminatorShown(const Sequence& sequence) {
    const auto textFrom = static_cast<std::size_t>(sequence.body.data() - sequence.bytes.data());
    return stripped(sequence.bytes.substr(textFrom + sequence.body.size())).text;
}

// Whether the sequence is a string that is not among `known`.
bool isNewString(const Sequence& sequence, const std::vector<std::string_view>& known) {
    return !sequence.body.empty() && !std::binary_search(known.begin(), known.end(), sequence.bytes);
}

// Whether the view holds a string that is not among `known`.
bool holdsNewString(const View& view, const std::vector<std::string_view>& known) {
    return view.strings != 0 && std::any_of(view.sequences.begin(), view.sequences.end(), [&](const Sequence& s) { return isNewString(s, known); });
}

}  // namespace

std::optional<std::string> textWithNewStrings(const View& view, const std::vector<std::string_view>& known) {
    if (!holdsNewString(view, known)) return std::nullopt;
    chargeReading(view.text.size(), view.sequences.size());
    std::string text;
    text.reserve(view.text.size());
    std::size_t copied = 0;  // bytes of the view's text written
    for (const Sequence& sequence : view.sequences) {
        if (!isNewString(sequence, known)) continue;
        text.append(view.text, copied, sequence.at - copied);
        copied = sequence.at;
        text += sequence.body;
        text += terminatorShown(sequence);
    }
    text.append(view.text, copied, std::string::npos);
    return text;
}

std::string restoredAround(const View& view, std::string_view scrubbed) {
    chargeReading(view.text.size() + scrubbed.size(), view.sequences.size());
    const std::string_view seen = view.text;
    const std::size_t shorter = std::min(seen.size(), scrubbed.size());
    std::size_t prefix = 0;
    while (prefix < shorter && seen[prefix] == scrubbed[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && seen[seen.size() - 1 - suffix] == scrubbed[scrubbed.size() - 1 - suffix]) ++suffix;
    // Offsets in the view's unchanged tail move by the change in length. In a view of blanks a sequence
    // takes the place of its blank, which must be unchanged too.
    const std::size_t tail = seen.size() - suffix;
    std::string out;
    out.reserve(scrubbed.size() + view.sequences.size() * 8);
    std::size_t copied = 0;  // bytes of `scrubbed` written
    for (const Sequence& sequence : view.sequences) {
        const std::size_t width = sequence.width;
        std::size_t to = 0;
        if (sequence.at + width <= prefix) {
            to = sequence.at;
        } else if (sequence.at >= tail) {
            to = sequence.at - tail + (scrubbed.size() - suffix);
        } else {
            continue;
        }
        if (to < copied) continue;
        out.append(scrubbed.substr(copied, to - copied));
        out.append(sequence.bytes);
        copied = to + width;
    }
    if (copied < scrubbed.size()) out.append(scrubbed.substr(copied));
    return out;
}

namespace {

std::uint64_t pieceAt(std::string_view text, std::size_t at) {
    std::uint64_t piece = 0;
    std::memcpy(&piece, text.data() + at, kPieceBytes);
    return piece;
}

}  // namespace

PieceSet::PieceSet(std::string_view text) : text_(text) {
    // Slots hold a piece's offset, plus one: the pipelines window every line far below 4 GiB, and a longer
    // text is read by its first 4 GiB.
    const std::size_t count = std::min<std::size_t>(text.size() < kPieceBytes ? 0 : text.size() - kPieceBytes + 1, UINT32_MAX - 1);
    std::size_t capacity = 16;
    while (capacity < count + count / 2) capacity *= 2;
    slots_.assign(capacity, 0);
    shift_ = static_cast<unsigned>(64 - std::countr_zero(capacity));
    for (std::size_t at = 0; at < count; ++at) {
        const std::uint64_t piece = pieceAt(text, at);
        std::size_t slot = slotOf(piece);
        while (slots_[slot] != 0 && pieceAt(text_, slots_[slot] - 1) != piece) slot = (slot + 1) & (capacity - 1);
        if (slots_[slot] == 0) slots_[slot] = static_cast<std::uint32_t>(at + 1);
    }
}

std::size_t PieceSet::slotOf(std::uint64_t piece) const {
    // Fibonacci hashing: the top bits of the product.
    return static_cast<std::size_t>((piece * 0x9E3779B97F4A7C15ull) >> shift_);
}

bool PieceSet::holds(std::uint64_t piece) const {
    for (std::size_t slot = slotOf(piece); slots_[slot] != 0; slot = (slot + 1) & (slots_.size() - 1)) {
        if (pieceAt(text_, slots_[slot] - 1) == piece) return true;
    }
    return false;
}

std::size_t PieceSet::heldOf(const PieceSet& other) const {
    std::size_t n = 0;
    for (std::uint32_t at : other.slots_) n += at != 0 && holds(pieceAt(other.text_, at - 1)) ? 1 : 0;
    return n;
}

ReadingPieces::ReadingPieces(std::string_view visible) : pieces_(visible) {}

std::size_t ReadingPieces::keptBy(const PieceSet& shown) const { return pieces_.heldOf(shown); }

namespace {

// A line as a terminal shows it, with the text of each string that is not among `known` standing in
// the text, then its terminator as a terminal shows it (the text textWithNewStrings gives, which
// readings are compared by); the string's `width` covers both, its opening stands before them and its
// terminator where its text ends.
View shownWithNewStrings(std::string_view line, const std::vector<std::string_view>& known) {
    View view = stripped(line);
    if (!holdsNewString(view, known)) return view;
    View shown;
    shown.strings = view.strings;
    shown.blank = view.blank;
    shown.sequences.reserve(view.sequences.size());
    std::size_t copied = 0;  // bytes of the view's text written
    for (const Sequence& sequence : view.sequences) {
        shown.text.append(view.text, copied, sequence.at - copied);
        copied = sequence.at;
        const std::size_t at = shown.text.size();
        if (isNewString(sequence, known)) {
            shown.text += sequence.body;
            shown.text += terminatorShown(sequence);
        }
        shown.sequences.emplace_back(at, sequence.bytes, sequence.body, shown.text.size() - at);
    }
    shown.text.append(view.text, copied, std::string::npos);
    chargeReading(shown.text.size(), shown.sequences.size());
    return shown;
}

// Which bytes of a text of `size` bytes go: those that every piece of the line's own text covering them
// (`own`, a flag for each piece's start) shows gone from the other reading (`gone`).
std::vector<bool> bytesGone(std::size_t size, const std::vector<bool>& own, const std::vector<bool>& gone) {
    const std::size_t starts = own.size();
    // Prefix sums over the pieces that are the line's own, and of those the other reading no longer holds.
    std::vector<std::size_t> ownSums(starts + 1, 0), goneSums(starts + 1, 0);
    for (std::size_t s = 0; s < starts; ++s) {
        ownSums[s + 1] = ownSums[s] + (own[s] ? 1 : 0);
        goneSums[s + 1] = goneSums[s] + (own[s] && gone[s] ? 1 : 0);
    }
    std::vector<bool> withheld(size, false);
    for (std::size_t p = 0; p < size; ++p) {
        const std::size_t first = p + 1 >= kPieceBytes ? p + 1 - kPieceBytes : 0;
        const std::size_t last = std::min(p, starts - 1) + 1;
        if (first >= last) continue;
        const std::size_t covering = ownSums[last] - ownSums[first];
        withheld[p] = covering > 0 && goneSums[last] - goneSums[first] == covering;
    }
    return withheld;
}

// The line with each run of its shown text's `withheld` bytes replaced by `placeholder`, with the
// sequences inside it; the number of runs (the line is left as it was for none).
std::size_t withholdRuns(std::string& line, const View& shown, std::vector<bool> withheld, std::string_view placeholder) {
    const std::string_view text = shown.text;
    // What shows a string's terminator is the terminator's: within a run that goes on on both sides of
    // it, it goes with the run (as the terminator does).
    for (const Sequence& sequence : shown.sequences) {
        const std::size_t from = sequence.at + sequence.body.size(), to = sequence.at + sequence.width;
        if (sequence.width <= sequence.body.size() || from == 0 || to >= text.size() || !withheld[from - 1] || !withheld[to]) continue;
        std::fill(withheld.begin() + static_cast<std::ptrdiff_t>(from), withheld.begin() + static_cast<std::ptrdiff_t>(to), true);
    }
    std::size_t runs = 0;
    std::string out;
    out.reserve(line.size());
    std::size_t next = 0;  // the first sequence not yet placed
    std::string_view terminator;  // of the string whose text is being copied
    // Where its text ends, and where what shows its terminator ends (those bytes are its terminator's).
    std::size_t terminatorAt = 0, terminatorEnd = 0;
    for (std::size_t p = 0; p <= text.size(); ++p) {
        const bool inside = p > 0 && p < text.size() && withheld[p - 1] && withheld[p];
        if (!terminator.empty() && terminatorAt == p) {
            if (!inside) out.append(terminator);
            terminator = {};
        }
        for (; next < shown.sequences.size() && shown.sequences[next].at == p; ++next) {
            const Sequence& sequence = shown.sequences[next];
            std::string_view opening = sequence.bytes;
            if (sequence.width > 0) {
                // Its text is the text's from here: only the opening stands here.
                const auto textFrom = static_cast<std::size_t>(sequence.body.data() - sequence.bytes.data());
                opening = sequence.bytes.substr(0, textFrom);
                terminator = sequence.bytes.substr(textFrom + sequence.body.size());
                terminatorAt = p + sequence.body.size();
                terminatorEnd = p + sequence.width;
            }
            if (!inside) out.append(opening);
        }
        if (p == text.size()) break;
        if (!withheld[p]) {
            if (p < terminatorAt || p >= terminatorEnd) out += text[p];
        } else if (p == 0 || !withheld[p - 1]) {
            out.append(placeholder);
            ++runs;
        }
    }
    if (runs > 0) line = std::move(out);
    return runs;
}

// Where each piece of `text` stands in `other` in place, or npos: pieces are matched in order, each at
// or after where the piece matched before it left off and no further than kPlaceReach past it, so a
// copy of a piece elsewhere in `other` is not it. `other` is `text` as a scrub left it (or a text that
// starts as `text` does): a run the scrub took out matches nothing, and the text after it stands no
// more than a placeholder further on than where the text before it left off; after a stretch of text
// that matched nothing (runs taken out one after another: a line of addresses), no more than
// kPlaceGrowth times that stretch further on, as no placeholder is longer than that many times what it
// stands for.
constexpr std::size_t kPlaceReach = 64;
constexpr std::size_t kPlaceGrowth = 4;

std::vector<std::size_t> placesIn(std::string_view text, std::string_view other, const std::vector<bool>* only = nullptr) {
    const std::size_t starts = text.size() < kPieceBytes ? 0 : text.size() - kPieceBytes + 1;
    std::vector<std::size_t> places(starts, std::string_view::npos);
    if (other.size() < kPieceBytes) return places;
    const std::size_t otherStarts = other.size() - kPieceBytes + 1;
    // Each piece of `other`, with the offsets it stands at in order.
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> offsets;
    offsets.reserve(otherStarts);
    for (std::size_t q = 0; q < otherStarts; ++q) offsets[pieceAt(other, q)].push_back(q);
    std::size_t next = 0;       // where the next piece is expected in `other`
    std::size_t unplaced = 0;   // where the stretch of `text` that matched nothing starts
    for (std::size_t p = 0; p < starts; ++p) {
        if (only && !(*only)[p]) continue;
        const std::uint64_t piece = pieceAt(text, p);
        if (next < otherStarts && pieceAt(other, next) == piece) {
            places[p] = next++;
            unplaced = p + 1;
            continue;
        }
        const auto found = offsets.find(piece);
        if (found == offsets.end()) continue;
        const auto at = std::lower_bound(found->second.begin(), found->second.end(), next);
        if (at == found->second.end() || *at > next + kPlaceReach + kPlaceGrowth * (p - unplaced)) continue;
        places[p] = *at;
        next = *at + 1;
        unplaced = p + 1;
    }
    return places;
}

}  // namespace

std::size_t ReadingPieces::withholdWhatOtherTookOut(std::string& line, const PieceSet& kept, std::string_view placeholder,
                                                    const std::vector<std::string_view>& known) const {
    const View shown = shownWithNewStrings(line, known);
    const std::string_view text = shown.text;
    if (text.size() < kPieceBytes) return 0;
    const std::size_t starts = text.size() - kPieceBytes + 1;
    std::vector<bool> own(starts, false), gone(starts, false);
    for (std::size_t s = 0; s < starts; ++s) {
        const std::uint64_t piece = pieceAt(text, s);
        own[s] = pieces_.holds(piece);
        gone[s] = own[s] && !kept.holds(piece);
    }
    return withholdRuns(line, shown, bytesGone(text.size(), own, gone), placeholder);
}

std::size_t withholdWhatOtherTookOutAtTheEnd(std::string& line, std::string_view read, std::string_view otherShown, std::string_view placeholder,
                                             const std::vector<std::string_view>& known) {
    const View shown = shownWithNewStrings(line, known);
    const std::string_view text = shown.text;
    if (text.size() < kPieceBytes || read.size() < kPieceBytes) return 0;
    // Each piece of the text read, where the line's scrub leaves it, and where the other one leaves those
    // the line's scrub shows. Only those: a piece the line's scrub took out (a secret's) may stand in the
    // other scrub far on (another copy of it, a window's end that cuts a copy), and a placement that
    // followed it would leave the text between as if the other scrub took it out.
    const std::vector<std::size_t> inLine = placesIn(read, text);
    const std::size_t readStarts = inLine.size();
    std::vector<bool> shownByLine(readStarts);
    for (std::size_t p = 0; p < readStarts; ++p) shownByLine[p] = inLine[p] != std::string_view::npos;
    const std::vector<std::size_t> inOther = placesIn(read, otherShown, &shownByLine);
    // The bytes of the text read that the other scrub no longer shows in place (a piece the line's scrub
    // took out counts as taken by both), and of them the run that reaches the end of the text read:
    // from `reach` on.
    std::vector<bool> goneFromOther(readStarts);
    for (std::size_t p = 0; p < readStarts; ++p) goneFromOther[p] = inOther[p] == std::string_view::npos;
    const std::vector<bool> taken = bytesGone(read.size(), std::vector<bool>(readStarts, true), goneFromOther);
    std::size_t reach = read.size();
    while (reach > 0 && taken[reach - 1]) --reach;
    const std::size_t starts = text.size() - kPieceBytes + 1;
    std::vector<bool> own(starts, false), gone(starts, false);
    for (std::size_t p = 0; p < readStarts; ++p) {
        if (!shownByLine[p]) continue;
        own[inLine[p]] = true;
        // Only a piece that reaches into that run counts as gone: one wholly before it is text the other
        // scrub read another way, not a secret the end cut.
        gone[inLine[p]] = goneFromOther[p] && p + kPieceBytes > reach;
    }
    return withholdRuns(line, shown, bytesGone(text.size(), own, gone), placeholder);
}

}  // namespace qel::ScrubberTerminalEscapes
