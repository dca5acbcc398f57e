// Lines far over the 4 KiB cut, and rules whose search gives up: the scrubber fails closed. A secret
// near the start of a line of any length is gone in every pipeline; a pattern out of backtracking
// stack redacts the text it was given instead of passing it as clean.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Diagnostics/Scrubber.h"
#include "Diagnostics/ScrubberLineWindow.h"
#include "Diagnostics/ScrubberFastScan.h"
#include "Diagnostics/ScrubberRules.h"
#include "Diagnostics/ScrubberTestSupport.h"
#include "Diagnostics/ScrubberUrlSanitizer.h"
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
// the single-line scrub redacts the line instead of passing it unchanged. The figures are where ICU's
// default stack gives out for these patterns (about 100 000 characters for URLs, 77 000 for cookies).
TEST(ScrubberLongLines, ARuleThatGivesUpFailsClosed) {
    const std::string url = "GET https://user:" + std::string(kLongLinePassword) + "@10.0.0.5:8443/p?q=" + std::string(100'000, 'a');
    const std::string cookie = "Cookie: session=" + std::string(kLongLineSessionId) + "; theme=" + std::string(80 * 1024, 'a');
    for (const std::string& line : {url, cookie}) {
        const auto features = DiagnosticsScrubberFastScan::scanUTF8(line);
        EXPECT_THROW(
            {
                auto sanitized = DiagnosticsScrubberURLSanitizer::apply(line, features, 0);
                (void)Rules::applyPassD(std::move(sanitized.text), features, sanitized.hits);
            },
            text::RegexSearchFailed);
        // Without the cut the whole line goes to the rules: it becomes the placeholder, one hit.
        EXPECT_EQ(Rules::scrubSingleLine(line, kNone, false), (Rules::Scrubbed{std::string(Window::kUnscannedLine), 1}));
    }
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
