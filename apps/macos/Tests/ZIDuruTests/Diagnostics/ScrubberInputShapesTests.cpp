// Inputs of any shape give an outcome or a status, never a crash or an unbounded run.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Diagnostics/Scrubber/Pipelines/Scrubber.h"
#include "Diagnostics/ScrubberTestSupport.h"

namespace qel {
namespace {

namespace DS = DiagnosticsScrubber;
using DS::ScrubKind;
using namespace std::chrono_literals;

// The log test below counts on "/Users/ann" being among these anchors.
const DS::EnvironmentAnchors kAnchors({"/Users/ann"}, {"/private/tmp/ann-t"}, {"ann"}, {"annbox"});

// The same size and seed give the same bytes. About three bytes in four come from JSON marks, line
// breaks and parts of UTF-8 characters, so that the text gets further into a parser than plain
// noise would; the rest take any value, NUL included.
std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out(size, '\0');
    const std::string common = "{}[]\":,\\/@.=-_ aZ09\n\r\xC3\xA9\xFF";
    for (char& c : out) c = (rng() % 4 == 0) ? static_cast<char>(rng() % 256) : common[rng() % common.size()];
    return out;
}

// Each input goes through all three kinds, whether or not it suits them. A file may be left out,
// but not with the exception reason.
TEST(ScrubberInputShapes, OutcomesForHostileFiles) {
    const std::string deepArray(100000, '[');
    std::string deepEmbedded = "1";
    // Each round escapes the text so far and wraps it as a string in nested arrays. The
    // backslashes before an inner quote go 1, 3, 7 and so on, up to 2047 for the innermost, so the
    // size grows fast with the number of rounds.
    for (int i = 0; i < 12; ++i) {
        std::string quoted;
        for (char c : deepEmbedded) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        deepEmbedded = "{\"a\":[[[[[[[[[[\"" + quoted + "\"]]]]]]]]]]}";
    }
    const struct {
        const char* name;
        std::string bytes;
    } inputs[] = {
        {"deep nesting", deepArray},
        {"deep nesting closed", deepArray + std::string(100000, ']')},
        {"JSON inside strings, twelve levels", deepEmbedded},
        {"huge numbers", "[1e999999,-1e999999,123456789012345678901234567890,18446744073709551616]"},
        {"invalid UTF-8", "{\"a\":\"\xC3\x28\xFF\"}\n\xF0\x9F\x98\n"},
        {"lone surrogate escape", "{\"a\":\"\\ud800\"}"},
        {"NUL bytes", std::string("{\"a\":\"x\0y\"}\n\0\0", 15)},
        {"1 MiB line", std::string(1 << 20, 'k') + "\n"},
        {"1 MiB of key-value pairs", [] {
             // The quote after "a" is escaped and the single quote finds a partner only in the
             // next repeat, so looking for closing quotes is hard work all through the text.
             std::string s;
             while (s.size() < (1u << 20)) s += "token=\"a\\\" password='b ";
             return s;
         }()},
        {"random bytes", randomBytes(1 << 20, 3)},
    };
    for (const auto& in : inputs) {
        for (ScrubKind kind : {ScrubKind::json, ScrubKind::jsonl, ScrubKind::plainText}) {
            const auto out = DS::scrubFile("f", in.bytes, kind, kAnchors, 600s);
            if (const auto* included = out.included()) {
                // The hash must be that of the bytes given out, not of the input.
                EXPECT_EQ(included->sha256, DS::sha256Hex(included->bytes)) << in.name;
                if (kind == ScrubKind::plainText) {
                    // The last line counts even with no line break: in "ab\ncd" the ends are 2 and
                    // 5, then `at` becomes 6 and the loop stops. The limit leaves out the break
                    // itself.
                    for (std::size_t at = 0, lf; at <= included->bytes.size(); at = lf + 1) {
                        lf = included->bytes.find('\n', at);
                        if (lf == std::string::npos) lf = included->bytes.size();
                        EXPECT_LE(lf - at, 4096u) << in.name;
                    }
                }
            } else {
                EXPECT_NE(out.omitted()->errorCode, ScrubberAbortReason::scrubberException) << in.name;
            }
        }
    }
}

TEST(ScrubberInputShapes, BudgetStopsALargeFile) {
    const std::string big = randomBytes(8u << 20, 9);
    for (ScrubKind kind : {ScrubKind::jsonl, ScrubKind::plainText}) {
        // Each clock reading advances 1 ms: a 50 ms budget ends after a bounded number of checks.
        scrubber_test::SteppingClock clock(1'000'000);
        const auto out = DS::scrubFile("f", big, kind, kAnchors, 50ms, {&clock, nullptr});
        ASSERT_TRUE(out.omitted());
        EXPECT_EQ(out.omitted()->errorCode, ScrubberAbortReason::cpuBudgetExceeded);
        // Fifty steps of 1 ms use up the budget, and the bound leaves a few readings to spare.
        // Time comes from the stepping clock, so the speed of the machine does not matter.
        EXPECT_LT(clock.reads(), 60u);
    }
    // A whole 8 MiB log goes through; the one dirty line in 64 is scrubbed.
    std::string log;
    for (int i = 0; log.size() < (8u << 20); ++i) {
        log += i % 64 == 0 ? "opened /Users/ann/notes.txt\n" : "panel shown after " + std::to_string(i) + " frames\n";
    }
    const auto eightMiB = DS::scrubFile("f", log, ScrubKind::plainText, kAnchors, 3600s);
    // An assertion that ends the test, because the next line reads through the pointer.
    ASSERT_TRUE(eightMiB.included());
    EXPECT_EQ(eightMiB.included()->bytes.find("/Users/ann"), std::string::npos);
}

// The secret stands both beside a key name or scheme word and, in the JSONL case, on a line that
// is not JSON with only "raw" before it. In the JSON case it is also inside a string deep in the
// tree.
TEST(ScrubberInputShapes, NoSecretSurvivesTheThreeKinds) {
    const std::string secret = "Xk9pQ2mZ7vR4tL8wB3nY6cH1dF5gJ0sA";
    const struct {
        ScrubKind kind;
        std::string bytes;
    } cases[] = {
        {ScrubKind::json, R"({"a":{"b":["x","token=)" + secret + R"("]},"clientSecret":")" + secret + "\"}"},
        {ScrubKind::jsonl, R"({"m":"Bearer )" + secret + "\"}\nraw " + secret + "\n"},
        {ScrubKind::plainText, "Authorization: Bearer " + secret + "\r\nx=" + secret},
    };
    for (const auto& c : cases) {
        const auto out = DS::scrubFile("f", c.bytes, c.kind, kAnchors, 60s);
        ASSERT_TRUE(out.included());
        EXPECT_EQ(out.included()->bytes.find(secret), std::string::npos) << out.included()->bytes;
        // The removal must be counted too, not only done.
        EXPECT_GT(out.included()->redactionHits, 0);
    }
}

}  // namespace
}  // namespace qel
