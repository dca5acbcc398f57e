// Where a control string (a title, a hyperlink, a device control string, tmux's passthrough) ends: only
// at a terminator written as its introducer writes the escape character. A string opened by ESC or a
// C1 control ends at BEL, ESC "\" or ST as bytes, so the "\a" of "C:\Users\annabel" is its text, as a
// terminal reads it; a written one ends at BEL or ST written in its notation and at its level of
// escaping, and its ST takes one backslash (written as the text writes one), so a Windows path's
// separator after it stays the path's. What a terminal shows after the string (a path's user name, a
// key's value after tmux's passthrough) goes in every pipeline and in scrubFile.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Diagnostics/Scrubber/Sequences/ScrubberTerminalEscapes.h"
#include "Diagnostics/ScrubberSequenceProperty.h"
#include "Diagnostics/ScrubberTestSupport.h"

namespace qel {
namespace {

namespace TE = ScrubberTerminalEscapes;
namespace st = scrubber_test;
const std::string kStringEndsEsc = "\x1b";

// The first sequence of `text`: its bytes and its string's text; none when the text starts with none.
struct FirstSequence {
    std::string bytes;
    std::string body;
};

std::optional<FirstSequence> firstSequenceOf(const std::string& text) {
    const TE::View view = TE::stripped(text);
    if (view.sequences.empty() || view.sequences.front().bytes.data() != text.data()) return std::nullopt;
    return FirstSequence{std::string(view.sequences.front().bytes), std::string(view.sequences.front().body)};
}

TEST(ScrubberStringEnds, AStringEndsOnlyAtATerminatorWrittenItsWay) {
    const std::string esc = kStringEndsEsc;
    const struct {
        const char* name;
        std::string text;
        std::string sequence;  // the first sequence's bytes, empty for none at the start
        std::string body;
    } cases[] = {
        // Opened raw: written terminators are the string's text.
        {"a path's \\a in a title", esc + R"(]0;C:\Users\annabel\src)" + "\x07> dir", esc + R"(]0;C:\Users\annabel\src)" + "\x07", R"(0;C:\Users\annabel\src)"},
        {"a path's \\a, ST", esc + R"(]0;C:\Users\annabel)" + esc + "\\ x", esc + R"(]0;C:\Users\annabel)" + esc + "\\", R"(0;C:\Users\annabel)"},
        {"a path's \\a, C1", "\xC2\x9D" R"(0;C:\Users\annabel)" "\xC2\x9C x", "\xC2\x9D" R"(0;C:\Users\annabel)" "\xC2\x9C", R"(0;C:\Users\annabel)"},
        {"written BELs in a raw title", esc + R"(]0;a\x07b\007c\u0007d^Ge)" + "\x07", esc + R"(]0;a\x07b\007c\u0007d^Ge)" + "\x07", R"(0;a\x07b\007c\u0007d^Ge)"},
        {"\\e\\ in a raw title", esc + R"(]0;C:\e\x)" + "\x07", esc + R"(]0;C:\e\x)" + "\x07", R"(0;C:\e\x)"},
        {"a folder \\Emma in a raw title", esc + R"(]0;C:\Users\Emma\src)" + "\x07", esc + R"(]0;C:\Users\Emma\src)" + "\x07", R"(0;C:\Users\Emma\src)"},
        {"unterminated OSC before a path", esc + R"(]C:\Users\annabel\src> dir)", esc + "]", ""},
        {"unterminated DCS before a path", esc + R"(PC:\Users\annabel\src> dir)", esc + "P", ""},
        {"a written ST in a raw string interrupts it", esc + R"(]0;t\u001b\\ x)" + "\x07", esc + "]", ""},
        // Opened written: raw terminators and other notations are text; its own end it.
        {"a path's \\a in a written title", R"(\u001b]0;C:\Users\annabel\u0007 x)", R"(\u001b]0;C:\Users\annabel\u0007)", R"(0;C:\Users\annabel)"},
        {"BEL byte in a written title", R"(\x1b]0;a)" "\x07" R"(b\x07 x)", R"(\x1b]0;a)" "\x07" R"(b\x07)", "0;a\x07" "b"},
        {"octal", R"(\033]0;t\a\007 x)", R"(\033]0;t\a\007)", R"(0;t\a)"},
        {"letter", R"(\e]0;t\x07\a x)", R"(\e]0;t\x07\a)", R"(0;t\x07)"},
        {"braces", R"(\u{1b}]0;t\u0007\u{7} x)", R"(\u{1b}]0;t\u0007\u{7})", R"(0;t\u0007)"},
        {"either case", R"(\u001B]0;t\u001b\\ x)", R"(\u001B]0;t\u001b\\)", "0;t"},
        {"cat -v", R"(^[]0;t\a^G x)", R"(^[]0;t\a^G)", R"(0;t\a)"},
        {"a raw ST interrupts a written string", R"(\u001b]0;t)" + esc + "\\x", R"(\u001b])", ""},
        // The level of escaping: a backslash escaped once more is the text's, not a BEL's.
        {"escaped once more", R"(\\u001b]0;t\u0007\\u0007 x)", R"(\\u001b]0;t\u0007\\u0007)", R"(0;t\u0007)"},
        {"an escaped path in a letter title", R"(\e]0;C:\\Users\\annabel\a x)", R"(\e]0;C:\\Users\\annabel\a)", R"(0;C:\\Users\\annabel)"},
        // ST takes one backslash, written as the text writes one; the next is the text's.
        {"ST before a path's separator", R"(\u001B]2;\u001B\\\mkowalski)", R"(\u001B]2;\u001B\\)", "2;"},
        {"ST left alone", R"(\e]2;t\e\mkowalski)", R"(\e]2;t\e\)", "2;t"},
        {"ST before the next written sequence", R"(\u001b]2;t\u001b\\\u001b[0m)", R"(\u001b]2;t\u001b\\)", "2;t"},
        {"ST escaped once more", R"(\\u001b]2;t\\u001b\\\\\\x)", R"(\\u001b]2;t\\u001b\\\\)", "2;t"},
        {"ST escaped once more before the next", R"(\\u001b]2;t\\u001b\\\\u001b[0m)", R"(\\u001b]2;t\\u001b\\)", "2;t"},
        // tmux's passthrough: escapes doubled its way; text after its ST is text, whatever it starts with.
        {"passthrough before e", esc + "Ptmux;" + esc + esc + "[1m" + esc + "\\eXq7", esc + "Ptmux;" + esc + esc + "[1m" + esc + "\\", esc + esc + "[1m"},
        {"passthrough before E", esc + "Ptmux;" + esc + esc + "[1m" + esc + R"(\Eve)", esc + "Ptmux;" + esc + esc + "[1m" + esc + "\\", esc + esc + "[1m"},
        {"passthrough before a written escape", esc + "Ptmux;" + esc + esc + "[1m" + esc + R"(\x1b2)", esc + "Ptmux;" + esc + esc + "[1m" + esc + "\\",
         esc + esc + "[1m"},
        {"written passthrough", R"(\u001bPtmux;\u001b\u001b[1m\u001b\\eXq7)", R"(\u001bPtmux;\u001b\u001b[1m\u001b\\)", R"(\u001b\u001b[1m)"},
        // Only a DCS string is tmux's passthrough: another string whose text starts so ends at its BEL.
        {"an OSC string whose text starts as a passthrough's", esc + "]tmux;\x07" "x", esc + "]tmux;\x07", "tmux;"},
        {"a passthrough's BEL is its text", esc + "Ptmux;\x07" "x" + esc + "\\", esc + "Ptmux;\x07" "x" + esc + "\\", "\x07" "x"},
        // CAN and SUB abort a string, terminated or not: it is no string.
        {"CAN", esc + "]0;a\x18" "b\x07", esc + "]", ""},
        {"SUB", esc + "P1$r\x1a" "b" + esc + "\\", esc + "P", ""},
        {"CAN in a written string", R"(\u001b]0;a)" "\x18" R"(b\u0007)", R"(\u001b])", ""},
    };
    for (const auto& c : cases) {
        const std::optional<FirstSequence> first = firstSequenceOf(c.text);
        if (c.sequence.empty()) {
            EXPECT_FALSE(first) << c.name;
            continue;
        }
        ASSERT_TRUE(first) << c.name;
        EXPECT_EQ(st::shownAround(first->bytes, 0), st::shownAround(c.sequence, 0)) << c.name;
        EXPECT_EQ(st::shownAround(first->body, 0), st::shownAround(c.body, 0)) << c.name;
        // A written sequence escaped once more starts, for the reader, at its last leading backslash.
        const std::size_t lead = c.text.find_first_not_of('\\');
        EXPECT_EQ(TE::sequenceEnd(c.text, lead == 0 ? 0 : lead - 1), c.sequence.size()) << c.name;
    }
}

// What a terminal shows after a string, or of a string it never ends, goes in every pipeline.
TEST(ScrubberStringEnds, WhatFollowsAStringGoesInEveryPipeline) {
    const std::string esc = kStringEndsEsc;
    const std::string passthrough = esc + "Ptmux;" + esc + esc + "[1m" + esc + "\\";
    const struct {
        std::string line;
        std::string gone;
    } cases[] = {
        {esc + R"(]0;C:\Users\annabel\src)" + "\x07> dir", "nnabel"},
        {esc + R"(]0;C:\Users\annabel\src> dir)", "nnabel"},
        {esc + R"(PC:\Users\annabel\src> dir)", "nnabel"},
        {"cd " + esc + R"(]C:\Users\annabel)", "nnabel"},
        {"\xC2\x9D" R"(0;C:\Users\annabel\src)" "\xC2\x9C", "nnabel"},
        {R"(\u001b]0;C:\Users\annabel\src\u0007> dir)", "nnabel"},
        {R"(C:\Users\u001B]2;\u001B\\\mkowalski\AppData)", "mkowalski"},
        {R"(C:\Users\x1b]2;\x1b\\\mkowalski\AppData)", "mkowalski"},
        {"password=" + passthrough + "eXq7Lm2RzQv9Kt ok", "Xq7Lm2RzQv9Kt"},
        {"password=" + passthrough + "EXq7Lm2RzQv9Kt ok", "Xq7Lm2RzQv9Kt"},
        {"password=" + passthrough + R"(x1bq7Lm2RzQv9Kt ok)", "q7Lm2RzQv9Kt"},
        {"token=" + passthrough + "Kb4xQ9zW2mR7tL8vN3pY ok", "Kb4xQ9zW2mR7tL8vN3pY"},
        {"token=" + passthrough + "eKb4xQ9zW2mR7tL8vN3pY ok", "Kb4xQ9zW2mR7tL8vN3pY"},
        {R"(password=\u001bPtmux;\u001b\u001b[1m\u001b\\eXq7Lm2RzQv9Kt ok)", "Xq7Lm2RzQv9Kt"},
        // CAN and SUB abort a string: what follows them is shown, a key's value too.
        {"password=" + esc + "]\x18" "hunter2 ok\x07", "hunter2"},
        {"password=" + esc + "P\x1a" "hunter2 ok" + esc + "\\", "hunter2"},
    };
    for (const auto& c : cases) {
        for (const st::LinePipeline p : st::kLinePipelines) {
            const std::optional<std::string> out = st::scrubbedLineIn(p, c.line, st::kNone);
            if (!out) continue;
            EXPECT_EQ(out->find(c.gone), std::string::npos) << st::pipelineName(p) << ": " << st::shownAround(c.line, 0) << "\n  out: " << st::shownAround(*out, 0);
        }
    }
}

// --- Generated strings ---------------------------------------------------------------------------

// A way of writing the escape character and the terminators of a string opened with it.
struct StringWay {
    const char* name;
    std::string opener;               // the introducer, "]" included
    std::vector<std::string> enders;  // BEL and ST written its way
};

const std::vector<StringWay>& stringWays() {
    const std::string esc = kStringEndsEsc;
    static const std::vector<StringWay> all = {
        {"ESC", esc + "]", {"\x07", esc + "\\"}},
        {"ESC P", esc + "P", {esc + "\\", "\x07"}},
        {"C1", "\xC2\x9D", {"\x07", "\xC2\x9C"}},
        {"\\u001b", R"(\u001b])", {R"(\u0007)", R"(\u001b\\)", R"(\u001B\\)"}},
        {"\\u{1b}", R"(\u{1b}])", {R"(\u{7})", R"(\u{1b}\\)"}},
        {"\\x1b", R"(\x1b])", {R"(\x07)", R"(\x1b\\)"}},
        {"\\033", R"(\033])", {R"(\007)", R"(\033\\)"}},
        {"\\e", R"(\e])", {R"(\a)", R"(\e\\)", R"(\e\)"}},
        {"^[", "^[]", {"^G", R"(^[\)"}},
        {"\\\\u001b", R"(\\u001b])", {R"(\\u0007)", R"(\\u001b\\\\)"}},
        {"\\\\x1b", R"(\\x1b])", {R"(\\x07)", R"(\\x1b\\\\)"}},
    };
    return all;
}

// Text a string may hold that ends no string written some other way: other ways' terminators, a BEL
// byte, Windows paths whose names start as written escapes and BELs do, backslashes in runs.
std::string stringText(std::mt19937& random, const StringWay& way) {
    static constexpr std::string_view kPieces[] = {
        R"(C:\Users\annabel)", R"(\Emma)", R"(\eve)", R"(\x07)", R"(\u0007)", R"(\007)", R"(\a)", R"(\u{7})", "^G",
        "\x07", R"(\\)", R"(\\\)", "0;", "title ", "x", R"(\\annabel)", R"(\\\\a)", R"(\e\)", R"(^[\)",
    };
    std::string text;
    const std::size_t n = std::uniform_int_distribution<std::size_t>(0, 6)(random);
    for (std::size_t i = 0; i < n; ++i) text += kPieces[std::uniform_int_distribution<std::size_t>(0, std::size(kPieces) - 1)(random)];
    // Take out anything that would end the string its own way; what is left never does.
    for (bool changed = true; changed;) {
        changed = false;
        for (const std::string& ender : way.enders) {
            if (const std::size_t at = text.find(ender); at != std::string::npos) {
                text.erase(at, ender.size());
                changed = true;
            }
        }
        // A backslash left at the end would join the terminator's.
        if (!text.empty() && text.back() == '\\') {
            text += 'x';
            changed = true;
        }
    }
    return text;
}

// On generated strings of every way, with text that holds other ways' terminators and Windows paths:
// the string ends at its own terminator, and its text is what stands before it.
TEST(ScrubberStringEnds, GeneratedStringsEndAtTheirOwnTerminator) {
    std::mt19937 random(75);
    constexpr int kStringsPerWay = 400;
    for (const StringWay& way : stringWays()) {
        for (int i = 0; i < kStringsPerWay; ++i) {
            const std::string text = stringText(random, way);
            const std::string& ender = way.enders[static_cast<std::size_t>(i) % way.enders.size()];
            const std::string sequence = way.opener + text + ender;
            // A path's separator after ST stays the path's, but after an ST whose backslash is left alone
            // ("\e\"), where a second one reads as the ST's written as the text writes one.
            const bool loneBackslash = ender.size() >= 2 && ender.back() == '\\' && ender[ender.size() - 2] != '\\' && ender.front() == '\\';
            const std::string line = sequence + (i % 2 && !loneBackslash ? R"(\mkowalski\AppData)" : " ok");
            if (text.empty()) continue;
            const std::optional<FirstSequence> first = firstSequenceOf(line);
            // Text that opens a sequence of another writing (a spelled escape) interrupts the string.
            const bool interrupted = TE::stripped(text).sequences.size() > 0;
            if (interrupted) continue;
            ASSERT_TRUE(first) << way.name << ": " << st::shownAround(line, 0);
            EXPECT_EQ(st::shownAround(first->bytes, 0), st::shownAround(sequence, 0)) << way.name;
            EXPECT_EQ(st::shownAround(first->body, 0), st::shownAround(text, 0)) << way.name;
        }
    }
}

// A title holding the working folder, in every way of writing, ended its own way or not at all, with
// user names that start as written escapes and BELs do: the name goes in every pipeline.
TEST(ScrubberStringEnds, AUserNameInATitleGoesInEveryPipeline) {
    static constexpr std::string_view kNames[] = {"annabel", "emma", "Eve", "xavier", "ulrich", "aaron", "Ezra"};
    std::mt19937 random(3);
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    int checked = 0;
    for (const StringWay& way : stringWays()) {
        for (int i = 0; i < 6; ++i) {
            const std::string_view name = kNames[pick(std::size(kNames))];
            std::string title = way.opener + "0;C:" + R"(\Users\)" + std::string(name) + R"(\src)";
            if (pick(3) != 0) title += way.enders[pick(way.enders.size())];
            const std::string line = (pick(2) ? "PS " : "") + title + "> dir";
            const st::LinePipeline p = st::kLinePipelines[pick(std::size(st::kLinePipelines))];
            const std::optional<std::string> out = st::scrubbedLineIn(p, line, st::kNone);
            if (!out) continue;
            ++checked;
            EXPECT_EQ(out->find(name.substr(1)), std::string::npos) << way.name << ", " << st::pipelineName(p) << ": " << st::shownAround(line, 0)
                                                                   << "\n  out: " << st::shownAround(*out, 0);
        }
    }
    EXPECT_GT(checked, 40);
}

// A string opened one way and ended another ends in doubt: at the terminator written the other way, or
// nowhere (its text read as text). The line loses what either ending loses, for every way of opening a
// string and every way of writing a terminator, in every pipeline and in scrubFile: a key before the
// string and its value after it, a key at the end of the string's text and its value after it, a value
// the string splits.
TEST(ScrubberStringEnds, AStringEndedAnotherWayLosesWhatEitherEndingLoses) {
    std::vector<std::string> terminators;
    for (const StringWay& way : stringWays()) {
        for (const std::string& ender : way.enders) {
            if (std::find(terminators.begin(), terminators.end(), ender) == terminators.end()) terminators.push_back(ender);
        }
    }
    const struct {
        const char* name;
        std::string before, text, after;
        std::vector<std::string> gone;
    } shapes[] = {
        {"a key before a clipboard string", "PGPASSWORD", "52;c;", "='63rYFacwq8W'", {"63rYFacwq8W"}},
        {"a token key ending a title", "", "0;token", "=Qx7Lm2Vz9Rt4Kb8N", {"Qx7Lm2Vz9Rt4Kb8N"}},
        {"a password key ending a title", "x ", "0;password", "=Qx7Lm2Vz9Rt4Kb8N ok", {"Qx7Lm2Vz9Rt4Kb8N"}},
        {"a value split by a title", "password=Qx7Lm", "0;t", "2Vz9Rt4Kb8N", {"Qx7Lm", "2Vz9Rt4Kb8N"}},
        {"a JSON key holding a clipboard string", R"({"aws_secret_access_key)", "52;c;", R"(": "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"})",
         {"wJalrXUtnFEMI", "bPxRfiCYEXAMPLEKEY"}},
    };
    int checked = 0;
    for (const StringWay& way : stringWays()) {
        for (const std::string& terminator : terminators) {
            for (const auto& shape : shapes) {
                const std::string line = shape.before + way.opener + shape.text + terminator + shape.after;
                for (const st::LinePipeline p : st::kLinePipelines) {
                    const std::optional<std::string> out = st::scrubbedLineIn(p, line, st::kNone);
                    if (!out) continue;
                    ++checked;
                    for (const std::string& gone : shape.gone) {
                        EXPECT_EQ(out->find(gone), std::string::npos) << shape.name << ", " << way.name << " ended by " << st::shownAround(terminator, 0)
                                                                      << ", " << st::pipelineName(p) << ": " << st::shownAround(line, 0)
                                                                      << "\n  out: " << st::shownAround(*out, 0);
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 1000);
}

// A JSON member whose key holds a string opened one way and ended another names a secret read either way.
TEST(ScrubberStringEnds, AJsonKeyWithAStringEndedAnotherWayNamesItsSecret) {
    for (const std::string key : {R"(aws_secret_access_key\\x1b]52;c;\\a)", R"(password\\e]0;t\\x07)", R"(api_key\\u001b]0;t\\a)"}) {
        const std::string document = R"({"m":{")" + key + R"(":"Hq7Zx2Wv9KbLm3Rt8Yp"}})";
        EXPECT_EQ(st::doc(document).bytes.find("Hq7Zx2Wv9KbLm3Rt8Yp"), std::string::npos) << key;
        EXPECT_EQ(st::lines(document + "\n").bytes.find("Hq7Zx2Wv9KbLm3Rt8Yp"), std::string::npos) << key;
    }
}

}  // namespace
}  // namespace qel
