#include "Diagnostics/ScrubberTerminalEscapes.h"

#include <algorithm>
#include <optional>

namespace qel::ScrubberTerminalEscapes {
namespace {

constexpr char kEscape = '\x1b';
constexpr std::string_view kOpeners = "\x1b\\";
// Longer parameter lists than any terminal writes are not taken for a sequence.
constexpr std::size_t kMaxParameterBytes = 64;
// The escape character as strings write it (after their backslash), each followed by "[".
constexpr std::string_view kWrittenEscapes[] = {"u001b[", "u001B[", "x1b[", "x1B[", "033[", "e["};

bool between(unsigned char b, unsigned char low, unsigned char high) { return b >= low && b <= high; }

// How much of the text beside a sequence's blank in the view (up to the neighbouring blanks, within
// a reach) is beside a blank of the scrubbed text.
std::size_t likeness(std::string_view view, std::size_t at, std::string_view scrubbed, std::size_t q, char blank) {
    constexpr std::size_t kReach = 32;
    std::size_t score = 0;
    for (std::size_t k = 1; k <= kReach && k <= at && k <= q; ++k) {
        if (view[at - k] == blank || view[at - k] != scrubbed[q - k]) break;
        ++score;
    }
    for (std::size_t k = 1; k <= kReach && at + k < view.size() && q + k < scrubbed.size(); ++k) {
        if (view[at + k] == blank || view[at + k] != scrubbed[q + k]) break;
        ++score;
    }
    return score;
}

bool isAsciiLetterOrDigit(unsigned char b) { return between(b, '0', '9') || between(b, 'A', 'Z') || between(b, 'a', 'z'); }

// After a backslash at `at`: the end of the escape character and "[" as a string writes them, or `at`.
std::size_t writtenEscapeEnd(std::string_view line, std::size_t at) {
    for (std::string_view written : kWrittenEscapes) {
        if (line.substr(at + 1, written.size()) == written) return at + 1 + written.size();
    }
    return at;
}

// Whether the escape character, itself or as a string writes it, stands at `at`.
bool opensSequence(std::string_view line, std::size_t at) {
    return line[at] == kEscape || (line[at] == '\\' && writtenEscapeEnd(line, at) != at);
}

// After ESC "[" (which ends before `from`): parameter bytes, intermediate bytes, one final byte. After
// intermediate bytes (a blank is one), a letter that a letter or digit follows starts a word rather than
// ends the sequence: ESC "[ Cookie: ..." is no sequence that ends in "C". So does a letter that another
// sequence follows, which may split the word it starts (ESC "[ p" ESC "[1massword=").
std::size_t parametersEnd(std::string_view line, std::size_t at, std::size_t from) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(line[i]); };
    std::size_t i = from;
    while (i < line.size() && i - from < kMaxParameterBytes && between(byte(i), 0x30, 0x3F)) ++i;
    const std::size_t intermediates = i;
    while (i < line.size() && i - from < kMaxParameterBytes && between(byte(i), 0x20, 0x2F)) ++i;
    if (i >= line.size() || !between(byte(i), 0x40, 0x7E)) return at;
    const bool startsWord = i > intermediates && i + 1 < line.size() && (isAsciiLetterOrDigit(byte(i + 1)) || opensSequence(line, i + 1));
    return startsWord ? at : i + 1;
}

}  // namespace

bool mayHold(std::string_view line) {
    if (line.find(kEscape) != std::string_view::npos) return true;
    for (std::size_t at = line.find('\\'); at != std::string_view::npos; at = line.find('\\', at + 1)) {
        if (sequenceEnd(line, at) != at) return true;
    }
    return false;
}

std::size_t sequenceEnd(std::string_view line, std::size_t at) {
    if (at + 1 >= line.size() || (line[at] != kEscape && line[at] != '\\')) return at;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(line[i]); };
    if (line[at] == '\\') {
        // The escape character as a JSON or C string writes it, then "[" and the rest of the sequence.
        const std::size_t written = writtenEscapeEnd(line, at);
        return written == at ? at : parametersEnd(line, at, written);
    }
    if (line[at + 1] != '[') {
        // ESC and one final byte; "]", "P", "X", "^" and "_" open strings, which may carry text.
        const unsigned char b = byte(at + 1);
        const bool opensString = b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_';
        return between(b, 0x30, 0x7E) && !opensString ? at + 2 : at;
    }
    return parametersEnd(line, at, at + 2);
}

namespace {

// The line with each sequence taken out, and `blank` (when given) written in its place.
View withoutSequences(std::string_view line, std::optional<char> blank) {
    View view;
    if (blank) view.blank = *blank;
    view.text.reserve(line.size());
    std::size_t at = 0;
    std::size_t plainFrom = 0;  // where the text after the last sequence starts in the line
    while (at < line.size()) {
        const std::size_t escape = line.find_first_of(kOpeners, at);
        if (escape == std::string_view::npos) {
            view.text.append(line.substr(at));
            break;
        }
        view.text.append(line.substr(at, escape - at));
        const std::size_t end = sequenceEnd(line, escape);
        if (end == escape) {
            view.text += line[escape];
            at = escape + 1;
            continue;
        }
        // A written sequence escaped once more ("\\u001b[1m" in a JSON string) keeps no backslash of
        // its own in the view: a backslash left there would split the word the sequence splits.
        std::size_t start = escape;
        if (line[escape] == '\\') {
            while (start > plainFrom && line[start - 1] == '\\') --start;
            view.text.resize(view.text.size() - (escape - start));
        }
        view.sequences.push_back({view.text.size(), line.substr(start, end - start)});
        if (blank) view.text += *blank;
        at = end;
        plainFrom = end;
    }
    return view;
}

}  // namespace

View blanked(std::string_view line) {
    return withoutSequences(line, line.find('\t') == std::string_view::npos ? '\t' : ' ');
}

std::string restored(const View& view, std::string_view scrubbed) {
    if (view.blank != '\t') return std::string(scrubbed);
    std::vector<std::size_t> blanks;
    for (std::size_t q = scrubbed.find('\t'); q != std::string_view::npos; q = scrubbed.find('\t', q + 1)) blanks.push_back(q);
    std::string out;
    out.reserve(scrubbed.size() + view.sequences.size() * 8);
    std::size_t copied = 0;  // bytes of `scrubbed` written
    std::size_t next = 0;    // the first sequence not placed or passed
    for (std::size_t j = 0; j < blanks.size() && next < view.sequences.size(); ++j) {
        // Each blank left stands for one sequence, in order; the one it stands for is the likeliest of
        // those that leave enough sequences for the blanks after it.
        const std::size_t last = std::min(view.sequences.size() - 1, view.sequences.size() - (blanks.size() - j));
        std::size_t best = next, bestScore = 0;
        for (std::size_t i = next; i <= last; ++i) {
            const std::size_t score = likeness(view.text, view.sequences[i].at, scrubbed, blanks[j], view.blank);
            if (score > bestScore) best = i, bestScore = score;
        }
        out.append(scrubbed.substr(copied, blanks[j] - copied));
        out.append(view.sequences[best].bytes);
        copied = blanks[j] + 1;
        next = best + 1;
    }
    out.append(scrubbed.substr(copied));
    return out;
}

View stripped(std::string_view line) { return withoutSequences(line, std::nullopt); }

std::string restoredAround(const View& view, std::string_view scrubbed) {
    const std::string_view seen = view.text;
    const std::size_t shorter = std::min(seen.size(), scrubbed.size());
    std::size_t prefix = 0;
    while (prefix < shorter && seen[prefix] == scrubbed[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && seen[seen.size() - 1 - suffix] == scrubbed[scrubbed.size() - 1 - suffix]) ++suffix;
    // Offsets in the view's unchanged tail move by the change in length.
    const std::size_t tail = seen.size() - suffix;
    std::string out;
    out.reserve(scrubbed.size() + view.sequences.size() * 8);
    std::size_t copied = 0;  // bytes of `scrubbed` written
    for (const Sequence& sequence : view.sequences) {
        std::size_t to = 0;
        if (sequence.at <= prefix) {
            to = sequence.at;
        } else if (sequence.at >= tail) {
            to = sequence.at - tail + (scrubbed.size() - suffix);
        } else {
            continue;
        }
        if (to < copied) continue;
        out.append(scrubbed.substr(copied, to - copied));
        out.append(sequence.bytes);
        copied = to;
    }
    out.append(scrubbed.substr(copied));
    return out;
}

}  // namespace qel::ScrubberTerminalEscapes
