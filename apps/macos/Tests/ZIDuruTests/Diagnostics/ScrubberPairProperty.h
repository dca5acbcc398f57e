#pragma once
// The scrubber's promise about pairs side by side, as a check the tests and the scrub fuzz target share:
// two pairs that the rules know (a secret key and its value, a header, a scheme word and its token, a
// cookie, a password flag), in either order and with any of the separators logs put between them, make
// a line that loses at least what each pair loses alone. A pair's loss is read as the pieces of
// kPropertyPieceBytes that scrubbing it alone removes (ScrubberSequenceProperty.h), so a value is
// written with eight bytes or more.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
};

inline constexpr PairForm kPairForms[] = {
    {"password: ", ""},
    {"password=", "", false, true},
    {"\"password\": \"", "\""},
    {"'api_key': '", "'"},
    {"\\\"client_secret\\\": \\\"", "\\\""},
    {"Authorization: Bearer ", ""},
    {"Authorization: ", ""},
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

// What the line of both pairs keeps of what either pair alone loses, with some text around it; none when
// it keeps nothing. `scrub` is the pipeline read as the text of a line.
template <class Scrub>
std::optional<std::string> keptOfWhatAPairLoses(Scrub&& scrub, const PairForm& first, std::string_view firstValue, const PairForm& second,
                                                std::string_view secondValue, const PairSeparator& separator) {
    const std::optional<std::string> line = pairLine(first, firstValue, second, secondValue, separator);
    if (!line) return std::nullopt;
    const std::string both = scrub(*line);
    const std::string alone[2] = {pairAlone(first, firstValue, separator, true), pairAlone(second, secondValue, separator, false)};
    const std::string aloneScrubbed[2] = {scrub(alone[0]), scrub(alone[1])};
    for (int i = 0; i < 2; ++i) {
        // What the other pair keeps alone may stand in the line of both (the same key, the same quote).
        const Pieces lost = Pieces::lostBetween(alone[i], aloneScrubbed[i]);
        const Pieces otherKeeps = Pieces::of({aloneScrubbed[1 - i], std::string(separator.lead) + std::string(separator.between) +
                                                                        std::string(separator.trail)});
        const std::size_t at = lost.findIn(both, otherKeeps);
        if (at == std::string::npos) continue;
        return "pair alone: " + alone[i] + "\n  scrubbed: " + aloneScrubbed[i] + "\nline: " + *line + "\n  scrubbed: " + both +
               "\n  kept: " + both.substr(at, kPropertyPieceBytes);
    }
    return std::nullopt;
}

}  // namespace qel::scrubber_test
