#include <gtest/gtest.h>

#include <string>

#include "Diagnostics/Scrubber/Pipelines/Scrubber.h"
#include "Diagnostics/Scrubber/Rules/ScrubberRules.h"
#include "Diagnostics/ScrubberTestSupport.h"

namespace qel {
namespace {

namespace DS = DiagnosticsScrubber;
using DS::PipelineResult;
using scrubber_test::doc;
using scrubber_test::kNoDeadline;
using scrubber_test::kNone;
using scrubber_test::lines;
using scrubber_test::SteppingClock;
using scrubber_test::text;

ScrubberAbortReason abortOf(auto&& run) {
    try {
        run();
    } catch (const ScrubberAbort& abort) {
        return abort.reason();
    }
    ADD_FAILURE() << "no abort";
    return ScrubberAbortReason::stagingCapExceeded;
}

TEST(ScrubberPipelines, JsonDocuments) {
    const struct {
        const char* name;
        std::string input;
        std::string expected;
        std::int64_t hits;
    } cases[] = {
        {"empty array", "[ ]", "[]", 0},
        {"sorted and compact", R"({ "b": 1, "a": [true, null], "C": "x" })", R"({"C":"x","a":[true,null],"b":1})", 0},
        {"slash escaped", R"({"p":"a/b"})", R"({"p":"a\/b"})", 0},
        {"secret null kept", R"({"apiKey":null})", R"({"apiKey":null})", 0},
        {"secret number and object", R"({"token":5,"password":{"a":1}})", R"({"password":"<redacted>","token":"<redacted>"})", 2},
        {"safe leaf not scrubbed", R"({"ts":"2024-01-01T00:00:00.000Z","level":"info"})",
         R"({"level":"info","ts":"2024-01-01T00:00:00.000Z"})", 0},
        {"64-bit flags stay exact", R"({"flags":18446744073709551615,"n":-9223372036854775808})",
         R"({"flags":18446744073709551615,"n":-9223372036854775808})", 0},
        {"embedded object redacted", R"({"m":"{\"z\":1, \"token\":\"abc\"}"})", R"({"m":"{\"token\":\"<redacted>\",\"z\":1}"})", 1},
        {"clean embedded object kept as written", R"({"m":"{ \"z\": 1 }"})", R"({"m":"{ \"z\": 1 }"})", 0},
        {"repeated secret key", R"({"password":"x1","password":null})", R"({"password":"<redacted>","password":null})", 1},
        {"qualified secret keys", R"({"auth.token":"ab","db/password":5,"auth.tokens":"x","env.PWD":"/srv"})",
         R"({"auth.token":"<redacted>","auth.tokens":"x","db\/password":"<redacted>","env.PWD":"\/srv"})", 2},
        {"string scrubbed as text", R"(["mail ann@example.com"])", R"(["mail <redacted:email>"])", 1},
        // A key is read as a terminal shows it: colour codes inside hide no secret name.
        {"key holding a sequence", R"({"\u001b[34mpassword\u001b[0m":"hunter2Pw7qZx"})",
         R"({"\u001b[34mpassword\u001b[0m":"<redacted>"})", 1},
    };
    for (const auto& c : cases) {
        const PipelineResult out = doc(c.input);
        EXPECT_EQ(out.bytes, c.expected) << c.name;
        EXPECT_EQ(out.hits, c.hits) << c.name;
    }
    // A long string that looks like an object is scrubbed as text (cut at 4 KiB), not parsed as JSON
    // (which would write the object again): its secret value, longer than the cut, goes to the cut.
    const std::string big = "{\\\"token\\\":\\\"" + std::string(5000, 'a') + "\\\"}";
    const PipelineResult out = doc("[\"" + big + "\"]");
    EXPECT_EQ(out.bytes, "[\"{\\\"token\\\":\\\"<redacted>\xE2\x80\xA6[truncated:4KiB]\"]");
    for (const char* bad : {"", "\"s\"", "12", "true", "null", "{", "{}{}", "[1] x"}) {
        EXPECT_EQ(abortOf([&] { doc(bad); }), ScrubberAbortReason::utf8OrJsonInvalid) << bad;
    }
}

TEST(ScrubberPipelines, JsonDocumentBudgetChecks) {
    std::string many = "[";
    for (int i = 0; i < 200; ++i) many += (i ? ",1" : "1");
    many += "]";
    std::atomic<bool> cancelled{true};
    EXPECT_EQ(abortOf([&] { DS::scrubJsonDocument(many, kNone, kNoDeadline, {nullptr, &cancelled}); }),
              ScrubberAbortReason::cpuBudgetExceeded);
    // 201 nodes: checks at the 64th, 128th and 192nd node, then once after writing.
    SteppingClock clock(1);
    DS::scrubJsonDocument(many, kNone, kNoDeadline, {&clock, nullptr});
    EXPECT_EQ(clock.reads(), 4u);
    SteppingClock small(1);
    DS::scrubJsonDocument("[1,2]", kNone, kNoDeadline, {&small, nullptr});
    EXPECT_EQ(small.reads(), 1u);
    SteppingClock past(1);
    EXPECT_EQ(abortOf([&] { DS::scrubJsonDocument("[1]", kNone, 0, {&past, nullptr}); }),
              ScrubberAbortReason::cpuBudgetExceeded);
}

TEST(ScrubberPipelines, JsonLines) {
    const std::string pemLine = "-----BEGIN OPENSSH PRIVATE KEY-----";
    const struct {
        const char* name;
        std::string input;
        std::string expected;
        std::int64_t hits;
    } cases[] = {
        {"clean line copied as written", "{ \"b\":1,  \"a\":2 }\n", "{ \"b\":1,  \"a\":2 }\n", 0},
        {"CRLF becomes LF", "{\"a\":1}\r\n[2]\r\n", "{\"a\":1}\n[2]\n", 0},
        {"empty line dropped, final LF added", "{\"a\":1}\n\n{\"b\":2}", "{\"a\":1}\n{\"b\":2}\n", 0},
        {"changed line written sorted", "{\"z\":0,\"token\":\"abcd\"}\n", "{\"token\":\"<redacted>\",\"z\":0}\n", 1},
        {"unchanged line with slash kept", "{\"p\": \"a/b\"}\n", "{\"p\": \"a/b\"}\n", 0},
        {"not JSON wrapped", "plain password=hunter22\n", "{\"raw_scrubbed\":\"plain password=<redacted>\"}\n", 1},
        {"scalar top level wrapped", "\"s\"\n42\n", "{\"raw_scrubbed\":\"\\\"s\\\"\"}\n{\"raw_scrubbed\":\"42\"}\n", 0},
        {"slash in fallback escaped", "a/b\n", "{\"raw_scrubbed\":\"a\\/b\"}\n", 0},
        {"key holding a sequence", "{\"\\u001b[34mpassword\\u001b[0m\": \"hunter2Pw7qZx\"}\n",
         "{\"\\u001b[34mpassword\\u001b[0m\":\"<redacted>\"}\n", 1},
        {"key block", pemLine + "\nAAAA\nBBBB\n-----END OPENSSH PRIVATE KEY-----\n{\"a\":1}\n",
         "{\"raw_scrubbed\":\"-----REDACTED PEM BLOCK-----\"}\n{\"raw_scrubbed\":\"-----END OPENSSH PRIVATE KEY-----\"}\n"
         "{\"a\":1}\n",
         1},
    };
    for (const auto& c : cases) {
        const PipelineResult out = lines(c.input);
        EXPECT_EQ(out.bytes, c.expected) << c.name;
        EXPECT_EQ(out.hits, c.hits) << c.name;
    }
    const PipelineResult longLine = lines(std::string(5000, 'x') + "\n");
    EXPECT_LE(longLine.bytes.size(), 4096u + 20u);
    EXPECT_NE(longLine.bytes.find("\xE2\x80\xA6[truncated:4KiB]\"}\n"), std::string::npos);
}

TEST(ScrubberPipelines, JsonLinesBatchStartingInsideAKeyBlock) {
    // 63 JSON lines, the opening line as the 64th, then a whole batch of JSON lines inside the block.
    std::string in;
    for (int i = 0; i < 63; ++i) in += "{\"i\":" + std::to_string(i) + "}\n";
    in += "-----BEGIN EC PRIVATE KEY-----\n";
    for (int i = 0; i < 64; ++i) in += "{\"k\":" + std::to_string(i) + "}\n";
    in += "-----END EC PRIVATE KEY-----\n{\"after\":1}\n";
    const PipelineResult out = lines(in);
    EXPECT_EQ(out.bytes.find("{\"k\":"), std::string::npos);
    EXPECT_NE(out.bytes.find("{\"raw_scrubbed\":\"-----REDACTED PEM BLOCK-----\"}\n"), std::string::npos);
    EXPECT_TRUE(out.bytes.ends_with("{\"raw_scrubbed\":\"-----END EC PRIVATE KEY-----\"}\n{\"after\":1}\n"));
    EXPECT_EQ(out.hits, 1);
}

TEST(ScrubberPipelines, PlainText) {
    std::string unclosed = "-----BEGIN DSA PRIVATE KEY-----\n";
    for (int i = 1; i <= 129; ++i) unclosed += "k" + std::to_string(i) + "\n";
    const struct {
        const char* name;
        std::string input;
        std::string expected;
        std::int64_t hits;
    } cases[] = {
        {"no final LF", "a\nb", "a\nb", 0},
        {"final LF kept", "a\nb\n", "a\nb\n", 0},
        {"empty middle line", "a\n\nb", "a\n\nb", 0},
        {"CRLF", "a\r\nb\r\n", "a\nb\n", 0},
        {"invalid UTF-8 replaced", "a\xFF" "b\n", "a\xEF\xBF\xBD" "b\n", 0},
        {"key block", "x\n-----BEGIN PRIVATE KEY-----\n1\n2\n3\n-----END PRIVATE KEY-----\ny",
         "x\n-----REDACTED PEM BLOCK-----\n-----END PRIVATE KEY-----\ny", 1},
        {"opening line that closes", "-----BEGIN CERTIFICATE----- AA -----END CERTIFICATE-----\nnext",
         "-----REDACTED PEM BLOCK-----\nnext", 1},
        // A terminal shows the opening and closing lines whole.
        {"key block split by colour codes", "x\n-----BEGIN PRI\x1b[0mVATE KEY-----\n1\n2\n-----END PRI\x1b[0mVATE KEY-----\ny",
         "x\n-----REDACTED PEM BLOCK-----\n-----END PRI\x1b[0mVATE KEY-----\ny", 1},
        {"opening split by colour codes after text", "{\"ts\"-----BEGIN PRI\x1b[0mVATE KEY----- Cookie: theme=dark\nnext",
         "-----REDACTED PEM BLOCK-----\n", 1},
        {"public key is ordinary", "-----BEGIN PUBLIC KEY-----\nAAAA\n", "-----BEGIN PUBLIC KEY-----\nAAAA\n", 0},
        {"unclosed block drops 127 lines", unclosed, "-----REDACTED PEM BLOCK-----\nk128\nk129\n", 1},
    };
    for (const auto& c : cases) {
        const PipelineResult out = text(c.input);
        EXPECT_EQ(out.bytes, c.expected) << c.name;
        EXPECT_EQ(out.hits, c.hits) << c.name;
    }
    const std::string exact(4096, 'y');
    EXPECT_EQ(text(exact).bytes, exact);
    EXPECT_EQ(text(exact + "y").bytes, std::string(4077, 'y') + "\xE2\x80\xA6[truncated:4KiB]");
    std::atomic<bool> cancelled{true};
    EXPECT_EQ(abortOf([&] { DS::scrubPlainTextLines("a", kNone, kNoDeadline, {nullptr, &cancelled}); }),
              ScrubberAbortReason::cpuBudgetExceeded);
    EXPECT_EQ(abortOf([&] { DS::scrubPlainTextLines("a", kNone, 0); }), ScrubberAbortReason::cpuBudgetExceeded);
}

TEST(ScrubberPipelines, CleanLinesRunNoPattern) {
    const DS::EnvironmentAnchors anchors({"/Users/ann"}, {}, {"ann"}, {"annbox"});
    std::string jsonl;
    for (int i = 0; i < 300; ++i) {
        jsonl += R"({"ts":"2026-12-13T22:15:40.123","level":"info","cat":"window","msg":"panel shown )" + std::to_string(i) +
                 "\"}\n";
    }
    const std::string plain = "window shown\npanel hidden at 12\n";
    const std::uint64_t before = DiagnosticsScrubberRules::patternSearchCount();
    EXPECT_EQ(DS::scrubJsonLines(jsonl, anchors, kNoDeadline).bytes, jsonl);
    EXPECT_EQ(DS::scrubPlainTextLines(plain, anchors, kNoDeadline).bytes, plain);
    EXPECT_EQ(DiagnosticsScrubberRules::patternSearchCount(), before);
    // A line that needs work does run patterns (the counter counts).
    DS::scrubPlainTextLines("password=hunter22", anchors, kNoDeadline);
    EXPECT_GT(DiagnosticsScrubberRules::patternSearchCount(), before);
}

}  // namespace
}  // namespace qel
