// Lines far over the 4 KiB cut, and rules whose search gives up: the scrubber fails closed. A secret
// near the start of a line of any length is gone in every pipeline; a pattern out of backtracking
// stack redacts the text it was given instead of passing it as clean.

#include <gtest/gtest.h>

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
