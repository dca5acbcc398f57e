#include <gtest/gtest.h>

#include <string>

#include "Diagnostics/Scrubber/Pipelines/Scrubber.h"
#include "Diagnostics/ScrubberTestSupport.h"

namespace qel {
namespace {

namespace DS = DiagnosticsScrubber;
using DS::ScrubbedFileOutcome;
using DS::ScrubKind;
using namespace std::chrono_literals;
using scrubber_test::TwoStepClock;

using scrubber_test::kNone;
constexpr std::string_view kEmptySha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

ScrubbedFileOutcome omitted(ScrubberAbortReason reason, std::int64_t ms = 0) {
    return {ScrubbedFileOutcome::Omitted{BundleFileStatus::omittedRedactionError, reason, ms}};
}

TEST(ScrubberEntryPoints, BudgetsAndCancellation) {
    const struct {
        const char* name;
        std::chrono::nanoseconds budget;
        std::uint64_t laterReading;  // every reading after the start (the start reads 1000)
        bool included;
    } cases[] = {
        {"zero budget", 0ns, 1000, false},
        {"negative budget", -1s, 1000, false},
        {"budget left", 1s, 1000 + 999'999'999, true},
        {"budget used up", 1s, 1000 + 1'000'000'000, false},
        {"two hours count as one", 2h, 1000 + 3'599'999'999'999, true},
        {"one hour used up", 2h, 1000 + 3'600'000'000'000, false},
    };
    for (const auto& c : cases) {
        TwoStepClock clock(1000, c.laterReading);
        const auto out = DS::scrubFile("logs/a.log", "x\n", ScrubKind::plainText, kNone, c.budget, {&clock, nullptr});
        EXPECT_EQ(out.included() != nullptr, c.included) << c.name;
        if (!c.included) {
            ASSERT_TRUE(out.omitted()) << c.name;
            EXPECT_EQ(out.omitted()->errorCode, ScrubberAbortReason::cpuBudgetExceeded) << c.name;
        }
    }
    std::atomic<bool> cancelled{true};
    TwoStepClock clock(0, 0);
    EXPECT_EQ(DS::scrubFile("a", "{}", ScrubKind::json, kNone, 1s, {&clock, &cancelled}),
              omitted(ScrubberAbortReason::cpuBudgetExceeded));
}

TEST(ScrubberEntryPoints, OutcomesByKind) {
    EXPECT_EQ(DS::scrubFile("a.json", "", ScrubKind::json, kNone, 1s).omitted()->errorCode,
              ScrubberAbortReason::utf8OrJsonInvalid);
    for (ScrubKind kind : {ScrubKind::jsonl, ScrubKind::plainText}) {
        const auto out = DS::scrubFile("a", "", kind, kNone, 1s);
        ASSERT_TRUE(out.included());
        EXPECT_EQ(out.included()->bytes, "");
        EXPECT_EQ(out.included()->sha256, kEmptySha);
        EXPECT_EQ(out.included()->redactionHits, 0);
    }
    const auto out = DS::scrubFile("a", "password=hunter22", ScrubKind::plainText, kNone, 1s);
    ASSERT_TRUE(out.included());
    EXPECT_EQ(out.included()->bytes, "password=<redacted>");
    EXPECT_EQ(out.included()->sha256, DS::sha256Hex("password=<redacted>"));  // of the scrubbed bytes
    EXPECT_EQ(out.included()->redactionHits, 1);
}

TEST(ScrubberEntryPoints, DurationRoundsHalfUp) {
    for (const auto& [spent, ms] : {std::pair<std::uint64_t, std::int64_t>{0, 0}, {499'999, 0}, {500'000, 1}, {1'499'999, 1}}) {
        TwoStepClock clock(0, spent);
        const auto out = DS::scrubFile("a", "x", ScrubKind::plainText, kNone, 1s, {&clock, nullptr});
        ASSERT_TRUE(out.included());
        EXPECT_EQ(out.included()->durationMs, ms) << spent;
    }
    EXPECT_EQ(DS::durationToNanoseconds(-5ns), 0u);
    EXPECT_EQ(DS::durationToNanoseconds(1500ms), 1'500'000'000u);
    EXPECT_EQ(DS::durationToNanoseconds(10h), 3'600'000'000'000u);
}

TEST(ScrubberEntryPoints, TextWithKeyBlocks) {
    EXPECT_EQ(DS::scrubText("-----BEGIN CERTIFICATE-----", kNone), (DS::ScrubbedText{"-----REDACTED PEM BLOCK-----", 1}));
    EXPECT_EQ(DS::scrubText("-----BEGIN PUBLIC KEY----- password=hunter22", kNone),
              (DS::ScrubbedText{"-----BEGIN PUBLIC KEY----- password=<redacted>", 1}));
    std::string text = "before\n-----BEGIN RSA PRIVATE KEY-----\n";
    for (int i = 0; i < 30; ++i) text += "MIIBOgIBAAJBAKj34GkxFhD90vcNLYLInFEX6Ppy1tPf9Cnzj4p4WGeKLs1Pt8Qu\n";
    text += "-----END RSA PRIVATE KEY----- token=abcd1234\nafter\n";
    EXPECT_EQ(DS::scrubText(text, kNone),
              (DS::ScrubbedText{"before\n-----REDACTED PEM BLOCK-----\n-----END RSA PRIVATE KEY----- token=<redacted>\nafter\n", 2}));
    // Without a closing line the block ends after 127 dropped lines.
    std::string open = "-----BEGIN SECRET x\n";
    for (int i = 1; i <= 130; ++i) open += "l" + std::to_string(i) + "\n";
    const auto scrubbed = DS::scrubText(open, kNone);
    EXPECT_TRUE(scrubbed.text.starts_with("-----REDACTED PEM BLOCK-----\nl128\nl129\n")) << scrubbed.text.substr(0, 80);
    EXPECT_EQ(DS::scrubText("", kNone), (DS::ScrubbedText{"", 0}));
}

TEST(ScrubberEntryPoints, InlineSummaries) {
    const struct {
        std::string text;
        std::int64_t limit;
        std::string expected;
    } cases[] = {
        {"  a\n  b", 100, "a b"},
        {"  a\n  b", 0, ""},
        {"   \n ", 10, ""},
        {"abcdefgh", 3, "abc"},
        {"abcdefghijkl", 10, "abcdefg\xE2\x80\xA6"},
        {"mail ann@example.com now", 100, "mail <redacted:email> now"},
        // A key block joined into one line goes whole, header and all, as in the other pipelines.
        {"-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA7bq\nZx9Qk2\n-----END RSA PRIVATE KEY-----", 200,
         "-----REDACTED PEM BLOCK-----"},
        {"key: -----BEGIN PRIVATE KEY----- MIIEvQIBADANBgkq -----END PRIVATE KEY-----", 20, "-----REDACTED PEM\xE2\x80\xA6"},
        {"-----BEGIN PUBLIC KEY----- MIIBIjANBgkq -----END PUBLIC KEY-----", 200,
         "-----BEGIN PUBLIC KEY----- MIIBIjANBgkq -----END PUBLIC KEY-----"},
    };
    for (const auto& c : cases) EXPECT_EQ(DS::scrubInlineSummary(c.text, c.limit, kNone), c.expected) << c.text;
}

}  // namespace
}  // namespace qel
