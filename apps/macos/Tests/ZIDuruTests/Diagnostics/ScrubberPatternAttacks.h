#pragma once
// The attack strings the outside ReDoS analyzer (tools/pattern-check) reported against the scrubber's
// patterns, as it writes them (Fixtures/scrubber-pattern-attacks.jsonl): each prefix followed by its pump
// repeated, then the suffix; and the families of lines that once cost the square of their length. The
// cost tests and the scrubber benchmark pump and make them to a line's length.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/Record.h"

namespace qel::scrubber_test {

struct AttackPump {
    std::string prefix;
    std::string pump;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&AttackPump::prefix>("prefix"), field<&AttackPump::pump>("pump"));
    }
};

struct PatternAttack {
    std::string name;
    std::string pattern;
    std::vector<AttackPump> pumps;
    std::string suffix;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&PatternAttack::name>("name"), field<&PatternAttack::pattern>("pattern"), field<&PatternAttack::pumps>("pumps"),
                     field<&PatternAttack::suffix>("suffix"));
    }
};

// The fixture's attacks, read from the source tree at `sourceDir`.
inline std::vector<PatternAttack> recordedAttacks(const std::filesystem::path& sourceDir) {
    std::ifstream in(sourceDir / "apps/macos/Tests/ZIDuruTests/Diagnostics/Fixtures/scrubber-pattern-attacks.jsonl");
    std::vector<PatternAttack> attacks;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) attacks.push_back(json::decode<PatternAttack>(line));
    }
    return attacks;
}

// The attack with every pump repeated as often as keeps the line within `bytes` (once at least).
inline std::string pumped(const PatternAttack& attack, std::size_t bytes) {
    std::size_t fixed = attack.suffix.size(), perRound = 0;
    for (const AttackPump& p : attack.pumps) {
        fixed += p.prefix.size();
        perRound += p.pump.size();
    }
    const std::size_t rounds = perRound == 0 || bytes <= fixed + perRound ? 1 : (bytes - fixed) / perRound;
    std::string line;
    for (const AttackPump& p : attack.pumps) {
        line += p.prefix;
        for (std::size_t i = 0; i < rounds; ++i) line += p.pump;
    }
    return line + attack.suffix;
}

// `unit` repeated as often as keeps the line within `bytes` (once at least).
inline std::string repeatedWithin(const std::string& unit, std::size_t bytes) {
    std::string line;
    while (line.size() + unit.size() <= bytes) line += unit;
    return line.empty() ? unit : line;
}

// The families of lines whose blank runs after a scheme word once cost the square of their length, each
// made at a length of 1 KiB or more.
struct LineFamily {
    const char* name;
    std::string (*make)(std::size_t bytes);
};

inline constexpr std::string_view kScheme = "Authorization: Bearer ";

inline constexpr LineFamily kSchemeBlankFamilies[] = {
    {"three schemes, x and blanks",
     [](std::size_t bytes) { return std::string(kScheme) + std::string(kScheme) + std::string(kScheme) + "x" + std::string(bytes - 3 * kScheme.size() - 1, ' '); }},
    {"a scheme, null and blanks repeated", [](std::size_t bytes) { return repeatedWithin("Authorization: Bearer null" + std::string(900, ' '), bytes); }},
    // The bytes of a character cut short, between colour sequences.
    {"the same with a broken character between colours",
     [](std::size_t bytes) { return repeatedWithin("Authorization: Bearer null\x1b[1m\xE2\x82\x1b[0m" + std::string(900, ' '), bytes); }},
    {"a scheme and blanks to the end", [](std::size_t bytes) { return std::string(kScheme) + std::string(bytes - kScheme.size(), ' '); }},
};

// The families of lines whose cost rests on what code reads around a pattern it tries only at the places
// it finds, each made at a length of 1 KiB or more: many database clients' names (each a place, each try
// reading the words after it, where no flag takes a value), and runs of a scheme's characters before wrapped URL separators, longer than
// a scheme and as long as the line (each read back no further than the longest scheme).
inline constexpr LineFamily kPlacesReadInCodeFamilies[] = {
    {"client names, each before a flag without a value", [](std::size_t bytes) { return repeatedWithin("\tmysql\t-p\t", bytes); }},
    {"client names among words and flags without a value", [](std::size_t bytes) { return repeatedWithin("mysql -u root -p ", bytes); }},
    {"a client name, then flags without a value to the end", [](std::size_t bytes) { return "mysql" + repeatedWithin(" -p", bytes - 5); }},
    {"long scheme-like runs before encoded separators",
     [](std::size_t bytes) { return repeatedWithin(std::string(40, 'a') + "%3A%2F%2F ", bytes); }},
    {"long scheme-like runs before escaped separators",
     [](std::size_t bytes) { return repeatedWithin(std::string(40, 'a') + ":\\/\\/ ", bytes); }},
    {"a scheme-like run the length of the line before an encoded separator",
     [](std::size_t bytes) { return std::string(bytes - 10, 'a') + "%3A%2F%2Fx"; }},
    {"scheme marks between letters before encoded separators, encoded twice",
     [](std::size_t bytes) { return repeatedWithin("a+a+a+a+a+a+a+a+a+a+%253A%252F%252F ", bytes); }},
    {"encoded percent signs before each separator", [](std::size_t bytes) { return repeatedWithin("ab%252525252525%", bytes); }},
    {"a letter of another script before each escaped scheme", [](std::size_t bytes) { return repeatedWithin("\xC3\xA9" "ab:\\/\\/ ", bytes); }},
    {"short escaped URLs", [](std::size_t bytes) { return repeatedWithin("ab:\\/\\/x ", bytes); }},
};

}  // namespace qel::scrubber_test
