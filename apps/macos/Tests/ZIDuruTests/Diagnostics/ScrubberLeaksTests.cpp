// Secrets that slipped past the scrubber in one pipeline or placement, one table per family, and the
// planted corpus that counts survivors over every shape and placement.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "Diagnostics/Scrubber/Readings/ScrubberLineWindow.h"
#include "Diagnostics/Scrubber/Rules/ScrubberRules.h"
#include "Diagnostics/ScrubberLeakCorpus.h"
#include "Diagnostics/ScrubberSequenceProperty.h"
#include "Diagnostics/ScrubberTestSupport.h"
#include "platform/json/Json.h"

namespace qel {
namespace {

namespace DS = DiagnosticsScrubber;
namespace Rules = DiagnosticsScrubberRules;
using DS::PipelineResult;

using scrubber_test::doc;
using scrubber_test::kNone;
using scrubber_test::lines;
using scrubber_test::text;

struct LeakCase {
    const char* name;
    std::string input;
    std::string expected;
    std::int64_t hits;
};

void expectAll(const std::vector<LeakCase>& cases, PipelineResult (*run)(std::string_view)) {
    for (const LeakCase& c : cases) {
        const PipelineResult out = run(c.input);
        EXPECT_EQ(out.bytes, c.expected) << c.name;
        EXPECT_EQ(out.hits, c.hits) << c.name;
    }
}

void expectLines(const std::vector<LeakCase>& cases, const DS::EnvironmentAnchors& anchors = kNone) {
    for (const LeakCase& c : cases) {
        const Rules::Scrubbed out = Rules::scrubSingleLine(c.input, anchors, true);
        EXPECT_EQ(out.text, c.expected) << c.name;
        EXPECT_EQ(out.hits, c.hits) << c.name;
    }
}

// Every key of every object in the document, and whether any object repeats one.
bool keysUnique(json::Value value) {
    if (value.type() == json::Type::array) {
        for (json::Value e : value.elements()) {
            if (!keysUnique(e)) return false;
        }
    }
    if (value.type() != json::Type::object) return true;
    std::set<std::string> seen;
    for (const json::Member m : value.members()) {
        if (!seen.insert(std::string(m.key)).second || !keysUnique(m.value)) return false;
    }
    return true;
}

TEST(ScrubberLeaks, ObjectKeysAreScrubbed) {
    const std::vector<LeakCase> documents = {
        {"path key", R"({"files":{"/Users/dave/plan.txt":3}})", R"({"files":{"\/Users\/<user>\/plan.txt":3}})", 1},
        {"address key", R"({"bob@example.com":1})", R"({"<redacted:email>":1})", 1},
        {"token key", R"({"ghp_abcdefghij1234":true})", R"({"<redacted:api-key>":true})", 1},
        {"two keys become one, both kept in input order", R"({"b@example.com":2,"a@example.com":1})",
         R"({"<redacted:email>":2,"<redacted:email>#2":1})", 2},
        {"a scrubbed key meets a written one", R"({"<redacted:email>":0,"a@example.com":1})",
         R"({"<redacted:email>":0,"<redacted:email>#2":1})", 1},
        {"clean keys untouched", R"({"b":1,"a":{"c d":2}})", R"({"a":{"c d":2},"b":1})", 0},
    };
    expectAll(documents, doc);
    expectAll({{"JSON line", "{\"m\":{\"bob@example.com\":1}}\n", "{\"m\":{\"<redacted:email>\":1}}\n", 1},
               {"JSON line, colliding keys", "{\"x@a.io\":1,\"y@a.io\":2}\n",
                "{\"<redacted:email>\":1,\"<redacted:email>#2\":2}\n", 2}},
              [](std::string_view in) { return lines(in); });
    // Three keys that all scrub to one name stay three members with distinct names.
    const PipelineResult out = doc(R"({"a@x.io":1,"b@x.io":2,"c@x.io":3,"<redacted:email>#2":4})");
    json::Parser parser;
    const json::Value root = parser.parse(out.bytes);
    EXPECT_EQ(root.count(), 4u);
    EXPECT_TRUE(keysUnique(root)) << out.bytes;
}

TEST(ScrubberLeaks, KeyBlocksInEveryLine) {
    const std::string cat = "-----BEGIN CERTIFICATE-----\nCERTBODY\n-----END CERTIFICATE----------BEGIN PRIVATE KEY-----\n"
                            "KEYBODY1\nKEYBODY2\n-----END PRIVATE KEY-----\nafter";
    expectAll(
        {
            {"block opened on the closing line of another", cat,
             "-----REDACTED PEM BLOCK-----\n-----REDACTED PEM BLOCK-----\n-----END PRIVATE KEY-----\nafter", 2},
            {"opening line that closes and opens again",
             "x\n-----BEGIN PRIVATE KEY----- A -----END PRIVATE KEY----- -----BEGIN RSA PRIVATE KEY-----\nKEYBODY\n"
             "-----END RSA PRIVATE KEY-----\ny",
             "x\n-----REDACTED PEM BLOCK-----\n-----END RSA PRIVATE KEY-----\ny", 1},
        },
        [](std::string_view in) { return text(in); });
    // The same as a JSON string is scrubbed line by line inside the string.
    const PipelineResult inString = doc("{\"k\":" + scrubber_corpus::jsonQuoted(cat) + "}");
    EXPECT_EQ(inString.bytes.find("KEYBODY"), std::string::npos) << inString.bytes;

    const std::string key = "-----BEGIN PRIVATE KEY-----\\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\\n-----END PRIVATE KEY-----";
    const struct {
        const char* name;
        std::string input;
    } jsonLines[] = {
        {"JSON line over 4 KiB", "{\"k\":\"" + key + "\",\"pad\":\"" + std::string(4100, 'c') + "\"}\n{\"a\":1}\n"},
        {"JSON-looking line that does not parse", "{\"k\":\"" + key + "\" oops\n{\"a\":1}\n"},
        {"concatenated files in raw lines", "x\n-----END CERTIFICATE----------BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEF\n"
                                            "-----END PRIVATE KEY-----\n{\"a\":1}\n"},
    };
    for (const auto& c : jsonLines) {
        const PipelineResult out = lines(c.input);
        EXPECT_EQ(out.bytes.find("MIIEvQIBADAN"), std::string::npos) << c.name << ": " << out.bytes;
        EXPECT_EQ(out.bytes.find("BEGIN PRIVATE KEY"), std::string::npos) << c.name;
        EXPECT_NE(out.bytes.find("-----REDACTED PEM BLOCK-----"), std::string::npos) << c.name;
        EXPECT_TRUE(out.bytes.ends_with("{\"a\":1}\n")) << c.name;
    }
}

TEST(ScrubberLeaks, EscapedAndEncodedUrls) {
    expectLines({
        {"escaped slashes", R"(GET https:\/\/bob:pw12345@evil.example\/a\/b done)",
         R"(GET https:\/\/<redacted>@<redacted-host>\/<redacted-path> done)", 1},
        {"escaped slashes, allowed host", R"(u=https:\/\/bob:pw12345@api.github.com\/repos)",
         R"(u=https:\/\/<redacted>@api.github.com\/repos)", 1},
        {"percent-encoded", "next=https%3A%2F%2Fbob%3Apw12345%40evil.example%2Fa&x=1",
         "next=https%3A%2F%2F<redacted>%40<redacted-host>%2F<redacted-path>&x=1", 1},
        {"percent-encoded in lower case", "u=https%3a%2f%2fevil.example%2fa",
         "u=https%3A%2F%2F<redacted-host>%2F<redacted-path>", 1},
        {"credentials before a placeholder", "see https://bob:pw12345@evil.example/a<REDACTED>",
         "see https://<redacted>@<redacted-host>/<redacted-path><REDACTED>", 1},
        {"lower-case placeholder too", "https://bob:pw12345@h.example/x<redacted", "https://<redacted>@<redacted-host>/<redacted-path><redacted", 1},
        {"no credentials: left whole as before", "see https://x.example.com/a<REDACTED:jwt>",
         "see https://x.example.com/a<REDACTED:jwt>", 0},
    });
    // In JSON the escaped form is what a raw line holds; the walked string holds it unescaped.
    const PipelineResult raw = lines("GET \"https:\\/\\/bob:pw12345@evil.example\\/a\"\n");
    EXPECT_EQ(raw.bytes.find("pw12345"), std::string::npos) << raw.bytes;
    EXPECT_EQ(raw.bytes.find("evil.example"), std::string::npos) << raw.bytes;
    const PipelineResult walked = lines("{\"u\":\"https:\\\\/\\\\/bob:pw12345@evil.example\"}\n");
    EXPECT_EQ(walked.bytes.find("pw12345"), std::string::npos) << walked.bytes;
}

TEST(ScrubberLeaks, EmailAddresses) {
    expectLines({
        {"after a slash", "GET /accounts/bob@example.com", "GET /accounts/<redacted:email>", 1},
        {"before a final dot", "write to bob@example.com.", "write to <redacted:email>.", 1},
        {"non-ASCII local part", "from j\xC3\xB6rg@example.de", "from <redacted:email>", 1},
        {"internationalised domain", "to bob@b\xC3\xBC" "cher.example now", "to <redacted:email> now", 1},
        {"punycode top-level domain", "to bob@example.xn--p1ai", "to <redacted:email>", 1},
        {"dotted words without an address stay", "a@b @@ .. x@y", "a@b @@ .. x@y", 0},
    });
}

TEST(ScrubberLeaks, HomeFolders) {
    expectLines({
        {"user name with a space", "open /Users/Mary Jane/Documents/a.txt", "open /Users/<user>/Documents/a.txt", 1},
        {"space but no folder after it", "/Users/Mary is here", "/Users/<user> is here", 1},
        {"accented name", "/home/\xC5\x81ukasz/notes", "/Users/<user>/notes", 1},
        {"lower-case users folder", "open /users/bob/x", "open /Users/<user>/x", 1},
        {"lower-case inside a URL path stays", "GET /api/users/42", "GET /api/users/42", 0},
        {"Windows profile", R"(C:\Users\carol\AppData)", R"(C:\Users\<user>\AppData)", 1},
        {"Windows profile, escaped", R"("C:\\Users\\carol\\AppData")", R"("C:\\Users\\<user>\\AppData")", 1},
        // A name that ends in a key's: the key's value goes, then the name.
        {"name ending in a key", "/home/xMYSQL_PWD=Pw7qZx3Kv9Lm2R end", "/Users/<user>=<redacted> end", 2},
        {"name ending in a key, its value quoted", R"(/Users/bob_password: "Pw7qZ x3Kv9Lm2R" end)", R"(/Users/<user>: "<redacted>" end)", 2},
        {"name ending in a key, escaped slashes", R"(\/home\/bobpassword=Pw7qZx3Kv9Lm2R)", R"(\/Users\/<user>=<redacted>)", 2},
        {"Windows profile ending in a key", R"(C:\Users\xpassword=Pw7qZx3Kv9Lm2R)", R"(C:\Users\<user>=<redacted>)", 2},
        {"name before a separator and no secret", "ls: /home/bob: No such file, /home/ann = 2", "ls: /Users/<user>: No such file, /Users/<user> = 2", 2},
        // A name that only holds a secret word is a folder's: the name goes, the text after it stays.
        {"name holding a secret word", "mount: /home/secretsync: mount point does not exist", "mount: /Users/<user>: mount point does not exist", 1},
        {"name starting with a key", "cp: /Users/passwordmgr: Permission denied", "cp: /Users/<user>: Permission denied", 1},
        {"name holding a key, before =", "/home/cookiejar=ok", "/Users/<user>=ok", 1},
        {"Windows name holding a secret word", R"(C:\Users\credentialhelper: not found)", R"(C:\Users\<user>: not found)", 1},
        {"escaped name holding a secret word", R"(\/home\/tokenizer: ready)", R"(\/Users\/<user>: ready)", 1},
    });
}

// A home folder's name that holds a secret word, before ":" or "=" and an ordinary text: the name goes and
// the text stays, in every entry point, whichever word and wherever it stands in the name.
TEST(ScrubberLeaks, AHomeFolderHoldingASecretWordKeepsTheTextAfterIt) {
    const std::string words[] = {"secret", "password", "passwd", "credential", "cookie", "token", "apikey", "session"};
    const std::string around[][2] = {{"", "sync"}, {"my", "box"}, {"", "s-backup"}, {"old", "_store"}};
    const std::string folders[][2] = {{"/home/", "/Users/<user>"}, {"/Users/", "/Users/<user>"}, {R"(C:\Users\)", R"(C:\Users\<user>)"}};
    for (const std::string& word : words) {
        for (const auto& [before, after] : around) {
            for (const auto& [folder, replaced] : folders) {
                for (const std::string separator : {": ", "="}) {
                    const std::string line = "mount: " + folder + before + word + after + separator + "mount point does not exist";
                    const std::string expected = "mount: " + replaced + separator + "mount point does not exist";
                    for (const scrubber_test::LinePipeline p : scrubber_test::kLinePipelines) {
                        EXPECT_EQ(scrubber_test::scrubbedLineIn(p, line, kNone).value_or(expected), expected) << scrubber_test::pipelineName(p) << ": " << line;
                    }
                }
            }
        }
    }
}

TEST(ScrubberLeaks, Tokens) {
    const DS::EnvironmentAnchors anchors({"/Users/annlee"}, {}, {"annlee", "token"}, {"annbox"});
    expectLines({
        {"cloud secret key with slashes", "key wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY end", "key <redacted:high-entropy> end", 1},
        {"base64 secret with plus, no digits", "s=AbCdEfGhIjKlMnOpQrStUvWxYz+aBcDeFgHiJkLm",
         "s=<redacted:high-entropy>", 1},
        {"token with one digit", "t QwErTyUiOpAsDfGhJkLzXcVbNm3qWeRtYuIoPaSdF t", "t <redacted:high-entropy> t", 1},
        {"payment key", "k sk_live_4eC39HqLyjWDarjtT1zdp7dc", "k <redacted:api-key>", 1},
        {"package registry token", "npm_Ab1cD2eF3gH4iJ5kL6mN7oP8qR9sT0uV1wX2", "<redacted:api-key>", 1},
        {"short bearer token after Authorization", "Authorization: Bearer abc12", "Authorization: Bearer <redacted-token>", 1},
        {"short bearer token in a quoted header", R"("Authorization: Basic dXM6")", R"("Authorization: Basic <redacted-token>")", 1},
        {"camel-case words stay", "ThisIsAVeryLongIdentifierNameForTests", "ThisIsAVeryLongIdentifierNameForTests", 0},
        {"a path stays", "Sources/ZIDuru/Diagnostics/ScrubberRules", "Sources/ZIDuru/Diagnostics/ScrubberRules", 0},
    });
    expectLines(
        {
            {"own name before >", "annlee> ls", "<user>> ls", 1},
            {"own name in angle brackets", "from <annlee>", "from <<user>>", 1},
            {"own host before >", "annbox>", "<host>>", 1},
            {"a name inside a placeholder stays", "Bearer <redacted-token>", "Bearer <redacted-token>", 0},
        },
        anchors);
}

TEST(ScrubberLeaks, SecretsAcrossThe4KiBCut) {
    const std::string token = "Xk9pQ2mZ7vR4tL8wB3nY6cH1dF5gJ0sA7eU2iO4q";
    const struct {
        const char* name;
        std::string line;
        std::string survivor;
    } cases[] = {
        {"random token", std::string(4060, 'a') + " " + token + " tail", token.substr(0, 10)},
        {"address", std::string(4068, 'a') + " bob.smith@example.com", "bob.sm"},
        {"key-value", std::string(4060, 'a') + " password=hunter22verylongpassword", "hunter"},
        {"URL credentials", std::string(4050, 'a') + " https://bob:pw12345@evil.example/x", "pw12"},
    };
    for (const auto& c : cases) {
        const std::string line = c.line + " " + std::string(300, 'z');
        const Rules::Scrubbed out = Rules::scrubSingleLine(line, kNone, true);
        EXPECT_EQ(out.text.find(c.survivor), std::string::npos) << c.name;
        EXPECT_LE(out.text.size(), 4096u) << c.name;
        EXPECT_TRUE(out.text.ends_with(Rules::kLineCapSuffix)) << c.name;
        EXPECT_EQ(text(line).bytes.find(c.survivor), std::string::npos) << c.name;
        EXPECT_EQ(lines(line).bytes.find(c.survivor), std::string::npos) << c.name;
    }
}

// A token that a control string (a hyperlink, a title, a colour code) splits, placed at and around the
// cut, in every entry point: no piece of it is kept, whichever side of the cut the split falls on. A
// JSON line too long to parse is read as text, its strings written as JSON writes them.
TEST(ScrubberLeaks, ATokenSplitByAControlStringAroundThe4KiBCut) {
    const std::string head = "Tq8Xk9pQ";
    const std::string tail = "2mZ7vR4wL6";
    const std::string splitters[] = {
        "\x1b]8;;https://h.example/docs\x1b\\",         // a hyperlink ended by ST
        "\x1b]8;;https://h.example/docs\x07",           // ended by BEL
        "^[]8;;https://h.example/docs^[\\",             // as `cat -v` shows it
        "\\u001b]8;;https://h.example/docs\\u001b\\\\", // as JSON writes it
        "\\e]8;;https://h.example/docs\\e\\\\",         // as C writes it
        "^[]8;;https:\\/\\/h.example\\/docs^[\\\\",     // as `cat -v` shows it, in a JSON string
        "\\e]8;;https://h.example/docs^[\\",            // ended another way than it opened
        "\x1b]0;build\x07",                             // a title
        "\x1b[1m",                                      // a colour code
    };
    // Where the line's text before the token ends: well before the cut, near it, with the splitter, the
    // token's first piece or its header across the cut.
    const std::size_t places[] = {3900, 3943, 4020, 4050, 4062, 4070};
    for (const std::string& splitter : splitters) {
        for (const std::size_t place : places) {
            const std::string line = std::string(place, 'x') + "  Authorization: Bearer " + head + splitter + tail + " \x07\x01 tail " +
                                     std::string(300, 'z');
            for (const scrubber_test::Pipeline& pipeline : scrubber_test::everyEntryPoint()) {
                const std::string out = pipeline.run(line);
                for (const std::string& piece : {head.substr(0, 4), head.substr(4), tail.substr(0, 4), tail.substr(4, 4), tail.substr(6)}) {
                    EXPECT_EQ(out.find(piece), std::string::npos)
                        << pipeline.name << ", token at " << place << ", split by " << scrubber_test::jsonQuoted(splitter) << ": " << piece << " kept in "
                        << out.substr(out.size() > 300 ? out.size() - 300 : 0);
                }
            }
        }
    }
}

TEST(ScrubberLeaks, CarriageReturnsAreTheLinesOwnBytes) {
    // Only the CR of a CRLF line end goes; any other CR is the line's own and stays, beside what is redacted.
    expectAll(
        {
            {"one CR before LF is the line end", "a\r\nb\r\n", "a\nb\n", 0},
            {"a second CR is the line's own", "a\r\r\nb", "a\r\nb", 0},
            {"CR ending the last line stays", "a\nb\r", "a\nb\r", 0},
            {"CR after a redacted value on the last line", "x\npassword=hunter22\r", "x\npassword=<redacted>\r", 1},
            {"CR alone in a line stays", "x\ry\n", "x\ry\n", 0},
        },
        [](std::string_view in) { return text(in); });
    // Scrubbing the output of a file without CRLF line ends again changes nothing.
    for (const char* in : {"a\r\rb\r", "token=abcd1234\r", "\r\r\r"}) {
        const std::string once = text(in).bytes;
        EXPECT_EQ(text(once).bytes, once) << in;
    }
}

TEST(ScrubberLeaks, ColourCodesAreNoPartOfAWord) {
    const DS::EnvironmentAnchors& anchors = scrubber_corpus::plantedAnchors();
    expectLines(
        {
            {"temporary cloud key id", "\x1b[1mASIAIOSFODNN7EXAMPLE\x1b[0m", "\x1b[1m<redacted:api-key>\x1b[0m", 1},
            {"chat token", "\x1b[32mxoxb-1234567890-abcdefghij\x1b[0m ok", "\x1b[32m<redacted:api-key>\x1b[0m ok", 1},
            {"cookie header", "\x1b[33mCookie: theme=dark; sid=abc123def456", "\x1b[33mCookie: <redacted>", 1},
            {"database URL", "\x1b[1mpostgres://admin:S3cretPw@db.internal:5432/app\x1b[0m",
             "\x1b[1mpostgres://<redacted>@<redacted-host>/<redacted-path>\x1b[0m", 1},
            {"key-value", "\x1b[1mpassword=hunter22\x1b[0m", "\x1b[1mpassword=<redacted>\x1b[0m", 1},
            {"own names", "\x1b[1mannlee\x1b[0m@\x1b[1mannbox\x1b[0m", "\x1b[1m<user>\x1b[0m@\x1b[1m<host>\x1b[0m", 2},
            {"glued to a word", "\x1b[2mwarn\x1b[0mAKIAIOSFODNN7EXAMPLE", "\x1b[2mwarn\x1b[0m<redacted:api-key>", 1},
            {"a sequence ends in the secret's first letter", "\x1b[1mwarn\x1b[ password=hunter22 at https://h.example/a",
             "\x1b[1mwarn\x1b[ password=<redacted> at https://<redacted-host>/<redacted-path>", 2},
            {"the same, written as JSON writes it", R"(\u001b[ Cookie: sid=abc123 at https://h.example/a)",
             R"(\u001b[ Cookie: <redacted>)", 1},
            {"the same in a line with a tab", "\tinfo \x1b[1mwarn\x1b[ Cookie: sid=abc123 at https://h.example/a",
             "\tinfo \x1b[1mwarn\x1b[ Cookie: <redacted>", 1},
            {"a sequence takes a key's first letter", "\x1b[1password=hunter22 at https://h.example/a",
             "\x1b[1password=<redacted> at https://<redacted-host>/<redacted-path>", 2},
            {"codes without a secret stay", "\x1b[1;32mINFO\x1b[0m window opened", "\x1b[1;32mINFO\x1b[0m window opened", 0},
            {"a lone escape stays", "a\x1b b", "a\x1b b", 0},
            {"written as JSON writes it", R"(m="\u001b[1mAKIAIOSFODNN7EXAMPLE\u001b[0m")", R"(m="\u001b[1m<redacted:api-key>\u001b[0m")", 1},
            {"written as C writes it", R"(\033[1mghp_abcdefghij1234)", R"(\033[1m<redacted:api-key>)", 1},
            {"after a written line break", R"(log "a\nAKIAIOSFODNN7EXAMPLE\tCookie: sid=abc123")",
             R"(log "a\n<redacted:api-key>\tCookie: <redacted>")", 2},
            {"own name after a written tab", R"(user:\tannlee)", R"(user:\t<user>)", 1},
            {"scheme word after a written line break", R"(h\nBearer abcdefgh12345)", R"(h\nBearer <redacted-token>)", 1},
        },
        anchors);
    // In a JSON line the code is an escaped control character; the walked string holds it raw.
    const PipelineResult walked = lines("{\"m\":\"\\u001b[1mASIAIOSFODNN7EXAMPLE\\u001b[0m\"}\n");
    EXPECT_EQ(walked.bytes.find("IOSFODNN7"), std::string::npos) << walked.bytes;
}

TEST(ScrubberLeaks, PercentEncodedUrlsAsEncodersWriteThem) {
    expectLines({
        {"marks encoders leave", "next=https%3A%2F%2Fbob%3Apa!ss*w'o(r)d%40evil.example%2Fa&x=1",
         "next=https%3A%2F%2F<redacted>%40<redacted-host>%2F<redacted-path>&x=1", 1},
        {"encoded twice", "u=https%253A%252F%252Fbob%253Apw12345%2540evil.example%252Fa",
         "u=https%3A%2F%2F<redacted>%40<redacted-host>%2F<redacted-path>", 1},
        {"a closing parenthesis after it stays", "(see https%3A%2F%2Fevil.example%2Fa)",
         "(see https%3A%2F%2F<redacted-host>%2F<redacted-path>)", 1},
    });
    const PipelineResult twice = lines("{\"next\":\"https%253A%252F%252Fbob%253Apw12345%2540evil.example\"}\n");
    EXPECT_EQ(twice.bytes.find("pw12345"), std::string::npos) << twice.bytes;
}

TEST(ScrubberLeaks, UserPartRunsToItsAt) {
    expectLines({
        {"parentheses in the password", "GET https://user:pa(ss)w0rd@host.example/a done",
         "GET https://<redacted>@<redacted-host>/<redacted-path> done", 1},
        {"escaped slashes", R"(u="https:\/\/user:pa(ss)w0rd@host.example\/a")",
         R"(u="https:\/\/<redacted>@<redacted-host>\/<redacted-path>")", 1},
        {"a URL in parentheses keeps them", "(see https://host.example/a)", "(see https://<redacted-host>/<redacted-path>)", 1},
    });
    const PipelineResult walked = lines(R"({"u":"https://user:pa(ss)w0rd@host.example/a"})" "\n");
    EXPECT_EQ(walked.bytes.find("w0rd"), std::string::npos) << walked.bytes;
    EXPECT_EQ(walked.bytes.find("host.example"), std::string::npos) << walked.bytes;
}

TEST(ScrubberLeaks, EscapedSlashesInPlainText) {
    expectLines(
        {
            {"URL with slashes as Unicode escapes", R"(u="https:\u002F\u002Fbob:pw12345@evil.example\u002Fa")",
             R"(u="https:\/\/<redacted>@<redacted-host>\/<redacted-path>")", 1},
            {"other user's home", R"(log {"msg":"\/home\/someone\/.config"})", R"(log {"msg":"\/Users\/<user>\/.config"})", 1},
            {"own temporary folder", R"({"p":"\/private\/var\/folders\/xy\/abcdef\/T\/x.log"})", R"({"p":"$TMPDIR\/x.log"})", 1},
            {"own home", R"({"p":"\/Users\/annlee\/x"})", R"({"p":"~\/x"})", 1},
            {"other temporary folder", R"({"p":"\/var\/folders\/ab\/cd\/T\/x"})", R"({"p":"\/private\/var\/folders\/<tmp>\/x"})", 1},
            {"volume", R"({"p":"\/Volumes\/Backup\/x"})", R"({"p":"\/Volumes\/<volume>\/x"})", 1},
            {"base64 secret", R"({"k":"wJalrXUtnFEMI\/K7MDENG\/bPxRfiCYzEXAMPLEKEY"})", R"({"k":"<redacted:high-entropy>"})", 1},
            {"JSON escaped twice", R"(body "{\\\"refresh_token\\\": \\\"r1-abcdef\\\", \\\"n\\\": 1}")",
             R"(body "{\\\"refresh_token\\\": \\\"<redacted>\\\", \\\"n\\\": 1}")", 1},
            {"JSON escaped twice, bare value", R"({\\\"token\\\":abcdef12})", R"({\\\"token\\\":<redacted>})", 1},
        },
        scrubber_corpus::plantedAnchors());
}

TEST(ScrubberLeaks, SchemeWordAfterAPath) {
    expectLines({
        {"home path", "GET /users/Bearer abcdefgh12345", "GET /Users/<user> <redacted-token>", 2},
        {"URL path", "https://h.example/x//Bearer abcdefgh12345", "https://<redacted-host>/<redacted-path> <redacted-token>", 2},
        {"after a letter of another script", "\xC3\xA9" "Bearer abcdefgh12345", "\xC3\xA9" "Bearer <redacted-token>", 1},
        {"glued to an ASCII word it stays", "xBearer abcdefgh12345", "xBearer abcdefgh12345", 0},
    });
}

TEST(ScrubberLeaks, PipelinesAgreeOnBase64Secrets) {
    const std::string key = "AbCdEfGhIjKlMnOpQrStUvWxYz+aBcDeFgHiJkLm";
    const PipelineResult plain = text("s " + key + "\n");
    const PipelineResult json = lines("{\"s\":\"" + key + "\"}\n");
    EXPECT_EQ(plain.bytes, "s <redacted:high-entropy>\n");
    EXPECT_EQ(json.bytes, "{\"s\":\"<redacted:high-entropy>\"}\n");
    // Random 44-character base64 tokens without "/" or "+" (the few digits of some are no excuse).
    std::mt19937 rng(5);
    std::size_t missed = 0, tokens = 0;
    while (tokens < 2000) {
        std::string token = scrubber_corpus::pick(rng, scrubber_corpus::kBase64, 43) + "=";
        if (token.find_first_of("/+") != std::string::npos) continue;
        ++tokens;
        missed += Rules::isHighEntropyRandomToken(token) ? 0 : 1;
    }
    EXPECT_LE(missed, tokens / 100) << missed << " of " << tokens;
}

TEST(ScrubberLeaks, CredentialsInCommonShapes) {
    expectLines({
        {"another scheme word", "Authorization: Token 0123456789abcdef0123456789abcdef01234567",
         "Authorization: Token <redacted-token>", 1},
        {"lower case", "authorization: token abc123", "authorization: token <redacted-token>", 1},
        {"proxy header", "Proxy-Authorization: Negotiate YIIabc123", "Proxy-Authorization: Negotiate <redacted-token>", 1},
        {"quoted header", R"({"Authorization": "Token abc:def"})", R"({"Authorization": "Token <redacted-token>"})", 1},
        {"a cookie header where the credential goes", "Authorization: Token Cookie: theme=dark; session=S3ss10nQ8v",
         "Authorization: <redacted> Cookie: <redacted>", 2},
        {"a password flag where the credential goes", "Authorization: tool -token Kb4xQ9zW2mR7tL8vN3pY some",
         "Authorization: <redacted> -token <redacted> some", 2},
        {"password flag", "pg_dump --password hunter22 app", "pg_dump --password <redacted> app", 1},
        {"quoted flag value", "tool --db-password 'a b c' run", "tool --db-password <redacted> run", 1},
        {"token flag", "gh auth --token abcdef123", "gh auth --token <redacted>", 1},
        {"database client", "mysql -h db -P 3306 -u root -pS3cretPw app", "mysql -h db -P 3306 -u root -p<redacted> app", 1},
        {"database client asks", "mysql -u root -p app", "mysql -u root -p app", 0},
        {"database client, a tab before the flag", "mysql\t-pS3cretPw app", "mysql\t-p<redacted> app", 1},
        {"database client, tabs between its words", "mariadb-dump\t-u root\t-pS3cretPw app", "mariadb-dump\t-u root\t-p<redacted> app", 1},
        {"connection string", "Server=db;Database=app;Uid=sa;Pwd=S3cret!;", "Server=db;Database=app;Uid=sa;Pwd=<redacted>;", 1},
        {"client environment", "MYSQL_PWD=S3cretPw mysql app", "MYSQL_PWD=<redacted> mysql app", 1},
        {"short key", "pass=hunter22", "pass=<redacted>", 1},
        {"hosting platform personal token", "t glpat-abcdefghij0123456789", "t <redacted:api-key>", 1},
        {"hosting platform cloud token", "dop_v1_" + std::string(64, 'a'), "<redacted:api-key>", 1},
        {"container registry token", "dckr_pat_abcdefghijklmnopqrstuvwxyz0", "<redacted:api-key>", 1},
        {"words holding pass stay", "compass=north passed=3 bypass: yes", "compass=north passed=3 bypass: yes", 0},
        {"flags ending in another word stay", "run --token-file creds.txt --pass-remarks x", "run --token-file creds.txt --pass-remarks x", 0},
    });
    expectLines(
        {
            {"own names in capitals", "ANNLEE on ANNBOX.LOCAL", "<user> on <host>", 2},
            {"own home in another case", "open /users/AnnLee/notes", "open ~/notes", 1},
        },
        scrubber_corpus::plantedAnchors());
    // A JSON line with a short password key is walked, not proven clean.
    EXPECT_EQ(lines("{\"Pwd\":\"S3cretPw\"}\n").bytes, "{\"Pwd\":\"<redacted>\"}\n");
    EXPECT_EQ(lines("{\"cmd\":\"mysql -u root -pS3cretPw\"}\n").bytes, "{\"cmd\":\"mysql -u root -p<redacted>\"}\n");
}

// The secret `needle` of `line` comes out of no pipeline: plain text, a raw JSON line, a JSON line's and
// a JSON document's string.
void expectGoneEverywhere(const char* name, const std::string& line, std::string_view needle) {
    const std::string quoted = scrubber_corpus::jsonQuoted(line);
    const struct {
        const char* pipeline;
        std::string out;
    } outputs[] = {
        {"plain text", text(line + "\n").bytes},
        {"raw JSON line", lines(line + "\n").bytes},
        {"JSON line", lines("{\"m\":" + quoted + "}\n").bytes},
        {"JSON document", doc("{\"m\":" + quoted + "}").bytes},
    };
    for (const auto& o : outputs) EXPECT_EQ(o.out.find(needle), std::string::npos) << name << ", " << o.pipeline << ": " << o.out;
}

TEST(ScrubberLeaks, SecretPairInTheValueOfAnotherKey) {
    const std::vector<LeakCase> cases = {
        {"quoted value of a usage key", R"(tokens=" password=Pw7qZx3Kv9 ")", R"(tokens=" password=<redacted> ")", 1},
        {"bare value after blanks", "secret_count= password=Pw7qZx3Kv9", "secret_count= password=<redacted>", 1},
        {"two keys deep", R"(max_tokens="secret_count= password=Pw7qZx3Kv9")", R"(max_tokens="secret_count= password=<redacted>")", 1},
        {"pairs before and after", R"(token=abcd1234 tokens=" api_key=Pw7qZx3Kv9 " secret=efgh5678)",
         R"(token=<redacted> tokens=" api_key=<redacted> " secret=<redacted>)", 3},
        {"pairs nested deeper than three go whole", "a_tokens=b_tokens=c_tokens=d_tokens=e_tokens=Pw7qZx3Kv9",
         "a_tokens=b_tokens=c_tokens=d_tokens=<redacted>", 1},
        {"a key's quoted name after a bare value that ends as a key does", R"(api_key=abcdCookie:"client_secret": "Pw7qZx3Kv9" aft)",
         "api_key=<redacted> aft", 1},
        {"a key's escaped quote inside another key's escaped quotes", R"(Authorization: \" %2A% token=\"Pw7qZx3Kv9\" 2)",
         R"(Authorization: \"<redacted>\" 2)", 1},
        {"a usage key's own value stays", R"(secret_count=12345 tokens="a b c" hasToken: true)",
         R"(secret_count=12345 tokens="a b c" hasToken: true)", 0},
    };
    expectLines(cases);
    for (const LeakCase& c : cases) {
        if (c.hits != 0) expectGoneEverywhere(c.name, c.input, "Pw7qZx3Kv9");
    }
}

TEST(ScrubberLeaks, CookieHeaderAfterAUrl) {
    using namespace std::string_literals;
    const std::vector<LeakCase> cases = {
        {"NUL right after the scheme", "http://\0Cookie: a=b; session=S3ss10nQ8v"s, "http://\0Cookie: <redacted>"s, 1},
        {"control character in the path", "https://h.example/a\x01" "Cookie: session=S3ss10nQ8v",
         "https://<redacted-host>/<redacted-path>\x01" "Cookie: <redacted>", 2},
        {"non-ASCII letter after the scheme", "http://\xC3\xA9" "Cookie: a=b; session=S3ss10nQ8v",
         "http://<redacted-url>: <redacted>", 2},
        {"a path runs into the header name", "GET https://h.example/x/Cookie: session=S3ss10nQ8v",
         "GET https://<redacted-host>/<redacted-path>: <redacted>", 2},
        {"a home folder named like the header", "/users/Cookie: session=S3ss10nQ8v", "/Users/<user>: <redacted>", 2},
        {"a URL in the cookie goes with it", "Cookie: next=https://h.example/a; session=S3ss10nQ8v", "Cookie: <redacted>", 1},
        {"a URL ends at a control character", "see https://h.example/a\x02next", "see https://<redacted-host>/<redacted-path>\x02next", 1},
    };
    expectLines(cases);
    for (const LeakCase& c : cases) expectGoneEverywhere(c.name, c.input, "S3ss10nQ8v");
}

TEST(ScrubberLeaks, HeaderNameAfterALetterOfAnotherScript) {
    const std::vector<LeakCase> cases = {
        {"Cyrillic letter", "\xD0\x9A" "Cookie: a=b; session=S3ss10nQ8v", "\xD0\x9A" "Cookie: <redacted>", 1},
        {"Arabic tatweel", "\xD9\x80" "Cookie: a=b; session=S3ss10nQ8v", "\xD9\x80" "Cookie: <redacted>", 1},
        {"set-cookie after an accented letter", "\xC3\xA9Set-Cookie: a=b; session=S3ss10nQ8v", "\xC3\xA9Set-Cookie: <redacted>", 1},
        {"authorization with another scheme word", "\xD0\x9A" "Authorization: Token S3ss10nQ8v",
         "\xD0\x9A" "Authorization: Token <redacted-token>", 1},
    };
    expectLines(cases);
    for (const LeakCase& c : cases) expectGoneEverywhere(c.name, c.input, "S3ss10nQ8v");
}

TEST(ScrubberLeaks, PlantedCorpusHasNoSurvivors) {
    const auto tally = scrubber_corpus::count(3);
    EXPECT_GT(tally.cases, 1000u);
    for (const auto& leak : tally.leaks) {
        ADD_FAILURE() << leak.shape << " / " << leak.placement << "\n in: " << leak.input << "\nout: " << leak.output;
    }
}

}  // namespace
}  // namespace qel
