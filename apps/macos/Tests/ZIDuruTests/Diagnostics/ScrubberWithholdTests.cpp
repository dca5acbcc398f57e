// Where two readings of a coloured line disagree, what either took out goes (withholdWhatOtherTookOut):
// the text of a control string a reading's result made counts as text, and a string's terminator inside
// a withheld run goes with it; readings that differ only in the blanks a reading leaves for sequences
// withhold nothing from each other.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diagnostics/Scrubber/Readings/ScrubberLineWindow.h"
#include "Diagnostics/Scrubber/Rules/ScrubberRules.h"
#include "Diagnostics/Scrubber/Sequences/ScrubberTerminalEscapes.h"
#include "Diagnostics/ScrubberSequenceProperty.h"
#include "Diagnostics/ScrubberTestSupport.h"

namespace qel {
namespace {

namespace TE = ScrubberTerminalEscapes;
namespace st = scrubber_test;

struct WithholdCase {
    const char* name;
    std::string visible;  // the line read, as a terminal shows it
    std::string result;   // a reading's result, whose runs the other reading took out go
    std::string other;    // the other reading's result, as a terminal shows it
    std::string expected;
    std::size_t runs;
};

TEST(ScrubberWithhold, WhatTheOtherReadingTookOutGoes) {
    const WithholdCase cases[] = {
        // A reading's result may make a control string of text the line shows (its escape went with a
        // part the reading redacted): a terminal hides its text, whoever reads the file does not.
        {"a string the result made", "the window title is Pw7qZx3Kv9Lm2R and more text here", "the window title is \x1b]0;Pw7qZx3Kv9Lm2R\x07 and more text here",
         "the window title is <redacted> and more text here", "the window title is \x1b]0;<redacted>\x07 and more text here", 1},
        {"a string the result made, ended by ST", "the window title is Pw7qZx3Kv9Lm2R and more text here", "the window title is \x1bPPw7qZx3Kv9Lm2R\x1b\\ and more text here",
         "the window title is <redacted> and more text here", "the window title is \x1bP<redacted>\x1b\\ and more text here", 1},
        // A string inside a withheld run goes with it, its opening and its terminator.
        {"a string inside a withheld run", "the password is Pw7qZx3Kv9Lm2R rest of the line", "the password is Pw7\x1b]qZx3\x07Kv9Lm2R rest of the line",
         "the password is <redacted> rest of the line", "the password is <redacted> rest of the line", 1},
        {"a string inside a withheld run, ended by ST", "the password is Pw7qZx3Kv9Lm2R rest of the line", "the password is Pw7\x1b]qZx3\x1b\\Kv9Lm2R rest of the line",
         "the password is <redacted> rest of the line", "the password is <redacted> rest of the line", 1},
        // Kept whole where the other reading keeps it.
        {"a string kept whole", "keep this text, then the rest of the line", "keep this text, \x1b]0;then\x07 the rest of the line",
         "keep this text, then the rest of the line", "keep this text, \x1b]0;then\x07 the rest of the line", 0},
    };
    for (const WithholdCase& c : cases) {
        std::string line = c.result;
        const TE::PieceSet other(c.other);
        const std::size_t runs = TE::ReadingPieces(c.visible).withholdWhatOtherTookOut(line, other, "<redacted>", {});
        EXPECT_EQ(st::shownAround(line, 0), st::shownAround(c.expected, 0)) << c.name;
        EXPECT_EQ(runs, c.runs) << c.name;
    }
}

// Readings that differ only in blanks (a reading that shows a blank for a sequence keeps it where the
// sequence went with a change around it) take nothing out of each other: the short words and paths
// between sequences stay.
TEST(ScrubberWithhold, ReadingsThatDifferOnlyInBlanksWithholdNothing) {
    const struct {
        std::string line;
        std::string expected;
    } cases[] = {
        {R"(/Users/ann/x\x{1b}[?03hx\x{1B}[?13;3;3;3;h/Users/ann/xpassword=Pw7qZx3Kv9Lm2R \\e[m)",
         R"(/Users/<user>/x\x{1b}[?03hx\x{1B}[?13;3;3;3;h/Users/<user>/xpassword=<redacted> \\e[m)"},
        {R"(AKIAQ9ZWM2RZT7VLP3NCgo/Users/ann/x\x{1B}]2;title\x{1B}\\\x{1B}[mgo/Users/ann/xtoken=Kb4xQ9zW2mR7tL8vN3pY )",
         R"(AKIAQ9ZWM2RZT7VLP3NCgo/Users/<user>/x\x{1B}]2;title\x{1B}\\\x{1B}[mgo/Users/<user>/xtoken=<redacted> )"},
        {"password=Pw7qZx3Kv9Lm2R pass^[[0!p/Users/ann/x go Bearer\\u{1b}]1$r0m\\u{1b}\\\\mail bob@example.org ",
         "password=<redacted> pass^[[0!p/Users/<user>/x go Bearer\\u{1b}]1$r0m\\u{1b}\\\\mail <redacted:email> "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DiagnosticsScrubberRules::scrubSingleLine(c.line, st::kNone, false).text, c.expected) << c.line;
    }
}

}  // namespace
}  // namespace qel
