// Sequences put back into a scrubbed view of tabs: each tab the scrub left stands for one sequence, and
// which one it stands for is a privacy matter (a colour code put back in the wrong place can split or
// join what a reader takes for a word). Choosing it is done in time proportional to the line; these
// tests hold that choice to the plain one it must equal byte for byte: every tab weighed against every
// sequence it may stand for, the first of the likeliest taken.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Diagnostics/Scrubber/Sequences/ScrubberTerminalEscapes.h"

namespace qel {
namespace {

namespace TE = ScrubberTerminalEscapes;

// --- The plain choice ------------------------------------------------------------------------------

// How much of the text beside a sequence's blank in the view (up to the neighbouring blanks, within
// a reach of 32) is beside a blank of the scrubbed text.
std::size_t plainLikeness(std::string_view view, std::size_t at, std::string_view scrubbed, std::size_t q, char blank) {
    constexpr std::size_t reach = 32;
    std::size_t score = 0;
    for (std::size_t k = 1; k <= reach && k <= at && k <= q; ++k) {
        if (view[at - k] == blank || view[at - k] != scrubbed[q - k]) break;
        ++score;
    }
    for (std::size_t k = 1; k <= reach && at + k < view.size() && q + k < scrubbed.size(); ++k) {
        if (view[at + k] == blank || view[at + k] != scrubbed[q + k]) break;
        ++score;
    }
    return score;
}

// Each tab left stands for one sequence, in order; the one it stands for is the first of the likeliest
// of those that leave enough sequences for the tabs after it.
std::string plainRestored(const TE::View& view, std::string_view scrubbed) {
    std::vector<std::size_t> blanks;
    for (std::size_t q = scrubbed.find('\t'); q != std::string_view::npos; q = scrubbed.find('\t', q + 1)) blanks.push_back(q);
    std::string out;
    std::size_t copied = 0;
    std::size_t next = 0;
    for (std::size_t j = 0; j < blanks.size() && next < view.sequences.size(); ++j) {
        const std::size_t last = std::min(view.sequences.size() - 1, view.sequences.size() - (blanks.size() - j));
        std::size_t best = next, bestScore = 0;
        for (std::size_t i = next; i <= last; ++i) {
            const std::size_t score = plainLikeness(view.text, view.sequences[i].at, scrubbed, blanks[j], view.blank);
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

// --- Generated lines and scrubs ----------------------------------------------------------------------

// A family of generated lines and of scrubs of their view of tabs.
struct RestoreFamily {
    const char* name;
    std::string_view letters;      // the text's bytes (a few make many sequences look alike)
    int sequencePercent;           // the chance of a sequence before each byte
    std::size_t unitBytes;         // a unit repeated to the line's length, or 0 for none
    std::size_t lineBytes;         // the most bytes of text
    int editPercent;               // the chance of an edit at each byte of the view
    std::size_t longestEdit;       // the most bytes an edit takes
    bool tabsInPlaceholder;        // whether a placeholder may hold tabs of its own
    int lines;
};

constexpr RestoreFamily kRestoreFamilies[] = {
    {"few letters, dense sequences", "ab", 40, 0, 120, 6, 12, false, 400},
    {"few letters, long drops", "ab ", 35, 0, 600, 1, 200, false, 150},
    {"words and keys", "abcdefgh =:/-_", 15, 0, 400, 3, 40, false, 250},
    {"sparse sequences, long text beside them", "abcdefghijklmnop", 3, 0, 900, 1, 120, false, 120},
    {"a repeated unit, its tail dropped", "KBearx ", 30, 9, 1500, 0, 0, false, 40},
    {"a repeated unit, runs replaced", "Bearx eyJ", 30, 7, 1500, 2, 60, false, 40},
    {"a repeated unit, adjacent sequences", "ab", 60, 5, 1200, 3, 30, false, 40},
    {"long runs of one letter", "mmmmmmmmmmmmmmmx", 4, 0, 600, 2, 30, false, 150},
    {"placeholders holding tabs", "ab c", 30, 0, 200, 8, 10, true, 300},
    {"no text, only sequences", "a", 80, 0, 100, 10, 20, true, 200},
};

const std::vector<std::string>& restoredSequenceBytes() {
    static const std::vector<std::string> value = {"\x1b[1m", "\x1b[0m", "\x1b[K", "\x1b[31;1m", "\x1b[/U", "\x1b]0;title\x07"};
    return value;
}

std::string coloredLineOf(const RestoreFamily& family, std::mt19937& random) {
    const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    const auto letter = [&] { return family.letters[random() % family.letters.size()]; };
    const auto sequence = [&]() -> const std::string& { return restoredSequenceBytes()[random() % restoredSequenceBytes().size()]; };
    std::string unit;
    if (family.unitBytes > 0) {
        for (std::size_t k = 0; k < family.unitBytes; ++k) {
            while (chance(family.sequencePercent)) unit += sequence();
            unit += letter();
        }
    }
    std::string line;
    std::size_t textBytes = 0;
    const std::size_t target = 1 + random() % family.lineBytes;
    while (textBytes < target) {
        if (!unit.empty()) {
            line += unit;
            textBytes += family.unitBytes;
            continue;
        }
        while (chance(family.sequencePercent)) line += sequence();
        line += letter();
        ++textBytes;
    }
    if (chance(50)) line += sequence();
    return line;
}

// The view's text with runs dropped or replaced, as a scrub leaves it; with a unit repeated and no
// edits, everything from a random place on is replaced (a redaction that swallows the line's tail).
std::string scrubOfView(const RestoreFamily& family, std::string_view text, std::mt19937& random) {
    static const std::string_view placeholders[] = {"<redacted>", "", "[x]", "ab", "a"};
    const auto placeholder = [&]() -> std::string {
        std::string chosen(placeholders[random() % std::size(placeholders)]);
        if (family.tabsInPlaceholder && random() % 3 == 0) chosen.insert(random() % (chosen.size() + 1), "\t");
        return chosen;
    };
    if (family.editPercent == 0) {
        const std::size_t from = text.empty() ? 0 : random() % text.size();
        return std::string(text.substr(0, from)) + placeholder();
    }
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        if (static_cast<int>(random() % 100) >= family.editPercent) {
            out += text[at++];
            continue;
        }
        at += std::min<std::size_t>(1 + random() % family.longestEdit, text.size() - at);
        out += placeholder();
    }
    return out;
}

class ScrubberRestoredFamilies : public ::testing::TestWithParam<RestoreFamily> {};

// Every tab of every scrub is put back as the plain choice puts it.
TEST_P(ScrubberRestoredFamilies, EqualsThePlainChoice) {
    const RestoreFamily& family = GetParam();
    std::mt19937 random(20261217u + static_cast<unsigned>(family.lineBytes));
    for (int n = 0; n < family.lines; ++n) {
        const std::string line = coloredLineOf(family, random);
        const TE::View view = TE::blanked(TE::stripped(line));
        ASSERT_EQ(view.blank, '\t');
        // Unchanged, the view is the line again.
        ASSERT_EQ(TE::restored(view, view.text), line);
        for (int scrub = 0; scrub < 3; ++scrub) {
            const std::string scrubbed = scrubOfView(family, view.text, random);
            const std::string expected = plainRestored(view, scrubbed);
            ASSERT_EQ(TE::restored(view, scrubbed), expected) << family.name << "\nline: " << testing::PrintToString(line)
                                                             << "\nscrubbed: " << testing::PrintToString(scrubbed);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Generated, ScrubberRestoredFamilies, ::testing::ValuesIn(kRestoreFamilies),
                         [](const ::testing::TestParamInfo<RestoreFamily>& info) {
                             std::string name;
                             for (const char c : std::string_view(info.param.name)) {
                                 if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) name += c;
                             }
                             return name;
                         });

// Chosen scrubs whose tabs stand for sequences the plain choice tells apart only by their order or by
// text some way from the tab.
struct RestoreCase {
    const char* name;
    std::string line;
    std::string scrubbed;  // of the line's view of tabs
    std::string restored;
};

TEST(ScrubberRestored, ChosenScrubs) {
    const std::string a = "\x1b[1m", b = "\x1b[0m", c = "\x1b[K";
    const std::vector<RestoreCase> cases = {
        {"a tab whose text is gone on both sides takes the first sequence it may", "x" + a + "y" + b + "z", "<r>\t<r>", "<r>" + a + "<r>"},
        {"a tab keeps its own sequence past lookalikes swallowed before it", "k" + a + "v" + b + "k" + a + "v" + c + "end", "k\t<r>\tend",
         "k" + a + "<r>" + c + "end"},
        {"ties go to the first", "ab" + a + "cd" + b + "ab" + c + "cd", "ab\tcd<r>", "ab" + a + "cd<r>"},
        {"each tab leaves enough sequences for the tabs after it", "p" + a + "q" + b + "r" + c + "s", "r\t\t", "r" + a + b},
        {"a tab with nothing beside it like any sequence's takes the first left", "p" + a + "q" + b + "r" + c + "s", "<r>\t\ts",
         "<r>" + a + c + "s"},
        {"tabs beyond the sequences are kept as they are", "p" + a + "q", "\t\t\tq", a + "\t\tq"},
        {"text farther than the reach is not weighed", "1" + std::string(40, 'm') + a + "z" + "2" + std::string(40, 'm') + b + "z",
         "2" + std::string(40, 'm') + "\tz", "2" + std::string(40, 'm') + a + "z"},
        {"the text as far as the reach is weighed", "x" + std::string(31, 'm') + a + "z" + "y" + std::string(40, 'm') + b + "z",
         std::string(40, 'm') + "\tz", std::string(40, 'm') + b + "z"},
    };
    for (const RestoreCase& row : cases) {
        const TE::View view = TE::blanked(TE::stripped(row.line));
        ASSERT_EQ(view.blank, '\t') << row.name;
        EXPECT_EQ(plainRestored(view, row.scrubbed), row.restored) << row.name;
        EXPECT_EQ(TE::restored(view, row.scrubbed), row.restored) << row.name;
    }
}

}  // namespace
}  // namespace qel
