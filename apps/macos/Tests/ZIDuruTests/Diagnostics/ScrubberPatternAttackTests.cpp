// The lines an outside ReDoS analyzer builds against the scrubber's patterns (its attack strings, pumped),
// the lines of blanks after an authorization scheme that once cost seconds, and the lines dense in the
// places where code tries a pattern, read through every entry point: each costs no more units per byte
// than an ordinary line may, and no line of blanks is failed whole, also with a backtracking stack far
// smaller than a saved state a blank would need.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Diagnostics/Scrubber/Readings/ScrubberLineWindow.h"
#include "Diagnostics/ScrubberPatternAttacks.h"
#include "Diagnostics/ScrubberTestSupport.h"
#include "platform/text/Regex.h"

namespace qel {
namespace {

// What one line may cost: the bound the cost tests hold every line to.
constexpr std::uint64_t kAttackUnitsPerByte = scrubber_test::kLineUnitsPerByte, kAttackUnitsPerLine = scrubber_test::kLineUnitsPerLine;
// The tests' small backtracking stack: a state saved a character overflows it within a few thousand.
constexpr std::size_t kSmallStackBytes = 256 * 1024;
constexpr std::size_t kAttackLineBytes[] = {1024, 4096, 16384};

using scrubber_test::PatternAttack;
using scrubber_test::pumped;
using scrubber_test::recordedAttacks;

struct AttackLine {
    std::string name;
    std::string line;
};

// The families of lines whose blank runs after a scheme word once cost the square of their length.
std::vector<AttackLine> schemeBlankLines() {
    std::vector<AttackLine> lines;
    for (const std::size_t bytes : kAttackLineBytes) {
        for (const scrubber_test::LineFamily& family : scrubber_test::kSchemeBlankFamilies) {
            lines.push_back({std::string(family.name) + ", " + std::to_string(bytes) + " bytes", family.make(bytes)});
        }
    }
    const std::string scheme(scrubber_test::kScheme);
    lines.push_back({"a scheme and 15,000 blanks", scheme + std::string(15'000, ' ')});
    lines.push_back({"a scheme and 15,000 blanks, then x", scheme + std::string(15'000, ' ') + "x"});
    return lines;
}

std::vector<AttackLine> attackLines() {
    std::vector<AttackLine> lines;
    for (const PatternAttack& attack : recordedAttacks(QEL_SOURCE_DIR)) {
        for (const std::size_t bytes : kAttackLineBytes) lines.push_back({attack.name + ", " + std::to_string(bytes) + " bytes", pumped(attack, bytes)});
    }
    for (const std::size_t bytes : kAttackLineBytes) {
        for (const scrubber_test::LineFamily& family : scrubber_test::kPlacesReadInCodeFamilies) {
            lines.push_back({std::string(family.name) + ", " + std::to_string(bytes) + " bytes", family.make(bytes)});
        }
    }
    return lines;
}

// The fixture reads, so the tests below do not pass on no lines, and each attack is one line.
TEST(ScrubberPatternAttacks, TheFixtureHoldsTheAnalyzersAttacks) {
    const std::vector<PatternAttack> attacks = recordedAttacks(QEL_SOURCE_DIR);
    ASSERT_FALSE(attacks.empty());
    for (const PatternAttack& attack : attacks) {
        EXPECT_FALSE(attack.pumps.empty()) << attack.name;
        for (const std::size_t bytes : kAttackLineBytes) {
            const std::string line = pumped(attack, bytes);
            EXPECT_LE(line.size(), bytes + 64) << attack.name;
            // A line end would cut the attack in two lines, each scrubbed apart: the pattern would not
            // meet the text it was built to search.
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << attack.name;
        }
    }
}

// Each line costs at most what the cost tests allow an ordinary line of its length, in every entry point.
TEST(ScrubberPatternAttacks, AttackLinesCostWhatAnOrdinaryLineMay) {
    std::vector<AttackLine> lines = attackLines();
    for (AttackLine& line : schemeBlankLines()) lines.push_back(std::move(line));
    for (const AttackLine& c : lines) {
        for (const scrubber_test::Pipeline& pipeline : scrubber_test::everyEntryPoint()) {
            std::uint64_t units = 0;
            {
                const text::WorkMeter meter;
                (void)pipeline.run(c.line);
                units = meter.units();
            }
            EXPECT_LE(units, kAttackUnitsPerByte * c.line.size() + kAttackUnitsPerLine)
                << pipeline.name << ", " << c.name << ": " << units / c.line.size() << " units a byte";
        }
    }
}

// With a backtracking stack far smaller than a saved state a blank needs, no line of blanks after a scheme
// is failed whole. (A URL still saves a state a character: one of thousands fails whole under this stack,
// and only past about 100,000 characters under the engine's own, where the line is then redacted whole.)
TEST(ScrubberPatternAttacks, SchemeBlankLinesAreReadWithASmallStack) {
    for (const AttackLine& c : schemeBlankLines()) {
        for (const scrubber_test::Pipeline& pipeline : scrubber_test::everyEntryPoint()) {
            const text::WorkMeter smallStack(kSmallStackBytes);
            const std::string out = pipeline.run(c.line);
            EXPECT_EQ(out.find(DiagnosticsScrubberLineWindow::kUnscannedLine), std::string::npos) << pipeline.name << ", " << c.name;
        }
    }
}

}  // namespace
}  // namespace qel
