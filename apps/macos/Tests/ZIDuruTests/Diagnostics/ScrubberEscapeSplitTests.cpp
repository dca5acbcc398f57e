// Terminal escape sequences inside a secret: the rules read the text without them, so a secret that
// colour codes split (as `grep --color=always` writes a highlighted part of a match) leaves nothing of
// itself in any pipeline, while a line without a secret keeps its sequences byte for byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diagnostics/Scrubber.h"
#include "Diagnostics/ScrubberRules.h"
#include "Diagnostics/ScrubberTestSupport.h"

namespace qel {
namespace {

namespace Rules = DiagnosticsScrubberRules;
using scrubber_test::kNone;

struct SplitSecret {
    const char* name;
    std::string before;  // kept text before the secret
    std::string secret;  // every piece of 6 bytes must go
    std::string after;
};

const std::vector<SplitSecret>& splitSecrets() {
    static const std::vector<SplitSecret> all = {
        {"issued key after a name", "OPENAI=", "sk-proj-Kb4xQ9ZWm2RzT7vLp3Nc8YhJ", ""},
        {"bearer token", "Authorization: Bearer ", "Tq8Xk9pQ2mZ7vR4wLc", " ok"},
        {"password value", "login password=", "Pw7qZx3Kv9Lm2RzQ", " done"},
        {"cloud access key", "key ", "AKIAQ9ZWM2RZT7VLP3NC", " used"},
        {"URL password and host", "dial postgres://app:", "hunter2Pw7qX@db.example.com", "/x"},
    };
    return all;
}

const std::vector<std::string>& splitSequences() {
    static const std::vector<std::string> all = {"\x1b[1m", "\x1b[01;31m\x1b[K", "\x1b[m\x1b[K", "\x1b[0m"};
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

std::string keptPiece(const std::string& out, const std::string& secret) {
    const std::string clean = withoutSequences(out);
    for (std::size_t at = 0; at + 6 <= secret.size(); ++at) {
        if (clean.find(secret.substr(at, 6)) != std::string::npos) return secret.substr(at, 6);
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
                const std::string line = s.before + splitAt(s.secret, cuts, sequence) + s.after;
                for (const scrubber_test::Pipeline& pipeline : scrubber_test::everyPipeline()) {
                    const std::string out = pipeline.run(line);
                    EXPECT_EQ(keptPiece(out, s.secret), "")
                        << s.name << ", " << cuts.size() << " cuts from " << cuts.front() << ", " << pipeline.name << ": " << out;
                }
            }
        }
    }
}

// What `grep --color=always` writes: the highlighted part of a match wrapped in colour codes.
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

}  // namespace
}  // namespace qel
