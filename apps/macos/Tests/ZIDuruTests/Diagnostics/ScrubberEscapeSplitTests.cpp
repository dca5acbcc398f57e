// Terminal escape sequences inside a secret: the rules read the text without them, so a secret that
// colour codes split (as `grep --color=always` writes a highlighted part of a match) leaves nothing of
// itself in any pipeline, while a line without a secret keeps its sequences byte for byte.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Diagnostics/Scrubber/Pipelines/Scrubber.h"
#include "Diagnostics/Scrubber/Readings/ScrubberLineWindow.h"
#include "Diagnostics/Scrubber/Rules/ScrubberRules.h"
#include "Diagnostics/Scrubber/Sequences/ScrubberTerminalEscapes.h"
#include "Diagnostics/ScrubberTestSupport.h"
#include "Diagnostics/ScrubberSequenceProperty.h"

namespace qel {
namespace {

namespace Rules = DiagnosticsScrubberRules;
namespace TE = ScrubberTerminalEscapes;
using scrubber_test::kNone;
const std::string kEsc = "\x1b";

struct SplitSecret {
    const char* name;
    std::string before;  // kept text before the secret
    std::string secret;  // every piece of 6 bytes must go
    std::string after;
    std::string gluedTo = {};  // a word before `before` that the splitting sequence glues to it
};

const std::vector<SplitSecret>& splitSecrets() {
    static const std::vector<SplitSecret> all = {
        {"issued key after a name", "OPENAI=", "sk-proj-Kb4xQ9ZWm2RzT7vLp3Nc8YhJ", ""},
        {"bearer token", "Authorization: Bearer ", "Tq8Xk9pQ2mZ7vR4wLc", " ok"},
        {"password value", "login password=", "Pw7qZx3Kv9Lm2RzQ", " done"},
        {"cloud access key", "key ", "AKIAQ9ZWM2RZT7VLP3NC", " used"},
        {"URL password and host", "dial postgres://app:", "hunter2Pw7qX@db.example.com", "/x"},
        // The word glued before the key makes a name that names no secret: a flag's, or one longer than
        // any key's name.
        {"password glued to a flag's name", "MYSQL_PWD=", "Pw7qZx3Kv9Lm2R", " c A", "isB"},
        {"password glued to a long word", "db_secret=", "Pw7qZx3Kv9Lm2R", " ok", std::string(124, 'w')},
    };
    return all;
}

// Colour codes as grep writes them, and control sequences of other final bytes with short and long
// parameter lists (a window operation's, a cursor move's).
const std::vector<std::string>& splitSequences() {
    static const std::vector<std::string> all = {"\x1b[1m", "\x1b[01;31m\x1b[K", "\x1b[m\x1b[K", "\x1b[0m",
                                                 "\x1b[13;3;3;3;3;3;3;3;3;3;3;3;3;t", "\x1b[03;3;3;3;3;3;3;3;3;3;3;3;3;t", "\x1b[5;12H"};
    return all;
}

// The secret with `sequence` before the byte at each of `cuts`.
std::string splitAt(const std::string& secret, const std::vector<std::size_t>& cuts, const std::string& sequence) {
    std::string out;
    for (std::size_t i = 0; i < secret.size(); ++i) {
        for (std::size_t cut : cuts) {
            if (cut == i) out += sequence;
        }
        out += secret[i];
    }
    return out;
}

using scrubber_test::withoutSequences;

std::string keptPiece(const std::string& out, const std::string& secret, std::size_t pieceBytes = 6) {
    const std::string clean = withoutSequences(out);
    for (std::size_t at = 0; at + pieceBytes <= secret.size(); ++at) {
        for (const std::string* text : {&out, &clean}) {
            if (text->find(secret.substr(at, pieceBytes)) != std::string::npos) return secret.substr(at, pieceBytes);
        }
    }
    return "";
}

TEST(ScrubberEscapeSplit, ASplitSecretLeavesNothingInAnyPipeline) {
    for (const SplitSecret& s : splitSecrets()) {
        std::vector<std::vector<std::size_t>> splits;
        for (std::size_t cut = 1; cut < s.secret.size(); ++cut) splits.push_back({cut});
        std::vector<std::size_t> everywhere;
        for (std::size_t cut = 1; cut < s.secret.size(); ++cut) everywhere.push_back(cut);
        splits.push_back(everywhere);
        splits.push_back({0, s.secret.size() / 3, s.secret.size() / 2});
        for (const std::string& sequence : splitSequences()) {
            for (const auto& cuts : splits) {
                const std::string glue = s.gluedTo.empty() ? "" : s.gluedTo + sequence;
                const std::string line = glue + s.before + splitAt(s.secret, cuts, sequence) + s.after;
                for (const scrubber_test::Pipeline& pipeline : scrubber_test::everyEntryPoint()) {
                    const std::string out = pipeline.run(line);
                    EXPECT_EQ(keptPiece(out, s.secret), "")
                        << s.name << ", " << cuts.size() << " cuts from " << cuts.front() << ", " << pipeline.name << ": " << out;
                }
            }
        }
    }
}

// The 8-byte pieces of the line as a terminal shows it that `run` takes out of that text without its
// sequences but leaves in the line's own output (as a terminal shows it): what a sequence hid.
std::string keptOfWhatThePlainLineLoses(const std::function<std::string(const std::string&)>& run, const std::string& line) {
    constexpr std::size_t kPiece = 8;
    const std::string plain = withoutSequences(line);
    const std::string plainOut = withoutSequences(run(plain));
    const std::string out = withoutSequences(run(line));
    for (std::size_t at = 0; at + kPiece <= plain.size(); ++at) {
        const std::string piece = plain.substr(at, kPiece);
        if (plainOut.find(piece) == std::string::npos && out.find(piece) != std::string::npos) return piece;
    }
    return "";
}

// Every way a line reaches the rules, whole files through scrubFile included.
std::vector<scrubber_test::Pipeline> pipelinesAndFiles() {
    std::vector<scrubber_test::Pipeline> all = scrubber_test::everyPipeline();
    const auto file = [](DiagnosticsScrubber::ScrubKind kind) {
        return [kind](const std::string& line) {
            const auto out = DiagnosticsScrubber::scrubFile("a.log", line + "\n", kind, kNone, std::chrono::seconds(1));
            return out.included() ? out.included()->bytes : std::string("<omitted>");
        };
    };
    all.push_back({"scrubFile, plain text", file(DiagnosticsScrubber::ScrubKind::plainText)});
    all.push_back({"scrubFile, JSON lines", file(DiagnosticsScrubber::ScrubKind::jsonl)});
    return all;
}

// Readings only add: a sequence inside a value, a flag, an address or a path (grep's highlighting of a
// key word found there) hides nothing that the line without it loses, and where each reading finds what
// another misses, both finds go.
TEST(ScrubberEscapeSplit, HighlightedKeyWordsInsideValuesFlagsAndPaths) {
    const std::string on = kEsc + "[01;31m" + kEsc + "[K", off = kEsc + "[m" + kEsc + "[K";
    const struct {
        const char* name;
        std::string line;
        std::string secret;  // nothing of it may stay (for lines whose plain text loses nothing of it)
    } cases[] = {
        {"a process listing", "mysql -u root --" + on + "password" + off + " hunter2Pw7qZx ok", "hunter2Pw7qZx"},
        {"inside a value", "db password=mon" + on + "key" + off + "2024RocksQz ok", "monkey2024"},
        {"inside a token's value", "export API_TOKEN=ab" + on + "token" + off + "Kb4xQ9zW2mR7tL8v ok", "Kb4xQ9zW2mR7tL8v"},
        {"inside a value, at its end", "password=My" + on + "secret" + off + "2024Pw!", "Mysecret"},
        {"bold key word, tail kept before", "db password=Pw7qZx3K" + kEsc + "[1mkeyv9Lm2RzQ ok", "v9Lm2RzQ"},
        {"a flag's name", "tool --api-" + on + "token" + off + " Kb4xQ9zW2mR7tL8v ok", "Kb4xQ9zW2mR7tL8v"},
        {"an address's path", "GET https://login.example.com/v2/" + kEsc + "[1mtoken" + kEsc + "[0m?code=SplxlOBeZQQYbYS6WxSb HTTP/1.1",
         "SplxlOBeZQQYbYS6WxSb"},
        {"a home folder", "open /Users/ka" + on + "token" + off + "berg/notes.txt", "katokenberg"},
        {"an e-mail address", "from ann." + on + "pass" + off + "more@example.com ok", "ann.passmore"},
        {"a volume", "copy /Volumes/My" + on + "secret" + off + "Drive/a.txt", "MysecretDrive"},
        {"a temporary folder", "at /var/folders/x7/ab" + on + "token" + off + "cd12/T/a.txt", "abtokencd12"},
        // The reading without sequences finds the password whole and misses the glued scheme word's token;
        // the one with blanks finds the token and keeps the password's tail.
        {"each reading finds what the other misses", "password=Pw7q" + kEsc + "[1mZx3Kv9Lm2R Bearer" + kEsc + "[0mTq8Xk9pQ2mZ7vR4wL6 ok",
         "Zx3Kv9Lm2R"},
        // A token split by highlights and glued to a name that ends in a header's: the rules read the
        // glued run whole as the header's name.
        {"a split token glued to a header", "Authorization: Bearer Tq8Xk9pQ" + kEsc + "[1m2mZ7vR4w" + kEsc + "[0mL6" + kEsc + "[1met-Cookie: theme=dark",
         "2mZ7vR4wL6"},
        // A key at a window title's end, its value after the title.
        {"key at a title's end", kEsc + "]0;password=\x07Pw7qZx3Kv9Lm2R ok", "Pw7qZx3Kv9Lm2R"},
        {"key at a written title's end", R"(\u001b]0;deploy password=\u0007Pw7qZx3Kv9Lm2R ok)", "Pw7qZx3Kv9Lm2R"},
    };
    for (const auto& c : cases) {
        for (const scrubber_test::Pipeline& pipeline : pipelinesAndFiles()) {
            EXPECT_EQ(keptOfWhatThePlainLineLoses(pipeline.run, c.line), "") << c.name << ", " << pipeline.name;
            const std::string out = pipeline.run(c.line);
            EXPECT_EQ(withoutSequences(out).find(c.secret), std::string::npos) << c.name << ", " << pipeline.name << ": " << out;
        }
    }
}

// What `grep --color=always` writes: the highlighted part of a match wrapped in colour codes.
// A control sequence of any final byte and any length of parameters, by ESC or the 8-bit introducer,
// that splits a token and glues it to a header's name: nothing of the token stays.
TEST(ScrubberEscapeSplit, ControlSequencesOfEveryFinalByteSplitAndGlueAToken) {
    const std::string longParameters = "3;3;3;3;3;3;3;3;3;3;3;3;3;3;";
    for (const std::string& introducer : {kEsc + "[", std::string("\xC2\x9B")}) {
        for (char final = 0x40; final <= 0x7E; ++final) {
            for (const std::string& parameters : {std::string(), longParameters}) {
                const auto csi = [&](char first) { return introducer + first + parameters + final; };
                const std::string line = "S Authorization: Bearer Tq8Xk9pQ" + csi('1') + "2mZ7vR4w" + csi('0') + "L6" + csi('1') + "et-Cookie: theme=dark";
                const std::string out = withoutSequences(scrubber_test::everyPipeline()[0].run(line));
                EXPECT_EQ(out.find("2mZ7vR4w"), std::string::npos) << scrubber_test::shownAround(line, 0) << " -> " << out;
                EXPECT_EQ(out.find("L6"), std::string::npos) << scrubber_test::shownAround(line, 0) << " -> " << out;
            }
        }
    }
}

TEST(ScrubberEscapeSplit, GrepHighlightsAndUrlParts) {
    const struct {
        const char* name;
        std::string line;
        std::string expected;
    } cases[] = {
        {"issued key", "OPENAI=\x1b[01;31m\x1b[Ksk-proj-\x1b[m\x1b[KKb4xQ9ZWm2RzT7vLp3Nc8YhJ",
         "OPENAI=\x1b[01;31m\x1b[K<redacted:api-key>"},
        {"bearer token", "Bearer \x1b[01;31m\x1b[KTq8X\x1b[m\x1b[Kk9pQ2mZ7vR4", "Bearer \x1b[01;31m\x1b[K<redacted-token>"},
        {"password value", "password=Pw7qZx3\x1b[1mKv9Lm2RzQ", "password=<redacted>"},
        {"colour between the scheme and the user",
         "postgres://\x1b[1mapp:hunter2\x1b[0m@db.example.com/x", "postgres://\x1b[1m<redacted>@<redacted-host>/<redacted-path>"},
    };
    for (const auto& c : cases) EXPECT_EQ(Rules::scrubSingleLine(c.line, kNone, true).text, c.expected) << c.name;
}

// Sequences inside the words that lead to a secret (a key, a header name, a scheme word), between a
// lead and its body, and between a URL's "@" and its host.
TEST(ScrubberEscapeSplit, SequencesInsideLeadsAndNames) {
    const std::string e = "\x1b";
    std::string longTail;
    for (int i = 0; i < 400; ++i) longTail += " ann.lee@example.com";
    const struct {
        std::string line;
        std::string secret;
    } cases[] = {
        {"sk_live_Kb4x" + e + "[mQ9zW2mR7tL8vN3pY6cH1dF5g", "Q9zW2mR7"},
        {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.Jq5sW8eR2tY6" + e + "[muI9oP3aS", "Jq5sW8eR"},
        // A web token glued to a word, a part of it ending in the final letter of a sequence that also
        // starts the next part's lead ("e" before "yJ").
        {"IN P" + e + "[1meyJhbGciOiJIUzI1NiJ9.e" + e + "[13;3;3;3eyJzdWIiOiIxMjM0In0.Jq5sW8eR2tY6uI9oP3aS ok", "Jq5sW8eR"},
        {R"(IN P\\x{1b}[13;3;3;3eeyJhbGciOiJIUzI1NiJ9.e\x{1b}[13;3;3;3eyJzdWIiOiIxMjM0In0.Jq5s\x{1b}[03;3;3;3eW8eR2tY6uI9oP3aS ok)", "W8eR2tY6"},
        {"Authorization: Be" + e + "[01;31m" + e + "[Karer Tq8X" + e + "[m" + e + "[Kk9pQ2mZ7vR4wL6", "k9pQ2mZ7"},
        {"Authoriza" + e + "[38;5;196mtion: Bear" + e + "[39mer Tq8Xk9pQ2mZ7vR4wL6", "Tq8Xk9pQ"},
        {std::string(3951, 'a') + " Authoriza" + e + "[38;5;196mtion: Bear" + e + "[39mer Tq8Xk9pQ2mZ7vR4wL6", "Tq8Xk9pQ"},
        {e + "[38;5;196mpa" + e + "[39mssword=Pw7qZx3Kv9Lm2R", "Pw7qZx3K"},
        {e + "[1mpasswor" + e + "[0md=\"Pw7qZx3Kv9Lm2R\"", "Pw7qZx3K"},
        {"Coo" + e + "[38;5;196mkie: theme=dark; session=S3ss10nQ8vX2kZ7p", "S3ss10nQ"},
        {"https://bob:Pw7qZx3Kv9Lm2R@" + e + "[1mhzqxv7kq2w.example.net/a/b", "hzqxv7kq"},
        // A sequence that would end in the key's first letter, another sequence after that letter.
        {"passw " + e + "[ p\\u001b[1massword=Pw7qZ\\u001b[0mx3Kv9Lm2R ann.lee@example.com", "Pw7qZx3K"},
        {"a " + e + "[ p" + e + "[1massword=Pw7qZx3Kv9Lm2R", "Pw7qZx3K"},
        // Written sequences, which a JSON string escapes once more, before every letter of the password,
        // in a line long enough to be cut.
        {"/v1/items?libefor https://bob:" + splitAt("Pw7qZx3Kv9Lm2R", {0, 2, 4, 6, 8, 10, 12}, "\\u001b[1m") +
             "\\u001b[0m@hzqxv7kq2w.example.net/a/b e" + longTail,
         "hzqxv7kq"},
    };
    for (const auto& c : cases) {
        for (const scrubber_test::Pipeline& pipeline : scrubber_test::everyPipeline()) {
            const std::string out = pipeline.run(c.line);
            EXPECT_EQ(withoutSequences(out).find(c.secret), std::string::npos) << c.secret << ", " << pipeline.name << ": " << out;
        }
    }
}

TEST(ScrubberEscapeSplit, LinesWithoutSecretsKeepTheirSequences) {
    for (const std::string line : {"\x1b[1mINFO\x1b[0m server started on port 8080",
                                   "\x1b[32m✓\x1b[39m 12 tests passed \x1b[2m(340 ms)\x1b[22m",
                                   "build \x1b[01;31m\x1b[Kfailed\x1b[m\x1b[K at step 3 of 7",
                                   "\x1b[1mpass\x1b[0mword reset page shown"}) {
        EXPECT_EQ(Rules::scrubSingleLine(line, kNone, true), (Rules::Scrubbed{line, 0})) << line;
        EXPECT_EQ(scrubber_test::text(line + "\n").bytes, line + "\n") << line;
        EXPECT_EQ(DiagnosticsScrubber::scrubText(line, kNone).text, line) << line;
    }
}

// Every form a sequence takes: by the grammar (7-bit and 8-bit introducers, any number of parameter
// bytes, intermediate bytes, control strings up to BEL or ST) and as strings and `cat -v` write it, once
// or twice escaped.
const std::vector<std::string>& everyForm() {
    static const std::vector<std::string> all = [] {
        std::string longParameters;
        for (int i = 0; i < 40; ++i) longParameters += "1;";
        return std::vector<std::string>{
            "\x1b[1m", "\x1b[1 q", "\x1b[" + longParameters + "m", "\xC2\x9B" "1m", "\x1b]0;build 42\x07",
            "\x1b]8;;\x1b\\", "\xC2\x9D" "0;title" "\xC2\x9C", "\x1bP1$r0m\x1b\\", "\x1b_Gf=24\x1b\\", "\x1b^note\x1b\\",
            "\x1bXnote\x1b\\", "\x1b(B", "\x1b" "7",
            R"(\u001b[1m)", R"(\u001B[1m)", R"(\u{1B}[1m)", R"(\u{1b}[1m)", R"(\x{1b}[1m)", R"(\E[1m)", R"(\x1b[1m)",
            R"(\x1B[1m)", R"(\033[1m)", R"(\e[1m)", "^[[1m", R"(\x1b]0;title\x07)", R"(\e]8;;\e\\)", "^[]0;title^G",
            R"(\\u001b[1m)", R"(\\u{1b}[1m)", R"(\\e[1m)",
            // As a terminal reads them.
            "\x1b\x1b[1m", "\x1b[12\x1b[1m", "\x1b[1\x18", "\x1b[12\x1a", "\x1b[1\x07;31m", "\x1b[1\x7fm",
            "\x1bPtmux;\x1b\x1b]0;title\x07\x1b\x1b[1m\x1b\\",
            R"(\u{001b}[1m)", R"(\x{001b}[1m)", R"(\u009b1m)", R"(\\u009b1m)",
        };
    }();
    return all;
}

// How each form is read: the whole of it is sequences, one after the other.
TEST(ScrubberEscapeSplit, SequencesByTheirGrammar) {
    for (const std::string& form : everyForm()) {
        std::size_t at = form.find_first_not_of('\\') == 0 ? 0 : form.find_first_not_of('\\') - 1;
        for (std::size_t end = TE::sequenceEnd(form + "x", at); end > at && at < form.size(); end = TE::sequenceEnd(form + "x", at)) {
            at = end;
        }
        EXPECT_EQ(at, form.size()) << form;
        EXPECT_EQ(withoutSequences("a" + form + "b"), "ab") << form;
    }
    const struct {
        std::string text;
        std::size_t end;  // of the sequence at 0; 0 for none
    } cases[] = {
        // The final byte is the sequence's, whatever the word after it (a secret's lead or not).
        {kEsc + "[AKIAQ9ZWM2RZT7VLP3NC", 3},
        {kEsc + "Bearer Tq8Xk9pQ2mZ7vR4wL6", 2},
        {kEsc + "[ Cookie: sid=1", 4},
        {kEsc + "[ p" + kEsc + "[1massword=x", 4},
        {kEsc + "[1mpassword=x", 4},
        {kEsc + "[Kb4xQ9zW", 3},
        {R"(\e[13;3;KeyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.Jq5sW8eR2tY6uI9oP3aS)", 9},
        {kEsc + "[1 qv9Lm2RzQ", 5},
        // As a terminal reads them: an ESC interrupts an unfinished sequence, which ends before it; CAN and
        // SUB abort one; C0 controls and DEL inside one are executed or ignored and it goes on.
        {kEsc + kEsc + "[1m", 1},
        {kEsc + "[12" + kEsc + "[1mx", 4},
        {kEsc + "(" + kEsc + "[1mx", 2},
        {kEsc + "[1\x18" "x", 4},
        {kEsc + "[12\x1a" "x", 5},
        {kEsc + "]0;ti\x18" "x", 2},
        {kEsc + "[1\x07;31mx", 8},
        {kEsc + "[1\x7f" "mx", 5},
        {kEsc + "[1;\x08\t31mx", 9},
        {"\xC2\x9B" "1" + kEsc + "[1mx", 3},
        // A backslash or caret that writes the next sequence's escape character is no final byte, and no
        // parameter byte follows an intermediate one.
        {kEsc + "[1" + R"(\e[1mx)", 3},
        {"\xC2\x9B" "1;31^[[mx", 6},
        {kEsc + R"([1\xy)", 4},
        {kEsc + "[1 2mx", 0},
        {"\xC2\x9B" "1 2mx", 0},
        // tmux's passthrough, each escape doubled, is one string.
        {kEsc + "Ptmux;" + kEsc + kEsc + "]0;title\x07" + kEsc + kEsc + "[1m" + kEsc + "\\x", 25},
        {R"(\u001bPtmux;\u001b\u001b[1m\u001b\\x)", 35},
        // The escape written with four digits in braces, and the 8-bit CSI as an ASCII-only writer writes it.
        {R"(\u{001b}[1mx)", 11},
        {R"(\x{001B}[1mx)", 11},
        {R"(\u009b1mx)", 8},
        {R"(\u009B1;31mx)", 11},
        // A written escape before anything but "[" or "]" is a folder's name; an unfinished sequence is text.
        {R"(\eclipse\bin)", 0},
        {R"(\Event)", 0},
        {kEsc + "[", 0},
        {kEsc + "[12", 0},
        {"^[", 0},
        {"^G", 0},
        // A control string ends at ST written in the string's own way too; interrupted, aborted or with no
        // end, its introducer stands alone.
        {R"(\x1b]0;title\x1b\\ rest)", 18},
        {kEsc + "]0;title" + kEsc + "[1m rest", 2},
        {kEsc + "]0;title", 2},
        {kEsc + R"(\e[1m)", 1},
        {R"(\u001b^note\u0007 x)", 17},
        {R"(\eXtra)", 0},
        // A written escape before the next sequence's written escape has no backslash of its own: no ST,
        // it interrupts the string.
        {kEsc + R"(]\u{1B}\x{1B}[1mx)", 2},
        {R"(\u{1B}]0;t\u{1B}\x{1B}[1mx)", 7},
    };
    // The view without sequences reads the common forms in a pass of its own: it ends them the same.
    const auto strippedEnd = [](const std::string& text) -> std::size_t {
        const TE::View view = TE::stripped(text);
        const bool atStart = !view.sequences.empty() && view.sequences.front().bytes.data() == text.data();
        return atStart ? view.sequences.front().bytes.size() : 0;
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TE::sequenceEnd(c.text, 0), c.end) << c.text;
        EXPECT_EQ(strippedEnd(c.text), c.end) << c.text;
    }
}

// A control string's text is bounded: up to kMaxStringBytes it is one, past that its introducer stands
// alone and its text is read as any text.
TEST(ScrubberEscapeSplit, ControlStringsAreBounded) {
    for (const std::size_t bytes : {TE::kMaxStringBytes, TE::kMaxStringBytes + 1}) {
        const std::string body = "0;" + std::string(bytes - 2, 'a');
        const std::string line = kEsc + "]" + body + "\x07";
        EXPECT_EQ(TE::sequenceEnd(line, 0), bytes <= TE::kMaxStringBytes ? line.size() : 2) << bytes;
    }
    // The text of a string that never ends, or ends too late, meets every rule.
    const std::string open = kEsc + "]0;login password=Pw7qZx3Kv9Lm2R";
    for (const scrubber_test::Pipeline& pipeline : scrubber_test::everyPipeline()) {
        const std::string out = pipeline.run(open);
        EXPECT_EQ(keptPiece(out, "Pw7qZx3Kv9Lm2R"), "") << pipeline.name << ": " << out;
    }
    const std::string late = kEsc + "]0;" + std::string(TE::kMaxStringBytes, 'a') + " password=Pw7qZx3Kv9Lm2R\x07";
    EXPECT_EQ(keptPiece(Rules::runLineSteps(late, kNone).text, "Pw7qZx3Kv9Lm2R"), "");
}

// Titles and hyperlinks carry text of their own, which is scrubbed as any text.
TEST(ScrubberEscapeSplit, ControlStringsAreScrubbed) {
    const struct {
        std::string line;
        std::string secret;
    } cases[] = {
        {kEsc + "]0;deploy password=Pw7qZx3Kv9Lm2R\x07 done", "Pw7qZx3Kv9Lm2R"},
        // Each title on its own, whatever another one in the line held.
        {kEsc + "]0;deploy 42\x07 " + kEsc + "]0;deploy password=Pw7qZx3Kv9Lm2R\x07 done", "Pw7qZx3Kv9Lm2R"},
        {kEsc + "]8;;https://bob:Pw7qZx3Kv9Lm2R@hzqxv7kq2w.example.net/a" + kEsc + "\\docs" + kEsc + "]8;;" + kEsc + "\\",
         "Pw7qZx3Kv9Lm2R"},
        {"\xC2\x9D" "2;Authorization: Bearer Tq8Xk9pQ2mZ7vR4wL6" "\xC2\x9C" " ok", "Tq8Xk9pQ2mZ7vR4wL6"},
        {R"(\x1b]0;key AKIAQ9ZWM2RZT7VLP3NC\x07 ok)", "Q9ZWM2RZT7VLP3NC"},
        // No string: a written escape before a written sequence ends none, so the header reads whole.
        {kEsc + "]" + R"(\u{1B}\x{1B}[1mCookie: theme=dark; session=S3ss\x{1B}[1m10nQ8vX2kZ7p ok)", "S3ss10nQ8vX2kZ7p"},
    };
    for (const auto& c : cases) {
        for (const scrubber_test::Pipeline& pipeline : scrubber_test::everyPipeline()) {
            const std::string out = pipeline.run(c.line);
            EXPECT_EQ(keptPiece(out, c.secret, 8), "") << c.line << ", " << pipeline.name << ": " << out;
        }
    }
    const std::string title = kEsc + "]0;password=Pw7qZx3Kv9Lm2R\x07" + "build ok";
    EXPECT_EQ(Rules::scrubSingleLine(title, kNone, true).text, kEsc + "]0;password=<redacted>\x07" + "build ok");
    // A reading whose result makes a title of text the line shows (the sequence that broke it went with
    // the part the reading redacted) has what another reading took out withheld from the title's text.
    // The titles around keep their openings and ends, and the text after them stays. ("Bea", no scheme word
    // in the reading where the sequence stands for a blank, goes as a credential there.)
    const std::string made = kEsc + "]2;build 42\x07 " + kEsc + "]0;xxxx  Authorization: Bea" + kEsc + "[1!prer Tq8Xk9pQ2mZ7vR4wL6 title\x07IAQ9";
    const std::string out = Rules::scrubSingleLine(made, kNone, true).text;
    EXPECT_TRUE(out.starts_with(kEsc + "]2;build 42\x07 " + kEsc + "]0;xxxx  Authorization: ")) << out;
    EXPECT_TRUE(out.ends_with("\x07IAQ9")) << out;
    EXPECT_EQ(keptPiece(out, "Tq8Xk9pQ2mZ7vR4wL6", 8), "") << out;
}

// Each form splits each secret in the middle and every few bytes: nothing of it is kept in any pipeline.
TEST(ScrubberEscapeSplit, EveryFormSplitsNoSecret) {
    for (const SplitSecret& s : splitSecrets()) {
        std::vector<std::size_t> everyFifth;
        for (std::size_t cut = 2; cut < s.secret.size(); cut += 5) everyFifth.push_back(cut);
        for (const std::string& form : everyForm()) {
            for (const auto& cuts : {std::vector<std::size_t>{s.secret.size() / 2}, everyFifth}) {
                const std::string line = s.before + splitAt(s.secret, cuts, form) + s.after;
                for (const scrubber_test::Pipeline& pipeline : scrubber_test::everyPipeline()) {
                    const std::string out = pipeline.run(line);
                    EXPECT_EQ(keptPiece(out, s.secret), "") << s.name << ", " << form << " at " << cuts.size() << " cuts, "
                                                            << pipeline.name << ": " << out;
                }
            }
        }
    }
    // As a language's debug output writes it.
    EXPECT_EQ(Rules::scrubSingleLine(R"(password=Pw7qZx3K\u{1B}[1mv9Lm2RzQ)", kNone, true).text, "password=<redacted>");
}

TEST(ScrubberEscapeSplit, EveryFormStaysInLinesWithoutSecrets) {
    for (const std::string& form : everyForm()) {
        for (const std::string& line : {"build " + form + "finished" + form + " in 12 s", form + "INFO" + form + " window opened\tok"}) {
            EXPECT_EQ(Rules::scrubSingleLine(line, kNone, true), (Rules::Scrubbed{line, 0})) << line;
            EXPECT_EQ(scrubber_test::text(line + "\n").bytes, line + "\n") << line;
        }
    }
}

// What either reading finds goes: the reading without sequences and the one with a blank for each,
// where a sequence is the only separator beside other redactions, where it joins a header's name to
// the word before, and where its final byte is a secret's first letter, also in a line with a tab or
// with changed text around. Each shape as written, across the 4 KiB cut and at the scrub window's end.
TEST(ScrubberEscapeSplit, WhatEitherReadingFindsGoes) {
    const std::string mail = "ann.lee@example.com ";
    // Where a glued word is looked back over: a home folder's separators (eight at most) and an issued key
    // (256 bytes at most). On both sides of each bound the secret goes.
    const auto backslashes = [](std::size_t n) { return std::string(n, '\\'); };
    const auto keyBody = [](std::size_t n) {
        std::string body;
        for (std::size_t i = 0; body.size() < n; ++i) body += "Kb4xQ9zW2mR7tL8vN3pY6cH1dF5g"[(i * 7) % 28];
        return body;
    };
    const std::string shortKey = "sk_live_" + keyBody(200), longKey = "sk_live_" + keyBody(300);
    // A registry token split letter by letter by written sequences, glued to a long word after it.
    std::string letterByLetter = "npm_";
    for (char c : std::string("Kb4xQ9zW2mR7tL8vN3pY6cH1dF5gAb3dE5fG")) (letterByLetter += R"(\u001B[m)") += c;
    const struct {
        const char* name;
        std::string line;
        std::string secret;
    } shapes[] = {
        {"scheme word, other redactions around", mail + "Bearer" + kEsc + "[0mTq8Xk9pQ2mZ7vR4wL6 password=hunter22", "Tq8Xk9pQ2mZ7vR4wL6"},
        {"password flag, other redactions around", "x=1 https://h.example/a --password" + kEsc + "[0mPw7qZx3Kv9Lm2R " + mail,
         "Pw7qZx3Kv9Lm2R"},
        {"database client's flag after a sequence for its blank", "mysql -u root" + kEsc + "[1m-pPw7qZx3Kv9Lm2R app", "Pw7qZx3Kv9Lm2R"},
        {"cookie header joined to the word before", "wor" + kEsc + "[1mCookie: a=b; session=S3ss10nQ8vX2kZ7p; theme=dark",
         "S3ss10nQ8vX2kZ7p"},
        {"cookie header after an escape whose final byte would open a written sequence",
         kEsc + R"( \x1B[1 qCookie: theme=dark; session=S\x1B[1 q3ss\x1B[0 q10n\x1B[1 qQ8v\x1B[0 qX2k\x1B[1 qZ7p\x1B[0 q{)",
         "S3ss10nQ8vX2kZ7p"},
        {"key glued to a path and split by control strings",
         "d /Users/a" + kEsc + "P0;build 42" + kEsc + "\\pass" + kEsc + "P0;build 42" + kEsc + "\\word=Pw7qZx3Kv9Lm2R" + kEsc +
             "P0;build 42" + kEsc + "\\nnlee/Dogument",
         "Pw7qZx3Kv9Lm2R"},
        {"cookie header after an escape before a caret sequence",
         "annbo" + kEsc + "^[[13;3;3;3;3;3;3;mCookie: theme=dark; session=^[[13;3;3;3;3;3;3;mS3ss10nQ8vX2kZ7p^[[13;3;3;3;3;3;3;m[m" +
             kEsc + "[Kx",
         "S3ss10nQ8vX2kZ7p"},
        {"cookie header, written", R"(wor\u001b[1mCookie: a=b; session=S3ss10nQ8vX2kZ7p)", "S3ss10nQ8vX2kZ7p"},
        {"final byte leads an access key", kEsc + "AKIAQ9ZWM2RZT7VLP3NC", "AKIAQ9ZWM2RZT7VLP3NC"},
        {"control sequence's final byte leads an access key", kEsc + "[AKIAQ9ZWM2RZT7VLP3NC", "AKIAQ9ZWM2RZT7VLP3NC"},
        {"intermediate and final bytes lead a home folder", kEsc + "[/Users/anntokenleeqx/Documents/plan.pdf opened", "anntokenleeqx"},
        // Intermediate bytes before the lead: only the ones after the blank start it.
        {"blank, intermediate and final bytes lead a volume", "ua\xC2\x9B /Volumes/M" + kEsc + "[?1hyp" + kEsc + "[?0hasswordDrive/backup",
         "MypasswordDrive"},
        {"blank, intermediate and final bytes lead a home folder", kEsc + "[ /Users/anntokenleeqx/Documents/plan.pdf opened", "anntokenleeqx"},
        // A terminal drops the intermediate bytes of a sequence that an escape, CAN or SUB ends too.
        {"intermediate bytes of a sequence an escape ends lead a home folder",
         "\xC2\x9B /" + kEsc + "(BUsers/annt" + kEsc + "(Bokenleeqx/Documents/plan.pdf opened", "anntokenleeqx"},
        {"intermediate bytes of a sequence CAN ends lead a home folder", kEsc + "[ /\x18Users/anntokenleeqx/Documents/plan.pdf opened",
         "anntokenleeqx"},
        // A written sequence escaped once more, or a folder's backslash before a written sequence.
        {"home folder's last backslash before a written sequence",
         R"(C:\Users\\u001B[mbo\u001B[msecr\u001B[methn\u001B[m\notes.txt b)", "bosecrethn"},
        // Side by side, only the first can have taken the separator: the name stands after one.
        {"home folder's last backslash before written sequences side by side",
         R"(C:\Users\\\u001b[1 q\\u001b[0 qjosecrethn\notes.txt R)", "josecrethn"},
        // An address split by sequences and glued to the word after it by one more.
        {"split address glued to a digit after it",
         "mail " + kEsc + "[1man" + kEsc + "[0mn.l" + kEsc + "[1mee@example.org" + kEsc + "[0m8 sent", "ann.lee@example.org"},
        {"split address glued to letters after it, written",
         R"(to \u001b[1 qjo\u001b[0 qsecr\u001b[1 qhn.doe\u001b[0 q@example.org\u001b[1 q1m x)", "josecrhn.doe@example.org"},
        {"home folder led by intermediate bytes, a string after it",
         R"(t \u001b[ /home/)" + kEsc + "X8;;\x07" "bobpassword/src 1m", "bobpassword"},
        {"escape before a caret sequence before a header",
         "[e10;31m" + kEsc + "[^[[mCookie: theme=dark; session=S3ss10nQ8^[[mvX2kZ7p^[[mK", "S3ss10nQ8vX2kZ7p"},
        // A key split by sequences and glued to words on both sides, longer than its issuer's keys.
        {"split cloud key glued on both sides to long words, written",
         std::string(200, 'k') + R"(\x{1B}[1!pAIza\x{1B}[1!pKb4\x{1B}[1!pxQ9\x{1B}[0!pzW2\x{1B}[1!pmR7\x{1B}[0!ptL8)"
         R"(\x{1B}[1!pvN3\x{1B}[0!ppY6\x{1B}[1!pcH1\x{1B}[0!pdF5\x{1B}[1!pgAb\x{1B}[0!p3dE\x{1B}[1!p5fG\x{1B}[0!p\x{1B}[1!p)" + std::string(200, 'k'),
         "Kb4xQ9zW2mR7tL8vN3pY6cH1dF5gAb3dE5fG"},
        {"split cloud key glued on both sides, written",
         R"(kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk\x{1B}[1!pAIza\x{1B}[1!pKb4\x{1B}[1!pxQ9\x{1B}[0!pzW2\x{1B}[1!pmR7\x{1B}[0!ptL8)"
         R"(\x{1B}[1!pvN3\x{1B}[0!ppY6\x{1B}[1!pcH1\x{1B}[0!pdF5\x{1B}[1!pgAb\x{1B}[0!p3dE\x{1B}[1!p5fG\x{1B}[0!p\x{1B}[1!p)" + std::string(41, 'k'),
         "Kb4xQ9zW2mR7tL8vN3pY6cH1dF5gAb3dE5fG"},
        {"volume split letter by letter after a sequence that takes its first bytes", "\xC2\x9B" R"( /Volumes/\u001B[mM\u001B[my\u001B[mp\u001B[ma\u001B[ms\u001B[ms\u001B[mw\u001B[mo\u001B[mr\u001B[md\u001B[mD\u001B[mr\u001B[mi\u001B[mv\u001B[me\u001B[m/backup )", "MypasswordDrive"},
        {"two intermediate bytes lead a flag", "mysql -u root " + kEsc + "[ --password=Pw7qZx3Kv9Lm2R app", "Pw7qZx3Kv9Lm2R"},
        {"key in an interrupted title, its value after the next one",
         "api_key= " + kEsc + "]0;x password=" + kEsc + "]0;build 42\x07Pw7qZx3Kv9Lm2R ok", "Pw7qZx3Kv9Lm2R"},
        {"final byte leads a scheme word", kEsc + "Bearer Tq8Xk9pQ2mZ7vR4wL6", "Tq8Xk9pQ2mZ7vR4wL6"},
        // The issued-key rule takes the joined word, name and all, before the key-value rule reads a name.
        {"key's name glued to an issued key, its value split", "gho_IAQ9ZWM2RZT7V" + kEsc + "[1mMYSQL_PWD=Pw" + kEsc + "[1m7qZx3Kv9Lm2R x",
         "7qZx3Kv9Lm2R"},
        // Every place in a long run ends a key and starts a name ending in a key's: only the last starts the name.
        {"key split and glued to a long word ending in a key's name",
         "B" + kEsc + "[1mxoxb-Kb4xQ9zW2mR7t" + kEsc + "[1mL8vN3pY6cH1dF5g" + kEsc + "[1mu" + std::string(19, 'f') + "033" +
             std::string(30, 'f') + "password=fffffffff b",
         "Kb4xQ9zW2mR7tL8vN3pY6cH1dF5g"},
        // Not where the key is too short without the name: a blank there would cut it.
        {"key's name glued to a word that is a key only with it", "nvalue" + kEsc + "[1mrk_test_mXYZmysql" + kEsc + "[1mAsecretdatabasehunter2C:\\Users\\,ok",
         "mXYZmysqlAsecretdatabasehunter2C"},
        // "ESC P" opens a device control string, which takes the value's first letter and the rest.
        {"key before a string that its value's first letter opens", " password=" + kEsc + "Pw7qZx3Kv9Lm2R #" + kEsc + "\\ Z1 op",
         "Pw7qZx3Kv9Lm2R"},
        // A key's value in a string after another such pair: the first pair's key and value are no part
        // of the second's, glued to it or not.
        {"key before a string after another key and its string",
         "pwd=" + kEsc + "PHunter2Pw7qZx" + kEsc + "\\pwd=" + kEsc + "PXk9Lm2Qz7Rv4Wq" + kEsc + "\\ ok", "Xk9Lm2Qz7Rv4Wq"},
        {"key before a string after another key, its string and a title",
         "token=" + kEsc + "PHunter2Pw7qZx" + kEsc + "\\ " + kEsc + "]0;x" + kEsc + "\\token=" + kEsc + "PXk9Lm2Qz7Rv4Wq" + kEsc + "\\ ok",
         "Xk9Lm2Qz7Rv4Wq"},
        {"key before a string after another key and a string of the same text",
         "password=" + kEsc + "PXk9Lm2Qz7Rv4Wq" + kEsc + "\\ pwd=" + kEsc + "PXk9Lm2Qz7Rv4Wq" + kEsc + "\\ ok", "Xk9Lm2Qz7Rv4Wq"},
        // Strings side by side after one key: each is read after the key's whole name.
        {"key before strings side by side", "password=" + kEsc + "Pq" + kEsc + "\\" + kEsc + "PXk9Lm2Qz7Rv4Wq" + kEsc + "\\ ok",
         "Xk9Lm2Qz7Rv4Wq"},
        // However many blanks stand between the key and the string: a key and its run of blanks are read
        // each a bounded way back.
        {"key far before a string that its value's first letter opens",
         " password=" + std::string(250, ' ') + kEsc + "Pw7qZx3Kv9Lm2R #" + kEsc + "\\ Z1 op", "Pw7qZx3Kv9Lm2R"},
        {"key before a string that its value's first letter opens, past a longer run of blanks",
         " password=" + std::string(600, ' ') + kEsc + "Pw7qZx3Kv9Lm2R #" + kEsc + "\\ Z1 op", "Pw7qZx3Kv9Lm2R"},
        // The string itself reads as a value; the value a terminal shows after it still goes.
        {"key before a string its letter opens, its value after it", " password=" + kEsc + "P1$r0m\x07Pw7qZx3Kv9Lm2R e", "Pw7qZx3Kv9Lm2R"},
        {"final byte leads a web token", kEsc + "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.Jq5sW8eR2tY6uI9oP3aS", "Jq5sW8eR2tY6uI9oP3aS"},
        {"final byte leads a key", kEsc + "[password=Pw7qZx3Kv9Lm2R", "Pw7qZx3Kv9Lm2R"},
        // The longest lead, its first two bytes a sequence's.
        {"final bytes lead a temporary folder", "cd " + kEsc + "[/var/folders/x7/ab12cd34ef/T/a.txt", "ab12cd34ef"},
        // The text after the final byte names a key whole, header and all; with the final byte it leads an access key.
        {"final byte leads an access key whose text alone is a key's name",
         std::string(32, 'g') + kEsc + "[1!p" + kEsc + "[ASIAQ9ZW2MR7TL8VN3PY" + kEsc + "[1!pggggasuCookie: 009BSet", "ASIAQ9ZW2MR7TL8VN3PY"},
        // An address that runs back over the blank before a web token would end inside the token's last part.
        {"web token glued to an address's domain, split inside its last part",
         "-@tecon" + kEsc + "[13;3;3@eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0." + kEsc + "[13;3;3@Jq" + kEsc + "[03;3;3@5sW8eR2tY6uI9oP3aS" +
             kEsc + "[13;3;3@d*} x",
         "Jq5sW8eR2tY6uI9oP3aS"},
        {"final byte leads a key's name", "key " + kEsc + "[api_key: 'Pw7qZx3Kv9Lm2R'", "Pw7qZx3Kv9Lm2R"},
        // The quote the sequence takes for an intermediate byte opens the key: a header's value before it
        // would run on into the key's name without it.
        {"quote and final letter open a quoted key after a header",
         "Set-Cookie: y a" + kEsc + "[\"client_secret\": \"Pw7qZx3Kv9Lm2R\" t", "Pw7qZx3Kv9Lm2R"},
        {"final byte leads a key, a long value glued after it",
         "qqqqqBasic " + kEsc + "[password=Pw7qZx3Kv9Lm2R" + kEsc + "[13;3;3;3;3;3;3;3;3mqqqqqqqqqqqx", "Pw7qZx3Kv9Lm2R"},
        {"final byte before a web token", R"(\e[13;3;KeyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.Jq5sW8eR2tY6uI9oP3aS)",
         "Jq5sW8eR2tY6uI9oP3aS"},
        {"with a tab", "\tid 7 " + kEsc + "[AKIAQ9ZWM2RZT7VLP3NC", "AKIAQ9ZWM2RZT7VLP3NC"},
        {"with a tab, scheme word", "\tid 7 " + kEsc + "Bearer Tq8Xk9pQ2mZ7vR4wL6", "Tq8Xk9pQ2mZ7vR4wL6"},
        {"with changed text around", mail + kEsc + "AKIAQ9ZWM2RZT7VLP3NC " + mail, "AKIAQ9ZWM2RZT7VLP3NC"},
        {"with changed text around, scheme word", mail + kEsc + "Bearer Tq8Xk9pQ2mZ7vR4wL6 /Users/bob/x", "Tq8Xk9pQ2mZ7vR4wL6"},
        // Glued to the word before by one sequence and split by another.
        {"glued and split web token", R"(u001\e[1 qeyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.Jq5sW8eR2tY\e[1 q6uI9oP3aS)",
         "Jq5sW8eR2tY6uI9oP3aS"},
        {"glued and split access key", "x" + kEsc + "[1mAKIAQ9ZW" + kEsc + "[1mM2RZT7VLP3NC", "AKIAQ9ZWM2RZT7VLP3NC"},
        // Only the final byte shows the lead, which a letter before it hides.
        {"final byte leads an access key glued to the word before", "x" + kEsc + "[AKIAQ9ZWM2RZT7VLP3NC y", "AKIAQ9ZWM2RZT7VLP3NC"},
        // The short key's name is glued to a letter, which the pair rule takes for part of it.
        {"glued key's name and split value", "w" + kEsc + "[1mpwd=Pw7q" + kEsc + "[0mZx3Kv9Lm2R y", "Pw7qZx3Kv9Lm2R"},
        {"glued key's name ending in an underscore, split value", "w" + kEsc + "[1mpwd_=Pw7q" + kEsc + "[0mZx3Kv9Lm2R y", "Pw7qZx3Kv9Lm2R"},
        // The longest name a secret key has, its first letter a sequence's final byte.
        {"final byte leads a key's name of 128 bytes", "a " + kEsc + "[password_" + std::string(119, 'x') + "=Pw7qZx3Kv9Lm2R ok", "Pw7qZx3Kv9Lm2R"},
        {"glued and split scheme token", "x" + kEsc + "[1mBearer Tq8X" + kEsc + "[0mk9pQ2mZ7vR4wL6", "Tq8Xk9pQ2mZ7vR4wL6"},
        {"glued on both sides and split access key",
         R"(heyH\u001B[1 qAKIA\u001B[1 qQ\u001B[1 q9ZW2M\u001B[0 qR7TL8\u001B[1 qVN3PY\u001B[0 q\u001B[1 qe cut)", "AKIAQ9ZW2MR7TL8VN3PY"},
        {"glued on both sides and split registry token",
         R"(ccc\u{1B}[1 qnpm_\u{1B}[1 qK\u{1B}[1 qb4xQ9\u{1B}[0 qzW2mR7tL8vN3pY6cH1dF5gAb3dE5fG\u{1B}[0 q\u{1B}[1 qccc)",
         "Kb4xQ9zW2mR7tL8vN3pY6cH1dF5gAb3dE5fG"},
        {"split base64 secret without digits, glued to a word after it",
         "k AbCdEfGhIjKlMnOp/Qr" + kEsc + "[1mStUvWxYzAbCdEfGh+IjKl" + kEsc + "[0m-nk x",
         "AbCdEfGhIjKlMnOp/QrStUvWxYzAbCdEfGh+IjKl"},
        {"registry token split letter by letter, glued to a long word after it",
         "n/users/" + std::string(43, 'C') + " " + letterByLetter + R"(\u001B[m\u001B[m)" + std::string(46, 'C') + " cut",
         "Kb4xQ9zW2mR7tL8vN3pY6cH1dF5gAb3dE5fG"},
        {"glued on both sides, cloud API key", "x" + kEsc + "[1mAIzaSyKb4xQ9zW2mR7tL8vN3pY6cH1dF5gAb3dE" + kEsc + "[0mccc",
         "SyKb4xQ9zW2mR7tL8vN3pY6cH1dF5gAb3dE"},
        {"split by 8-bit sequences, glued after", "00000000000000 ASIA\xC2\x9B" "1mQ9ZW2M\xC2\x9B" "0mR7TL8VN3PY\xC2\x9B" "1m" + std::string(60, '0') + "8",
         "ASIAQ9ZW2MR7TL8VN3PY"},
        {"escape before a written sequence before a header", "mcted" + kEsc + R"(\e[13;3mCookie: theme=dark; session=\e[S3ss10nQ8vX2kZ7p)",
         "S3ss10nQ8vX2kZ7p"},
        {"private message written as JSON writes it",
         R"(Authorization: Bearer Tq8Xk9p\u001b^8;;https://h.example/docs\u0007Q2mZ7vR4wL6 e)", "Tq8Xk9pQ2mZ7vR4wL6"},
        {"glued and split header", "wor" + kEsc + "[1mCookie: a=b; session=S3ss" + kEsc + "[0m10nQ8vX2kZ7p", "S3ss10nQ8vX2kZ7p"},
        // A "/" is a token's byte wherever the text before a place is read.
        {"base64 token with a slash, split and glued to a word",
         "x PEzE287r1x/VZ0W2ixGsoO7SbI" + kEsc + "[m" + kEsc + "[Kp6d5cTVAiGb6amQu" + kEsc + "[1ma ok", "PEzE287r1x/VZ0W2ixGsoO7SbIp6d5cTVAiGb6amQu"},
        {"key's name split before its stem", " api_" + kEsc + "[13;3;3;3;3;3;3mkey: 'P" + kEsc + "[03;3;3;3;3;3;3mw7qZx3Kv9Lm2R' ",
         "Pw7qZx3Kv9Lm2R"},
        // A control sequence whose final byte would be the backslash that writes the next one's escape.
        {"before a written sequence splitting an access key, as bytes",
         "y" + kEsc + R"([\x1b[1 qASIAQ9ZW2MR7T\x1b[1 qL8VN3PY\x1b[1 q01;3m)" + kEsc + "[K t", "ASIAQ9ZW2MR7TL8VN3PY"},
        {"before a written sequence splitting an access key, as bytes, long parameters",
         kEsc + R"([\u001b[13;3;3;3;3;3;3mAKIA\u001b[13;3;3;3;3;3;3mQ9ZW\u001b[13;3;3;3;3;3;3m2MR7\u001b[03;3;3;3;3;3;3mTL8V)"
                R"(\u001b[13;3;3;3;3;3;3mN3PY\u001b[03;3;3;3;3;3;3m\u001b[13;3;3;3;3;3;3mK[ x)",
         "AKIAQ9ZW2MR7TL8VN3PY"},
        {"before a written sequence before a header, as bytes",
         "ooa" + kEsc + "[m" + kEsc +
             R"([\u001b[13;3;3;3;3;3;3;3KCookie: theme=dark; session=\u001b[13;3;3;3;3;3;3;3KS3ss10nQ8vX2kZ7p\u001b[13;3;3;3;3;3;3;3KK)",
         "S3ss10nQ8vX2kZ7p"},
        {"before a written sequence before a header, written",
         R"(ooannd\e[\u001b[13;3;3;3;3;3;3;3KCookie: theme=dark; session=S3ss10nQ8vX2kZ7p\u001b[13;3;3;3;3;3;3;3Ks)", "S3ss10nQ8vX2kZ7p"},
        {"before a written sequence before a header, written with braces",
         R"(the =\x{1b}[\u001b[13;3;3;3;3;3;3;3;mCookie: theme=dark; session=\u001b[13;3;3;3;3;3;3;3;mS3ss10nQ8vX2kZ7p a)",
         "S3ss10nQ8vX2kZ7p"},
        {"before a written sequence before a header, as cat shows it",
         R"(et-Cookie^[[: \u001b[13;3;3;3;3;3;3;3;3;3;3;3;3;3;3;3;3;3mCookie: theme=dark; session=\u001b[13;3;3;3;3;3;3;3;3;3;3;3;3;3;3;3;3;3mS3ss10nQ8vX2kZ7p was)",
         "S3ss10nQ8vX2kZ7p"},
        {"quoted value split by written hyperlinks",
         R"(@ token=\"\E]8;;\E\P\E]8;;\E\w\E]8;;\E\7\E]8;;\E\q\E]8;;\E\Z\E]8;;\E\x\E]8;;\E\3\E]8;;\E\K\E]8;;\E\v\E]8;;\E\9\E]8;;\E\L)"
         R"(\E]8;;\E\m\E]8;;\E\2\E]8;;\E\R\E]8;;\E\\" eare)",
         "Pw7qZx3Kv9Lm2R"},
        {"escaped quotes around a value split by written sequences",
         R"(/e \u001B[13;3;3;3;3;3;3mtoken=\"P\u001B[13;3;3;3;3;3;3mw7qZx3Kv9Lm2R\\u001B[03;3;3;3;3;3;3m"\u001B[13;3;3;3;3;3;3m sers/)",
         "Pw7qZx3Kv9Lm2R"},
        // A title's raw escape before a written sequence: the backslash is the sequence's, not a terminator's.
        {"web token split by written sequences, the first after a title's escape",
         "ted ~" + kEsc + "]0;~" + kEsc + R"(\u001b[13;3HeyJhbGciOiJIUzI1NiJ9.ey\u001b[13;3HJzdWIiOiIxMjM0In0.Jq5sW8eR2tY6uI9oP3aS\u001b[13;3H]0; x)",
         "Jq5sW8eR2tY6uI9oP3aS"},
        // A home folder's name runs on into the key's where the escape sequence is not shown.
        {"key's name glued to a home folder's by a sequence, its value split by a written one",
         "lo[1/home/NNNNNN" + kEsc + " MYSQL_PWD=Pw7qZ\\u001B[1mx3Kv9Lm2R " + kEsc + "[0mNNNNN", "x3Kv9Lm2R"},
        {"split by cursor saves", "x ghp_Kb4x" + kEsc + "7Q9z" + kEsc + "7W2mR7tL8vN3pY6cH1dF5g y", "Kb4xQ9zW2mR7tL8vN3pY6cH1dF5g"},
        {"split by cursor saves, written", R"(x ghp_Kb4x\u001b7Q9z\u001b7W2mR7tL8vN3pY6cH1dF5g y)", "Kb4xQ9zW2mR7tL8vN3pY6cH1dF5g"},
        {"a key's quoted value inside an escaped quote's",
         R"(password= \"x passwo\u001b[13;3mrd="Pw7qZx3Kv9Lm2R"\u001b[13;3m ma \"quoted\" %1A%quoted\" %1A%2F%2F)", "Pw7qZx3Kv9Lm2R"},
        {"window titles escaped once more, one after the other",
         R"(x  password=\\u001b]2;title\\u001b\\\\u001b]2;title\\u001b\\Pw7qZx3Kv9Lm2R t)", "Pw7qZx3Kv9Lm2R"},
        {"final byte leads a key whose value another key follows",
         R"({"\x1b[13;3;3m\x1b[password=Pw7qZx3Kv9Lm2R\x1b[13;3;3mpassword=mannlees u)", "Pw7qZx3Kv9Lm2R"},
        {"prefixed key glued to a home folder", "at /Users/" + kEsc + "[1mdb_pass" + kEsc + "[0mword=Pw7qZx3Kv9Lm2R ok", "Pw7qZx3Kv9Lm2R"},
        // A name longer than sixteen bytes with hyphens in it, read as one run.
        {"hyphenated key's name glued to a home folder, its value split",
         "at /Users/" + kEsc + "[1mpassword-of-the-db = Kb4xQ9zW2mR7tL8" + kEsc + "[1mvN3pY6cH1dF5g ok", "Kb4xQ9zW2mR7tL8vN3pY6cH1dF5g"},
        {"split value glued to a key after it",
         R"(le":\033[13;3;3mpassword=Pw\033[13;3;3m7qZx3Kv9Lm\033[03;3;3m2R\033[13;3;3msecret: e)", "Pw7qZx3Kv9Lm2R"},
        {"split web token glued to a key after it",
         "tzzzzz" + kEsc + "[1 qeyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0." + kEsc + "[1 qJq" + kEsc + "[1 q5s" + kEsc + "[0 qW8" + kEsc +
             "[1 qeR" + kEsc + "[0 q2t" + kEsc + "[1 qY6" + kEsc + "[0 quI" + kEsc + "[1 q9o" + kEsc + "[0 qP3" + kEsc + "[1 qaS" + kEsc +
             "[0 q" + kEsc + "[1 qzzzzzsecret: zzzz",
         "Jq5sW8eR2tY6uI9oP3aS"},
        {"key glued to an address and split", "d of itps://h." + kEsc + "[1 qpass" + kEsc + "[1 qword=\"Pw7qZx3Kv9Lm2R\"" + kEsc + "[1 qexample/a/q",
         "Pw7qZx3Kv9Lm2R"},
        {"web token's parts glued by written sequences",
         R"(\u001b[meyJhbGciOiJIUzI1NiJ9.\u001b[meyJzdWIiOiIxMjM0In0.Jq5sW8eR2tY6uI9oP3aS\u001b[m+h)", "Jq5sW8eR2tY6uI9oP3aS"},
        {"split payment key glued to a word after it",
         R"(--BEYj--- sk_live_\e[1 qK\e[1 qb4x\e[0 qQ9z\e[1 qW2m\e[0 qR7t\e[1 qL8v\e[0 qN3p\e[1 qY6c\e[0 qH1d\e[1 qF5g\e[0 q\e[1 q-nkgggggggggggggggggg6gggggggggggggggggggggg)",
         "Kb4xQ9zW2mR7tL8vN3pY6cH1dF5g"},
        {"split key glued to a web token's lead in a home folder",
         "0/home/eyJy\xC2\x9B" "13;3K" "passwor\xC2\x9B" "13;3K" "d=Pw7qZx\xC2\x9B" "03;3K" "3Kv9Lm2R\xC2\x9B" "13;3K" "t", "Pw7qZx3Kv9Lm2R"},
        {"split key glued to an address's letters of another script",
         ": e tp://nfo\xE2\x80\xA6" R"(^[[mp^[[massword="Pw7qZ^[[mx3Kv9Lm2R"^[[m)" "\xE2\x80\xA6" "t and the end of it", "Pw7qZx3Kv9Lm2R"},
        {"key's name after a home folder, eight separators",
         "at C:" + backslashes(8) + "Users" + backslashes(8) + kEsc + "[1mdb_pass" + kEsc + "[0mword=Pw7qZx3Kv9Lm2R ok", "Pw7qZx3Kv9Lm2R"},
        {"key's name after a home folder, nine separators",
         "at C:" + backslashes(9) + "Users" + backslashes(9) + kEsc + "[1mdb_pass" + kEsc + "[0mword=Pw7qZx3Kv9Lm2R ok", "Pw7qZx3Kv9Lm2R"},
        // Glued to long words on both sides, split where its own alphabet takes the byte after the split.
        {"chat token split before its own hyphen", "wor " + std::string(38, 'R') + kEsc + "[1Hxoxb" + kEsc + "[1H-Kb4xQ9zW2mR7tL8vN3pY6cH1dF5g" +
             kEsc + "[1H" + std::string(38, 'R') + " anhe",
         "Kb4xQ9zW2mR7tL8vN3pY6cH1dF5g"},
        {"issued key split before an underscore of its body", "wor " + std::string(38, 'R') + kEsc + "[1Hsk-proj-Kb4xQ9zW2mR7tL8vN3" + kEsc +
             "[1H_pY6cH1dF5gAb3dE5fG" + kEsc + "[1H" + std::string(38, 'R') + " anhe",
         "sk-proj-Kb4xQ9zW2mR7tL8vN3_pY6cH1dF5gAb3dE5fG"},
        {"split payment key glued on both sides, a hyphen glued after it", "wor " + std::string(38, 'R') + kEsc + "[1Hsk_live_qqqq" + kEsc +
             "[1Hvvvvzzzzwwww" + kEsc + "[1H-nk" + kEsc + "[1H" + std::string(38, 'R') + " anhe",
         "qqqqvvvvzzzzwwww"},
        {"split payment key after a written line break, a hyphen glued after it",
         "log\\nsk_live_qqqq" + kEsc + "[1Hvvvvzzzzwwww" + kEsc + "[1H-nk y", "qqqqvvvvzzzzwwww"},
        {"platform token split before its prefix's hyphen", "wor " + std::string(38, 'R') + kEsc + "[1Hglpat" + kEsc +
             "[1H-Kb4xQ9zW2mR7tL8vN3pY6cH1dF5g" + kEsc + "[1H" + std::string(38, 'R') + " anhe",
         "Kb4xQ9zW2mR7tL8vN3pY6cH1dF5g"},
        {"model hub token split from its lead, glued on both sides to words its alphabet takes",
         "wor " + std::string(38, 'T') + kEsc + "[1Hhf_" + kEsc + "[1HKb4xQ9zW2mR7tL8vN3pY6cH1dF5g" + kEsc + "[1H" + std::string(22, 'T') +
             "_" + std::string(22, 'T') + " anhe",
         "Kb4xQ9zW2mR7tL8vN3pY6cH1dF5g"},
        {"issued key of 208 bytes glued to a word after it", "x " + shortKey + kEsc + "[1m-nkgggggggg y", shortKey.substr(8)},
        {"issued key of 308 bytes glued to a word after it", "x " + longKey + kEsc + "[1m-nkgggggggg y", longKey.substr(8)},
        {"key glued to a path and split by window titles",
         "pened /Users/" + kEsc + "]2;title" + kEsc + "\\password=Pw7qZx" + kEsc + "]2;title" + kEsc + "\\3Kv9Lm2" + kEsc + "]2;title" +
             kEsc + "\\R" + kEsc + "]2;title" + kEsc + "\\a",
         "Pw7qZx3Kv9Lm2R"},
        // Lines whose text holds few kinds of bytes: the one the secret needs (a letter of a key's name, a
        // lead's byte, an "@", a digit beside both letter cases, a sequence's final bytes or text, a
        // backslash) is enough for every reading that finds it.
        {"final letter that starts a key's name", kEsc + "[password=qqqqvvvvzzzz", "qqqqvvvvzzzz"},
        {"scheme word glued to a word, its token split", "wor" + kEsc + "[1mBearer qqqqvvvv" + kEsc + "[0mzzzzwwwwxxxx",
         "qqqqvvvvzzzzwwwwxxxx"},
        {"final bytes that start a home folder", "w " + kEsc + "[/home/qqqqvvvvzzzz", "qqqqvvvvzzzz"},
        {"address split and glued to a word", "anna" + kEsc + "[1m@b.ca" + kEsc + "[1myyGwyyGGGyyyGwwwwGGyyyV", "anna@b.ca"},
        {"address with a long punycode top level, glued to a word",
         "anna" + kEsc + "[1m@" + std::string(180, 'b') + ".xn--" + std::string(50, 'q') + kEsc + "[1myyGwyyGGGyyyGwwwwGGyyyV",
         "anna@" + std::string(180, 'b')},
        {"address split and glued on both sides to long words",
         std::string(51, 'w') + kEsc + "[1mjose" + kEsc + "[0mcreth" + kEsc + "[1mn.doe" + kEsc + "[0m@example.org" + kEsc + "[1m" +
             std::string(25, 'w') + " ok",
         "josecrethn.doe@example.org"},
        {"address split and glued to a long word, its user part as long as the address rule takes",
         std::string(50, 'w') + kEsc + "[1mjose" + kEsc + "[0mcreth" + kEsc + "[1mn.doe" + kEsc + "[0m@example.org" + kEsc + "[1m" +
             std::string(25, 'z') + " ok",
         std::string(50, 'w') + "josecrethn.doe@example.org"},
        {"token split and glued to a word", "Q92MR7TL8V--p3PY" + kEsc + "ByvvvvWvWvyyvgvyA" + kEsc + "vgWB",
         "Q92MR7TL8V--p3PYyvvvvWvWvyyvgvyA"},
        {"key at a title's end", kEsc + "]0;password=\x07qqqqvvvvzzzz", "qqqqvvvvzzzz"},
        // The sequence that keeps the title from being one goes with the part a reading redacts around it:
        // in that reading's result the title is one, and hides the token that reading kept.
        {"scheme word split inside a title another sequence breaks",
         kEsc + "]0;xxxx  Authorization: Bea" + kEsc + "[1!prer Tq8Xk9pQ2mZ7vR4wL6 title\x07IAQ9", "Tq8Xk9pQ2mZ7vR4wL6"},
        {"token split inside a title another sequence breaks, a byte that is no UTF-8 after it",
         kEsc + "]0;Authorization: Bearer ^[[mTq8^[[mXk9pQ2mZ7vR4wL6 42\x07\t\x80", "Xk9pQ2mZ7vR4wL6"},
        // Two readings' results each make a string of the text between an opener and a BEL, one with the
        // value redacted and one without: read as a terminal shows them both show the same, and neither
        // counted as the reading that kept least.
        {"key's name led by a final letter inside a string another sequence breaks",
         kEsc + "]8;;;https://h. " + kEsc + "[password=Pw7qZx3Kv9Lm2R" + kEsc + "[1Kexample/docs uxk nhttps://h.example/docs\x07the",
         "Pw7qZx3Kv9Lm2R"},
        {"final letter that starts an issued key longer than any key's name",
         kEsc + "[sk_live_" + std::string(160, 'q') + "vvvvzzzz", std::string(160, 'q') + "vvvvzzzz"},
        {"home folder's separator before an escaped written sequence", R"(C:\Users\\x1b[0mqiivvzzww)", "qiivvzzww"},
        {"drive's separator before an escaped written sequence", R"(C:\\x1b[0mUsers\qiivvzzww\notes)", "qiivvzzww"},
    };
    constexpr std::size_t kCut = static_cast<std::size_t>(Rules::kLineCapPrefixBytes);
    const auto padded = [](std::size_t to) {
        std::string pad;
        while (pad.size() < to) pad += "lorem ipsum dolor ";
        pad.resize(to - 1);
        return pad + " ";
    };
    for (const auto& shape : shapes) {
        const std::size_t secretAt = shape.line.find(shape.secret.substr(1));
        const std::vector<std::pair<const char*, std::string>> placements = {
            {"as written", shape.line},
            // The secret's start a dozen bytes before the cut.
            {"at the cut", padded(kCut - 12 - secretAt) + shape.line + " " + padded(200)},
            {"at the window's end", padded(DiagnosticsScrubberLineWindow::kWindowBytes - 20 - secretAt) + shape.line + " " + padded(200)},
        };
        for (const auto& [where, line] : placements) {
            for (const scrubber_test::Pipeline& pipeline : scrubber_test::everyPipeline()) {
                const std::string out = pipeline.run(line);
                EXPECT_EQ(keptPiece(out, shape.secret, 8), "") << shape.name << ", " << where << ", " << pipeline.name << ": "
                                                               << out.substr(out.size() > 300 ? out.size() - 300 : 0);
            }
        }
    }
}

// The paths a home folder's name stands in: Windows, with its separators escaped as a string writes
// them, and the two Unix forms; each with the rest of the path after the name.
const std::vector<std::pair<std::string, std::string>>& homeFolders() {
    static const std::vector<std::pair<std::string, std::string>> all = {
        {R"(C:\Users\)", R"(\notes.txt)"}, {R"(C:\\Users\\)", R"(\\notes.txt)"}, {"/Users/", "/notes.txt"}, {"/home/", "/notes.txt"}};
    return all;
}

// `name` in `home` before `rest`, with `sequence` at each of `places` of the path (or at each from the
// first of them on, where it is the only one), and before each piece of the name and after it.
std::vector<std::string> homeFolderLines(const std::string& home, const std::string& name, const std::string& rest, const std::string& sequence,
                                         std::vector<std::size_t> places) {
    const std::string path = home + name;
    if (places.size() == 1) {
        for (std::size_t at = places.front() + 1; at <= path.size(); ++at) places.push_back(at);
    }
    std::vector<std::string> lines;
    for (const std::size_t at : places) {
        // Not inside an escaped separator: no writer splits its escaping.
        if (at < path.size() && path[at - 1] == '\\' && path[at] == '\\') continue;
        lines.push_back(path.substr(0, at) + sequence + path.substr(at) + rest);
    }
    lines.push_back(home + sequence + name.substr(0, 2) + sequence + name.substr(2, 4) + sequence + name.substr(6) + sequence + rest);
    lines.push_back(home + sequence + name.substr(0, 1) + sequence + name.substr(1, 3) + sequence + name.substr(4, 3) + sequence + name.substr(7) +
                    sequence + rest + sequence);
    return lines;
}

// A home folder's name split by sequences, raw or written, at any place of the path up to the name's
// end: the line loses the whole name, as the same line without its sequences does; so too where a
// string writes the path's separators escaped, and where the scrub changes text after the path (which
// leaves the sequences between its changes out).
TEST(ScrubberEscapeSplit, AHomeFoldersNameSplitBySequencesGoesWhole) {
    const std::string name = "josecrethn";
    const std::vector<std::string> sequences = {
        kEsc + "]0;build 42\x07", R"(\u{1B}]0;build 42\u{7})", R"(\u001b]0;build 42\u0007)", R"(\x1B]0;build 42\x07)",
        kEsc + "[13H", R"(\x1B[13H)", R"(\u001b[1m)"};
    for (const auto& [home, rest] : homeFolders()) {
        for (const std::string& sequence : sequences) {
            std::vector<std::string> lines = homeFolderLines(home, name, rest, sequence, {1});
            for (std::size_t count = lines.size(), i = 0; i < count; ++i) lines.push_back(lines[i] + " mail ann.lee@example.com");
            for (const std::string& line : lines) {
                for (const scrubber_test::Pipeline& pipeline : scrubber_test::everyEntryPoint()) {
                    const std::string out = pipeline.run(line);
                    EXPECT_EQ(keptPiece(out, name), "") << line << ", " << pipeline.name << ": " << out;
                }
            }
        }
    }
}

// The same with control strings of every kind (titles, links opened and closed, the clipboard's, DCS,
// APC, PM, SOS, tmux's passthrough), opened with the escape character in every writing, ended at BEL, ST, the 8-bit ST, a
// terminator written another way, or never: a written ST's backslashes and an opener's escaped once
// more stand beside the path's own. Each string stands before and after the home's last separator, at
// the name's end, at a place inside the name that turns from string to string, and around the name's
// pieces; the home folder turns with the writing and the ending, so each kind meets every folder with
// every writing and with every ending.
TEST(ScrubberEscapeSplit, AHomeFoldersNameSplitByControlStringsGoesWhole) {
    namespace st = scrubber_test;
    const std::string name = "josecrethn";
    struct Split {
        std::string string;
        std::size_t turn;  // picks the home folder and the place inside the name
    };
    // A link's closing, written as a JSON string holds it, around each piece of the name.
    std::vector<Split> splits = {{R"(\u{1B}]8;;\u{1B}\\)", 0}};
    std::size_t turn = 0;
    for (const st::StringKind kind : st::kStringKinds) {
        const std::uint8_t details = kind == st::StringKind::osc ? 4 : 1;
        for (const std::string_view escape : st::kStringEscapes) {
            for (std::uint8_t detail = 0; detail < details; ++detail, ++turn) {
                std::size_t folder = turn;
                for (const st::StringEnding ending : st::kStringEndings) splits.push_back({st::controlString(kind, escape, ending, detail), folder++});
                // Ended by a terminator written another way than it opened.
                const bool raw = escape == "\x1b" || escape == "\xC2";
                const std::string own = raw ? "\x07" : escape == "^[" ? "^G" : st::writtenBell(escape);
                const std::string belled = st::controlString(kind, escape, st::StringEnding::bell, detail);
                splits.push_back({belled.substr(0, belled.size() - own.size()) + st::anyTerminator(static_cast<std::uint8_t>(turn)), folder});
            }
        }
    }
    for (const Split& split : splits) {
        const std::string& sequence = split.string;
        const auto& [home, rest] = homeFolders()[split.turn % homeFolders().size()];
        const std::size_t nameAt = home.size();
        const std::vector<std::size_t> places = {nameAt - 1, nameAt, nameAt + 1 + split.turn % (name.size() - 1), nameAt + name.size()};
        // Not where a written ST's last backslash and the name's letters write another escape character
        // ("\\e\\" before "ecrethn").
        const auto writesAnother = [&](std::string_view line) {
            if (sequence.back() != '\\') return false;
            for (std::size_t at = line.find(sequence); at != std::string_view::npos; at = line.find(sequence, at + 1)) {
                if (st::writesEscapeAfterBackslash(line.substr(at + sequence.size()))) return true;
            }
            return false;
        };
        for (const std::string& line : homeFolderLines(home, name, rest, sequence, places)) {
            if (writesAnother(line)) continue;
            for (const st::Pipeline& pipeline : st::everyEntryPoint()) {
                const std::string out = pipeline.run(line);
                EXPECT_EQ(keptPiece(out, name), "") << line << ", " << pipeline.name << ": " << out;
            }
        }
    }
}

// The pieces the readings are compared by: a set holds every piece of its text and no other, whatever
// the text repeats (small alphabets make many equal pieces and many that share a slot).
TEST(ScrubberEscapeSplit, PieceSetsHoldExactlyTheirTextsPieces) {
    const auto piecesOf = [](const std::string& text) {
        std::set<std::string> pieces;
        for (std::size_t at = 0; at + TE::kPieceBytes <= text.size(); ++at) pieces.insert(text.substr(at, TE::kPieceBytes));
        return pieces;
    };
    const auto pieceValue = [](const std::string& piece) {
        std::uint64_t value = 0;
        std::memcpy(&value, piece.data(), TE::kPieceBytes);
        return value;
    };
    std::mt19937 random(11);
    for (int round = 0; round < 60; ++round) {
        const std::size_t alphabet = 2 + random() % 6;
        const auto textOf = [&](std::size_t size) {
            std::string text;
            for (std::size_t i = 0; i < size; ++i) text += static_cast<char>('a' + random() % alphabet);
            return text;
        };
        const std::string text = textOf(random() % 3000), other = textOf(random() % 3000);
        const std::set<std::string> expected = piecesOf(text), otherPieces = piecesOf(other);
        const TE::PieceSet set(text), otherSet(other);
        std::size_t held = 0;
        for (const std::string& piece : expected) ASSERT_TRUE(set.holds(pieceValue(piece))) << round;
        for (const std::string& piece : otherPieces) {
            const bool inText = expected.count(piece) != 0;
            ASSERT_EQ(set.holds(pieceValue(piece)), inText) << round;
            held += inText ? 1 : 0;
        }
        EXPECT_EQ(set.heldOf(otherSet), held) << round;
    }
}

}  // namespace
}  // namespace qel
