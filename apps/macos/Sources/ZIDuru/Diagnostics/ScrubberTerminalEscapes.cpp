#include "Diagnostics/ScrubberTerminalEscapes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "Diagnostics/ScrubberFastScan.h"
#include "Diagnostics/ScrubberPatterns.h"
#include "Diagnostics/ScrubberVendorTable.h"
#include "platform/text/Text.h"

namespace qel::ScrubberTerminalEscapes {
namespace {

namespace FS = DiagnosticsScrubberFastScan;

constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kBell = 0x07;
// The UTF-8 lead byte of the C1 controls U+0080 to U+009F.
constexpr unsigned char kC1Lead = 0xC2;
constexpr unsigned char kC1StringTerminator = 0x9C;
// Bytes a sequence may start with: ESC, a backslash (the escape character as a string writes it), "^"
// (as `cat -v` shows it) and the lead byte of a C1 control.
constexpr std::string_view kOpeners = "\x1b\\^\xC2";
// The escape character as strings write it, after their backslash.
constexpr std::array<std::string_view, 11> kWrittenEscapes = {"u001b", "u001B", "u{1b}", "u{1B}", "x{1b}", "x{1B}",
                                                              "x1b",   "x1B",   "033",   "e",     "E"};
// BEL as strings write it, after their backslash.
constexpr std::array<std::string_view, 4> kWrittenBells = {"a", "x07", "u0007", "007"};
// How far the word after a final letter is read to tell whether the letter leads it.
constexpr std::size_t kMaxLeadBytes = 160;
// Words that lead to a secret besides the stems of secret keys: the authorization schemes.
constexpr std::array<std::string_view, 3> kSchemeWords = {"bearer", "basic", "digest"};
// Words a secret follows that a word glued before them hides: the schemes and the headers' names.
constexpr std::array<std::string_view, 6> kWordLeads = {"bearer", "basic", "digest", "cookie", "set-cookie", "authorization"};

bool between(unsigned char b, unsigned char low, unsigned char high) { return b >= low && b <= high; }
bool isAsciiLetterOrDigit(unsigned char b) { return between(b, '0', '9') || between(b, 'A', 'Z') || between(b, 'a', 'z'); }
bool isTokenByte(unsigned char b) { return isAsciiLetterOrDigit(b) || b == '_' || b == '-' || b == '+' || b == '='; }

unsigned char byteAt(std::string_view line, std::size_t i) { return i < line.size() ? static_cast<unsigned char>(line[i]) : 0; }

// After a backslash at `at`: the end of the name in `names` that follows it, or `at`.
template <std::size_t N>
std::size_t writtenEnd(std::string_view line, std::size_t at, const std::array<std::string_view, N>& names) {
    for (std::string_view name : names) {
        if (line.substr(at + 1, name.size()) == name) return at + 1 + name.size();
    }
    return at;
}

// The end of the escape character at `at` (itself, written after a backslash, or as "^["), or `at`.
// `written` tells whether it was spelled out.
std::size_t escapeCharacterEnd(std::string_view line, std::size_t at, bool& written) {
    written = false;
    const unsigned char b = byteAt(line, at);
    if (b == kEscape) return at + 1;
    written = true;
    if (b == '\\') return writtenEnd(line, at, kWrittenEscapes);
    if (b == '^' && byteAt(line, at + 1) == '[') return at + 2;
    return at;
}

// Words a secret key's name holds (the key-value rule's, "_" and "-" left out), its stems, and the
// authorization schemes.
constexpr std::array<std::string_view, 19> kKeyWords = {
    "apikey", "privatekey", "secret", "token", "password", "passwd", "credential", "sessionid", "databaseurl", "cookie",
    "xapikey", "authorization", "key", "pass", "cred", "session", "auth", "database", "pwd"};

// A name as its key words are looked for: lower case, without "_" and "-".
std::string keyWordsOf(std::string_view word) {
    std::string name;
    name.reserve(word.size());
    for (const char c : word) {
        if (c != '_' && c != '-') name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

// Where the bits of the words above start in leadsOf()'s result, after the scanner's flags.
constexpr std::size_t kFirstWordBit = 32;
constexpr std::uint64_t kKeyWordBits = ((std::uint64_t{1} << kKeyWords.size()) - 1) << kFirstWordBit;

// The features that lead to a secret: an issued key's or a web token's lead, each word of a secret
// key's name, a scheme word. (Not a long mixed token: a letter added before digits and capitals would
// make one of any run of them.)
std::uint64_t leadsOf(std::string_view word) {
    std::uint64_t leads = FS::scanUTF8(word).flags() & (FS::Flag::hasIssuerPrefix | FS::Flag::hasJwtStart);
    const std::string name = keyWordsOf(word);
    static_assert(kFirstWordBit + kKeyWords.size() + kSchemeWords.size() <= 64);
    for (std::size_t i = 0; i < kKeyWords.size(); ++i) {
        if (name.find(kKeyWords[i]) != std::string::npos) leads |= std::uint64_t{1} << (kFirstWordBit + i);
    }
    for (std::size_t i = 0; i < kSchemeWords.size(); ++i) {
        if (name.find(kSchemeWords[i]) != std::string::npos) leads |= std::uint64_t{1} << (kFirstWordBit + kKeyWords.size() + i);
    }
    return leads;
}

// The first letters of the words above and of the leads of issued keys and web tokens: a final letter
// that is none of them ("m" of a colour) leads no word, and costs no scan.
bool mayStartLead(char letter) {
    static constexpr std::string_view kInitials = "abcdeghknprstx";
    return kInitials.find(static_cast<char>(std::tolower(static_cast<unsigned char>(letter)))) != std::string_view::npos;
}

// Whether `lead` starts the word ("?" stands for any byte), in any case when `anyCase`.
bool startsWithLead(std::string_view word, std::string_view lead, bool anyCase) {
    if (word.size() < lead.size()) return false;
    for (std::size_t i = 0; i < lead.size(); ++i) {
        const char c = anyCase ? static_cast<char>(std::tolower(static_cast<unsigned char>(word[i]))) : word[i];
        if (lead[i] != '?' && lead[i] != c) return false;
    }
    return true;
}

template <std::size_t N>
bool anyLeadStarts(std::string_view word, const std::array<std::string_view, N>& leads, bool anyCase) {
    return std::any_of(leads.begin(), leads.end(), [&](std::string_view lead) { return startsWithLead(word, lead, anyCase); });
}

// Whether a lead starts the word: a stem or a scheme word (any case), an issued key's lead or a web
// token's.
bool leadStarts(std::string_view word) {
    return startsWithLead(word, "eyJ", false) || anyLeadStarts(word, FS::kSecretStems, true) ||
           anyLeadStarts(word, kSchemeWords, true) || anyLeadStarts(word, ScrubberVendorTable::kScanLeads, false);
}

std::size_t sequenceAt(std::string_view line, std::size_t at, std::string_view* body, bool leads);

// Whether the letter or digit at `at`, which would end a sequence, leads the word after it: the word
// (read as a terminal shows it, through the sequences that split it) is a secret's lead with it and
// none without it (ESC "[" before "AKIA...", ESC before "Bearer", ESC "[ p" ESC "[1m" before "assword=").
bool leadsWord(std::string_view line, std::size_t at) {
    // How far past the letter the word is read, sequences included.
    constexpr std::size_t kReach = 4 * kMaxLeadBytes;
    if (!isAsciiLetterOrDigit(byteAt(line, at))) return false;
    std::array<char, kMaxLeadBytes> word{};
    std::size_t n = 0;
    word[n++] = line[at];
    // The word ends at "=": what leads a secret comes before it, and a key after it is another word.
    for (std::size_t i = at + 1; i < line.size() && i - at < kReach && n < word.size();) {
        if (isTokenByte(byteAt(line, i)) && line[i] != '=') {
            word[n++] = line[i++];
            continue;
        }
        const std::size_t end = sequenceAt(line, i, nullptr, false);
        if (end == i) break;
        i = end;
    }
    const std::string_view read(word.data(), n);
    // A word that is a lead already keeps it: the letter before it is the sequence's (ESC "[K" "eyJ...").
    if (n < 2 || !mayStartLead(read[0]) || leadStarts(read.substr(1))) return false;
    return (leadsOf(read) & ~leadsOf(read.substr(1))) != 0;
}

// Whether a control string opens after ESC (7 bits): OSC "]", DCS "P", SOS "X", PM "^", APC "_".
bool opensString(unsigned char b) { return b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_'; }

// Whether the escape character from `at` to `escape` is spelled out by its code ("\u001b", "\x1b", "\033").
bool spelledAt(std::string_view line, std::size_t at, std::size_t escape) { return byteAt(line, at) == '\\' && escape - at > 2; }

// Whether the escape character, written, and a sequence's next byte start at `at`. A spelled-out escape
// character ("\u001b", not "\e" or "^[") opens any control string, as ESC does; "\e" and "^[" open only "]".
bool writtenIntroducerAt(std::string_view line, std::size_t at) {
    bool written = false;
    const std::size_t escape = escapeCharacterEnd(line, at, written);
    if (escape == at || !written) return false;
    const unsigned char next = byteAt(line, escape);
    return next == '[' || next == ']' || (spelledAt(line, at, escape) && opensString(next));
}

// From `from` (after the introducer that starts at `at`): intermediate bytes and one final byte from
// `lowestFinal` up, parameter bytes before them when `parameters`. A final letter or digit that leads
// the word after it is left to the word (when `leads`): the sequence ends before it.
std::size_t finalEnd(std::string_view line, std::size_t at, std::size_t from, bool parameters, unsigned char lowestFinal,
                     bool leads) {
    std::size_t i = from;
    if (parameters) {
        while (i < line.size() && between(byteAt(line, i), 0x30, 0x3F)) ++i;
    }
    while (i < line.size() && between(byteAt(line, i), 0x20, 0x2F)) ++i;
    if (i >= line.size() || !between(byteAt(line, i), lowestFinal, 0x7E)) return at;
    // A backslash that writes the escape character of the next sequence is not this one's final byte:
    // this one ends before it ("\e[" before "\u001b[1m").
    if (byteAt(line, i) == '\\' && writtenIntroducerAt(line, i)) return i;
    return leads && leadsWord(line, i) ? i : i + 1;
}

// A terminator of a control string at `i`: BEL or ST, as bytes, written or shown by `cat -v`. Its end,
// `i` when there is none, or npos when the string cannot go on (another sequence starts).
std::size_t terminatorEnd(std::string_view line, std::size_t i) {
    constexpr std::size_t kStop = std::string_view::npos;
    const unsigned char b = byteAt(line, i);
    if (b == kBell) return i + 1;
    if (b == kC1Lead && between(byteAt(line, i + 1), 0x80, 0x9F)) return byteAt(line, i + 1) == kC1StringTerminator ? i + 2 : kStop;
    if (b == '^' && byteAt(line, i + 1) == 'G') return i + 2;
    if (b == '\\') {
        const std::size_t bell = writtenEnd(line, i, kWrittenBells);
        if (bell != i) return bell;
    }
    bool written = false;
    std::size_t escape = escapeCharacterEnd(line, i, written);
    if (escape == i) return i;
    if (byteAt(line, escape) != '\\') return kStop;
    // ST: the escape character and a backslash, which a string may write as several, up to the next
    // sequence's written escape.
    while (escape < line.size() && byteAt(line, escape) == '\\') {
        ++escape;
        if (!written || writtenIntroducerAt(line, escape)) break;
    }
    return escape;
}

// A control string's text from `from` up to its terminator: the sequence's end (and the text's end in
// `bodyEnd`), or `from` when no terminator comes within kMaxStringBytes.
std::size_t stringEnd(std::string_view line, std::size_t from, std::size_t& bodyEnd) {
    const std::size_t last = std::min(line.size(), from + kMaxStringBytes + 1);
    for (std::size_t i = from; i < last; ++i) {
        const std::size_t end = terminatorEnd(line, i);
        if (end == std::string_view::npos) return from;
        if (end != i) {
            bodyEnd = i;
            return end;
        }
    }
    return from;
}

// The sequence at `at`, with its control string's text in `body`; `leads` as for finalEnd.
std::size_t sequenceAt(std::string_view line, std::size_t at, std::string_view* body, bool leads) {
    if (at >= line.size()) return at;
    std::size_t introducerEnd = at;
    bool string = false;
    if (byteAt(line, at) == kC1Lead) {
        // C1 controls in UTF-8: CSI, and the string openers OSC, DCS, APC, PM, SOS.
        const unsigned char c = byteAt(line, at + 1);
        if (c == 0x9B) return finalEnd(line, at, at + 2, true, 0x40, leads);
        string = c == 0x9D || c == 0x90 || c == 0x9F || c == 0x9E || c == 0x98;
        if (!string) return at;
        introducerEnd = at + 2;
    } else {
        bool written = false;
        const std::size_t escape = escapeCharacterEnd(line, at, written);
        if (escape == at) return at;
        const unsigned char next = byteAt(line, escape);
        if (next == '[') return finalEnd(line, at, escape + 1, true, 0x40, leads);
        if (written && !writtenIntroducerAt(line, at)) {
            // A spelled-out escape character before any other byte starts an escape sequence, as ESC does
            // ("\u001b7" saves the cursor); "\e" and "^[" do not (a path's "\exports").
            if (!spelledAt(line, at, escape)) return at;
            return finalEnd(line, at, escape, false, 0x30, leads);
        }
        if (!written) {
            // ESC (and any intermediate bytes) before a written sequence stands alone rather than take the
            // written form's backslash for ST or a final byte, or its caret for PM.
            std::size_t after = escape;
            while (after < line.size() && between(byteAt(line, after), 0x20, 0x2F)) ++after;
            const unsigned char lead = byteAt(line, after);
            if ((lead == '\\' || lead == '^') && sequenceAt(line, after, nullptr, false) != after) return escape;
        }
        if (!opensString(next)) {
            // ESC, intermediate bytes and a final byte (character sets, keypad modes, cursor saves).
            return finalEnd(line, at, escape, false, 0x30, leads);
        }
        string = true;
        introducerEnd = escape + 1;
    }
    std::size_t bodyEnd = introducerEnd;
    const std::size_t end = stringEnd(line, introducerEnd, bodyEnd);
    if (end == introducerEnd) return introducerEnd;
    if (body) *body = line.substr(introducerEnd, bodyEnd - introducerEnd);
    return end;
}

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

}  // namespace

bool mayHold(std::string_view line) {
    if (line.find(static_cast<char>(kEscape)) != std::string_view::npos) return true;
    for (std::size_t at = line.find_first_of(kOpeners); at != std::string_view::npos; at = line.find_first_of(kOpeners, at + 1)) {
        if (sequenceEnd(line, at) != at) return true;
    }
    return false;
}

std::size_t sequenceEnd(std::string_view line, std::size_t at) { return sequenceAt(line, at, nullptr, true); }

namespace {

// The line with each sequence taken out.
View withoutSequences(std::string_view line) {
    View view;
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
        std::string_view body;
        const std::size_t end = sequenceAt(line, escape, &body, true);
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
        view.sequences.push_back({view.text.size(), line.substr(start, end - start), body});
        at = end;
        plainFrom = end;
    }
    return view;
}

}  // namespace

View blanked(const View& stripped) {
    View view;
    view.blank = stripped.text.find('\t') == std::string::npos ? '\t' : ' ';
    view.text.reserve(stripped.text.size() + stripped.sequences.size());
    view.sequences.reserve(stripped.sequences.size());
    std::size_t copied = 0;  // bytes of the stripped text written
    for (const Sequence& sequence : stripped.sequences) {
        view.text.append(stripped.text, copied, sequence.at - copied);
        copied = sequence.at;
        view.sequences.push_back({view.text.size(), sequence.bytes, sequence.body, true});
        view.text += view.blank;
    }
    view.text.append(stripped.text, copied, std::string::npos);
    return view;
}

std::string restored(const View& view, std::string_view scrubbed) {
    if (view.blank != '\t') return restoredAround(view, scrubbed);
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

View stripped(std::string_view line) { return withoutSequences(line); }

// Whether the text before `at` ends a key of fixed length, which a word glued after it would hide.
bool endsFixedLengthKey(std::string_view text, std::size_t at) {
    using ScrubberVendorTable::KeyBody;
    const auto inBody = [](KeyBody body, unsigned char c) {
        const bool digit = between(c, '0', '9'), upper = between(c, 'A', 'Z'), lower = between(c, 'a', 'z');
        switch (body) {
            case KeyBody::upperAndDigits: return digit || upper;
            case KeyBody::lettersAndDigits: return digit || upper || lower;
            case KeyBody::tokenAlphabet: return digit || upper || lower || c == '_' || c == '-';
            case KeyBody::hex: return digit || between(c, 'a', 'f');
        }
        return false;
    };
    return std::any_of(ScrubberVendorTable::kFixedLengthKeys.begin(), ScrubberVendorTable::kFixedLengthKeys.end(),
                       [&](const ScrubberVendorTable::FixedLengthKey& key) {
                           const std::size_t size = key.lead.size() + key.length;
                           if (at < size) return false;
                           const std::string_view found = text.substr(at - size, size);
                           return found.starts_with(key.lead) &&
                                  std::all_of(found.begin() + static_cast<std::ptrdiff_t>(key.lead.size()), found.end(),
                                              [&](char c) { return inBody(key.body, static_cast<unsigned char>(c)); });
                       });
}

namespace {

bool inKeyName(unsigned char b) { return isAsciiLetterOrDigit(b) || b == '_' || b == '-'; }

// The end of the key name that starts at `at`, read up to kMaxLeadBytes.
std::size_t keyNameEnd(std::string_view text, std::size_t at) {
    std::size_t to = at;
    while (to < text.size() && to - at < kMaxLeadBytes && inKeyName(byteAt(text, to))) ++to;
    return to;
}

// Whether the name from `at` starts with a word of a secret key's name, or holds one `anywhere`.
bool namesKey(std::string_view text, std::size_t at, bool anywhere) {
    const std::string_view name = text.substr(at, keyNameEnd(text, at) - at);
    if (anywhere) return (leadsOf(name) & kKeyWordBits) != 0;
    const std::string words = keyWordsOf(name);
    return std::any_of(kKeyWords.begin(), kKeyWords.end(), [&](std::string_view w) { return words.starts_with(w); });
}

// Whether the word glued before `at` makes, with the word from `at`, a secret key's name that the
// word from `at` alone is not.
bool joinsKeyName(std::string_view text, std::size_t at) {
    std::size_t from = at;
    while (from > 0 && at - from < kMaxLeadBytes && inKeyName(byteAt(text, from - 1))) --from;
    if (from == at) return false;
    const std::size_t to = keyNameEnd(text, at);
    return (leadsOf(text.substr(from, to - from)) & ~leadsOf(text.substr(at, to - at)) & kKeyWordBits) != 0;
}

// Whether the word before `at` is an issued key that the word glued after it ("-" and more) would hide:
// a key of its own that the two together are not. Within a split key both are keys, and the joined
// reading finds the whole.
bool endsIssuedKey(std::string_view text, std::size_t at) {
    constexpr std::size_t kMaxKeyBytes = 256;
    const unsigned char next = byteAt(text, at);
    if (isAsciiLetterOrDigit(next) || !inKeyName(next)) return false;
    std::size_t from = at;
    while (from > 0 && at - from < kMaxKeyBytes && inKeyName(byteAt(text, from - 1))) --from;
    const std::string_view word = text.substr(from, at - from);
    if (!FS::scanUTF8(word).has(FS::Flag::hasIssuerPrefix)) return false;
    const auto isKey = [](std::string_view candidate) {
        ScrubberPatterns::noteSearch();
        const auto found = ScrubberPatterns::shared().issuerKeys.matchesAnywhere(text::toUtf16(candidate));
        return found.failed() || found.value();
    };
    return isKey(word) && !isKey(text.substr(from, keyNameEnd(text, at) - from));
}

// Whether the text before `at` ends in the folder of home folders ("/Users/", "/home/", "C:\Users\"),
// whose rule takes the word after it for a person's name: a secret's lead glued there would go with it.
bool endsHomeFolders(std::string_view text, std::size_t at) {
    constexpr std::size_t kMaxSeparators = 8;  // a backslash escaped three times is eight
    std::string_view before = text.substr(0, at);
    const auto separatorAt = [&](std::size_t back) {
        const char c = before[before.size() - 1 - back];
        return c == '/' || c == '\\';
    };
    std::size_t separators = 0;
    while (separators < before.size() && separators <= kMaxSeparators && separatorAt(separators)) ++separators;
    if (separators == 0 || separators > kMaxSeparators) return false;
    before.remove_suffix(separators);
    const auto endsWith = [&](std::string_view folder) {
        return before.size() >= folder.size() && startsWithLead(before.substr(before.size() - folder.size()), folder, true);
    };
    return endsWith("users") || endsWith("home");
}

}  // namespace

View readable(const View& stripped) {
    const std::string& text = stripped.text;
    const auto joinsLead = [&](std::size_t at) {
        if (at == 0 || at >= text.size()) return false;
        const unsigned char before = static_cast<unsigned char>(text[at - 1]);
        const bool afterWord = isTokenByte(before);
        const bool afterHome = endsHomeFolders(text, at);
        if (afterWord || afterHome) {
            if (isTokenByte(static_cast<unsigned char>(text[at])) && (endsFixedLengthKey(text, at) || endsIssuedKey(text, at))) {
                return true;
            }
            const std::string_view after = std::string_view(text).substr(at);
            if (startsWithLead(after, "eyJ", false) || anyLeadStarts(after, kWordLeads, true) ||
                anyLeadStarts(after, ScrubberVendorTable::kScanLeads, false)) {
                return true;
            }
        } else if (before == ' ' || before == '\t' || before == '\r' || before == '\n' || before == '\f' || before == '\v') {
            return false;
        }
        // A secret key's name glued to what stands before it (a word, or an address or a path, which would
        // run on into it) would hide the key ("/Users/a" then "password="), unless the two make a longer
        // key's name ("api_" then "key"). After a home folder, whose rule takes the whole name, a name that
        // holds a key's word anywhere ("db_password") is read apart.
        return namesKey(text, at, afterHome) && !joinsKeyName(text, at);
    };
    std::vector<bool> blanks(stripped.sequences.size());
    for (std::size_t i = 0; i < blanks.size(); ++i) blanks[i] = joinsLead(stripped.sequences[i].at);
    if (std::none_of(blanks.begin(), blanks.end(), [](bool b) { return b; })) return stripped;
    View view;
    view.blank = ' ';
    view.text.reserve(text.size() + stripped.sequences.size());
    std::size_t copied = 0;  // bytes of the stripped text written
    for (std::size_t i = 0; i < blanks.size(); ++i) {
        const Sequence& sequence = stripped.sequences[i];
        view.text.append(text, copied, sequence.at - copied);
        copied = sequence.at;
        view.sequences.push_back({view.text.size(), sequence.bytes, sequence.body, blanks[i]});
        if (blanks[i]) view.text += ' ';
    }
    view.text.append(text, copied, std::string::npos);
    return view;
}

std::string restoredAround(const View& view, std::string_view scrubbed) {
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
        const std::size_t width = sequence.blank ? 1 : 0;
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

// Every piece of kPieceBytes of the text, sorted.
std::vector<std::uint64_t> piecesOf(std::string_view text) {
    std::vector<std::uint64_t> pieces;
    if (text.size() < kPieceBytes) return pieces;
    pieces.reserve(text.size() - kPieceBytes + 1);
    for (std::size_t at = 0; at + kPieceBytes <= text.size(); ++at) pieces.push_back(pieceAt(text, at));
    std::sort(pieces.begin(), pieces.end());
    pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
    return pieces;
}

bool holds(const std::vector<std::uint64_t>& pieces, std::uint64_t piece) {
    return std::binary_search(pieces.begin(), pieces.end(), piece);
}

}  // namespace

ReadingPieces::ReadingPieces(std::string_view visible) : pieces_(piecesOf(visible)) {}

std::size_t ReadingPieces::keptBy(std::string_view shown) const {
    const std::vector<std::uint64_t> kept = piecesOf(shown);
    std::size_t n = 0;
    for (std::uint64_t piece : kept) n += holds(pieces_, piece) ? 1 : 0;
    return n;
}

std::size_t ReadingPieces::withholdWhatOtherTookOut(std::string& line, std::string_view otherShown,
                                                    std::string_view placeholder) const {
    const View shown = stripped(line);
    const std::string_view text = shown.text;
    if (text.size() < kPieceBytes) return 0;
    const std::size_t starts = text.size() - kPieceBytes + 1;
    const std::vector<std::uint64_t> kept = piecesOf(otherShown);
    // Prefix sums over the pieces of the shown text that are the line's own, and of those the other
    // reading no longer holds.
    std::vector<std::size_t> own(starts + 1, 0), gone(starts + 1, 0);
    for (std::size_t s = 0; s < starts; ++s) {
        const std::uint64_t piece = pieceAt(text, s);
        const bool fromLine = holds(pieces_, piece);
        own[s + 1] = own[s] + (fromLine ? 1 : 0);
        gone[s + 1] = gone[s] + (fromLine && !holds(kept, piece) ? 1 : 0);
    }
    // A byte goes when every piece of the line's own text that covers it is gone from the other reading.
    std::vector<bool> withheld(text.size(), false);
    for (std::size_t p = 0; p < text.size(); ++p) {
        const std::size_t first = p + 1 >= kPieceBytes ? p + 1 - kPieceBytes : 0;
        const std::size_t last = std::min(p, starts - 1) + 1;
        if (first >= last) continue;
        const std::size_t covering = own[last] - own[first];
        withheld[p] = covering > 0 && gone[last] - gone[first] == covering;
    }
    std::size_t runs = 0;
    std::string out;
    out.reserve(line.size());
    std::size_t next = 0;  // the first sequence not yet placed
    for (std::size_t p = 0; p <= text.size(); ++p) {
        const bool inside = p > 0 && p < text.size() && withheld[p - 1] && withheld[p];
        for (; next < shown.sequences.size() && shown.sequences[next].at == p; ++next) {
            if (!inside) out.append(shown.sequences[next].bytes);
        }
        if (p == text.size()) break;
        if (!withheld[p]) {
            out += text[p];
        } else if (p == 0 || !withheld[p - 1]) {
            out.append(placeholder);
            ++runs;
        }
    }
    if (runs > 0) line = std::move(out);
    return runs;
}

}  // namespace qel::ScrubberTerminalEscapes
