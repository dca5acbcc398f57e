#pragma once
// The scrubber's promise about pairs side by side, as a check the tests and the scrub fuzz target share:
// two pairs that the rules know (a secret key and its value, a header, a scheme word and its token, a
// cookie, a password flag), in either order and with any of the separators logs put between them, make
// a line that loses at least what each pair loses alone. A pair's loss is read as the pieces of
// kPropertyPieceBytes that scrubbing it alone removes (ScrubberSequenceProperty.h), so a value is
// written with eight bytes or more.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Diagnostics/Scrubber/Rules/ScrubberPatterns.h"
#include "Diagnostics/ScrubberSequenceProperty.h"

namespace qel::scrubber_test {

// One pair as logs write it: the text before its value and after it. A pair whose value is empty
// ("Cookie: sid=") loses nothing of its own; one marked `lineStart` is a key only at its line's start
// ("pass: ..." in YAML), and one marked `inQuery` is also written in a URL's query.
struct PairForm {
    std::string_view before;
    std::string_view after;
    bool lineStart = false;
    bool inQuery = false;
    bool valueless = false;
    bool schemeWordOrValue = false;  // an authorization header's bare value, which a word after it may make a scheme word
};

inline constexpr PairForm kPairForms[] = {
    {"password: ", ""},
    {"password=", "", false, true},
    {"\"password\": \"", "\""},
    {"'api_key': '", "'"},
    {"\\\"client_secret\\\": \\\"", "\\\""},
    {"Authorization: Bearer ", ""},
    {"Authorization: ", "", false, false, false, true},
    {"Authorization: Token ", ""},
    {"Authorization: Basic ", "="},
    {"Bearer ", ""},
    {"Basic ", "=="},
    {"Cookie: sid=", ""},
    {"Cookie: sid=", "="},
    {"Set-Cookie: id=", "; Path=/"},
    {"Cookie: sid=", "", false, false, true},
    {"X-Api-Key: ", ""},
    {"--password ", ""},
    {"-token ", ""},
    {"mysql -u root -p", ""},
    {"token=", "", false, true},
    {"access_token=", "=", false, true},
    {"Proxy-Authorization: Basic ", ""},
    {"secret: '", "'"},
    {"session_id=\"", "\""},
    {"pass: ", "", true},
    // A token that ends as a key does, which alone is still the pair's value.
    {"Bearer ", "="},
};
inline constexpr std::size_t kPairFormCount = std::size(kPairForms);

// What logs put between two pairs; a query's "&" stands only between pairs written in a query, after
// its path.
struct PairSeparator {
    std::string_view lead, between, trail;
    bool query = false;
};

inline constexpr PairSeparator kPairSeparators[] = {
    {"", " ", ""},   {"", "\t", ""},        {"", ", ", ""},       {"", "; ", ""},           {"", " | ", ""},
    {"\"", "\" \"", "\""}, {"'", "', '", "'"}, {"GET /api?", "&", " HTTP/1.1", true}, {"", "\\n", ""},
};
inline constexpr std::size_t kPairSeparatorCount = std::size(kPairSeparators);

inline std::string pairText(const PairForm& form, std::string_view value) {
    std::string out(form.before);
    if (!form.valueless) out += value;
    out += form.after;
    return out;
}

// The line of two pairs with a separator, or none where the forms cannot stand so (a line-start key
// second, a pair that no query holds beside "&").
inline std::optional<std::string> pairLine(const PairForm& first, std::string_view firstValue, const PairForm& second,
                                           std::string_view secondValue, const PairSeparator& separator) {
    if (second.lineStart || (first.lineStart && !separator.lead.empty())) return std::nullopt;
    if (separator.query && (!first.inQuery || !second.inQuery)) return std::nullopt;
    std::string line(separator.lead);
    line += pairText(first, firstValue);
    line += separator.between;
    line += pairText(second, secondValue);
    line += separator.trail;
    return line;
}

// A pair as the line shows it alone, with the separator's lead and trail around it (a pair inside quotes
// or a query is read as one there).
inline std::string pairAlone(const PairForm& form, std::string_view value, const PairSeparator& separator, bool first) {
    std::string line(separator.lead);
    if (!first && separator.query) line = std::string(separator.lead) + "x=1&";
    line += pairText(form, value);
    line += separator.trail;
    return line;
}

// What `line` keeps, scrubbed, of what `part` loses scrubbed alone, with some text around it; none when it
// keeps nothing. Pieces the line's other parts keep alone (`othersKeep`: their texts scrubbed alone, and
// the text joining them) may stand in the line as they are.
template <class Scrub>
std::optional<std::string> keptOfWhatAPartLoses(Scrub&& scrub, const std::string& line, const std::string& lineScrubbed, const std::string& part,
                                                const std::vector<std::string>& othersKeep) {
    const std::string partScrubbed = scrub(part);
    const Pieces lost = Pieces::lostBetween(part, partScrubbed);
    const std::size_t at = lost.findIn(lineScrubbed, Pieces::of(othersKeep));
    if (at == std::string::npos) return std::nullopt;
    return "pair alone: " + part + "\n  scrubbed: " + partScrubbed + "\nline: " + line + "\n  scrubbed: " + lineScrubbed +
           "\n  kept: " + lineScrubbed.substr(at, kPropertyPieceBytes);
}

// What the line of both pairs keeps of what either pair alone loses, with some text around it; none when it
// keeps nothing. `scrub` is the pipeline read as the text of a line.
template <class Scrub>
std::optional<std::string> keptOfWhatAPairLoses(Scrub&& scrub, const PairForm& first, std::string_view firstValue, const PairForm& second,
                                                std::string_view secondValue, const PairSeparator& separator) {
    const std::optional<std::string> line = pairLine(first, firstValue, second, secondValue, separator);
    if (!line) return std::nullopt;
    const std::string both = scrub(*line);
    const std::string alone[2] = {pairAlone(first, firstValue, separator, true), pairAlone(second, secondValue, separator, false)};
    const std::string joints = std::string(separator.lead) + std::string(separator.between) + std::string(separator.trail);
    for (int i = 0; i < 2; ++i) {
        // What the other pair keeps alone may stand in the line of both (the same key, the same quote).
        if (auto kept = keptOfWhatAPartLoses(scrub, *line, both, alone[i], {scrub(alone[1 - i]), joints})) return kept;
    }
    return std::nullopt;
}

// --- A pair beside what is no pair ------------------------------------------------------------------

// Text that stands before or after a pair in a line and loses nothing of its own that the pair does not:
// a test runner's verdict, a word holding "pass", a key with no value or with one that is no secret, a
// URL's path or query, a verdict before either, a home folder whose name the pair's key would be. One
// marked `runOn` ends in a run a key may be glued to with nothing between (a URL's rest in each of its
// writings, a scheme word's or a header's token, a long random run, a folder's path), which then goes with
// the key's value.
struct PairContext {
    std::string_view text;
    bool runOn = false;
};

inline constexpr PairContext kPairContexts[] = {
    {"PASS:"},
    {"PASSED:"},
    {"--- PASS: TestParse (0.00s)"},
    {"PASSED"},
    {"FAIL:"},
    {"ok  pkg 0.01s"},
    {"bypass:"},
    {"pass_through:"},
    {"passes=3"},
    {"compass"},
    {"token:"},
    {"password="},
    {"\"secret\":"},
    {"Authorization:"},
    {"tokens: 12"},
    {"secret_count=3"},
    {"user=bob"},
    {"/login?user=bob"},
    {"PASS: /login?user=bob"},
    {"https://h.example/login?user=bob"},
    {"PASS: https://h.example/a"},
    {"- pass: unit-tests"},
    {"/home/"},
    {"/Users/"},
    {"C:\\Users\\"},
    {"https://h.example/api", true},
    {"https:\\/\\/h.example\\/api", true},
    {"https%3A%2F%2Fh.example%2Fapi", true},
    {"Bearer dfIo2r6s4lFqq5gov2u5JuAm", true},
    // Random runs that the high-entropy rule takes, with a key glued to them or alone.
    {"x dfIo9Xk2mQ8vR4wL6Am", true},
    {"x dfIo9Xk2+mQ8vR4wL6=AmBp3Zq7Kc1YsWn4T", true},
    // Folders whose path's last name their rule takes.
    {"/var/folders/xy/abc/T/", true},
    {"/Volumes/", true},
    {"Authorization: Token dfIo2r6s4lFqq5gov2u5JuAm", true},
};
inline constexpr std::size_t kPairContextCount = std::size(kPairContexts);

// What joins a pair and the text beside it: blanks and marks, or nothing.
inline constexpr std::string_view kContextGlues[] = {" ", "\t", ", ", " | ", "|", "&", "; ", "", "\\n"};
inline constexpr std::size_t kContextGlueCount = std::size(kContextGlues);

inline bool isKnownHeaderScheme(std::string_view word) {
    const auto same = [&](std::string_view scheme) {
        return word.size() == scheme.size() &&
               std::equal(word.begin(), word.end(), scheme.begin(), [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    };
    return std::any_of(std::begin(ScrubberSecretLeads::kHeaderSchemes), std::end(ScrubberSecretLeads::kHeaderSchemes), same);
}

inline bool isKeyByte(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-'; }

// Whether a pair's text starts with a key name and holds its separator ("token=", "X-Api-Key: "): a key
// that may be glued to a run before it.
inline bool startsWithAKey(const PairForm& form) {
    return !form.before.empty() && std::isalpha(static_cast<unsigned char>(form.before.front())) != 0 &&
           form.before.find_first_of(":=") != std::string_view::npos;
}

// The line of a pair and a text before it (`before`) or after it, joined by `glue`; none where they
// cannot stand so: a line-start pair after text; a key glued to the word before it with nothing between
// (it is then a longer word), but to a run that goes on into it (PairContext::runOn); a flag or a
// client's name after anything but a blank or a line break (a command's word starts there).
inline std::optional<std::string> contextLine(const PairContext& context, const PairForm& form, std::string_view value, std::string_view glue,
                                              bool before) {
    const std::string pair = pairText(form, value);
    if (before) {
        const std::string joined = std::string(context.text) + std::string(glue);
        const bool afterBlank = joined.ends_with(' ') || joined.ends_with('\t') || joined.ends_with("\\n");
        const bool command = form.before.starts_with('-') || form.before.starts_with("mysql");
        const bool glued = isKeyByte(joined.back()) && !(context.runOn && glue.empty() && startsWithAKey(form));
        if (form.lineStart || glued || (command && !afterBlank)) return std::nullopt;
        return joined + pair;
    }
    // A bare header value before more text is read as a scheme word only when it is a known one, which is
    // no secret of its own; any other word goes with the word after it.
    if (form.schemeWordOrValue && isKnownHeaderScheme(value)) return std::nullopt;
    return pair + std::string(glue) + std::string(context.text);
}

// What the line of a pair and a text beside it keeps of what the pair loses alone; none when it keeps
// nothing.
template <class Scrub>
std::optional<std::string> keptOfWhatAPairLosesBeside(Scrub&& scrub, const PairContext& context, const PairForm& form, std::string_view value,
                                                      std::string_view glue, bool before) {
    const std::optional<std::string> line = contextLine(context, form, value, glue, before);
    if (!line) return std::nullopt;
    return keptOfWhatAPartLoses(scrub, *line, scrub(*line), pairText(form, value), {scrub(std::string(context.text)), std::string(glue)});
}

}  // namespace qel::scrubber_test
