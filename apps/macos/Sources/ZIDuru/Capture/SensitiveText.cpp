/*
 * Finds sensitive passages in a text and reports them as sorted UTF-16 ranges that do not overlap.
 * matches gathers candidates from the optional contact detector and from a table of expressions,
 * where a match must also pass its row's accept check, such as passesLuhn or looksRandom. The
 * candidates are then sorted by start and overlapping ones merged, with length and then Source
 * deciding which kind survives. The expressions are compiled once and shared by later calls.
 * uncovered is independent of the text search: it subtracts the covering rectangles from a box and
 * reports the box if some area is left.
 */
#include "Capture/SensitiveText.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/text/Characters.h"
#include "platform/text/Text.h"

namespace qel::SensitiveTextDetection {

namespace {

// These guards reject a candidate that sits inside a longer word, so the "sk-" in "task-" does not
// start a key. They also stop a fixed-length body from matching the front of a longer run: 17
// capitals after AKIA give no match instead of the first 16.
constexpr std::string_view kBefore = "(?<![A-Za-z0-9_\\-])";
constexpr std::string_view kAfter = "(?![A-Za-z0-9_\\-])";

// After a merge, length is still the length of the winning original finding and may be smaller
// than the merged range. Later comparisons therefore weigh real matches, not unions.
struct Finding {
    Match match;
    std::size_t length = 0;
    Source source = Source::issuerKey;
};

using Accepts = bool (*)(std::string_view);

// The expression finds the shape and accepts then judges the matched UTF-8 text, for rules an
// expression cannot state well, such as a checksum.
struct Pattern {
    Kind kind;
    Source source;
    text::Regex expression;
    Accepts accepts;
};

bool always(std::string_view) { return true; }

std::string guarded(std::string_view body) { return std::string(kBefore) + std::string(body) + std::string(kAfter); }

// The five issuers' published key formats; each prefix keeps the form the detector promises.
const std::vector<IssuerPrefix> kIssuerPrefixes{
    {"sk-", "an AI service's secret keys: two lower-case letters and a hyphen"},
    {"gh[po]_", "a source-code host's personal and OAuth tokens"},
    {"xox[bp]-", "a team chat service's bot and user tokens"},
    {"AKIA", "a cloud provider's access key identifiers"},
    {"AIza", "a cloud provider's API keys"},
};

// Compiled on the first call and kept for the life of the program. The first five rows take their
// prefixes from kIssuerPrefixes by index, so reordering that list pairs prefixes with the wrong
// bodies.
const std::vector<Pattern>& patterns() {
    static const std::vector<Pattern> compiled = [] {
        // Rows with hasDigit allow hyphens in the body, so hyphenated words without a digit are
        // turned down. The card row takes 12 to 18 digits, each followed by at most one space or
        // hyphen, plus a last digit: 13 to 19 digits, the limits passesLuhn checks again.
        const struct {
            std::string source;
            Kind kind;
            Source from;
            Accepts accepts;
        } table[] = {
            {guarded(std::string(kIssuerPrefixes[0].fragment) + "[A-Za-z0-9_\\-]{16,}"), Kind::key, Source::issuerKey, hasDigit},
            {guarded(std::string(kIssuerPrefixes[1].fragment) + "[A-Za-z0-9]{20,}"), Kind::key, Source::issuerKey, always},
            {guarded(std::string(kIssuerPrefixes[2].fragment) + "[A-Za-z0-9\\-]{10,}"), Kind::key, Source::issuerKey, hasDigit},
            {guarded(std::string(kIssuerPrefixes[3].fragment) + "[0-9A-Z]{16}"), Kind::key, Source::issuerKey, always},
            {guarded(std::string(kIssuerPrefixes[4].fragment) + "[0-9A-Za-z_\\-]{35}"), Kind::key, Source::issuerKey, always},
            {guarded("eyJ[A-Za-z0-9_\\-]{8,}\\.[A-Za-z0-9_\\-]{8,}\\.[A-Za-z0-9_\\-]{8,}"), Kind::key, Source::issuerKey, always},
            {guarded("[A-Za-z0-9_+=\\-]{32,}"), Kind::key, Source::randomToken, looksRandom},
            {"(?<![0-9])(?:[0-9][ -]?){12,18}[0-9](?![0-9])", Kind::card, Source::card, passesLuhn},
        };
        std::vector<Pattern> out;
        for (const auto& row : table) {
            // The patterns are fixed; one that failed to compile would be a build mistake caught by the tests.
            if (auto regex = text::Regex::compile(row.source)) out.push_back({row.kind, row.from, *regex, row.accepts});
        }
        return out;
    }();
    return compiled;
}

// Fullwidth forms of the digits and of A to F count as well as the ASCII ones.
bool isHexOrHyphen(char32_t c) {
    if (c == U'-') return true;
    if ((c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F')) return true;
    return (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF26) || (c >= 0xFF41 && c <= 0xFF46);
}

bool isLower(char32_t c) { return u_islower(static_cast<UChar32>(c)) != 0; }
bool isUpper(char32_t c) { return u_isupper(static_cast<UChar32>(c)) != 0; }
// Wider than decimal digits: fractions and other characters with a Unicode numeric value count
// too.
bool isNumber(char32_t c) { return u_getNumericValue(static_cast<UChar32>(c)) != U_NO_NUMERIC_VALUE; }

// Ranges are half-open, so 0 to 5 and 5 to 9 only touch and stay separate. An empty range overlaps
// nothing.
bool overlaps(const text::Utf16Range& a, const text::Utf16Range& b) {
    return a.length() > 0 && b.length() > 0 && a.start < b.end && b.start < a.end;
}

std::string lowercasedAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Cuts the cover out of the piece and returns up to four strips that do not overlap: full-width
// ones above and below, and left and right ones as high as the intersection. A 2 by 2 cover at (4,
// 4) in a 10 by 10 piece leaves areas 40, 40, 8 and 8, which is 100 less 4. A complete cover
// leaves an empty list.
std::vector<Rect> minus(const Rect& piece, const Rect& cover) {
    const Rect i = piece.intersection(cover);
    // A cover that merely touches the piece removes nothing. A flat piece has no area to intersect
    // and so comes back whole; the negated comparisons treat NaN sizes the same way.
    if (i.isNull() || !(i.width() > 0) || !(i.height() > 0)) return {piece};
    std::vector<Rect> out;
    const auto keep = [&](Rect r) {
        if (r.width() > 0 && r.height() > 0) out.push_back(r);
    };
    keep(Rect(piece.minX(), piece.minY(), piece.width(), i.minY() - piece.minY()));
    keep(Rect(piece.minX(), i.maxY(), piece.width(), piece.maxY() - i.maxY()));
    keep(Rect(piece.minX(), i.minY(), i.minX() - piece.minX(), i.height()));
    keep(Rect(i.maxX(), i.minY(), piece.maxX() - i.maxX(), i.height()));
    return out;
}

}  // namespace

const std::vector<IssuerPrefix>& issuerPrefixes() { return kIssuerPrefixes; }

bool hasDigit(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Counts letters in word-like runs: at least three lower-case letters, and at least four with a
// capital directly before them. "HelloWorld" gives 5 + 5 = 10, while "The" and "abc" give 0.
std::int64_t wordCharacters(std::string_view text) {
    std::int64_t total = 0;
    std::int64_t run = 0;
    bool capital = false;
    bool previousUpper = false;
    const auto end = [&] {
        const std::int64_t c = capital ? 1 : 0;
        if (run >= 3 && run + c >= 4) total += run + c;
        run = 0;
        capital = false;
    };
    for (char32_t ch : text::toScalars(text)) {
        if (isLower(ch)) {
            if (run == 0) capital = previousUpper;
            ++run;
        } else if (run > 0) {
            end();
        }
        previousUpper = isUpper(ch);
    }
    if (run > 0) end();
    return total;
}

// Shannon entropy over graphemes: "aabb" has two characters of probability 0.5 and gives 1 bit.
// Empty text gives 0.
double bitsPerCharacter(std::string_view text) {
    const std::vector<std::string> characters = text::graphemes(text);
    if (characters.empty()) return 0;
    std::map<std::string, std::size_t> counts;
    for (const std::string& c : characters) ++counts[c];
    const double n = static_cast<double>(characters.size());
    double bits = 0;
    for (const auto& [c, k] : counts) {
        const double p = static_cast<double>(k) / n;
        bits -= p * std::log2(p);
    }
    return bits;
}

// A series of tests that must all hold. Other characters, such as hyphens, get no class and are
// left out of n.
bool looksRandom(std::string_view text) {
    const std::u32string scalars = text::toScalars(text);
    // Pure hexadecimal runs, such as hashes and UUIDs, are not reported. Empty text also ends
    // here, because all_of is true for it.
    if (std::all_of(scalars.begin(), scalars.end(), isHexOrHyphen)) return false;
    enum Class { upper, lower, number };
    std::vector<Class> classes;
    for (char32_t c : scalars) {
        if (isUpper(c)) {
            classes.push_back(upper);
        } else if (isLower(c)) {
            classes.push_back(lower);
        } else if (isNumber(c)) {
            classes.push_back(number);
        }
    }
    const std::int64_t n = static_cast<std::int64_t>(classes.size());
    bool seen[3] = {false, false, false};
    std::int64_t numbers = 0;
    std::int64_t first = -1;
    std::int64_t last = -1;
    std::int64_t changes = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        seen[classes[i]] = true;
        if (classes[i] == number) {
            ++numbers;
            if (first < 0) first = i;
            last = i;
        }
        if (i > 0 && classes[i] != classes[i - 1]) ++changes;
    }
    // Past this line n is at least 3 and first and last are set.
    if (!seen[upper] || !seen[lower] || !seen[number]) return false;
    // For n = 32 the tests ask for 4 numbers, a distance of 10 between the first and last, 11
    // class changes (31 * 0.35 = 10.85) and at most 17 word characters (17.6). Numbers bunched at
    // one end fail the distance test.
    if (numbers < std::max<std::int64_t>(3, (n + 9) / 10)) return false;
    if (last - first < n / 3) return false;
    if (static_cast<double>(changes) < static_cast<double>(n - 1) * 0.35) return false;
    if (!(static_cast<double>(n) * 0.55 > static_cast<double>(wordCharacters(text)))) return false;
    // 3.5 bits needs at least 12 different characters, since 11 reach at most about 3.46.
    return bitsPerCharacter(text) >= 3.5;
}

bool passesLuhn(std::string_view text) {
    std::vector<int> digits;
    for (char32_t c : text::toScalars(text)) {
        const int v = u_charDigitValue(static_cast<UChar32>(c));
        if (v >= 0) digits.push_back(v);
    }
    if (digits.size() < 13 || digits.size() > 19) return false;
    int sum = 0;
    bool doubled = false;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int v = *it;
        if (doubled) {
            v *= 2;
            // Equals adding the two digits of the product: 7 doubles to 14, and 14 - 9 = 5 = 1 +
            // 4.
            if (v > 9) v -= 9;
        }
        sum += v;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

std::vector<Match> matches(std::string_view text, const ContactDetector* detector) {
    const std::u16string utf16 = text::toUtf16(text);
    std::vector<Finding> findings;
    if (detector) {
        for (const DetectedContact& c : detector->detect(utf16)) {
            // Drops ranges that run backwards or past the end, so that callers can index the text
            // with the results.
            if (c.range.start > c.range.end || c.range.end > utf16.size()) continue;
            if (c.kind == DetectedContact::Kind::phoneNumber) {
                findings.push_back({{Kind::phone, c.range}, c.range.length(), Source::phone});
            } else {
                // Of the remaining contacts, those with a mailto URL become findings; other links
                // are ignored.
                const auto colon = c.url.find(':');
                if (colon != std::string::npos && lowercasedAscii(c.url.substr(0, colon)) == "mailto") {
                    findings.push_back({{Kind::email, c.range}, c.range.length(), Source::email});
                }
            }
        }
    }
    for (const Pattern& p : patterns()) {
        const auto found = p.expression.findAll(utf16);
        if (found.failed()) {
            // A search that gave up has not shown the text harmless: all of it is a finding.
            findings.push_back({{p.kind, {0, utf16.size()}}, utf16.size(), p.source});
            continue;
        }
        for (const text::Utf16Range& r : found.value()) {
            const std::string matched = text::fromUtf16(std::u16string_view(utf16).substr(r.start, r.length()));
            if (p.accepts(matched)) findings.push_back({{p.kind, r}, r.length(), p.source});
        }
    }
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.match.range.start < b.match.range.start; });
    std::vector<Finding> kept;
    for (const Finding& f : findings) {
        // With the findings sorted by start, the last kept one is the one a new finding can still
        // run into.
        if (kept.empty() || !overlaps(kept.back().match.range, f.match.range)) {
            kept.push_back(f);
            continue;
        }
        Finding& last = kept.back();
        bool newWins;
        if (f.length != last.length) {
            newWins = f.length > last.length;
        } else if (f.source != last.source) {
            newWins = static_cast<int>(f.source) < static_cast<int>(last.source);
        } else {
            newWins = !(last.match.range.start < f.match.range.start);
        }
        // Findings at 0 to 10 and 5 to 20 merge to 0 to 20; the second wins and the length stays
        // 15, so a following overlap of length 16 would win in turn.
        const text::Utf16Range merged{std::min(last.match.range.start, f.match.range.start),
                                      std::max(last.match.range.end, f.match.range.end)};
        const Finding& winner = newWins ? f : last;
        // winner may refer to last itself; the new value is built completely before it is
        // assigned.
        last = Finding{{winner.match.kind, merged}, winner.length, winner.source};
    }
    std::vector<Match> out;
    out.reserve(kept.size());
    for (const Finding& f : kept) out.push_back(f.match);
    return out;
}

std::vector<Match> matches(std::string_view text) {
    // The local keeps the detector alive while the other overload borrows its pointer.
    const auto detector = systemContactDetector();
    return matches(text, detector.get());
}

// Covers work together: for a box from 0 to 10, a cover from 0 to 6 leaves 6 to 10, and one from 5
// to 10 removes that rest. A box with something left is returned whole, not as its visible pieces.
std::vector<Box> uncovered(const std::vector<Box>& boxes, const std::vector<Rect>& covers) {
    std::vector<Rect> standardized;
    for (const Rect& c : covers) standardized.push_back(c.standardized());
    std::vector<Box> out;
    for (const Box& box : boxes) {
        std::vector<Rect> pieces{box.box.standardized()};
        for (const Rect& cover : standardized) {
            std::vector<Rect> next;
            for (const Rect& piece : pieces) {
                for (const Rect& rest : minus(piece, cover)) next.push_back(rest);
            }
            pieces = std::move(next);
            if (pieces.empty()) break;
        }
        if (!pieces.empty()) out.push_back(box);
    }
    return out;
}

}  // namespace qel::SensitiveTextDetection
