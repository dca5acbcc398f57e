// Rules side by side: a rule's match stops where another pair's key starts, so that key's own rule takes
// its value; the shapes logs write, and the promise over generated pairs (ScrubberPairProperty.h).

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Diagnostics/Scrubber/Pipelines/Scrubber.h"
#include "Diagnostics/Scrubber/Readings/ScrubberLineWindow.h"
#include "Diagnostics/Scrubber/Rules/ScrubberRules.h"
#include "Diagnostics/ScrubberPairProperty.h"
#include "Diagnostics/ScrubberTestSupport.h"

namespace qel {
namespace {

namespace Rules = DiagnosticsScrubberRules;
using scrubber_test::kNone;

struct ComposeCase {
    const char* name;
    std::string line;
    std::string expected;
};

// Each line as the rules leave it, and its values gone in every pipeline (inside a JSON log string too).
void expectComposed(const std::vector<ComposeCase>& cases, const std::vector<std::string>& values) {
    for (const ComposeCase& c : cases) {
        EXPECT_EQ(Rules::scrubSingleLine(c.line, kNone, true).text, c.expected) << c.name;
        for (const scrubber_test::Pipeline& pipeline : scrubber_test::everyPipeline()) {
            const std::string out = pipeline.run(c.line);
            for (const std::string& value : values) {
                EXPECT_EQ(out.find(value), std::string::npos) << c.name << ", " << pipeline.name << ": " << out;
            }
        }
    }
}

TEST(ScrubberRulesCompose, AHeaderStopsWhereAKeyStarts) {
    expectComposed(
        {
            {"a pair after the header's word", "Authorization: tool password: Hq7Zx2Wv9K", "Authorization: <redacted> password: <redacted>"},
            {"a quoted pair after the header's word", "Authorization: tool \"password\": \"Hq7Zx2Wv9K\"",
             "Authorization: <redacted> \"password\": \"<redacted>\""},
            {"another header as the value", "Authorization: X-Api-Key: Hq7Zx2Wv9K", "Authorization: X-Api-Key: <redacted>"},
            {"a flag as the value", "Authorization: -token Hq7Zx2Wv9K", "Authorization: -token <redacted>"},
            {"a header after a scheme word", "Proxy-Authorization: Token api_key=Hq7Zx2Wv9K",
             "Proxy-Authorization: <redacted> api_key=<redacted>"},
        },
        {"Hq7Zx2Wv9K", "tool"});
}

// A header's first word is kept as a scheme word only when it is a known one; any other word before a
// token may be the credential itself, and the line loses it with the token.
TEST(ScrubberRulesCompose, AHeaderKeepsOnlyAKnownSchemeWord) {
    expectComposed(
        {
            {"a value before a verdict", "Authorization: Hq7Zx2Wv9K PASS:", "Authorization: <redacted> <redacted-token>"},
            {"a value before a word", "Proxy-Authorization: Hq7Zx2Wv9K compass", "Proxy-Authorization: <redacted> <redacted-token>"},
            {"a known scheme in any case", "Authorization: NEGOTIATE Hq7Zx2Wv9K", "Authorization: NEGOTIATE <redacted-token>"},
            {"a scheme with marks in its name", "Authorization: AWS4-HMAC-SHA256 Hq7Zx2Wv9K", "Authorization: AWS4-HMAC-SHA256 <redacted-token>"},
        },
        {"Hq7Zx2Wv9K", "PASS:", "compass"});
}

// A bare value that runs into the next pair's key with no separator between them: the first value and
// the other pair's go together (the text between the two can be told apart from neither), whatever
// separators and quotes the other pair has; a key's name alone as the value is still the other pair's key.
TEST(ScrubberRulesCompose, AValueGluedToTheNextKeyGoesWithIt) {
    expectComposed(
        {
            {"a quoted value after blanks", R"(token=Hq7Lm2Vx9Rt4Kb8NapiKey = "Klkq9Zx2Wv7Rt4Lm")", "token=<redacted>"},
            {"a header after a header", "X-Api-Key: 85tC5rm8l6Si4aaR8G12n567ACookie: theme=dark", "X-Api-Key: <redacted>"},
            {"a bare value, then text", "password=Pw7qZx3Kv9Lm2RsessionId: S3ss10nQ8vX2kW ok", "password=<redacted> ok"},
            {"single quotes", "client_secret: 9Rt4Kb8NHq7Lm2Vxsecret='Klkq9Zx2Wv7Rt4Lm' done", "client_secret: <redacted> done"},
            {"in a JSON line's text", R"(msg token=Hq7Lm2Vx9Rt4Kb8Npassword: \"Klkq9Zx2Wv7Rt4Lm\" end)", R"(msg token=<redacted> end)"},
        },
        {"Hq7Lm2Vx9Rt4Kb8N", "Klkq9Zx2Wv7Rt4Lm", "85tC5rm8l6Si4aaR8G12n567A", "theme=dark", "Pw7qZx3Kv9Lm2R", "S3ss10nQ8vX2kW", "9Rt4Kb8NHq7Lm2Vx"});
    // A key's own name before its separator stays a key, however it is written.
    expectComposed(
        {
            {"a header's name", "Authorization: X-Api-Key: Hq7Zx2Wv9K", "Authorization: X-Api-Key: <redacted>"},
            {"a name with a digit", "secret: oauth2Token: Hq7Zx2Wv9K", "secret: oauth2Token: <redacted>"},
        },
        {"Hq7Zx2Wv9K"});
}

// An authorization header's token glued to a header's name goes with that header's value, as any value
// glued to the next key does.
TEST(ScrubberRulesCompose, ATokenGluedToAHeaderGoesWithIt) {
    expectComposed(
        {
            {"a bearer token glued to a cookie header", "Authorization: Bearer abcDEF123456ghiCookie: a=b", "Authorization: Bearer <redacted-token>"},
            {"a token glued to an authorization header", "Proxy-Authorization: Basic abcDEF123456ghiAuthorization: Bearer x", "Proxy-Authorization: Basic <redacted-token>"},
        },
        {"abcDEF123456ghi"});
}

// Keys that name no secret take nothing, however many stand one after the other: the pairs read inside
// pairs stop at their depth, and the last key is judged as the first.
TEST(ScrubberRulesCompose, ChainedKeysThatNameNoSecretTakeNothing) {
    expectComposed(
        {
            {"four verdicts", "PASS: PASS: PASS: PASS: done", "PASS: PASS: PASS: PASS: done"},
            {"six verdicts", "PASS: PASS: PASS: PASS: PASS: PASS: done", "PASS: PASS: PASS: PASS: PASS: PASS: done"},
            {"four words holding pass", "bypass: bypass: bypass: bypass: ok", "bypass: bypass: bypass: bypass: ok"},
            {"four names holding pass", "pass_through: pass_through: pass_through: pass_through: on", "pass_through: pass_through: pass_through: pass_through: on"},
            {"a secret key after four verdicts", "PASS: PASS: PASS: PASS: password: Hq7Zx2Wv9K", "PASS: PASS: PASS: PASS: password: <redacted>"},
        },
        {"Hq7Zx2Wv9K"});
}

// The same on generated pairs: a value glued to a key of every kind, whatever its shape (letters and
// digits, letters alone, with "_" or "-", hex, longer than any key name), the second value after every
// separator, bare or quoted, or a cookie header's: neither value stays, in any pipeline.
TEST(ScrubberRulesCompose, GluedValuesGoOnGeneratedPairs) {
    std::mt19937 random(5);
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    // No letter that a secret word holds, so the value holds none: the key glued after it is the first.
    constexpr std::string_view kValueBytes = "bcdfghjklmnpqrstuvxyzBCDFGHJKLMNPQRSTUVXYZ0123456789";
    constexpr std::string_view kLetters = "bcdfghjklmnpqrstuvxyz";
    constexpr std::string_view kHex = "0123456789abcdef";
    const auto run = [&](std::string_view bytes, std::size_t n) {
        std::string out;
        for (; n > 0; --n) out += bytes[pick(bytes.size())];
        return out;
    };
    const auto value = [&](int shape) {
        switch (shape) {
            case 0: return std::string(1, "0123456789"[pick(10)]) + run(kValueBytes, 11 + pick(12));
            case 1: return run(kLetters, 12 + pick(12));
            case 2: return run(kValueBytes, 4) + "_" + run(kValueBytes, 4) + "-" + run(kValueBytes, 4 + pick(8));
            case 3: return run(kHex, 40);
            default: return run(kValueBytes, 130 + pick(70));
        }
    };
    static constexpr std::string_view kFirstKeys[] = {"token", "password", "X-Api-Key", "client_secret", "auth_token", "REDIS_PASS"};
    static constexpr std::string_view kGluedKeys[] = {"apiKey", "Cookie", "password", "secret", "sessionId", "Token", "authToken", "client_secret"};
    static constexpr std::string_view kFirstSeparators[] = {"=", ": "};
    static constexpr std::string_view kSecondSeparators[] = {" = ", ": ", " : ", "\t=\t"};
    static constexpr std::string_view kQuotes[] = {"", "\"", "'"};
    static constexpr std::string_view kHeaders[] = {"Cookie: theme=dark; session=", "Set-Cookie: id=dark; session="};
    for (int i = 0; i < 400; ++i) {
        const int shape = i % 5;
        const std::string first = value(shape), second = value(0);
        std::string line = std::string(kFirstKeys[pick(std::size(kFirstKeys))]) + std::string(kFirstSeparators[pick(2)]) + first;
        if (pick(4) == 0) {
            line += std::string(kHeaders[pick(std::size(kHeaders))]) + second;
        } else {
            const std::string_view quote = kQuotes[pick(std::size(kQuotes))];
            line += std::string(kGluedKeys[pick(std::size(kGluedKeys))]) + std::string(kSecondSeparators[pick(std::size(kSecondSeparators))]) +
                    std::string(quote) + second + std::string(quote);
        }
        line += pick(2) != 0 ? " ok" : "";
        for (const scrubber_test::Pipeline& pipeline : scrubber_test::everyPipeline()) {
            const std::string out = pipeline.run(line);
            EXPECT_EQ(out.find(first.substr(0, 8)), std::string::npos) << pipeline.name << ": " << line << " -> " << out;
            EXPECT_EQ(out.find(second.substr(0, 8)), std::string::npos) << pipeline.name << ": " << line << " -> " << out;
        }
    }
}

TEST(ScrubberRulesCompose, ATokenEndingInEqualsTakesNoQuotedKey) {
    expectComposed(
        {
            {"basic", "Authorization: Basic dXNlcjpQdzdxWngzS3Y5TG0= \"password\": \"Hq7Zx2Wv9K\"",
             "Authorization: Basic <redacted-token> \"password\": \"<redacted>\""},
            {"bearer", "Authorization: Bearer dXNlcjpQdzdxWngzS3Y5TG0= \"password\": \"Hq7Zx2Wv9K\"",
             "Authorization: Bearer <redacted-token> \"password\": \"<redacted>\""},
            {"single quotes", "Authorization: Basic dXNlcjpQdzdxWngzS3Y5TG0= 'password': 'Hq7Zx2Wv9K'",
             "Authorization: Basic <redacted-token> 'password': '<redacted>'"},
            {"a scheme word alone", "Basic dXNlcjpQdzdxWngzS3Y5TG0= \"password\": \"Hq7Zx2Wv9K\"",
             "Basic <redacted-token> \"password\": \"<redacted>\""},
            {"a cookie", "Cookie: sid=YWJjZGVmZ2hpamts= \"password\": \"Hq7Zx2Wv9K\"", "Cookie: <redacted> \"password\": \"<redacted>\""},
            {"a cookie set", "Set-Cookie: sid=YWJjZGVmZ2hpamts= \"password\": \"Hq7Zx2Wv9K\"",
             "Set-Cookie: <redacted> \"password\": \"<redacted>\""},
            {"an empty cookie", "Cookie: sid= \"password\": \"Hq7Zx2Wv9K\"", "Cookie: <redacted> \"password\": \"<redacted>\""},
            {"escaped quotes", R"(Cookie: sid=YWJjZGVmZ2hpamts= \"password\": \"Hq7Zx2Wv9K\")",
             R"(Cookie: <redacted> \"password\": \"<redacted>\")"},
        },
        {"Hq7Zx2Wv9K", "dXNlcjpQdzdxWngzS3Y5TG0", "YWJjZGVmZ2hpamts"});
}

// A value or token that is a key's name and "=" alone goes, alone, as the pair's value; beside a blank and
// more text it may be read as a key whose value follows, and it goes then too, with what follows. A name
// before ":" and a blank stays a key (a config's nesting on one line).
TEST(ScrubberRulesCompose, AValueThatIsAKeyAndEqualsAloneGoes) {
    expectComposed(
        {
            {"a pair after a tab", "access_token=PRIVATEKEYBEG=\taccess_token=INPRIVATEKdopv1=", "access_token=<redacted>"},
            {"a key after a tab", "access_token=secret2lfrmesenttot=\ttoken:", "access_token=<redacted>"},
            {"a word after a header's token", "Authorization: Basic Zpassword= PASSED", "Authorization: Basic <redacted-token>"},
            {"a quoted pair after a scheme word's token", "Bearer Zpassword7Kq= \"password\": \"Tq8Xk9pQ2mZ\"", "Bearer <redacted-token>"},
            {"a quoted pair after a cookie", "Cookie: sid=Zpassword7Kq= 'api_key': 'Tq8Xk9pQ2mZ'", "Cookie: <redacted>"},
            {"a key in a query", "GET /api?token=Hq7Zx2Wv9Kp&access_token=secret2lfrmq= HTTP/1.1", "GET /api?token=<redacted>"},
            {"a name before a colon", "secret: oauth2Token: Tq8Xk9pQ2mZ", "secret: oauth2Token: <redacted>"},
        },
        {"PRIVATEKEYBEG", "INPRIVATEKdopv1", "secret2lfrmesenttot", "Zpassword", "Tq8Xk9pQ2mZ", "Hq7Zx2Wv9Kp", "secret2lfrmq"});
}

TEST(ScrubberRulesCompose, AFlagIsNoSchemeToken) {
    expectComposed(
        {
            {"after a header's scheme word", "Authorization: Bearer --password Hq7Zx2Wv9K", "Authorization: <redacted> --password <redacted>"},
            {"after a scheme word alone", "Bearer --password Hq7Zx2Wv9K", "Bearer --password <redacted>"},
            {"a client's flag", "Bearer mysql -u root -pHq7Zx2Wv9K", "Bearer mysql -u root -p<redacted>"},
            {"flags across a written line break", R"(--password Hq7Zx2Wv9K\n--token Hq7Zx2Wv9K)", R"(--password <redacted>\n--token <redacted>)"},
        },
        {"Hq7Zx2Wv9K"});
}

// A match that holds the other pair whole, its value too, stays as it is: the value goes either way, and
// a secret's own text may read as a key.
TEST(ScrubberRulesCompose, AMatchHoldingAWholePairStays) {
    for (const char* line : {"password=secret:Hq7Zx2Wv9K", "Bearer password=\"Hq7Zx2Wv9K\" F", "Cookie: theme=dark; password=Hq7Zx2Wv9K",
                             "Cookie: \"client_secret\": \"Hq7Zx2Wv9K\" F"}) {
        const std::string out = Rules::scrubSingleLine(line, kNone, true).text;
        EXPECT_EQ(out.find("Hq7Zx2Wv9K"), std::string::npos) << line;
    }
    EXPECT_EQ(Rules::scrubSingleLine("password=secret:Hq7Zx2Wv9K", kNone, true).text, "password=<redacted>");
    EXPECT_EQ(Rules::scrubSingleLine("Bearer password=\"Hq7Zx2Wv9K\" F", kNone, true).text, "Bearer <redacted-token> F");
}

// The properties' pieces are found wherever they stand, and only there: what a set holds, less what
// another holds, is found at the first place a search of every place finds it (a set that missed its
// pieces would make every property above hold by finding nothing).
TEST(ScrubberRulesCompose, ThePropertiesPiecesAreFoundWhereTheyStand) {
    using scrubber_test::kPropertyPieceBytes;
    using scrubber_test::Pieces;
    std::mt19937 random(7);
    const auto textOf = [&](std::size_t size, std::size_t alphabet) {
        std::string text;
        for (std::size_t i = 0; i < size; ++i) text += static_cast<char>('a' + random() % alphabet);
        return text;
    };
    for (int round = 0; round < 40; ++round) {
        const std::size_t alphabet = 2 + random() % 3;
        const std::string text = textOf(random() % 200, alphabet), except = textOf(random() % 200, alphabet), in = textOf(random() % 2000, alphabet);
        const Pieces set = Pieces::of({text}).without(Pieces::of({except}));
        std::size_t expected = std::string::npos;
        for (std::size_t at = 0; expected == std::string::npos && at + kPropertyPieceBytes <= in.size(); ++at) {
            const std::string piece = in.substr(at, kPropertyPieceBytes);
            if (text.find(piece) != std::string::npos && except.find(piece) == std::string::npos) expected = at;
        }
        EXPECT_EQ(set.findIn(in), expected) << round;
    }
}

// Every two pair forms, in both orders, with every separator and values of each shape (one holding a
// secret word, which a form that ends its value in "=" makes a key of its own): the line loses at
// least what each pair loses alone, in the rules and in a JSON document's string.
TEST(ScrubberRulesCompose, TwoPairsLoseWhatEachLosesAlone) {
    using namespace scrubber_test;
    constexpr int kShapes = 4;
    const std::string values[2][kShapes] = {{"Hq7Zx2Wv9Kp", "toolchain", "dXNlcjpQdzdxWng=", "Zpassword7Kq"},
                                            {"Tq8Xk9pQ2mZ", "workbench", "YWJjZGVmZ2hpamts=", "secret2lfrmq"}};
    // A pair alone is met again and again: its scrubbed text is kept.
    std::map<std::string, std::string> byRules, byDocument;
    const auto rules = [&](const std::string& line) {
        auto [at, added] = byRules.try_emplace(line);
        if (added) at->second = Rules::scrubSingleLine(line, kNone, true).text;
        return at->second;
    };
    const auto document = [&](const std::string& line) {
        auto [at, added] = byDocument.try_emplace(line);
        if (added) at->second = scrubbedLineIn(LinePipeline::jsonDocument, line, kNone).value_or("<no document>");
        return at->second;
    };
    int failures = 0;
    for (std::size_t a = 0; a < kPairFormCount; ++a) {
        for (std::size_t b = 0; b < kPairFormCount; ++b) {
            for (std::size_t s = 0; s < kPairSeparatorCount; ++s) {
                for (int shape = 0; shape < kShapes; ++shape) {
                    const std::string& first = values[0][shape];
                    const std::string& second = values[1][(shape + a + b) % kShapes];
                    auto kept = keptOfWhatAPairLoses(rules, kPairForms[a], first, kPairForms[b], second, kPairSeparators[s]);
                    if (!kept && shape == 0 && s % 3 == 0) kept = keptOfWhatAPairLoses(document, kPairForms[a], first, kPairForms[b], second, kPairSeparators[s]);
                    if (kept && ++failures <= 400) ADD_FAILURE() << *kept;
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// Every pair form beside every text that is no pair of its own (a verdict, a word holding "pass", a key
// with or without a value, a URL's path or query), before it and after it, joined by every glue, with
// values of each shape: the line loses at least what the pair loses alone, in the rules. Then lines drawn
// at random (the seed is printed) through every pipeline.
TEST(ScrubberRulesCompose, APairLosesWhatItLosesAloneWhateverStandsBeside) {
    using namespace scrubber_test;
    const std::string values[] = {"hunter2Xy9Kp", "toolchain", "dXNlcjpQdzdxWng="};
    std::map<std::string, std::string> byRules;
    const auto rules = [&](const std::string& line) {
        auto [at, added] = byRules.try_emplace(line);
        if (added) at->second = Rules::scrubSingleLine(line, kNone, true).text;
        return at->second;
    };
    int failures = 0, lines = 0;
    for (std::size_t f = 0; f < kPairFormCount; ++f) {
        for (std::size_t c = 0; c < kPairContextCount; ++c) {
            for (std::size_t g = 0; g < kContextGlueCount; ++g) {
                for (const bool before : {true, false}) {
                    const std::string& value = values[(f + c + g) % std::size(values)];
                    lines += contextLine(kPairContexts[c], kPairForms[f], value, kContextGlues[g], before).has_value();
                    const auto kept = keptOfWhatAPairLosesBeside(rules, kPairContexts[c], kPairForms[f], value, kContextGlues[g], before);
                    if (kept && ++failures <= 200) ADD_FAILURE() << *kept;
                }
            }
        }
    }
    EXPECT_EQ(failures, 0) << "of " << lines << " lines";

    const std::uint32_t seed = std::random_device{}();
    std::mt19937 random(seed);
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    for (int i = 0; i < 60; ++i) {
        const PairContext& context = kPairContexts[pick(kPairContextCount)];
        const PairForm& form = kPairForms[pick(kPairFormCount)];
        const std::string_view glue = kContextGlues[pick(kContextGlueCount)];
        const bool before = pick(2) == 0;
        for (const LinePipeline pipeline : kLinePipelines) {
            const auto scrub = [&](const std::string& line) { return scrubbedLineIn(pipeline, line, kNone).value_or(line); };
            if (const auto kept = keptOfWhatAPairLosesBeside(scrub, context, form, values[pick(std::size(values))], glue, before)) {
                ADD_FAILURE() << "seed " << seed << ", " << pipelineName(pipeline) << "\n" << *kept;
            }
        }
    }
}

}  // namespace
}  // namespace qel
