// Prints every pattern the diagnostics scrubber compiles, for the outside analyzer (check.js), and
// answers what ICU finds with a pattern, so the analyzer's translation of a pattern is checked against
// the engine that runs it.
//
//   scrubber-patterns            one line a pattern: name, "i" or "-" (letter case ignored or not), the
//                                pattern's UTF-8 bytes in hexadecimal, tab-separated
//   scrubber-patterns match      reads lines of "i" or "-", the pattern and a text (both hexadecimal), and
//                                answers each with "ok" and every match's UTF-16 range ("3-7 9-9"), or
//                                "failed" when ICU fails the search, or "invalid" when it does not compile
//   scrubber-patterns groups     the same, each match's range followed by its groups' ("3-7,3-4,-" for a
//                                match with a group at 3-4 and one that took no part)
//
// The anchors' patterns are those of an example machine: each is its source escaped, with the same guards.

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Diagnostics/Scrubber/Rules/ScrubberAnchors.h"
#include "Diagnostics/Scrubber/Rules/ScrubberPatterns.h"
#include "platform/text/Regex.h"
#include "platform/text/Text.h"

namespace {

using qel::text::RegexOptions;

std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

std::optional<std::string> fromHex(std::string_view digits) {
    const auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    if (digits.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = value(digits[i]), low = value(digits[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

void print(const std::string& name, RegexOptions options, std::string_view pattern) {
    std::cout << name << '\t' << (options == RegexOptions::caseInsensitive ? "i" : "-") << '\t' << hex(pattern) << '\n';
}

void printPatterns() {
    const std::vector<qel::ScrubberPatternSource> sources = qel::ScrubberPatterns::sources();
    for (std::size_t i = 0; i < sources.size(); ++i) print("rule " + std::to_string(i + 1), sources[i].options, sources[i].pattern);
    const qel::DiagnosticsScrubber::EnvironmentAnchors anchors({"/Users/annlee"}, {"/private/var/folders/xy/T"}, {"annlee", "Ann Lee"},
                                                               {"ann-mbp.local"});
    for (const auto& pair : anchors.pathReplacements) {
        print("anchor path " + pair.source, RegexOptions::caseInsensitive, pair.pattern);
        if (pair.escapedSlashes) print("anchor escaped path " + pair.source, RegexOptions::caseInsensitive, pair.escapedSlashes->pattern);
    }
    for (const auto& pair : anchors.wordReplacements) print("anchor word " + pair.source, RegexOptions::caseInsensitive, pair.pattern);
}

std::string range(const qel::text::Utf16Range& r) { return std::to_string(r.start) + "-" + std::to_string(r.end); }

std::string answer(std::string_view line, bool withGroups) {
    const std::size_t tab1 = line.find('\t');
    const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) return "invalid";
    const std::optional<std::string> pattern = fromHex(line.substr(tab1 + 1, tab2 - tab1 - 1));
    const std::optional<std::string> text = fromHex(line.substr(tab2 + 1));
    if (!pattern || !text) return "invalid";
    const auto regex = qel::text::Regex::compile(*pattern, line.substr(0, tab1) == "i" ? RegexOptions::caseInsensitive : RegexOptions::none);
    if (!regex) return "invalid";
    const auto found = regex->findAllMatches(qel::text::toUtf16(*text));
    if (found.failed()) return "failed";
    std::string out = "ok";
    for (const qel::text::RegexMatch& match : found.value()) {
        out += " " + range(match.range);
        if (!withGroups) continue;
        for (const auto& group : match.groups) out += "," + (group ? range(*group) : std::string("-"));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode.empty()) {
        printPatterns();
        return 0;
    }
    if (mode != "match" && mode != "groups") {
        std::cerr << "usage: scrubber-patterns [match|groups]\n";
        return 2;
    }
    for (std::string line; std::getline(std::cin, line);) std::cout << answer(line, mode == "groups") << '\n' << std::flush;
    return 0;
}
