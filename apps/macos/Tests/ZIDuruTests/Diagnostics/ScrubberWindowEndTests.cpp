// The end of the window a long line is read in: nothing from past the line's kept bytes (the 4 KiB
// cut) reaches the output, however much the rules shorten the text before it, so a secret placed
// near the window's end, with its closing quote past it, never slides into what is kept; what the
// window's scrub took out of the kept bytes goes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "Diagnostics/Scrubber/Pipelines/Scrubber.h"
#include "Diagnostics/Scrubber/Readings/ScrubberLineWindow.h"
#include "Diagnostics/Scrubber/Rules/ScrubberRules.h"
#include "Diagnostics/ScrubberTestSupport.h"

namespace qel {
namespace {

namespace DS = DiagnosticsScrubber;
namespace Rules = DiagnosticsScrubberRules;
namespace Window = DiagnosticsScrubberLineWindow;
using scrubber_test::kNone;

constexpr std::string_view kWindowEndSecret = "Pw7qZx3Kv9Lm2R";

// Text before the window's end that the rules shorten: URLs, addresses, the user's name.
struct Shrinker {
    const char* name;
    std::string unit;
};

const std::vector<Shrinker>& shrinkers() {
    static const std::vector<Shrinker> all = {
        {"URLs", "see https://files.example.net/v1/" + std::string(400, 'q') + " "},
        {"addresses", "mail bob.smith.the.third.of.that.name@mail.example.org "},
        {"user names", "by christopherson-smith "},
        {"quoted pairs", "token=\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\" "},
    };
    return all;
}

const DS::EnvironmentAnchors& windowEndAnchors() {
    static const DS::EnvironmentAnchors anchors({}, {}, {"christopherson-smith"}, {});
    return anchors;
}

// A line of `bytes` with the shrinking text up to `secretAt`, then a quoted password whose closing
// quote lies far past the window, then more text.
std::string windowEndLine(const Shrinker& shrinker, std::size_t secretAt, std::size_t bytes) {
    std::string line;
    while (line.size() + shrinker.unit.size() <= secretAt) line += shrinker.unit;
    line += std::string(secretAt - line.size(), 'c');
    line += " password=\"" + std::string(kWindowEndSecret) + " see https://x.example.com/a?b=1 ";
    while (line.size() < bytes) line += "more words here ";
    return line + "\" end";
}

std::vector<std::size_t> windowEndPlacements() {
    std::vector<std::size_t> at;
    for (std::size_t near = Window::kWindowBytes - 200; near < Window::kWindowBytes + 40; near += 7) at.push_back(near);
    for (std::size_t early : {std::size_t{3000}, std::size_t{4060}, std::size_t{4070}, std::size_t{8000}}) at.push_back(early);
    return at;
}

// Whether `out` is `scrub` with runs of it withheld: its parts between withheld runs' placeholders stand
// in `scrub` in order, the first at its start.
bool isScrubWithRunsWithheld(std::string_view out, std::string_view scrub) {
    constexpr std::string_view kWithheld = "<redacted>";
    std::size_t from = 0;
    for (std::size_t at = 0;;) {
        const std::size_t next = std::min(out.find(kWithheld, at), out.size());
        const std::string_view part = out.substr(at, next - at);
        const std::size_t found = scrub.find(part, from);
        if (found == std::string_view::npos || (at == 0 && found != 0)) return false;
        from = found + part.size();
        if (next == out.size()) return true;
        at = next + kWithheld.size();
    }
}

// The invariant itself: the output, without the cut's suffix, is what the rules make of the kept bytes
// alone, but for runs the window's scrub took out.
TEST(ScrubberWindowEnd, OutputIsTheKeptBytesScrub) {
    for (const Shrinker& shrinker : shrinkers()) {
        for (std::size_t at : windowEndPlacements()) {
            const std::string line = windowEndLine(shrinker, at, 36'000);
            const Rules::Scrubbed out = Rules::scrubSingleLine(line, windowEndAnchors(), true);
            ASSERT_TRUE(out.text.ends_with(Rules::kLineCapSuffix)) << shrinker.name << " at " << at;
            const std::string shown = out.text.substr(0, out.text.size() - Rules::kLineCapSuffix.size());
            const std::string kept = Rules::truncateUTF8(line, Rules::kLineCapPrefixBytes, "");
            const std::string keptScrub = Rules::scrubSingleLine(kept, windowEndAnchors(), false).text;
            EXPECT_TRUE(isScrubWithRunsWithheld(shown, keptScrub)) << shrinker.name << " at " << at << ": " << shown.substr(shown.size() - 80);
            EXPECT_EQ(out.text.find(kWindowEndSecret.substr(0, 8)), std::string::npos) << shrinker.name << " at " << at;
        }
    }
}

TEST(ScrubberWindowEnd, NoPieceOfASecretAtTheWindowEndInAnyPipeline) {
    for (const Shrinker& shrinker : shrinkers()) {
        for (std::size_t at : windowEndPlacements()) {
            const std::string line = windowEndLine(shrinker, at, 36'000);
            for (const scrubber_test::Pipeline& pipeline : scrubber_test::everyPipeline()) {
                const std::string out = pipeline.run(line);
                for (std::size_t from = 0; from + 8 <= kWindowEndSecret.size(); ++from) {
                    EXPECT_EQ(out.find(kWindowEndSecret.substr(from, 8)), std::string::npos)
                        << shrinker.name << " at " << at << ", " << pipeline.name;
                }
            }
        }
    }
}

// The same secret within the kept bytes, or straddling the cut, goes whole.
TEST(ScrubberWindowEnd, AQuotedValueThatOutrunsTheCutGoesWhole) {
    for (std::size_t at : {std::size_t{100}, std::size_t{4000}, std::size_t{4070}}) {
        const std::string line = std::string(at, 'c') + " password=\"" + std::string(kWindowEndSecret) + " " + std::string(20'000, 'w') + "\"";
        const std::string out = Rules::scrubSingleLine(line, kNone, true).text;
        EXPECT_EQ(out.find(kWindowEndSecret.substr(0, 4)), std::string::npos) << at;
        EXPECT_TRUE(out.ends_with(Rules::kLineCapSuffix)) << at;
        EXPECT_LE(out.size(), Rules::kLineCapBytes) << at;
    }
    // A short value is kept up to the cut and the text before it stays readable.
    const std::string before = std::string(4000, 'c') + " password=\"" + std::string(kWindowEndSecret) + "\" ";
    const std::string out = Rules::scrubSingleLine(before + std::string(10'000, 'w'), kNone, true).text;
    EXPECT_TRUE(out.starts_with(std::string(4000, 'c') + " password=\"<redacted>\" www")) << out.substr(3990, 60);
}

}  // namespace
}  // namespace qel
