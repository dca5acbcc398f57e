// Lines far over the 4 KiB cut, and rules whose search gives up: the scrubber fails closed. A secret
// near the start of a line of any length is gone in every pipeline; a pattern out of backtracking
// stack redacts the text it was given instead of passing it as clean.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Diagnostics/Scrubber/Pipelines/Scrubber.h"
#include "Diagnostics/Scrubber/Readings/ScrubberLineWindow.h"
#include "Diagnostics/Scrubber/Rules/ScrubberFastScan.h"
#include "Diagnostics/Scrubber/Rules/ScrubberRules.h"
#include "Diagnostics/Scrubber/Rules/ScrubberUrlSanitizer.h"
#include "Diagnostics/Scrubber/Sequences/ScrubberTerminalEscapes.h"
#include "Diagnostics/ScrubberSequenceProperty.h"
#include "Diagnostics/ScrubberTestSupport.h"
#include "platform/text/Regex.h"

namespace qel {
namespace {

namespace DS = DiagnosticsScrubber;
namespace Rules = DiagnosticsScrubberRules;
namespace Window = DiagnosticsScrubberLineWindow;
using scrubber_test::kNone;

constexpr std::string_view kLongLinePassword = "hunter2Secret";
constexpr std::string_view kLongLineSessionId = "s3ss10nIdQ8vX2";
constexpr std::string_view kLongLineBearerToken = "tok3nXk9pQ2mZ7vR4";
constexpr std::string_view kLongLineKeyBody = "Xk9pQ2mZ7vR4tL8wB3nY6cH1";

struct LongLinePlant {
    const char* name;
    std::string lead;                  // what starts the line; the filler follows it directly
    std::vector<std::string> needles;  // what must not come out
};

std::vector<LongLinePlant> longLinePlants() {
    return {
        {"URL with password", "GET https://user:" + std::string(kLongLinePassword) + "@10.0.0.5:8443/p?q=",
         {std::string(kLongLinePassword), "10.0.0.5"}},
        {"cookie header", "Cookie: theme=dark; session=" + std::string(kLongLineSessionId) + "; ", {std::string(kLongLineSessionId)}},
        {"bearer token", "Authorization: Bearer " + std::string(kLongLineBearerToken), {std::string(kLongLineBearerToken)}},
        {"issued key", "key sk-proj-" + std::string(kLongLineKeyBody), {std::string(kLongLineKeyBody)}},
        {"key-value password", "login password=" + std::string(kLongLinePassword) + " ", {std::string(kLongLinePassword)}},
    };
}

struct LongLineFiller {
    const char* name;
    std::string unit;  // repeated to the line's length
};

const LongLineFiller kLongLineFillers[] = {
    {"letters glued to the secret", "a"},
    {"words", "lorem ipsum dolor "},
};

std::string longLineOf(const std::string& lead, const LongLineFiller& filler, std::size_t bytes) {
    std::string line = lead;
    line.reserve(bytes + filler.unit.size());
    while (line.size() < bytes) line += filler.unit;
    return line;
}

// Every way a line reaches the rules: a file of each kind, free text and an inline summary.
struct LongLinePipeline {
    const char* name;
    std::function<std::string(const std::string& line)> run;
};

const std::vector<LongLinePipeline>& longLinePipelines() {
    static const std::vector<LongLinePipeline> all = {
        {"plain text", [](const std::string& line) { return scrubber_test::text(line + "\n").bytes; }},
        {"JSON lines, raw line", [](const std::string& line) { return scrubber_test::lines(line + "\n").bytes; }},
        {"JSON lines, object", [](const std::string& line) { return scrubber_test::lines("{\"msg\":\"" + line + "\"}\n").bytes; }},
        {"JSON document", [](const std::string& line) { return scrubber_test::doc("{\"msg\":\"" + line + "\"}").bytes; }},
        {"scrubText", [](const std::string& line) { return DS::scrubText(line, kNone).text; }},
        {"scrubInlineSummary", [](const std::string& line) { return DS::scrubInlineSummary(line, 512, kNone); }},
    };
    return all;
}

TEST(ScrubberLongLines, NoSecretNearTheStartSurvivesInAnyPipeline) {
    for (const std::size_t bytes : {std::size_t{100'000}, std::size_t{1} << 20, std::size_t{4} << 20}) {
        for (const LongLinePlant& lead : longLinePlants()) {
            for (const LongLineFiller& filler : kLongLineFillers) {
                const std::string line = longLineOf(lead.lead, filler, bytes);
                for (const LongLinePipeline& pipeline : longLinePipelines()) {
                    const std::string out = pipeline.run(line);
                    for (const std::string& needle : lead.needles) {
                        EXPECT_EQ(out.find(needle), std::string::npos)
                            << lead.name << ", " << filler.name << ", " << bytes << " bytes, " << pipeline.name << ": "
                            << out.substr(0, 200);
                    }
                    EXPECT_LE(out.size(), 4096u + 64) << lead.name << ", " << pipeline.name;
                }
            }
        }
    }
}

// A pattern that saves state per character runs out of stack on long text; the rule reports it, and
// the single-line scrub redacts the line instead of passing it unchanged. The figure is where ICU's
// default stack gives out for the URL pattern (about 100 000 characters). The cookie header's value is
// read a run at a time, so a value of 80 KiB is read, not given up on.
TEST(ScrubberLongLines, ARuleThatGivesUpFailsClosed) {
    const std::string url = "GET https://user:" + std::string(kLongLinePassword) + "@10.0.0.5:8443/p?q=" + std::string(100'000, 'a');
    const std::string cookie = "Cookie: session=" + std::string(kLongLineSessionId) + "; theme=" + std::string(80 * 1024, 'a');
    const Rules::Scrubbed cookieRead = Rules::scrubSingleLine(cookie, kNone, false);
    EXPECT_TRUE(cookieRead.text.starts_with("Cookie: <redacted>")) << cookieRead.text.substr(0, 100);
    EXPECT_EQ(cookieRead.text.find(kLongLineSessionId), std::string::npos);
    const auto features = DiagnosticsScrubberFastScan::scanUTF8(url);
    EXPECT_THROW(
        {
            auto sanitized = DiagnosticsScrubberURLSanitizer::apply(url, features, 0);
            (void)Rules::applyPassD(std::move(sanitized.text), features, sanitized.hits);
        },
        text::RegexSearchFailed);
    // Without the cut the whole line goes to the rules: it becomes the placeholder, one hit.
    EXPECT_EQ(Rules::scrubSingleLine(url, kNone, false), (Rules::Scrubbed{std::string(Window::kUnscannedLine), 1}));
    // A window that takes in the whole line meets the same failure: the line is cut first, then scrubbed.
    const Rules::Scrubbed cutFirst = Window::scrubLongLine(url, kNone, url.size());
    EXPECT_TRUE(cutFirst.text.starts_with("GET https://<redacted")) << cutFirst.text.substr(0, 100);
    EXPECT_EQ(cutFirst.text.find(kLongLinePassword), std::string::npos);
    EXPECT_LE(cutFirst.text.size(), Rules::kLineCapBytes);
    EXPECT_GE(cutFirst.hits, 2);  // the URL, and the search that gave up
    // With the cut, only the window meets the rules: the URL goes, the request stays readable.
    const Rules::Scrubbed windowed = Rules::scrubSingleLine(url, kNone, true);
    EXPECT_EQ(windowed.text, "GET https://<redacted>@<redacted-host>/<redacted-path>?<redacted>" + std::string(Rules::kLineCapSuffix));
    EXPECT_EQ(windowed.hits, 1);
}

// What lies past the window never reaches the rules or the output, however much the scrub shortened
// the window's text.
TEST(ScrubberLongLines, TextPastTheWindowNeverComesOut) {
    const std::string lead = "GET https://h.example/v1/x?q=" + std::string(Window::kWindowBytes, 'a');
    const Rules::Scrubbed out = Rules::scrubSingleLine(lead + " after the window " + std::string(50'000, 'b'), kNone, true);
    EXPECT_EQ(out.text, "GET https://<redacted-host>/v1/<redacted-path>?<redacted>" + std::string(Rules::kLineCapSuffix));
    for (const char* after : {" password=hunter2Secret", " mail bob.smith@example.com", " x"}) {
        EXPECT_EQ(Rules::scrubSingleLine(lead + after + std::string(50'000, 'b'), kNone, true), out) << after;
    }
}

// The window's end may cut a secret short of what its rule needs ("password=Hq7" has too short a
// value, "bobqz.smith@exam" no domain). When the scrub shortened the window so much that the kept
// bytes reach that far, only what the scrub of the kept bytes agrees with stays.
TEST(ScrubberLongLines, ASecretCutByTheWindowEndDoesNotReachTheKeptBytes) {
    // URLs that shrink to a fifth of their length fill the window up to its last 600 bytes.
    std::string urls;
    while (urls.size() < Window::kWindowBytes - 600) urls += "https://h.example/v1/" + std::string(200, 'q') + " ";
    const struct {
        std::string lead;
        std::string secret;
    } cases[] = {
        {"password=", "Hq7Zx2Wv9K"},
        {"mail ", "bobqz.smith@example.com"},
        {"Bearer ", "Tq8Xk9pQ2mZ7vR4"},
    };
    for (const auto& c : cases) {
        for (std::size_t kept = 2; kept < c.secret.size(); ++kept) {
            const std::string beforeCut = " " + c.lead + c.secret.substr(0, kept);
            const std::string pad(Window::kWindowBytes - urls.size() - beforeCut.size(), 'c');
            const std::string line = urls + pad + beforeCut + c.secret.substr(kept) + " " + std::string(20'000, 'z');
            const std::string out = Rules::scrubSingleLine(line, kNone, true).text;
            EXPECT_EQ(out.find(c.secret.substr(0, kept)), std::string::npos) << c.lead << c.secret << " cut after " << kept;
            EXPECT_TRUE(out.starts_with("https://<redacted-host>/v1/<redacted-path> https://")) << out.substr(0, 100);
        }
    }
}

}  // namespace
}  // namespace qel

namespace qel {
namespace {

// A secret the cut splits leaves a piece in the kept bytes that its rule may not know for one
// ("password=Hq7", "bobqz.smith@exam"): the window's scrub sees it whole, and what it took out goes
// from what is kept, wherever the cut falls in the secret, with or without sequences before it.
TEST(ScrubberLongLines, ASecretTheCutSplitsGoes) {
    const struct {
        std::string lead;
        std::string secret;
    } cases[] = {
        {"password=", "Hq7Zx2Wv9K"},
        {"mail ", "bobqz.smith@example.com"},
        {"Authorization: Bearer ", "Tq8Xk9pQ2mZ7vR4"},
        {"key ", "sk-proj-Kb4xQ9ZWm2RzT7vLp3Nc8YhJ"},
    };
    for (const std::string& before : {std::string("words "), std::string("\x1b[1mwords\x1b[0m ")}) {
        for (const auto& c : cases) {
            for (std::size_t kept = 2; kept < c.secret.size(); ++kept) {
                const std::string lead = " " + c.lead + c.secret.substr(0, kept);
                std::string line;
                while (line.size() + before.size() + lead.size() <= Rules::kLineCapPrefixBytes) line += before;
                line += std::string(Rules::kLineCapPrefixBytes - line.size() - lead.size(), 'c');
                line += lead + c.secret.substr(kept) + " " + std::string(2'000, 'z');
                const std::string out = Rules::scrubSingleLine(line, kNone, true).text;
                EXPECT_EQ(out.find(c.secret.substr(0, kept)), std::string::npos) << c.lead << c.secret << " cut after " << kept << ": " << out.substr(out.size() - 80);
                EXPECT_TRUE(out.starts_with(before + before)) << out.substr(0, 80);
            }
        }
    }
}

// The same whatever the text before the secret holds: runs the scrub takes out one after another
// (addresses, URLs it shortens, tokens), which leave nothing of the text in place for a long stretch
// before the cut, or plain words. No piece of what the cut keeps of the secret comes out, wherever the cut
// falls in it.
TEST(ScrubberLongLines, ASecretTheCutSplitsGoesWhateverTheLineHolds) {
    const std::string fillers[] = {
        "ann.lee@example.com ",
        "https://h.example/v1/" + std::string(40, 'q') + " ",
        "see https://bob:pw@h.example/a?b=c and ",
        "Bearer abcdefgh12 https://h.example/a?b=c ",
        "lorem ipsum dolor ",
    };
    const struct {
        std::string lead;
        std::string secret;
    } cases[] = {
        {"", "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4ifQ.Jq5sW8eR2tY6uI9oP3aSdKfLgHj"},
        {"password=", "Hq7Zx2Wv9KpLm4Rt"},
        {"Authorization: Bearer ", "Tq8Xk9pQ2mZ7vR4wL6"},
        {"key ", "sk-proj-Kb4xQ9ZWm2RzT7vLp3Nc8YhJ"},
    };
    for (const std::string& filler : fillers) {
        for (const auto& c : cases) {
            for (std::size_t kept = 8; kept < c.secret.size(); kept += 3) {
                const std::string lead = " " + c.lead + c.secret.substr(0, kept);
                std::string line;
                while (line.size() + filler.size() + lead.size() <= Rules::kLineCapPrefixBytes) line += filler;
                line += std::string(Rules::kLineCapPrefixBytes - line.size() - lead.size(), ' ');
                line += lead + c.secret.substr(kept) + " " + std::string(100, 'z');
                const std::string out = Rules::scrubSingleLine(line, kNone, true).text;
                for (std::size_t at = 0; at + 8 <= kept; ++at) {
                    ASSERT_EQ(out.find(c.secret.substr(at, 8)), std::string::npos)
                        << filler << "/ " << c.lead << c.secret << " cut after " << kept << ": " << out.substr(out.size() - 120);
                }
            }
        }
    }
}

// A web token the cut splits, whose copy stands across the window's end: the window's end cuts the copy
// as the cut cuts the first, so the copy's first pieces still stand in the window's scrub, but not where
// the first token stood. No piece of the token stays, wherever the cut and the window's end fall in the
// two (and with a written line break before the copy, where a key may start).
TEST(ScrubberLongLines, ASecretCutByBothEndsGoesWherever) {
    const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIn0.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c";
    const std::size_t windowEnd = DiagnosticsScrubberLineWindow::kWindowBytes;
    const auto cut = static_cast<std::size_t>(Rules::kLineCapPrefixBytes);
    int placements = 0;
    for (const std::string_view before : {std::string_view(" "), std::string_view(R"( x\n)")}) {
        for (const std::size_t keptOfFirst : {9, 12, 20, 21, 24, 30, 40, 60}) {
            for (const std::size_t keptOfCopy : {9, 12, 20, 21, 24, 30, 45, 60, 80, 100}) {
                if (keptOfCopy < keptOfFirst && keptOfCopy != 9) continue;
                std::string line = "token " + std::string(cut - keptOfFirst - 7, 'w') + " " + jwt + " ";
                line += std::string(windowEnd - keptOfCopy - line.size() - before.size(), 'v') + std::string(before) + jwt + " " + std::string(2'000, 'z');
                ASSERT_EQ(line.substr(cut - keptOfFirst, 3), "eyJ");
                ASSERT_EQ(line.substr(windowEnd - keptOfCopy, 3), "eyJ");
                ++placements;
                const std::string out = Rules::scrubSingleLine(line, kNone, true).text;
                for (std::size_t at = 0; at + 8 <= keptOfFirst; ++at) {
                    EXPECT_EQ(out.find(jwt.substr(at, 8)), std::string::npos)
                        << keptOfFirst << " of the first, " << keptOfCopy << " of the copy: " << out.substr(out.size() - 80);
                }
                EXPECT_TRUE(out.starts_with("token " + std::string(40, 'w'))) << out.substr(0, 80);
            }
        }
    }
    EXPECT_GE(placements, 40);
}

// A long line's window scrub may make a control string of text the line shows (an escape that kept
// ESC "]8;;" from opening one goes with a value it redacts), as its kept bytes' scrub does: a terminal
// hides that text, but the file still holds it, and the two scrubs are compared with it. The kept text
// stays; only the value goes.
TEST(ScrubberLongLines, TextAStringOfTheWindowsScrubHoldsIsNotWithheld) {
    const std::string esc = "\x1b";
    const std::string made = esc + "]8;;;https://h. " + esc + "[password=Pw7qZx3Kv9Lm2R" + esc + "[1Kexample/docs uxk nhttps://h.example/docs\x07the";
    for (const std::size_t at : {std::size_t{0}, std::size_t{1'000}, std::size_t{3'900}}) {
        const std::string line = std::string(at, 'w') + " " + made + " " + std::string(20'000, 'z');
        const std::string out = Rules::scrubSingleLine(line, kNone, true).text;
        const std::string keptScrub = Rules::scrubSingleLine(Rules::truncateUTF8(line, Rules::kLineCapPrefixBytes, ""), kNone, false).text;
        EXPECT_EQ(out.find("Pw7qZx3Kv9Lm2R"), std::string::npos) << at;
        EXPECT_NE(keptScrub.find("uxk nhttps"), std::string::npos) << at;
        EXPECT_NE(out.find("uxk nhttps"), std::string::npos) << at << ": " << scrubber_test::shownAround(out, at, 200);
    }
}

// Lines over the cut made of a few units (secrets of every kind, words, paths) with sequences of every
// form between and inside them, the units repeated far past the cut.
class RepeatedUnits {
public:
    explicit RepeatedUnits(std::uint32_t seed) : random_(seed) {}

    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

    std::string unit() {
        static constexpr std::string_view kUnits[] = {
            "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.Jq5sW8eR2tY6uI9oP3aS", "password=Pw7qZx3Kv9Lm2R", "Authorization: Bearer Tq8Xk9pQ2mZ7vR4wL6",
            "key sk-proj-Kb4xQ9ZWm2RzT7vLp3Nc8YhJ", "/Users/annabel/src/app", R"(C:\Users\annabel\AppData)", "mail bob.smith@example.org",
            "https://h.example.com/v2/items?code=SplxlOBeZQQYbYS6WxSbIA", "ok", "took 12 ms", "status=200", "Cookie: session=S3ss10nQ8vX2k",
            "AKIAQ9ZWM2RZT7VLP3NC", "lorem ipsum dolor",
        };
        std::string out(kUnits[pick(std::size(kUnits))]);
        // Sequences inside the unit, at random places.
        for (std::size_t n = pick(3); n > 0; --n) {
            const std::string sequence = scrubber_test::grammarSequence(static_cast<std::uint8_t>(pick(256)), static_cast<std::uint8_t>(pick(256)), pick(2) != 0);
            const std::size_t at = pick(out.size() + 1);
            if (scrubber_test::insertable(out, at, sequence)) out.insert(at, sequence);
        }
        return out;
    }

    // A line of `bytes` or more: a few units, each followed by a blank, repeated.
    std::string line(std::size_t bytes) {
        std::vector<std::string> units;
        for (std::size_t n = 1 + pick(4); n > 0; --n) units.push_back(unit());
        std::string out;
        while (out.size() < bytes) {
            for (const std::string& u : units) out += u + (pick(4) == 0 ? "\t" : " ");
        }
        return out;
    }

private:
    std::mt19937 random_;
};

// A line keeps what its window holds: the scrubbed line shows all that the scrub of its kept bytes alone
// shows but for the end, where a secret the cut splits may stand; the units repeat past the cut, so what
// the window's scrub reads differently lies there too.
TEST(ScrubberLongLines, ALineKeepsWhatItsKeptBytesShow) {
    RepeatedUnits g(6);
    constexpr int kLines = 100;
    // A unit and its sequences, twice over: what the end of the kept bytes may lose.
    constexpr std::size_t kEndBytes = 600;
    int shrunk = 0;
    for (int i = 0; i < kLines; ++i) {
        const std::string line = g.line(Rules::kLineCapBytes + 100 + g.pick(4'000));
        const Rules::Scrubbed out = Rules::scrubSingleLine(line, kNone, true);
        ASSERT_TRUE(out.text.ends_with(Rules::kLineCapSuffix)) << i << ": " << out.text.substr(0, 200);
        const std::string kept = Rules::truncateUTF8(line, Rules::kLineCapPrefixBytes, "");
        // As capped: a scrub may lengthen the kept bytes.
        const std::string keptScrub = Rules::truncateUTF8(Rules::scrubSingleLine(kept, kNone, false).text, Rules::kLineCapPrefixBytes, "");
        const std::string keptShown = scrubber_test::withoutSequences(keptScrub);
        const std::string shown = scrubber_test::withoutSequences(out.text.substr(0, out.text.size() - Rules::kLineCapSuffix.size()));
        if (shown.size() + kEndBytes < keptShown.size() && shrunk++ < 3) {
            ADD_FAILURE() << "line " << i << " shows " << shown.size() << " of " << keptShown.size() << " bytes\n  line: "
                          << scrubber_test::shownAround(line, 0, 600) << "\n  out:  " << scrubber_test::shownAround(out.text, 0, 600)
                          << "\n  kept: " << scrubber_test::shownAround(keptShown, 0, 600);
        }
    }
    EXPECT_EQ(shrunk, 0);
}

}  // namespace
}  // namespace qel

namespace qel {
namespace {

// Lines over the cut dense with what the scrub takes out (addresses, URLs, keys, tokens, pairs, home
// folders), each with values of its own, among ordinary words, with or without sequences inside the
// units; each unit followed by a blank, a tab or, now and then, nothing.
class DenseLines {
public:
    explicit DenseLines(std::uint32_t seed) : random_(seed) {}

    // The engine's own numbers, so every standard library makes the same lines.
    std::size_t pick(std::size_t n) { return static_cast<std::size_t>(random_() % n); }

    static constexpr std::string_view kWords[] = {"request finished", "retrying", "status=200", "took 12 ms", "lorem ipsum dolor",
                                                  "GET /index",       "done",     "connected to server", "upload complete", "queue depth 4"};

    struct Line {
        std::string text;
        std::vector<std::size_t> starts;  // where each unit starts
    };

    // A line of `bytes` or more: `kinds` units (fewer kinds repeat more), the first a take-out, with
    // sequences inside them when `sequences`. Units stand apart by a blank or a tab, but two take-outs
    // now and then glued (a word glued to a secret may be read as part of it).
    Line line(std::size_t bytes, std::size_t kinds, bool sequences) {
        std::vector<std::string> units{takeOut()};
        for (std::size_t n = kinds; n > 1; --n) units.push_back(pick(3) == 0 ? std::string(kWords[pick(std::size(kWords))]) : takeOut());
        const auto isWord = [](std::string_view u) { return std::find(std::begin(kWords), std::end(kWords), u) != std::end(kWords); };
        Line out;
        bool lastWasWord = true;
        while (out.text.size() < bytes) {
            std::string u = units[pick(units.size())];
            const bool word = isWord(u);
            if (!out.text.empty()) out.text += (!word && !lastWasWord && pick(8) == 0) ? "" : pick(5) == 0 ? "\t" : " ";
            lastWasWord = word;
            for (std::size_t n = sequences ? pick(3) : 0; n > 0; --n) {
                const std::string sequence = scrubber_test::grammarSequence(static_cast<std::uint8_t>(pick(256)), static_cast<std::uint8_t>(pick(256)), pick(2) != 0);
                const std::size_t at = pick(u.size() + 1);
                if (scrubber_test::insertable(u, at, sequence)) u.insert(at, sequence);
            }
            out.starts.push_back(out.text.size());
            out.text += u;
        }
        return out;
    }

private:
    std::string value(std::size_t n, std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += alphabet[pick(alphabet.size())];
        return out;
    }

    std::string name() {
        static constexpr std::string_view kNames[] = {"annabel", "bob", "carol", "dmitri", "eve", "farah", "gus", "hana"};
        return std::string(kNames[pick(std::size(kNames))]);
    }

    std::string takeOut() {
        switch (pick(11)) {
            case 0: return name() + "." + name() + "@example.org";
            case 1: return "https://h.example.com/v2/items?code=" + value(22);
            case 2: return "https://" + name() + ":" + value(10) + "@h.example/a?b=c";
            case 3: return "password=" + value(16);
            case 4: return "Authorization: Bearer " + value(24);
            case 5: return "key sk-proj-" + value(28);
            case 6: return "AKIA" + value(16, "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");
            case 7: return "/Users/" + name() + "/src/app";
            case 8: return "eyJhbGciOiJIUzI1NiJ9.eyJ" + value(30) + "." + value(30);
            case 9: return "Cookie: session=" + value(18);
            default: return "token: " + value(20);
        }
    }

    std::mt19937 random_;
};

std::size_t occurrences(std::string_view text, std::string_view word) {
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// The ordinary words of a line over the cut that lie before the unit the cut falls in stay as the scrub
// of its kept bytes alone shows them, wherever the window's scrub reads that text as the kept bytes'
// scrub does: the cut reaches into its own unit only (a secret there may run on past the cut). Where the
// window's scrub reads the text before that unit another way (a reading that leaves a blank where a
// sequence stood, a word glued to a take-out), whether a run there belongs to a secret the cut splits is
// in doubt, and the line may lose it: such lines are not judged, and `judged` counts the others. Answers
// a description of each line that lost a word.
std::vector<std::string> wordsLostBeforeTheCut(DenseLines& g, int lines, bool sequences, int& judged) {
    std::vector<std::string> lost;
    const auto cut = static_cast<std::size_t>(Rules::kLineCapPrefixBytes);
    for (int i = 0; i < lines; ++i) {
        const DenseLines::Line line = g.line(Rules::kLineCapBytes + 100 + g.pick(16'000), 1 + g.pick(6), sequences);
        std::size_t reach = 0;  // where the unit the cut falls in starts
        for (const std::size_t start : line.starts) {
            if (start < cut) reach = start;
        }
        const auto shownScrub = [](std::string_view text) { return scrubber_test::withoutSequences(Rules::scrubSingleLine(std::string(text), kNone, false).text); };
        const std::string kept = Rules::truncateUTF8(line.text, Rules::kLineCapPrefixBytes, "");
        // As capped: a scrub may lengthen the kept bytes.
        const std::string keptShown = scrubber_test::withoutSequences(
            Rules::truncateUTF8(Rules::scrubSingleLine(kept, kNone, false).text, Rules::kLineCapPrefixBytes, ""));
        const std::string before = shownScrub(line.text.substr(0, reach));
        if (!keptShown.starts_with(before) || !shownScrub(Rules::truncateUTF8(line.text, Window::kWindowBytes, "")).starts_with(before)) continue;
        ++judged;
        const std::string shown = scrubber_test::withoutSequences(Rules::scrubSingleLine(line.text, kNone, true).text);
        for (const std::string_view word : DenseLines::kWords) {
            // The word's copies the cut's unit holds may go with it, and so may one that ends within a
            // piece's length of that unit (the scrubs are compared by pieces).
            const std::string beforeShown = scrubber_test::withoutSequences(kept.substr(0, reach));
            const std::size_t near = std::min(beforeShown.size(), ScrubberTerminalEscapes::kPieceBytes - 1 + word.size() - 1);
            const std::size_t inReach = occurrences(beforeShown.substr(beforeShown.size() - near) + scrubber_test::withoutSequences(kept.substr(reach)), word);
            const std::size_t shownAlone = occurrences(keptShown, word);
            if (occurrences(shown, word) + inReach < shownAlone) {
                std::size_t parted = 0;
                while (parted < shown.size() && parted < keptShown.size() && shown[parted] == keptShown[parted]) ++parted;
                lost.push_back("line " + std::to_string(i) + " loses \"" + std::string(word) + "\"\n  out:        " +
                               scrubber_test::shownAround(shown, parted, 200) + "\n  kept alone: " + scrubber_test::shownAround(keptShown, parted, 200));
                break;
            }
        }
    }
    return lost;
}

// Lines whose scrubs the window's comparison may misplace: a secret's value that stands again where no
// rule takes it (bare, or in the next line's text past the cut), so that a placement that followed the
// secret's pieces there would leave the words between as if the window's scrub took them out. Each line
// is blanks with texts at places from the cut; the cut splits the last secret. What the line keeps before
// the cut's unit stays, and no piece the cut leaves of that secret comes out.
TEST(ScrubberLongLines, WordsBeforeTheCutsUnitStayWhereverTheSecretStandsAgain) {
    const std::string value = "C5aobeQ0DFaMEQ8NHoqW";
    const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJ9EW2iQpVenSXh3TDOKBUV6RDMjqXK3.OCxBEO1lI7WQ1aA80Kheu6f5i7pjBc";
    const std::string otherJwt = "eyJhbGciOiJIUzI1NiJ9.eyJwIeOird3fy1EsdmRe2mmhU5xE68gLd.M1nWvP5ay9ytzzSAbmji2ZYXyPGnKq";
    struct Placed {
        std::ptrdiff_t fromCut;
        std::string text;
    };
    const struct {
        const char* name;
        std::size_t bytes;
        std::vector<Placed> texts;
        std::string stays;   // before the cut's unit
        std::string secret;  // the one the cut splits
    } cases[] = {
        {"a value again, bare", 5'020, {{-948, "token: " + value}, {-827, value}, {-32, "lorem ipsum dolor token: " + value}},
         "lorem ipsum dolor token:", value},
        {"a token's start again past the cut", 4'246, {{-118, jwt}, {-32, "token:"}, {-4, otherJwt}, {129, jwt.substr(0, 40)}}, "token:", otherJwt},
    };
    const auto cut = static_cast<std::ptrdiff_t>(Rules::kLineCapPrefixBytes);
    for (const auto& c : cases) {
        std::string line(c.bytes, ' ');
        for (const Placed& t : c.texts) line.replace(static_cast<std::size_t>(cut + t.fromCut), t.text.size(), t.text);
        const std::string out = Rules::scrubSingleLine(line, kNone, true).text;
        const std::size_t stays = out.rfind(c.stays);
        ASSERT_NE(stays, std::string::npos) << c.name << ": " << scrubber_test::shownAround(out, out.size(), 200);
        // What the cut leaves of the secret (a copy before it may stand where no rule takes it).
        const std::size_t secretAt = line.rfind(c.secret.substr(0, 4), static_cast<std::size_t>(cut));
        const std::string keptOfSecret = c.secret.substr(0, static_cast<std::size_t>(cut) - secretAt);
        EXPECT_EQ(out.find(keptOfSecret, stays), std::string::npos) << c.name << ": " << scrubber_test::shownAround(out, out.size(), 200);
    }
}

TEST(ScrubberLongLines, OrdinaryWordsBeforeTheCutsUnitStay) {
    for (const bool sequences : {false, true}) {
        DenseLines g(sequences ? 93 : 85);
        int judged = 0;
        const std::vector<std::string> lost = wordsLostBeforeTheCut(g, 200, sequences, judged);
        for (std::size_t i = 0; i < lost.size() && i < 3; ++i) ADD_FAILURE() << (sequences ? "with sequences: " : "") << lost[i];
        EXPECT_EQ(lost.size(), 0u) << (sequences ? "with sequences, " : "without sequences, ") << judged << " lines judged";
        // Most lines are judged (about nine in ten without sequences, one in two with them): the
        // property does not pass by judging none.
        EXPECT_GE(judged, 50) << (sequences ? "with sequences" : "without sequences");
    }
}

}  // namespace
}  // namespace qel
