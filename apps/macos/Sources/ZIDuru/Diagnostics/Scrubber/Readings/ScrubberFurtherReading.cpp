#include "Diagnostics/Scrubber/Readings/ScrubberFurtherReading.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Diagnostics/Scrubber/Rules/ScrubberPatterns.h"
#include "Diagnostics/Scrubber/Rules/ScrubberVendorTable.h"
#include "Diagnostics/Scrubber/Sequences/ScrubberTerminalEscapes.h"
#include "platform/text/Text.h"

namespace qel::DiagnosticsScrubberRules {
namespace {

using DiagnosticsScrubber::EnvironmentAnchors;
using DiagnosticsScrubberFastScan::UTF8Features;
namespace Flag = DiagnosticsScrubberFastScan::Flag;
namespace FS = DiagnosticsScrubberFastScan;
namespace TerminalEscapes = ScrubberTerminalEscapes;

// Verdicts on the texts met at one line's sequences, each reached once: a coloured line repeats its
// names and words, and a verdict may cost a pattern search.
template <typename Verdict = bool>
class Verdicts {
public:
    template <typename Decide>
    Verdict of(std::string_view text, Decide decide) {
        if (const auto found = verdicts_.find(text); found != verdicts_.end()) return found->second;
        const Verdict verdict = decide(text);
        verdicts_.emplace(text, verdict);
        return verdict;
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    std::unordered_map<std::string, Verdict, Hash, std::equal_to<>> verdicts_;
};

// Whether the texts differ only in blanks and tabs (the blank reading of a line that holds a tab
// leaves a blank where a sequence was).
bool sameWithoutBlanks(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (true) {
        while (i < a.size() && (a[i] == ' ' || a[i] == '\t')) ++i;
        while (j < b.size() && (b[j] == ' ' || b[j] == '\t')) ++j;
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        if (a[i++] != b[j++]) return false;
    }
}

// A control string's text (a window title, a hyperlink's address) is no part of the text around it:
// it is scrubbed on its own, before the line is read. The line with the texts scrubbed, or nothing
// when none changed.
std::optional<std::string> withScrubbedStrings(std::string_view line, const TerminalEscapes::View& joined,
                                               const EnvironmentAnchors& anchors, std::int64_t& hits) {
    if (joined.strings == 0) return std::nullopt;
    std::string out;
    std::size_t copied = 0;  // bytes of `line` written to `out`
    Verdicts<Scrubbed> scrubbed;  // a coloured line repeats its titles and links
    for (const TerminalEscapes::Sequence& sequence : joined.sequences) {
        if (sequence.body.empty()) continue;
        const Scrubbed body = scrubbed.of(sequence.body, [&](std::string_view text) { return runTextSteps(std::string(text), anchors); });
        if (body.hits == 0) continue;
        const auto from = static_cast<std::size_t>(sequence.body.data() - line.data());
        out.append(line.substr(copied, from - copied));
        out += body.text;
        copied = from + sequence.body.size();
        hits += body.hits;
    }
    if (copied == 0) return std::nullopt;
    out.append(line.substr(copied));
    return out;
}

// A space, or a tab, line feed, vertical tab, form feed or carriage return (the controls 9 to 13).
bool isBlank(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t'; }

// Whether a sequence at `at` stands between two non-blanks, the only separator of the words beside it.
bool separates(std::string_view text, std::size_t at) {
    return at > 0 && at < text.size() && !isBlank(text[at - 1]) && !isBlank(text[at]);
}

// What a word glued before a secret's lead hides from the rules. These answer from the rules' own
// tables (the key-name pattern, the issuers' leads, the fixed-length keys, the scheme words, the header
// names) and read a bounded stretch of text around `at`: their work per sequence is constant.

constexpr std::array<bool, 256> kKeyNameBytes = [] {
    std::array<bool, 256> bytes{};
    for (unsigned b = 0; b < 256; ++b) bytes[b] = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_' || b == '-';
    return bytes;
}();
constexpr bool isKeyNameByte(unsigned char b) { return kKeyNameBytes[b]; }
bool isWordByte(unsigned char b) { return isKeyNameByte(b) || b == '+' || b == '='; }

// Whether `lead` ("?" for any byte) starts `text`, in either case when `anyCase`.
bool startsWithLead(std::string_view text, std::string_view lead, bool anyCase) {
    if (text.size() < lead.size()) return false;
    for (std::size_t i = 0; i < lead.size(); ++i) {
        const char c = anyCase && text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] | 0x20) : text[i];
        if (lead[i] != '?' && lead[i] != c) return false;
    }
    return true;
}

// The lead of a web token, as the token pattern wants it.
constexpr std::string_view kWebTokenLead = "eyJ";

// A lead that its rule looks for only at a word's start: an issued key's, a web token's, an
// authorization scheme word or the name of a header that carries a secret, and the folders whose next
// part the path rules take for private (pass B).
struct Lead {
    std::string_view bytes;
    bool anyCase = false;
    bool issued = false;  // an issued key's
};

// Every lead, and for each byte the leads that a text starting with it may start with (at most 32).
struct Leads {
    std::vector<Lead> all;
    // Each lead's first eight bytes as one word is compared: the bytes compared ("?" and those past the
    // lead none), what they hold, and the case bit set in a text's letters where the lead takes either.
    struct FirstBytes {
        std::uint64_t compared = 0, expected = 0, folded = 0;
    };
    std::vector<FirstBytes> firstBytes;
    // Each lead's letters in either case (asciiLetterMask) and the scan's flags for its marks: a text
    // without them holds no such lead.
    std::vector<std::uint32_t> letters, marks;
    std::array<std::uint32_t, 256> byFirstByte{};
    std::uint32_t issued = 0;  // the issued keys' leads
    std::size_t longest = 0;  // bytes of the longest lead
};

// The scan's flags for the marks a text holds ("=", ":", "@", "/", ".", "\\").
std::uint32_t markFlags(std::string_view text) {
    std::uint32_t flags = 0;
    for (char c : text) {
        switch (c) {
            case '=': flags |= Flag::hasEquals; break;
            case ':': flags |= Flag::hasColon; break;
            case '@': flags |= Flag::hasAt; break;
            case '/': flags |= Flag::hasSlash; break;
            case '.': flags |= Flag::hasDot; break;
            case '\\': flags |= Flag::hasBackslash; break;
            default: break;
        }
    }
    return flags;
}

// No lead is longer (the table is checked when made): a word a lead may start is written out on the stack.
constexpr std::size_t kMaxLeadBytes = 32;

// The web token's lead, the scan leads, the scheme words and header names (ScrubberSecretLeads), five
// folders and the cookie header's longer writing: a bit each. Asked at every sequence of a line, so made
// once.
static_assert(1 + ScrubberVendorTable::kScanLeads.size() + std::size(ScrubberSecretLeads::kSchemes) + 2 + 5 + 1 <= 32);
const Leads kLeads = [] {
    Leads t;
    t.all.push_back({kWebTokenLead});
    for (std::string_view lead : ScrubberVendorTable::kScanLeads) t.all.push_back({lead, false, true});
    for (std::string_view word : ScrubberSecretLeads::kSchemes) t.all.push_back({word, true});
    for (const ScrubberSecretLeads::Header& header : {ScrubberSecretLeads::kCookie, ScrubberSecretLeads::kAuthorization}) {
        t.all.push_back({header.name, true});
    }
    for (std::string_view folder : {"/Users/", "/users/", "/home/", "/Volumes/", "/var/folders/"}) t.all.push_back({folder});
    t.all.push_back({ScrubberSecretLeads::kCookie.longer, true});
    for (std::size_t i = 0; i < t.all.size(); ++i) {
        const Lead& lead = t.all[i];
        t.longest = std::max(t.longest, lead.bytes.size());
        if (t.longest > kMaxLeadBytes) std::abort();
        const std::uint32_t bit = std::uint32_t{1} << i;
        if (lead.issued) t.issued |= bit;
        std::array<unsigned char, 8> compared{}, expected{}, folded{};
        for (std::size_t k = 0; k < std::min<std::size_t>(8, lead.bytes.size()); ++k) {
            const auto c = static_cast<unsigned char>(lead.bytes[k]);
            // A lead of either case is written in small letters.
            if (lead.anyCase && c >= 'A' && c <= 'Z') std::abort();
            if (c == '?') continue;
            compared[k] = 0xFF;
            expected[k] = c;
            if (lead.anyCase && c >= 'a' && c <= 'z') folded[k] = 0x20;
        }
        Leads::FirstBytes first;
        std::memcpy(&first.compared, compared.data(), 8);
        std::memcpy(&first.expected, expected.data(), 8);
        std::memcpy(&first.folded, folded.data(), 8);
        t.firstBytes.push_back(first);
        t.letters.push_back(FS::asciiLetterMask(lead.bytes));
        t.marks.push_back(markFlags(lead.bytes));
        for (std::size_t b = 0; b < 256; ++b) {
            const auto c = static_cast<char>(b);
            const char folded = lead.anyCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
            if (lead.bytes[0] == '?' || lead.bytes[0] == folded) t.byFirstByte[b] |= bit;
        }
    }
    return t;
}();

const Leads& leads() { return kLeads; }

// Whether the table's lead `index` starts `text` (asked at every sequence of a line, for each lead its
// first byte may start: where the text holds eight bytes, they are compared at once).
bool tableLeadStarts(std::string_view text, std::size_t index) {
    const Leads& table = leads();
    const Lead& lead = table.all[index];
    if (text.size() < 8) return startsWithLead(text, lead.bytes, lead.anyCase);
    const Leads::FirstBytes& first = table.firstBytes[index];
    std::uint64_t word = 0;
    std::memcpy(&word, text.data(), 8);
    if (((word | first.folded) & first.compared) != first.expected) return false;
    return lead.bytes.size() <= 8 || startsWithLead(text.substr(8), lead.bytes.substr(8), lead.anyCase);
}

// Whether a lead starts `text`.
bool leadStarts(std::string_view text) {
    if (text.empty()) return false;
    const Leads& table = leads();
    for (std::uint32_t candidates = table.byFirstByte[static_cast<unsigned char>(text[0])]; candidates != 0; candidates &= candidates - 1) {
        if (tableLeadStarts(text, static_cast<std::size_t>(std::countr_zero(candidates)))) return true;
    }
    return false;
}

// Whether an issued key's lead stands anywhere in `text`.
bool holdsIssuedLead(std::string_view text) {
    const Leads& table = leads();
    for (std::size_t i = 0; i < text.size(); ++i) {
        for (std::uint32_t candidates = table.byFirstByte[static_cast<unsigned char>(text[i])] & table.issued; candidates != 0;
             candidates &= candidates - 1) {
            if (tableLeadStarts(text.substr(i), static_cast<std::size_t>(std::countr_zero(candidates)))) return true;
        }
    }
    return false;
}

#if defined(__SSE2__)
// Which of sixteen bytes lie from `low` to `high` (ASCII; bytes from 0x80 compare as negative, so no
// range of ASCII takes them).
__m128i bytesWithin(__m128i bytes, char low, char high) {
    return _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(static_cast<char>(low - 1))),
                         _mm_cmplt_epi8(bytes, _mm_set1_epi8(static_cast<char>(high + 1))));
}

// The mask of sixteen bytes that equal `c`.
unsigned bytesEqual(__m128i bytes, char c) { return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)))); }

// The mask of sixteen bytes that lie from `low` to `high`.
unsigned bytesFrom(__m128i bytes, char low, char high) { return static_cast<unsigned>(_mm_movemask_epi8(bytesWithin(bytes, low, high))); }
#endif

// The first byte from `from` up to `limit` that is no key name's, or `limit`: sixteen bytes at a
// time where the machine compares them so (a coloured line's words run on between its sequences).
std::size_t keyNameEnd(std::string_view text, std::size_t from, std::size_t limit) {
#if defined(__SSE2__)
    for (; from + 16 <= limit; from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
        const unsigned name = bytesFrom(bytes, '0', '9') | bytesFrom(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 'z') |
                              bytesEqual(bytes, '_') | bytesEqual(bytes, '-');
        const unsigned others = ~name & 0xFFFFu;
        if (others != 0) return from + static_cast<std::size_t>(std::countr_zero(others));
    }
#endif
    while (from < limit && isKeyNameByte(static_cast<unsigned char>(text[from]))) ++from;
    return from;
}

// The key name (letters, digits, "_", "-") that starts `text`, read no further than a secret key's name goes.
std::string_view keyNameAtStart(std::string_view text) {
    return text.substr(0, keyNameEnd(text, 0, std::min(text.size(), kMaxKeyNameBytes + 1)));
}

// Verdicts on the key names met in one line. `letters` (asciiLetterMask) holds every letter the names
// may hold: a line without all the letters of any stem names no secret.
// The names asked of are key names (letters, digits, "_", "-"), so ASCII.
class SecretNames {
public:
    explicit SecretNames(std::uint32_t letters)
        : mayName_(std::any_of(FS::kSecretStems.begin(), FS::kSecretStems.end(),
                               [&](std::string_view stem) { return (FS::asciiLetterMask(stem) & ~letters) == 0; })),
          letters_(letters) {}
    // A key name longer than any secret key's names none (a key name has no "." or ":" to be read by its
    // last part).
    bool named(std::string_view name) {
        return mayName_ && name.size() <= kMaxKeyNameBytes && mayNameSecret(name) && verdicts_.of(name, isSecretKeyName);
    }

private:
    // What the name pattern's gate asks first (mayMatchAsciiSecretName, of the name without the "-" and
    // "_" at its edges), with the line's letters for the name's own: no word the line lacks a letter of
    // is looked for. A coloured line's names near its end are many and each is new (every sequence there
    // starts one that runs to the end), and this answers most of them without a pass over their letters.
    bool mayNameSecret(std::string_view name) const { return mayMatchAsciiSecretName(withoutEdges(name), letters_); }

    bool mayName_ = true;
    std::uint32_t letters_ = 0;  // every letter the names may hold (asciiLetterMask)
    Verdicts<> verdicts_;
};

// The length of the key name that starts at a byte of a text (or at its end), read no further than one
// byte past a secret key's name. Asked at a line's sequences in order, it reads each byte about once.
class KeyNameRuns {
public:
    explicit KeyNameRuns(std::string_view text) : text_(text) {}

    // Whether a key's value follows a name that ends at `end`: a quote may close the name, blanks may
    // stand before the "=" or ":". A run of blanks is read once, however many places stand before it.
    bool valueFollows(std::size_t end) {
        std::size_t at = end;
        if (at < text_.size() && text_[at] == '\\') ++at;
        if (at < text_.size() && (text_[at] == '"' || text_[at] == '\'')) ++at;
        if (at < blanksFrom_ || at > blanksEnd_) {
            blanksFrom_ = blanksEnd_ = at;
            while (blanksEnd_ < text_.size() && (text_[blanksEnd_] == ' ' || text_[blanksEnd_] == '\t')) ++blanksEnd_;
        }
        return blanksEnd_ < text_.size() && (text_[blanksEnd_] == '=' || text_[blanksEnd_] == ':');
    }

    std::size_t operator[](std::size_t at) {
        if (at < from_ || at > end_) end_ = at;
        from_ = at;
        // Read on well past what this place needs, so the places after it find their runs read.
        if (end_ - at <= kMaxKeyNameBytes) end_ = keyNameEnd(text_, end_, std::min(text_.size(), at + kMaxKeyNameBytes + 1 + kReadAhead));
        return std::min(end_ - at, kMaxKeyNameBytes + 1);
    }

private:
    static constexpr std::size_t kReadAhead = 256;

    std::string_view text_;
    std::size_t from_ = 0, end_ = 0;  // every byte from `from_` to `end_` is a key name's
    std::size_t blanksFrom_ = 1, blanksEnd_ = 0;  // every byte from `blanksFrom_` to before `blanksEnd_` is a blank
};

// Whether the key name that starts at `at` names a secret, from the text's runs (a name longer than any
// secret key's is none).
bool secretKeyNameAt(std::string_view text, KeyNameRuns& runs, std::size_t at, SecretNames& names) {
    const std::size_t run = runs[at];
    return run <= kMaxKeyNameBytes && names.named(text.substr(at, run));
}

// Whether the text before `at` ends a key of fixed length, which a word glued after it would hide.
bool endsFixedLengthKey(std::string_view text, std::size_t at) {
    using ScrubberVendorTable::KeyBody;
    const auto inBody = [](KeyBody body, unsigned char c) {
        const bool digit = c >= '0' && c <= '9', upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
        switch (body) {
            case KeyBody::upperAndDigits: return digit || upper;
            case KeyBody::lettersAndDigits: return digit || upper || lower;
            case KeyBody::tokenAlphabet: return digit || upper || lower || c == '_' || c == '-';
            case KeyBody::hex: return digit || (c >= 'a' && c <= 'f');
        }
        return false;
    };
    if (at > text.size()) return false;
    // Asked at every sequence of a line: the lead's first byte rules out most keys at once.
    for (const ScrubberVendorTable::FixedLengthKey& key : ScrubberVendorTable::kFixedLengthKeys) {
        const std::size_t size = key.lead.size() + key.length;
        if (at < size || text[at - size] != key.lead[0]) continue;
        const std::string_view found = text.substr(at - size, size);
        if (found.starts_with(key.lead) &&
            std::all_of(found.begin() + static_cast<std::ptrdiff_t>(key.lead.size()), found.end(),
                        [&](char c) { return inBody(key.body, static_cast<unsigned char>(c)); })) {
            return true;
        }
    }
    return false;
}

// Whether an issued key ends at a sequence's place and the key bytes the sequence glues there run it on
// into a longer word, which the issued-key pattern takes for none: a blank there lets the pattern see
// it. Where the key's own alphabet takes what follows ("xoxb" before "-Kb4...", "sk-proj-" and a body
// before "_Q9...", a body split letter by letter), the bytes are the key's and a blank would cut the
// key: what is read after the place runs up to the next sequence's (`next`), where the question is asked
// again, or to the word's end. The word before starts where its run of key bytes does (`runFrom`) or at
// the reading's last blank (`lastBlank`, before that byte), and is no longer than an issued key goes;
// the pattern decides, with the byte before the word for its start. One for a line: it keeps the
// verdicts met on it.
class IssuedKeyEnds {
public:
    bool at(std::string_view text, std::size_t at, std::size_t runFrom, std::size_t lastBlank, std::size_t next) {
        // Asked at every sequence of a line: most words are too long, or start with no lead.
        if (at >= text.size() || !isKeyNameByte(static_cast<unsigned char>(text[at]))) return false;
        const std::size_t from = std::max(runFrom, lastBlank);
        // A longer word keeps a key byte before what an issued key can hold, which the pattern's start refuses.
        if (from >= at || at - from > kMaxKeyBytes) return false;
        if (ledFrom_ != from || at - from < kLeadReach) {
            ledFrom_ = at - from < kLeadReach ? SIZE_MAX : from;
            led_ = FS::scanUTF8(text.substr(from, std::min(at - from, kLeadReach))).has(Flag::hasIssuerPrefix);
        }
        return led_ && asked(text, from, at, lastBlank, next);
    }

    // Whether the issued-key pattern takes the word up to `end` whole, with a key's name that a sequence
    // glues to it at `at` ("gho_..." before "MYSQL_PWD="): the key's rule reads the name as part of the
    // key, before any rule reads it as a name. Only where the word before the name is a key by itself,
    // which a blank there leaves whole.
    bool takesName(std::string_view text, std::size_t at, std::size_t end, std::size_t runFrom, std::size_t lastBlank) {
        const std::size_t from = std::max(runFrom, lastBlank);
        if (from >= at || end - from > kMaxKeyBytes) return false;
        std::string word = wordBefore(text, from, at, lastBlank);
        if (!keyIn(word)) return false;
        word += text.substr(at, end - at);
        return keyIn(word);
    }

private:
    static constexpr std::size_t kMaxKeyBytes = 256;
    // A lead at the word's first byte, or at its second after a written line break ("\nsk_live_...").
    static constexpr std::size_t kLeadReach = 5;

    bool asked(std::string_view text, std::size_t from, std::size_t at, std::size_t lastBlank, std::size_t next) {
        const std::size_t end = std::min(text.size(), next);
        std::size_t to = at;
        while (to < end && to - at < kMaxKeyBytes && isKeyNameByte(static_cast<unsigned char>(text[to]))) ++to;
        // A run longer than is read here may still be the key's own.
        if (to - at == kMaxKeyBytes) return false;
        // The word before, with the byte before it for the pattern's start; the pattern is asked of it and
        // of it with the text after. Where a key runs on past one sequence to the next, the second text is
        // the next place's first, which is asked once.
        std::string word = wordBefore(text, from, at, lastBlank);
        if (!keyIn(word)) return false;
        word += text.substr(at, to - at);
        return !keyIn(word);
    }

    // The word from `from` to `at`, with the byte before it for the pattern's start (a blank where the
    // reading puts one).
    static std::string wordBefore(std::string_view text, std::size_t from, std::size_t at, std::size_t lastBlank) {
        std::string word;
        if (from > 0) word += from == lastBlank ? ' ' : text[from - 1];
        word += text.substr(from, at - from);
        return word;
    }

    // Whether the issued-key pattern finds a key in `text` with a blank after it.
    bool keyIn(std::string_view text) {
        return found_.of(text, [](std::string_view probe) {
            ScrubberPatterns::noteSearch();
            return !ScrubberPatterns::issuedKeys().keysIn(std::string(probe) + " ").empty();
        });
    }

    Verdicts<bool> found_;
    // Whether the word from `ledFrom_` starts with an issuer's lead (read once per word).
    std::size_t ledFrom_ = SIZE_MAX;
    bool led_ = false;
};

// Whether the text before ends in a drive and its separators ("C:\\") and the text after starts with the
// folder of home folders and a separator ("Users\\").
bool drivesHomeFolders(std::string_view before, std::string_view after) {
    std::size_t end = before.size();
    while (end > 0 && before[end - 1] == '\\') --end;
    if (end == before.size() || end < 2 || before[end - 1] != ':' || std::isalpha(static_cast<unsigned char>(before[end - 2])) == 0) return false;
    constexpr std::string_view kFolder = "users";
    return after.size() > kFolder.size() && startsWithLead(after, kFolder, true) && (after[kFolder.size()] == '\\' || after[kFolder.size()] == '/');
}

// How many of the backslashes a written sequence escaped once more took (`bytes`, all but its own
// writing's one) stand for a home folder's separator where it stands: as many as the path's other
// separator holds ("C:\\Users\\", a string's escaping), less those the text there still holds, and at
// least one. `before`: the text before it with one backslash added; `after`: the text from it;
// `drive`: it stands after the drive ("C:" before "Users"), else after the folder of home folders.
std::uint32_t separatorsTaken(std::string_view bytes, std::string_view before, std::string_view after, bool drive) {
    const auto leading = [](std::string_view text) { return std::min(text.find_first_not_of('\\'), text.size()); };
    const auto trailing = [](std::string_view text) {
        const std::size_t last = text.find_last_not_of('\\');
        return last == std::string_view::npos ? text.size() : text.size() - 1 - last;
    };
    const std::size_t took = leading(bytes) - 1;
    const std::size_t held = trailing(before) - 1;
    std::size_t other = 0;
    if (drive) {
        constexpr std::size_t kFolder = 5;  // "Users"
        other = leading(after.substr(std::min(kFolder, after.size())));
    } else {
        std::string_view path = before.substr(0, before.size() - held - 1);
        while (!path.empty() && std::isalpha(static_cast<unsigned char>(path.back())) != 0) path.remove_suffix(1);
        other = trailing(path);
    }
    const std::size_t wanted = other > held + 1 ? other - held : 1;
    return static_cast<std::uint32_t>(std::min(wanted, std::max<std::size_t>(took, 1)));
}

// Whether the text before `at` ends in the folder of home folders ("/Users/", "/home/", "C:\Users\"),
// whose rule takes the word after it for a person's name: a secret's lead glued there would go with it.
bool endsHomeFolders(std::string_view text, std::size_t at) {
    constexpr std::size_t kMaxSeparators = 8;  // a backslash escaped three times is eight
    std::string_view before = text.substr(0, at);
    std::size_t separators = 0;
    while (separators < before.size() && separators <= kMaxSeparators &&
           (before[before.size() - 1 - separators] == '/' || before[before.size() - 1 - separators] == '\\')) {
        ++separators;
    }
    if (separators == 0 || separators > kMaxSeparators) return false;
    before.remove_suffix(separators);
    const auto endsWith = [&](std::string_view folder) {
        return before.size() >= folder.size() && startsWithLead(before.substr(before.size() - folder.size()), folder, true);
    };
    return endsWith("users") || endsWith("home");
}

// The length of the name of a header whose value is a secret that a key name's run ends in, in either
// case; 0 for none. Its short name, which its longer one ends in too: a word glued before "Cookie" may
// end in "Set-" by chance ("...3S" before "et-Cookie").
std::size_t headerNameEnding(std::string_view run) {
    if (run.size() > kMaxKeyNameBytes) return 0;
    for (const ScrubberSecretLeads::Header& header : {ScrubberSecretLeads::kCookie, ScrubberSecretLeads::kAuthorization}) {
        const std::string_view name = header.name;
        if (run.size() >= name.size() && startsWithLead(run.substr(run.size() - name.size()), name, true)) return name.size();
    }
    return 0;
}

// Whether the text from `at` starts a secret's lead or key name that what stands glued before it hides:
// a blank there lets the rules see it. A key's name counts only with its value after it; a name alone
// may be part of a private one ("/home/bobpassword/src", "/Volumes/MypasswordDrive"), which the rules
// take whole. After a home folder, whose rule takes the whole name for a person's, a name that holds a
// secret key's anywhere ("db_password=") is read apart.
// `runs`: the text's; `runFrom`, `lastBlank` and `next`: as IssuedKeyEnds::at takes them; `nextPlace`:
// the place judged after this one (the text's size at the last).
bool gluedLeadAt(std::string_view text, KeyNameRuns& runs, std::size_t at, std::size_t runFrom, std::size_t lastBlank,
                 std::size_t next, std::size_t nextPlace, SecretNames& names, IssuedKeyEnds& issuedKeys) {
    if (at == 0 || at >= text.size() || isBlank(text[at - 1])) return false;
    const bool afterHome = endsHomeFolders(text, at);
    if (isWordByte(static_cast<unsigned char>(text[at - 1])) || afterHome) {
        if (isWordByte(static_cast<unsigned char>(text[at])) &&
            (endsFixedLengthKey(text, at) || issuedKeys.at(text, at, runFrom, lastBlank, next))) {
            return true;
        }
        if (leadStarts(text.substr(at))) return true;
    }
    const std::size_t end = at + runs[at];
    if (!runs.valueFollows(end)) return false;
    // A run that ends in a header's name is read whole as that name, the word glued before it with it
    // ("<token>Set-Cookie:"): a blank at the run's last place before the name lets the rules read the
    // word apart, the places before it left as the text joins them (a token split by a highlight stays
    // one word).
    if (isKeyNameByte(static_cast<unsigned char>(text[at - 1]))) {
        const std::size_t header = headerNameEnding(text.substr(at, end - at));
        if (header > 0 && nextPlace > end - header) return true;
    }
    if (afterHome) return secretKeyNameAt(text, runs, at, names);
    // Elsewhere a name that names a secret from its first letter: without it, it does not ("password",
    // not "zzsecret"); or a name that the word glued before it turns into one that names none (a flag's,
    // "isB" before "MYSQL_PWD", or one longer than any key's name); or one that an issued key glued
    // before it takes with it. Where the next place stands inside the same name and ends such a key too
    // (a key split every few bytes, run on into "...password"), the name starts there at the earliest: a
    // blank here would cut the key.
    if (!secretKeyNameAt(text, runs, at, names)) return false;
    const std::size_t joinedFrom = std::max(runFrom, lastBlank);
    if (!secretKeyNameAt(text, runs, at + 1, names) || !names.named(text.substr(joinedFrom, end - joinedFrom))) return true;
    const auto takesName = [&](std::size_t from) { return issuedKeys.takesName(text, from, end, runFrom, lastBlank); };
    if (!takesName(at)) return false;
    return nextPlace >= end || !secretKeyNameAt(text, runs, nextPlace, names) || !takesName(nextPlace);
}

// The bytes of an e-mail address's user part, and of its domain, as the address rule takes them in ASCII
// (any byte of another script may be a letter).
bool isAddressUserByte(unsigned char c) { return isKeyNameByte(c) || c == '.' || c == '%' || c == '+' || c >= 0x80; }
bool isAddressDomainByte(unsigned char c) { return std::isalnum(c) != 0 || c == '.' || c == '-' || c >= 0x80; }

// Whether the address rule finds an address in `text` (with a blank after it). `addresses`: the
// verdicts met so far on the line.
bool holdsAddress(std::string_view text, Verdicts<>& addresses) {
    return addresses.of(text, [](std::string_view address) {
        ScrubberPatterns::noteSearch();
        // A search that gave up has not shown the text free of an address.
        const auto found = ScrubberPatterns::shared().email.matchesAnywhere(text::toUtf16(std::string(address) + " "));
        return found.failed() || found.value();
    });
}

// The user's part, and the "@" with the domain after it.
constexpr std::size_t kMaxAddressUserBytes = ScrubberAddressLimits::kUserBytes;
constexpr std::size_t kMaxAddressDomainBytes = 1 + ScrubberAddressLimits::kWholeDomainBytes;

// Whether an e-mail address ends at `at` and the word a sequence glues there runs it on into a longer
// word, which the address rule leaves alone by its word boundaries: a blank there lets the rule see it.
// What is read: the domain after the last "@" before `at` (no further back than a domain and its top
// level go) and the user's part before it (no further than one goes); the address rule decides.
// `lastBlank`: where the reading puts its last blank before `at` (before that byte): an address whose
// domain it cuts ends nowhere here.
bool endsAddress(std::string_view text, std::size_t at, std::size_t lastBlank, Verdicts<>& addresses) {
    if (at == 0 || at >= text.size()) return false;
    const auto last = static_cast<unsigned char>(text[at - 1]), next = static_cast<unsigned char>(text[at]);
    if (!isAddressUserByte(next) || !(std::isalpha(last) != 0 || last >= 0x80)) return false;
    const std::size_t sign = text.rfind('@', at - 1);
    if (sign == std::string_view::npos || at - sign > kMaxAddressDomainBytes || (lastBlank > sign && lastBlank < at)) return false;
    const std::string_view domain = text.substr(sign + 1, at - sign - 1);
    if (domain.find('.') == std::string_view::npos || std::any_of(domain.begin(), domain.end(), isBlank)) return false;
    std::size_t from = sign;
    while (from > 0 && sign - from < kMaxAddressUserBytes && isAddressUserByte(static_cast<unsigned char>(text[from - 1]))) --from;
    if (from == sign) return false;
    return holdsAddress(text.substr(from, at - from), addresses);
}

// Whether an e-mail address starts at a sequence's place `at` while the word the sequence glues before
// it runs its user part on into one longer than the address rule takes: a blank there lets the rule see
// it. A user part the rule takes whole is left as it is (the rule finds it whole, with a blank where the
// address ends). Each address is judged at the first place in its user part that is glued so, with its
// domain up to the place of the first sequence after its "@" (`later`: the sequences after `at`, in
// order) or its own end; a blank at a later one would cut the user part. `lastBlank`: where the reading
// puts its last blank before `at`; `judgedSign`: the "@" of the address judged last.
bool startsAddress(std::string_view text, std::size_t at, std::size_t lastBlank, std::span<const TerminalEscapes::Sequence> later,
                   std::size_t& judgedSign, Verdicts<>& addresses) {
    if (at == 0 || at >= text.size() || !isAddressUserByte(static_cast<unsigned char>(text[at - 1]))) return false;
    std::size_t sign = at;
    while (sign < text.size() && sign - at <= kMaxAddressUserBytes && isAddressUserByte(static_cast<unsigned char>(text[sign]))) ++sign;
    if (sign == at || sign >= text.size() || text[sign] != '@' || sign - at > kMaxAddressUserBytes || sign == judgedSign) return false;
    std::size_t from = at;
    while (from > lastBlank && sign - from <= kMaxAddressUserBytes && isAddressUserByte(static_cast<unsigned char>(text[from - 1]))) --from;
    if (sign - from <= kMaxAddressUserBytes) return false;
    judgedSign = sign;
    std::size_t end = sign + 1;
    while (end < text.size() && end - sign <= kMaxAddressDomainBytes && isAddressDomainByte(static_cast<unsigned char>(text[end]))) ++end;
    for (const TerminalEscapes::Sequence& sequence : later) {
        if (sequence.at >= end) break;
        if (sequence.at > sign) {
            end = sequence.at;
            break;
        }
    }
    return holdsAddress(" " + std::string(text.substr(at, end - at)), addresses);
}

// The bytes of a token that the rules judge by how random it reads, and the bytes that glued after one
// make it part of a longer word.
constexpr bool isTokenByte(unsigned char b) { return isKeyNameByte(b) || b == '+' || b == '=' || b == '/'; }

// isTokenByte and isKeyNameByte of every byte, for a pass over a whole text.
constexpr std::uint8_t kTokenByteKind = 1, kKeyNameByteKind = 2;
constexpr std::array<std::uint8_t, 256> kTokenByteKinds = [] {
    std::array<std::uint8_t, 256> kinds{};
    for (unsigned b = 0; b < 256; ++b) {
        const auto c = static_cast<unsigned char>(b);
        kinds[b] = static_cast<std::uint8_t>((isTokenByte(c) ? kTokenByteKind : 0) | (isKeyNameByte(c) ? kKeyNameByteKind : 0));
    }
    return kinds;
}();

// Where a reading's text last held each kind of byte the rules want in a token.
struct TokenBytesSeen {
    // One past the last of each, 0 for none yet.
    std::size_t upper = 0, lower = 0, digit = 0, base64Mark = 0;

    void note(unsigned char b, std::size_t at) {
        if (b >= 'A' && b <= 'Z') upper = at + 1;
        else if (b >= 'a' && b <= 'z') lower = at + 1;
        else if (b >= '0' && b <= '9') digit = at + 1;
        else if (b == '/' || b == '+') base64Mark = at + 1;
    }
    // Whether the word from `from` holds both letter cases, and a digit or what only base64 holds: the
    // least that either judgment of a token asks.
    bool mayBeToken(std::size_t from) const { return upper > from && lower > from && (digit > from || base64Mark > from); }
};

// Notes the text from `from` to `to`, as the places of a line's sequences are passed: one past the last
// byte in it that is no token's (`wordFrom`) and no key name's (`keyRunFrom`), and what `seen` keeps;
// each is left as it was where the text holds no such byte. Sixteen bytes at a time where the machine
// compares them so: the text between a line's sequences may be long.
void noteStretch(std::string_view text, std::size_t from, std::size_t to, std::size_t& wordFrom, std::size_t& keyRunFrom,
                 TokenBytesSeen& seen) {
#if defined(__SSE2__)
    for (; from + 16 <= to; from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
        const unsigned upper = bytesFrom(bytes, 'A', 'Z'), lower = bytesFrom(bytes, 'a', 'z'), digit = bytesFrom(bytes, '0', '9');
        const unsigned mark = bytesEqual(bytes, '/') | bytesEqual(bytes, '+');
        const unsigned name = upper | lower | digit | bytesEqual(bytes, '_') | bytesEqual(bytes, '-');
        const unsigned token = name | mark | bytesEqual(bytes, '=');
        const auto last = [&](unsigned mask, std::size_t& onePast) {
            if (mask != 0) onePast = from + static_cast<std::size_t>(std::bit_width(mask));
        };
        last(~token & 0xFFFFu, wordFrom);
        last(~name & 0xFFFFu, keyRunFrom);
        last(upper, seen.upper);
        last(lower, seen.lower);
        last(digit, seen.digit);
        last(mark, seen.base64Mark);
    }
#endif
    for (; from < to; ++from) {
        const auto b = static_cast<unsigned char>(text[from]);
        const std::uint8_t kind = kTokenByteKinds[b];
        if ((kind & kTokenByteKind) == 0) wordFrom = from + 1;
        if ((kind & kKeyNameByteKind) == 0) keyRunFrom = from + 1;
        seen.note(b, from);
    }
}

// Whether the word from `from` to `at` reads as a random token (a key without a lead the rules know)
// while a sequence glues a word after it that makes it part of a longer one, which the rules judge
// whole: a blank there lets them see the token alone. The word starts where the reading's last blank or
// a non-token byte left it; a longer one than any token judged here is none. `seen`: what the text
// before `at` held.
bool endsToken(std::string_view text, std::size_t from, std::size_t at, const TokenBytesSeen& seen, Verdicts<>& tokens) {
    constexpr std::size_t kMinTokenBytes = 32, kMaxTokenBytes = 512;
    if (at >= text.size() || from > at || at - from < kMinTokenBytes || at - from > kMaxTokenBytes) return false;
    if (!isKeyNameByte(static_cast<unsigned char>(text[at])) || !seen.mayBeToken(from)) return false;
    // A word that starts with a fixed-length key's lead is that rule's to judge up to the key's length
    // ("npm_" and 36 bytes split letter by letter): a blank inside would cut the key it finds.
    for (const ScrubberVendorTable::FixedLengthKey& key : ScrubberVendorTable::kFixedLengthKeys) {
        if (text.substr(from, key.lead.size()) == key.lead && at - from < key.lead.size() + key.length) return false;
    }
    return tokens.of(text.substr(from, at - from), [](std::string_view word) {
        const bool base64 = word.find_first_of("/+") != std::string_view::npos;
        return isHighEntropyRandomToken(word) || (base64 && isHighEntropyBase64Token(word));
    });
}

// The bytes a text holds, a flag each (which a long text sets without waiting on the byte before).
class BytesHeld {
public:
    // Four bytes a step: a coloured line's whole text is added.
    void add(std::string_view text) {
        const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
        std::size_t i = 0;
        for (; i + 4 <= text.size(); i += 4) {
            held_[bytes[i]] = true;
            held_[bytes[i + 1]] = true;
            held_[bytes[i + 2]] = true;
            held_[bytes[i + 3]] = true;
        }
        for (; i < text.size(); ++i) held_[bytes[i]] = true;
    }
    bool holds(unsigned char b) const { return held_[b]; }
    // Whether every byte of `lead` ("?" for any byte) is held, in either case when `anyCase`.
    bool holdsAll(std::string_view lead, bool anyCase) const {
        return std::all_of(lead.begin(), lead.end(), [&](char c) {
            const auto b = static_cast<unsigned char>(c);
            if (b == '?' || holds(b)) return true;
            return anyCase && std::isalpha(b) != 0 && holds(static_cast<unsigned char>(b ^ 0x20));
        });
    }
    // The letters held, in either case (as asciiLetterMask gives them).
    std::uint32_t letters() const {
        std::uint32_t mask = 0;
        for (unsigned k = 0; k < 26; ++k) mask |= holds(static_cast<unsigned char>('a' + k)) || holds(static_cast<unsigned char>('A' + k)) ? 1u << k : 0;
        return mask;
    }
    bool holdsAny(unsigned char low, unsigned char high) const {
        for (unsigned b = low; b <= high; ++b) {
            if (holds(static_cast<unsigned char>(b))) return true;
        }
        return false;
    }

private:
    std::array<bool, 256> held_{};
};

// Whether every fixed-length key's lead starts with a scan lead ("?" for any byte).
constexpr bool fixedKeysStartWithScanLeads() {
    for (const ScrubberVendorTable::FixedLengthKey& key : ScrubberVendorTable::kFixedLengthKeys) {
        bool led = false;
        for (std::string_view lead : ScrubberVendorTable::kScanLeads) {
            if (lead.size() > key.lead.size()) continue;
            bool same = true;
            for (std::size_t i = 0; i < lead.size(); ++i) same = same && (lead[i] == '?' || lead[i] == key.lead[i]);
            led = led || same;
        }
        if (!led) return false;
    }
    return true;
}
static_assert(fixedKeysStartWithScanLeads());

// What the further reading may find, judged from the bytes alone: the text with every sequence's final
// bytes holds all the letters of a secret stem (which every secret key's name holds), with an "=" or ":"
// for its value, all the bytes of a lead (an issued key's lead, which also starts every fixed-length
// key, or another), an "@", or both letter cases with a digit or a base64 mark (the least a token
// holds). A sequence that carries a control string's text or a backslash the text may own may show
// anything. A coloured line costs at most one pass over its text, and most lines far less.
struct MayFind {
    bool strings = false, name = false, value = false, issuerLead = false, otherLead = false, address = false, token = false;
    std::uint32_t letters = 0;  // the letters it may read (asciiLetterMask)

    bool anything() const { return strings || name || issuerLead || otherLead || address || token; }
};

// `joinedFeatures`: those of the view's text (FS::scanUTF8).
MayFind mayFind(const TerminalEscapes::View& joined, UTF8Features joinedFeatures) {
    // The sequences' final bytes first; the text's letters in either case and its marks are the scan's.
    BytesHeld held;
    for (const TerminalEscapes::Sequence& sequence : joined.sequences) {
        if (!sequence.body.empty() || TerminalEscapes::escapedOnceMore(sequence)) return {.strings = true, .letters = (1u << 26) - 1};
        // Final bytes are the last byte and the intermediate bytes before it: a sequence whose last byte
        // is held, with none before it, adds nothing (most of a line's sequences end alike).
        const std::string_view bytes = sequence.bytes;
        if (bytes.size() >= 2 && held.holds(static_cast<unsigned char>(bytes.back())) &&
            !(bytes[bytes.size() - 2] >= 0x20 && bytes[bytes.size() - 2] <= 0x2F)) {
            continue;
        }
        held.add(TerminalEscapes::finalBytes(sequence));
    }
    const std::uint32_t letters = held.letters() | joinedFeatures.letterMask();
    std::uint32_t marks = joinedFeatures.flags();
    for (const char mark : {'=', ':', '@', '/', '.', '\\'}) {
        if (held.holds(static_cast<unsigned char>(mark))) marks |= markFlags(std::string_view(&mark, 1));
    }
    // What needs a letter's case or a byte the scan does not tell of is read from the text, only as far
    // as an answer may still change: a lead whose letters or marks the text lacks never will.
    const Leads& table = leads();
    std::uint32_t issuedOpen = 0, otherOpen = 0;  // the leads that may still be found, a bit each
    for (std::size_t i = 0; i < table.all.size(); ++i) {
        if ((table.letters[i] & ~letters) != 0 || (table.marks[i] & ~marks) != 0) continue;
        (table.all[i].issued ? issuedOpen : otherOpen) |= std::uint32_t{1} << i;
    }
    const auto found = [&](std::uint32_t& open) {
        for (std::uint32_t left = open; left != 0; left &= left - 1) {
            const Lead& lead = table.all[static_cast<std::size_t>(std::countr_zero(left))];
            if (held.holdsAll(lead.bytes, lead.anyCase)) {
                open = 0;
                return true;
            }
        }
        return false;
    };
    bool issuerLead = false, otherLead = false, token = false;
    const auto settled = [&] {
        issuerLead = issuerLead || found(issuedOpen);
        otherLead = otherLead || found(otherOpen);
        token = token || (held.holdsAny('A', 'Z') && held.holdsAny('a', 'z') && (held.holdsAny('0', '9') || held.holds('/') || held.holds('+')));
        return issuedOpen == 0 && otherOpen == 0 && (token || letters == 0);
    };
    constexpr std::size_t kStretch = 512;
    const std::string_view text = joined.text;
    for (std::size_t from = 0; from < text.size() && !settled(); from += kStretch) held.add(text.substr(from, kStretch));
    settled();
    return {
        .name = std::any_of(FS::kSecretStems.begin(), FS::kSecretStems.end(),
                            [&](std::string_view stem) { return (FS::asciiLetterMask(stem) & ~letters) == 0; }),
        .value = (marks & (Flag::hasEquals | Flag::hasColon)) != 0,
        // A fixed-length key's lead starts with an issued key's (fixedKeysStartWithScanLeads).
        .issuerLead = issuerLead,
        .otherLead = otherLead,
        .address = (marks & Flag::hasAt) != 0,
        .token = token,
        .letters = letters,
    };
}

// Whether a sequence's final bytes, read as text, start a secret's lead or key name with the text after
// them (ESC "[" before "AKIA...", ESC before "Bearer", ESC "[p" before "assword=", ESC "[/U" before
// "sers/ann/") that the text alone does not start.
// `runs`: the text's, which `after` is from `at` on (its run of key name bytes is read only where asked).
bool letterLeads(std::string_view tail, std::string_view after, KeyNameRuns& runs, std::size_t at, SecretNames& names) {
    const Leads& table = leads();
    std::optional<std::size_t> run;
    const auto afterRun = [&] {
        if (!run) run = runs[at];
        return *run;
    };
    // A quote before the letters opens a quoted key's name ("ESC [" before "\"client_secret\": ..."): the
    // pair reads as the quoted one it is, which a header's value before it would otherwise run into.
    if (tail.size() > 1 && (tail[0] == '"' || tail[0] == '\'') && afterRun() < after.size() && after[afterRun()] == tail[0] &&
        tail.size() - 1 + afterRun() <= kMaxKeyNameBytes && runs.valueFollows(at + afterRun())) {
        std::string name(tail.substr(1));
        name.append(after.substr(0, afterRun()));
        if (keyNameAtStart(name).size() == name.size() && names.named(name)) return true;
    }
    // A name that the final bytes run on into a name too long for a secret key's names none.
    const auto wordNameTooLong = [&] {
        return tail.size() + afterRun() > kMaxKeyNameBytes &&
               std::all_of(tail.begin(), tail.end(), [](char c) { return isKeyNameByte(static_cast<unsigned char>(c)); });
    };
    // Asked at every sequence of a line: final bytes that start no lead and run on into such a name lead
    // nothing.
    if (table.byFirstByte[static_cast<unsigned char>(tail[0])] == 0 && wordNameTooLong()) return false;
    // The name the final bytes start, read on into the text's run of name bytes (written out only where
    // it is short enough to name a secret). A name the text runs on into counts only with its value
    // after it, as the rules take a key: most names near a coloured line's end run to the end.
    const auto wordNamesSecret = [&] {
        const std::size_t own = keyNameAtStart(tail).size();
        if (own < tail.size()) return own <= kMaxKeyNameBytes && names.named(tail.substr(0, own));
        if (tail.size() + afterRun() > kMaxKeyNameBytes || !runs.valueFollows(at + afterRun())) return false;
        std::array<char, kMaxKeyNameBytes> name;
        std::copy(tail.begin(), tail.end(), name.begin());
        std::copy_n(after.begin(), afterRun(), name.begin() + static_cast<std::ptrdiff_t>(tail.size()));
        return names.named(std::string_view(name.data(), tail.size() + afterRun()));
    };
    // A lead is new where the text alone starts none, even where it starts a key's name: the letters and
    // the text read as a key ("ESC [A" before "SIAQ...Cookie:") and the text alone as a name.
    if (leadStarts(after)) return false;
    // As much as any lead reads.
    std::array<char, kMaxLeadBytes> leadWord;
    const std::size_t own = std::min(tail.size(), table.longest), more = std::min(after.size(), table.longest - own);
    std::copy_n(tail.begin(), own, leadWord.begin());
    std::copy_n(after.begin(), more, leadWord.begin() + static_cast<std::ptrdiff_t>(own));
    if (leadStarts(std::string_view(leadWord.data(), own + more))) return true;
    if (wordNameTooLong() || !wordNamesSecret()) return false;
    return !(afterRun() <= kMaxKeyNameBytes && names.named(after.substr(0, afterRun())));
}

// What stands between a key's name and its value: blanks, "=", ":" and quotes.
bool isKeySeparator(char c) { return isBlank(c) || c == '=' || c == ':' || c == '"' || c == '\''; }

// Whether a control string's text ends in a secret key's name or a scheme word, whose value may follow
// the string ("ESC ]0;password=" BEL "Pw7q...").
bool endsInKey(std::string_view body, SecretNames& names) {
    while (!body.empty() && isKeySeparator(body.back())) body.remove_suffix(1);
    std::size_t from = body.size();
    while (from > 0 && body.size() - from <= kMaxKeyNameBytes && isKeyNameByte(static_cast<unsigned char>(body[from - 1]))) --from;
    const std::string_view word = body.substr(from);
    return !word.empty() && (names.named(word) || leadStarts(word));
}

// A key's value that a control string takes, its opening letter the value's first ("password=" ESC
// "Pw7q..." ESC "\\": ESC "P" opens a device control string). The string's text is scrubbed after the key
// and the letter; where that finds something, the string keeps what it took so scrubbed (less its letter,
// where that stayed), so every reading of the line reads it as before. The line with such strings
// scrubbed, or nothing when none was.
std::optional<std::string> withValuesInStrings(std::string_view line, const TerminalEscapes::View& joined,
                                               const EnvironmentAnchors& anchors, std::int64_t& hits) {
    if (joined.strings == 0) return std::nullopt;
    constexpr std::uint32_t kEveryLetter = (1u << 26) - 1;
    std::optional<SecretNames> names;
    const std::string_view text = joined.text;
    std::string out;
    std::size_t copied = 0;  // bytes of `line` written to `out`
    // Where the run of separators (blanks, "=", ":", quotes) before each string starts, followed as the
    // strings come: the key before the run stands there however long the run is.
    std::size_t scanned = 0, separatorsFrom = 0;
    // Where the text the last read took ends: the reads together take each byte of the text once, but
    // for the keys, and a line's strings cost one pass over it and their texts.
    std::size_t readTo = 0;
    Verdicts<Scrubbed> reads;  // a coloured line repeats its keys and strings
    for (const TerminalEscapes::Sequence& sequence : joined.sequences) {
        const char letter = TerminalEscapes::openerLetter(sequence);
        if (letter == 0) continue;
        if (!names) names.emplace(kEveryLetter);
        for (; scanned < sequence.at; ++scanned) {
            if (!isKeySeparator(text[scanned])) separatorsFrom = scanned + 1;
        }
        // The key with the text before it, and the separators after it, each read as far as twice a key's
        // name; of a longer run of separators, its start and its end as far (the rules take a run of
        // blanks of any length alike). The text before the key goes back no further than the last read
        // took it; the key's name and the byte before it are read whole.
        constexpr std::size_t kRead = 2 * kMaxKeyNameBytes;
        const std::size_t keyEnd = separatorsFrom;
        std::size_t keyFrom = keyEnd;
        while (keyFrom > 0 && keyEnd - keyFrom <= kMaxKeyNameBytes && isKeyNameByte(static_cast<unsigned char>(text[keyFrom - 1]))) --keyFrom;
        if (keyFrom > 0) --keyFrom;
        const std::size_t from = std::max(keyEnd - std::min(keyEnd, kRead), std::min(readTo, keyFrom));
        const std::size_t runEnd = sequence.at - keyEnd > 2 * kRead ? keyEnd + kRead : sequence.at;
        const std::size_t runRest = std::max(runEnd, sequence.at - std::min(sequence.at, kRead));
        std::string before(text.substr(from, runEnd - from));
        before += text.substr(runRest, sequence.at - runRest);
        if (!endsInKey(before, *names)) continue;
        readTo = sequence.at;
        std::string read(before);
        read += letter;
        read += sequence.body;
        const Scrubbed seen = reads.of(read, [&](std::string_view text) { return runTextSteps(std::string(text), anchors); });
        // A find that reaches back into the key's text is the text's to make.
        if (seen.hits == 0 || !std::string_view(seen.text).starts_with(before)) continue;
        std::string_view taken = std::string_view(seen.text).substr(before.size());
        if (taken.starts_with(letter)) taken.remove_prefix(1);
        const auto at = static_cast<std::size_t>(sequence.body.data() - line.data());
        out.append(line.substr(copied, at - copied));
        out.append(taken);
        copied = at + sequence.body.size();
        hits += seen.hits;
    }
    if (copied == 0) return std::nullopt;
    out.append(line.substr(copied));
    return out;
}

// The further reading, when it reads something the other two do not: the text of each control string
// that ends in a key where it stands (its value after the string), each final letter that only with the
// text after it leads a secret, and a blank where a sequence glues a secret's lead or key name to what
// stands before it while the others read the text joined (a header name glued to a word, its value
// split by another sequence).
// `joinedFeatures`: those of the view's text (FS::scanUTF8).
// `apart`: the same reading with neither blank nor letter at the sequences that show both after a word
// that a lead starts, when any does.
std::optional<TerminalEscapes::View> furtherReading(const TerminalEscapes::View& joined, UTF8Features joinedFeatures,
                                                    std::optional<TerminalEscapes::View>* apart) {
    const MayFind may = mayFind(joined, joinedFeatures);
    if (!may.anything()) return std::nullopt;
    SecretNames names(may.letters);
    const std::size_t n = joined.sequences.size();
    std::vector<TerminalEscapes::Shown> how(n);
    KeyNameRuns joinedRuns(joined.text);
    bool shown = false;
    std::size_t backslashAt = SIZE_MAX;  // the place of the last backslash shown
    for (std::size_t i = 0; i < n; ++i) {
        const TerminalEscapes::Sequence& sequence = joined.sequences[i];
        // Only a line with a control string's text or a written sequence escaped once more has these.
        if (may.strings) {
            how[i].body = !sequence.body.empty() && endsInKey(sequence.body, names);
            shown = shown || how[i].body;
            if (TerminalEscapes::escapedOnceMore(sequence) && sequence.at != backslashAt) {
                // Its first backslash read as the text's: a home folder's last separator, or its drive's
                // ("C:" before "Users\\ann"). Of sequences side by side, only the first can have taken it.
                constexpr std::size_t kRead = 32;
                const std::size_t from = sequence.at - std::min(sequence.at, kRead);
                std::string before(std::string_view(joined.text).substr(from, sequence.at - from));
                before += '\\';
                const std::string_view after = std::string_view(joined.text).substr(sequence.at);
                const bool drive = !endsHomeFolders(before, before.size()) && drivesHomeFolders(before, after);
                if (drive || endsHomeFolders(before, before.size())) {
                    how[i].backslashes = separatorsTaken(sequence.bytes, before, after, drive);
                    backslashAt = sequence.at;
                    shown = true;
                }
            }
            if (how[i].backslashes == 0 && !how[i].body && TerminalEscapes::endsInTwoBackslashes(sequence)) {
                // Its last backslash read as the text's, where the text before it ends a home folder's
                // folder or a drive without it (and it shows nothing before it).
                constexpr std::size_t kRead = 32;
                const std::size_t from = sequence.at - std::min(sequence.at, kRead);
                std::string before(std::string_view(joined.text).substr(from, sequence.at - from));
                before += '\\';
                const std::string_view after = std::string_view(joined.text).substr(sequence.at);
                how[i].lastBackslash = endsHomeFolders(before, before.size()) || drivesHomeFolders(before, after);
                shown = shown || how[i].lastBackslash;
            }
        }
        const std::string_view tail = TerminalEscapes::finalBytes(sequence), after = std::string_view(joined.text).substr(sequence.at);
        // The final letter alone, then with the intermediate bytes before it back to the first blank
        // among them, which no lead runs on over (ESC "[ /V" before "olumes/...").
        std::size_t from = tail.size();
        while (from > 0 && !isBlank(tail[from - 1])) {
            --from;
            if (from + 1 < tail.size() && from > 0 && !isBlank(tail[from - 1])) continue;
            if (letterLeads(tail.substr(from), after, joinedRuns, sequence.at, names)) {
                how[i].finalBytes = static_cast<std::uint32_t>(std::min<std::size_t>(tail.size() - from, UINT32_MAX));
                shown = true;
                break;
            }
        }
    }
    // With nothing shown, the reading's text is the line's without sequences.
    std::optional<TerminalEscapes::View> showing;
    if (shown) showing = TerminalEscapes::shownWith(joined, how);
    const TerminalEscapes::View& unblanked = showing ? *showing : joined;
    // An issued key's lead is short, and its bytes held apart ("x" and "app" in "xpass") lead nothing:
    // the leads themselves are looked for, in the text without sequences and where this reading shows
    // more of them (a lead is at most four bytes, so as far as three bytes around what it shows).
    bool leadHeld = may.strings || may.otherLead || (may.issuerLead && joinedFeatures.has(Flag::hasIssuerPrefix));
    for (std::size_t i = 0; showing && may.issuerLead && !leadHeld && i < n; ++i) {
        const TerminalEscapes::Sequence& sequence = unblanked.sequences[i];
        if (sequence.width == 0) continue;
        constexpr std::size_t kAround = [] {
            std::size_t longest = 0;
            for (std::string_view lead : ScrubberVendorTable::kScanLeads) longest = std::max(longest, lead.size());
            return longest - 1;
        }();
        const std::size_t from = sequence.at - std::min(sequence.at, kAround);
        leadHeld = holdsIssuedLead(std::string_view(unblanked.text).substr(from, sequence.at + sequence.width + kAround - from));
    }
    const bool gluesLeads = leadHeld || (may.name && may.value), gluesTokens = may.strings || may.token;
    const bool hasAddresses = (may.strings || may.address) && unblanked.text.find('@') != std::string::npos;
    // A line whose bytes can glue nothing the rules would find reads as its text shows.
    if (!gluesLeads && !hasAddresses && !gluesTokens) return showing;
    KeyNameRuns unblankedRuns(unblanked.text);
    bool blanks = false, allSeparatorsBlank = true;
    Verdicts<> addresses, tokens;
    IssuedKeyEnds issuedKeys;
    std::size_t judgedSign = SIZE_MAX;  // the "@" of the address whose start was judged last
    // Where the text after a sequence's shown bytes goes on.
    const auto placeOf = [&](std::size_t i) {
        return unblanked.sequences[i].at + how[i].backslashes + (how[i].body ? joined.sequences[i].body.size() : 0);
    };
    // The run of token bytes before each sequence, from the reading's last blank at the earliest, and the
    // run of key bytes.
    std::size_t scanned = 0, wordFrom = 0, keyRunFrom = 0;
    TokenBytesSeen seen;
    std::size_t gluedAt = SIZE_MAX, lastBlank = 0;
    bool glued = false;
    std::vector<std::size_t> runsOn;  // the sequences whose blank may part a secret's word from its run on
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = placeOf(i);
        // At the text's start or after a blank, a sequence glues nothing to what stands before it, and no
        // judgment below finds anything (each asks for a byte of a word before it): the place is passed,
        // and the text up to it noted when a place is next judged.
        if (at == 0 || isBlank(unblanked.text[at - 1])) {
            if (separates(joined.text, joined.sequences[i].at)) allSeparatorsBlank = false;
            continue;
        }
        if (scanned < at) {
            noteStretch(unblanked.text, scanned, at, wordFrom, keyRunFrom, seen);
            scanned = at;
        }
        // Sequences side by side stand at one place, which is judged once.
        if (at != gluedAt) {
            gluedAt = at;
            std::size_t later = i + 1;
            while (later < n && placeOf(later) == at) ++later;
            const std::size_t next = later < n ? unblanked.sequences[later].at : unblanked.text.size();
            const std::size_t nextPlace = later < n ? placeOf(later) : unblanked.text.size();
            glued = (gluesLeads && gluedLeadAt(unblanked.text, unblankedRuns, at, keyRunFrom, lastBlank, next, nextPlace, names, issuedKeys)) ||
                    (hasAddresses && (endsAddress(unblanked.text, at, lastBlank, addresses) ||
                                      startsAddress(unblanked.text, at, lastBlank, std::span(unblanked.sequences).subspan(later), judgedSign, addresses)));
        }
        how[i].blank = glued || (gluesTokens && endsToken(unblanked.text, wordFrom, at, seen, tokens));
        // A blank before a final letter shown, where the word before it starts at a blank of this reading
        // with a lead: the word may be the same secret run on.
        if (how[i].blank && how[i].finalBytes != 0 && lastBlank != 0 && leadStarts(std::string_view(unblanked.text).substr(lastBlank))) {
            runsOn.push_back(i);
        }
        if (how[i].blank) wordFrom = lastBlank = at;
        blanks = blanks || how[i].blank;
        if (!how[i].blank && separates(joined.text, joined.sequences[i].at)) allSeparatorsBlank = false;
    }
    // Without any text shown, blanks at no sequence read as the reading without them does, and blanks at
    // every one that separates words as the reading with blanks does.
    if (!shown && (!blanks || allSeparatorsBlank)) return std::nullopt;
    if (!blanks) return showing;
    // A blank before a final letter shown parts it from the word before, which may be the same secret
    // run on (a web token glued to a word, its part that ends in "e" split from the next part's "eyJ"
    // by a sequence ending in that "e"): the same reading is made once more with those sequences read as
    // the text joins them.
    if (!runsOn.empty()) {
        std::vector<TerminalEscapes::Shown> joinedThere = how;
        for (const std::size_t i : runsOn) joinedThere[i].blank = false, joinedThere[i].finalBytes = 0;
        *apart = TerminalEscapes::shownWith(joined, joinedThere);
    }
    return TerminalEscapes::shownWith(joined, how);
}

struct Reading {
    Scrubbed result;   // the line with the reading's redactions, its sequences back where they stood
    TerminalEscapes::Text shown;  // the result as a terminal shows it (only where readings are compared)
    // The same with the text of the strings the result made (textWithNewStrings), where it made any:
    // readings are compared by it, as whoever reads the file reads those strings.
    std::optional<std::string> withStrings;
    bool blanks = false;  // the reading with a blank for each sequence

    std::string_view asRead() const { return withStrings ? std::string_view(*withStrings) : std::string_view(shown); }
};

// Whatever any reading of a line with sequences finds goes: the line as a terminal shows it, the same
// with a blank for each sequence (where one separates words), and the further reading. The result of
// the reading that kept least of the line is the base, and every run of it that another reading took
// out is withheld too; no reading's finds replace another's. A line no reading changes comes back
// byte for byte.
// `blankedText`: the line's text with a blank for each sequence.
Scrubbed readEveryWay(const std::string& line, const TerminalEscapes::View& joined, const TerminalEscapes::Text& blankedText,
                      const EnvironmentAnchors& anchors) {
    std::vector<Reading> readings;
    // The judgement of what the further reading shows is one pass over the text, which its length stands for.
    text::WorkMeter::charge(joined.text.size());
    const UTF8Features joinedFeatures = FS::scanUTF8(joined.text);
    std::optional<TerminalEscapes::View> furtherJoined;
    const std::optional<TerminalEscapes::View> further = furtherReading(joined, joinedFeatures, &furtherJoined);
    const std::optional<TerminalEscapes::View>& furtherApart = furtherJoined;
    // `placed` gives the view with its sequences' places, which only a reading that finds something needs.
    const auto read = [&](std::string_view viewText, UTF8Features features, const auto& placed, bool tabs) {
        Scrubbed seen = runTextSteps(std::string(viewText), features, anchors);
        if (seen.hits == 0) return;
        const TerminalEscapes::View& view = placed();
        std::string text = tabs ? TerminalEscapes::restored(view, seen.text) : TerminalEscapes::restoredAround(view, seen.text);
        readings.push_back({{std::move(text), seen.hits}, {}, std::nullopt, tabs});
    };
    read(joined.text, joinedFeatures, [&]() -> const TerminalEscapes::View& { return joined; }, false);
    std::optional<std::size_t> blanked;  // the reading with blanks, which puts back every sequence it kept
    if (std::any_of(joined.sequences.begin(), joined.sequences.end(),
                    [&](const TerminalEscapes::Sequence& s) { return separates(joined.text, s.at); })) {
        TerminalEscapes::View withBlanks;
        // Blanks only split what the text holds: the text's features stand for the blanked text's (a
        // feature told present where no rule matches costs a search, never a find), but for the long
        // token runs they cut, whose search costs most.
        UTF8Features blankedFeatures = joinedFeatures;
        if (blankedFeatures.has(Flag::hasMixedTokenRun) &&
            !FS::hasMixedTokenRun(reinterpret_cast<const std::uint8_t*>(blankedText.data()), blankedText.size())) {
            blankedFeatures.bits &= ~std::uint64_t{Flag::hasMixedTokenRun};
        }
        read(blankedText, blankedFeatures, [&]() -> const TerminalEscapes::View& { return withBlanks = TerminalEscapes::blanked(joined); }, true);
        if (!readings.empty() && readings.back().blanks) blanked = readings.size() - 1;
    }
    for (const std::optional<TerminalEscapes::View>* view : {&further, &furtherApart}) {
        if (!*view) continue;
        const TerminalEscapes::View& shownView = **view;
        // Its text is the text without sequences with the bytes it shows for them put in.
        std::vector<FS::Inserted> shownBytes;
        shownBytes.reserve(shownView.sequences.size());
        for (const TerminalEscapes::Sequence& sequence : shownView.sequences) {
            if (sequence.width != 0) shownBytes.push_back({sequence.at, sequence.width});
        }
        read(shownView.text, FS::scanWithInserted(shownView.text, shownBytes, joinedFeatures),
             [&]() -> const TerminalEscapes::View& { return shownView; }, false);
    }
    if (readings.empty()) return {line, 0};
    if (readings.size() == 1) return std::move(readings.front().result);
    // Readings are compared by what a terminal shows of their results. The line's own control strings:
    // a reading's result may hold others, whose text counts as read.
    const std::vector<std::string_view> strings = TerminalEscapes::stringsOf(joined);
    for (Reading& reading : readings) {
        TerminalEscapes::View shown = TerminalEscapes::stripped(reading.result.text);
        reading.withStrings = TerminalEscapes::textWithNewStrings(shown, strings);
        reading.shown = std::move(shown.text);
    }
    const TerminalEscapes::ReadingPieces pieces(joined.text);
    std::vector<TerminalEscapes::PieceSet> shownPieces;
    shownPieces.reserve(readings.size());
    for (const Reading& reading : readings) shownPieces.emplace_back(reading.asRead());
    std::size_t base = 0, baseKept = SIZE_MAX;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const std::size_t kept = pieces.keptBy(shownPieces[i]);
        if (kept < baseKept) base = i, baseKept = kept;
    }
    // Where it reads what the base reads, the reading with blanks gives the result.
    if (blanked && sameWithoutBlanks(readings[*blanked].asRead(), readings[base].asRead())) base = *blanked;
    Scrubbed out = std::move(readings[base].result);
    for (std::size_t i = 0; i < readings.size(); ++i) {
        if (i == base || sameWithoutBlanks(readings[i].asRead(), readings[base].asRead())) continue;
        out.hits += static_cast<std::int64_t>(pieces.withholdWhatOtherTookOut(out.text, shownPieces[i], "<redacted>", strings));
    }
    return out;
}

// The line with its control strings ended as the thread's reader ends them, read every way.
Scrubbed readStringsEndedOneWay(std::string line, const EnvironmentAnchors& anchors) {
    TerminalEscapes::Text blankedText;
    TerminalEscapes::View joined = TerminalEscapes::stripped(line, blankedText);
    if (joined.sequences.empty()) return runTextSteps(std::move(line), anchors);
    std::int64_t stringHits = 0;
    if (std::optional<std::string> scrubbed = withScrubbedStrings(line, joined, anchors, stringHits)) {
        line = std::move(*scrubbed);
        joined = TerminalEscapes::stripped(line, blankedText);
    }
    if (std::optional<std::string> scrubbed = withValuesInStrings(line, joined, anchors, stringHits)) {
        line = std::move(*scrubbed);
        joined = TerminalEscapes::stripped(line, blankedText);
    }
    Scrubbed out = readEveryWay(line, joined, blankedText, anchors);
    out.hits += stringHits;
    return out;
}

}  // namespace

Scrubbed readLineEveryWay(std::string line, const EnvironmentAnchors& anchors) {
    if (!TerminalEscapes::mayHold(line)) return runTextSteps(std::move(line), anchors);
    if (!TerminalEscapes::stringEndsInDoubt(line)) return readStringsEndedOneWay(std::move(line), anchors);
    // Where a string's end is in doubt, the line loses what either ending loses: its strings ended at
    // their own terminators (the result, which keeps what each string's own reading took out), and
    // every run that the reading with them ended at the first terminator took out of the line's text,
    // each string's text counted as text.
    // Each reading is compared both with its strings' texts in place and as a terminal shows it: where
    // the line's own reading joins text the strings parted (the sequences between two of its changes go
    // with them), the pieces it shows are the line's without the strings, and what the other reading
    // took out of them goes too. A line feed parts the two texts: no line holds one, so no piece that
    // spans both is any line's.
    const auto bothWays = [](std::string_view read) {
        std::string text = TerminalEscapes::textWithEveryString(read);
        text.append(TerminalEscapes::kPieceBytes, '\n');
        const TerminalEscapes::View shown = TerminalEscapes::stripped(read);
        text.append(shown.text.data(), shown.text.size());
        return text;
    };
    Scrubbed atAny;
    {
        const TerminalEscapes::StringsEndAtAnyTerminator endsAnywhere;
        atAny = readStringsEndedOneWay(line, anchors);
    }
    const std::string text = bothWays(line);
    Scrubbed out = readStringsEndedOneWay(std::move(line), anchors);
    if (atAny.hits == 0) return out;
    const std::string atAnyText = bothWays(atAny.text);
    out.hits += static_cast<std::int64_t>(
        TerminalEscapes::ReadingPieces(text).withholdWhatOtherTookOut(out.text, TerminalEscapes::PieceSet(atAnyText), "<redacted>", {}));
    return out;
}

}  // namespace qel::DiagnosticsScrubberRules
