// Key-value pairs and wrapped URLs in the forms logs write them: a key right after a backslash, a URL
// encoded after an encoded "=" or quote, values of any length, JSON escaped twice; and the secret-free
// text that looks like a pair (the shell's working folder, negated flags, test reports) left alone.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Diagnostics/Scrubber/Pipelines/Scrubber.h"
#include "Diagnostics/Scrubber/Readings/ScrubberLineWindow.h"
#include "Diagnostics/Scrubber/Rules/ScrubberRules.h"
#include "Diagnostics/ScrubberTestSupport.h"

namespace qel {
namespace {

namespace DS = DiagnosticsScrubber;
namespace Rules = DiagnosticsScrubberRules;
using scrubber_test::kNone;

struct KeyFormCase {
    const char* name;
    std::string line;
    std::string expected;
};

void expectKeyForms(const std::vector<KeyFormCase>& cases) {
    for (const KeyFormCase& c : cases) EXPECT_EQ(Rules::scrubSingleLine(c.line, kNone, true).text, c.expected) << c.name;
}

// What the bundle must not carry, in every pipeline.
void expectKeyFormGone(const std::string& line, const std::vector<std::string>& secrets, const char* name) {
    for (const scrubber_test::Pipeline& pipeline : scrubber_test::everyPipeline()) {
        const std::string out = pipeline.run(line);
        for (const std::string& secret : secrets) {
            EXPECT_EQ(out.find(secret), std::string::npos) << name << ", " << pipeline.name << ": " << out.substr(0, 300);
        }
    }
}

TEST(ScrubberKeyForms, KeyAfterABackslash) {
    expectKeyForms({
        {"JSON's written ampersand", R"(GET /login?user=bob\u0026password=hunter22)", R"(GET /login?user=bob\u0026password=<redacted>)"},
        {"Windows path", R"(read C:\conf\password=Hq7Zx2Wv9K)", R"(read C:\conf\password=<redacted>)"},
        {"registry value", R"(HKCU\Software\App\ApiKey=Hq7Zx2Wv9K)", R"(HKCU\Software\App\ApiKey=<redacted>)"},
        {"config section", R"(cfg\client_secret: Hq7Zx2Wv9K)", R"(cfg\client_secret: <redacted>)"},
        {"after a written line break", R"(a\npwd=Hq7Zx2Wv9K)", R"(a\npwd=<redacted>)"},
        {"after a written tab", R"(a\tpassword: Hq7Zx2Wv9K)", R"(a\tpassword: <redacted>)"},
    });
    expectKeyFormGone(R"(GET /login?user=bob\u0026password=hunter22 ok)", {"hunter22"}, "ampersand");
    expectKeyFormGone(R"(HKCU\Software\App\ApiKey=Hq7Zx2Wv9K ok)", {"Hq7Zx2Wv9K"}, "registry");
}

// A key right after a line break or tab as a string writes it, whatever its form and length: the break's
// letter is no part of its name.
TEST(ScrubberKeyForms, KeyAfterAWrittenBreakInEveryForm) {
    const std::string longName = std::string(120, 'x') + "password";
    for (const char* written : {R"(\n)", R"(\r)", R"(\t)", R"(\\n)"}) {
        for (const std::string key : {"pwd", "password", "token", "api_key", "client_secret", "MYSQL_PWD", "session_id", "passwd", longName.c_str()}) {
            for (const char* separator : {"=", ": ", " = ", "='", R"(\": \")"}) {
                const std::string line = std::string("cfg") + written + key + separator + "Hq7Zx2Wv9K ok";
                const std::string out = Rules::scrubSingleLine(line, kNone, true).text;
                EXPECT_EQ(out.find("Hq7Zx2Wv9K"), std::string::npos) << line << " -> " << out;
                EXPECT_NE(out.find(key), std::string::npos) << line << " -> " << out;
            }
        }
    }
}

TEST(ScrubberKeyForms, UrlEncodedAfterAnEncodedMark) {
    const struct {
        const char* name;
        std::string line;
    } cases[] = {
        {"twice, after an encoded =", "next%3Dhttps%253A%252F%252Falice%253Ahunter2%2540evil.example.com%252Fx"},
        {"once, after an encoded =", "go?q%3Dhttps%3A%2F%2Falice%3Ahunter2%40evil.example.com%2Fx"},
        {"once, between encoded quotes", "d=%22https%3A%2F%2Falice%3Ahunter2%40evil.example.com%2Fx%22"},
    };
    for (const auto& c : cases) {
        const std::string out = Rules::scrubSingleLine(c.line, kNone, true).text;
        EXPECT_EQ(out.find("hunter2"), std::string::npos) << c.name << ": " << out;
        EXPECT_EQ(out.find("evil"), std::string::npos) << c.name << ": " << out;
        expectKeyFormGone(c.line, {"hunter2", "evil"}, c.name);
    }
}

// Encoded as often as 16 times, the URL is decoded and sanitized; deeper, it goes whole.
TEST(ScrubberKeyForms, UrlEncodedManyTimes) {
    const auto encoded = [](int times) {
        const std::string e = [&] {
            std::string out;
            for (int i = 1; i < times; ++i) out += "25";
            return out;
        }();
        return "next%" + e + "3Dhttps%" + e + "3A%" + e + "2F%" + e + "2Falice%" + e + "3Ahunter2%" + e + "40evil.example.com%" + e + "2Fx";
    };
    for (int times : {3, 5, 16}) {
        const std::string out = Rules::scrubSingleLine(encoded(times), kNone, true).text;
        EXPECT_TRUE(out.ends_with("https%3A%2F%2F<redacted>%40<redacted-host>%2F<redacted-path>")) << times << ": " << out;
        expectKeyFormGone(encoded(times), {"hunter2", "evil"}, "encoded many times");
    }
    for (int times : {17, 40}) {
        const std::string out = Rules::scrubSingleLine(encoded(times), kNone, true).text;
        EXPECT_TRUE(out.ends_with("https%3A%2F%2F<redacted-url>")) << times << ": " << out;
        expectKeyFormGone(encoded(times), {"hunter2", "evil"}, "encoded too often");
    }
}

// No secret key name is longer than 128 bytes: such a name counts, a longer one is no key.
TEST(ScrubberKeyForms, KeyNamesUpTo128Bytes) {
    const auto name = [](std::size_t bytes) { return std::string(bytes - 8, 'x') + "password"; };
    EXPECT_EQ(Rules::scrubSingleLine(name(128) + "=Hq7Zx2Wv9K", kNone, true).text, name(128) + "=<redacted>");
    EXPECT_EQ(Rules::scrubSingleLine("a\\n" + name(128) + "=Hq7Zx2Wv9K", kNone, true).text, "a\\n" + name(128) + "=<redacted>");
    EXPECT_EQ(Rules::scrubSingleLine(name(129) + "=hunter", kNone, true), (Rules::Scrubbed{name(129) + "=hunter", 0}));
}

// A qualified key ("spring.datasource.password") names what its last part names: the JSON walk drops its
// value as the key-value rule over the same text does. A last part that names no secret keeps its value.
TEST(ScrubberKeyForms, SecretKeysBehindAPrefix) {
    const std::string longPrefix(300, 'x');
    const struct {
        const char* name;
        std::string line;
        std::string secret;
    } secrets[] = {
        {"dotted", R"({"spring.datasource.password":"Hq7Zx2Wv9Kp"})", "Hq7Zx2Wv9Kp"},
        {"camel case after a dot", R"({"http.proxyAuthorization":"Hq7Zx2Wv9Kp"})", "Hq7Zx2Wv9Kp"},
        {"a short last part", R"({"auth.token":"Hq7Zx2Wv9Kp"})", "Hq7Zx2Wv9Kp"},
        {"slash", R"({"db/password":"Hq7Zx2Wv9Kp"})", "Hq7Zx2Wv9Kp"},
        {"colon", R"({"vault:client_secret":"Hq7Zx2Wv9Kp"})", "Hq7Zx2Wv9Kp"},
        {"several parts", R"({"a/b.c:api_key":"Hq7Zx2Wv9Kp"})", "Hq7Zx2Wv9Kp"},
        {"nested", R"({"config":{"app.pwd":"Hq7Zx2Wv9Kp"},"n":1})", "Hq7Zx2Wv9Kp"},
        {"a number", R"({"auth.token":918273645})", "918273645"},
        {"a prefix longer than any key", R"({")" + longPrefix + R"(.password":"Hq7Zx2Wv9Kp"})", "Hq7Zx2Wv9Kp"},
        {"properties form", "spring.datasource.password=Hq7Zx2Wv9Kp", "Hq7Zx2Wv9Kp"},
    };
    for (const auto& c : secrets) expectKeyFormGone(c.line, {c.secret}, c.name);
    const struct {
        const char* name;
        std::string line;
    } kept[] = {
        {"a token count", R"({"auth.tokens":"keptvalue1"})"},
        {"a status", R"({"db.status":"keptvalue1"})"},
        {"a flag", R"({"auth.hasToken":"keptvalue1"})"},
        {"a secret word before the last part", R"({"password.hint":"keptvalue1"})"},
        {"a counter", R"({"session.token_limit":"keptvalue1"})"},
        {"the working folder", R"({"env.PWD":"~/keptvalue1"})"},
        {"a last part over 128 bytes", R"({"a.)" + std::string(129 - 8, 'x') + R"(password":"keptvalue1"})"},
        {"prose", "the db/password field holds keptvalue1"},
    };
    for (const auto& c : kept) {
        for (const scrubber_test::Pipeline& pipeline : scrubber_test::everyPipeline()) {
            EXPECT_NE(pipeline.run(c.line).find("keptvalue1"), std::string::npos) << c.name << ", " << pipeline.name;
        }
        EXPECT_EQ(Rules::scrubSingleLine(c.line, kNone, true), (Rules::Scrubbed{c.line, 0})) << c.name;
    }
}

TEST(ScrubberKeyForms, LongValuesGoWhole) {
    const std::string value(600, 'k');
    const std::string tail = "Tq8Xk9pQ2m";
    for (const std::string& line : {"password=\"" + value + tail + "\" ok", "password='" + value + tail + "' ok",
                                    "password=" + value + tail + " ok", "{\\\"password\\\":\\\"" + value + tail + "\\\"} ok"}) {
        const std::string out = Rules::scrubSingleLine(line, kNone, true).text;
        EXPECT_EQ(out.find("kkkk"), std::string::npos) << out.substr(0, 40);
        EXPECT_TRUE(out.ends_with(" ok")) << out;
        expectKeyFormGone(line, {tail, "kkkkkkkk"}, "long value");
    }
    expectKeyForms({
        {"600 characters quoted", "password=\"" + value + "\" ok", "password=\"<redacted>\" ok"},
        {"600 characters bare", "password=" + value + " ok", "password=<redacted> ok"},
        {"a quote that never closes", "password=\"Hq7Zx2Wv9K and more", "password=\"<redacted>"},
    });
}

// An escaped quote that a plain quote closes (a sequence or a cut took the backslash) ends the value there.
TEST(ScrubberKeyForms, AnEscapedQuoteClosedByAPlainOne) {
    expectKeyForms({
        {"double quotes", R"(@ token=\"Pw7qZx3Kv9Lm2R" eare)", R"(@ token=\"<redacted>" eare)"},
        {"single quotes", R"(@ token=\'Pw7qZx3Kv9Lm2R' eare)", R"(@ token=\'<redacted>' eare)"},
        {"after an escaped backslash", R"(@ token=\"Pw7qZx3Kv9Lm2R\\" eare)", R"(@ token=\"<redacted>" eare)"},
        {"escaped on both sides", R"(@ token=\"Pw7qZx3Kv9Lm2R\" eare)", R"(@ token=\"<redacted>\" eare)"},
    });
}

TEST(ScrubberKeyForms, InsideJsonEscapedTwice) {
    // A JSON document inside a JSON string inside a log line: quotes written \\\", backslashes \\\\.
    expectKeyFormGone(R"(js {\"src\":\"document.cookie=\\\"sid=Hq7Zx2Wv9Kd\\\"; path=/\"})", {"Hq7Zx2Wv9Kd"}, "cookie");
    expectKeyFormGone(R"({\"cwd\":\"C:\\\\Users\\\\christopher\\\\proj\"})", {"christopher"}, "Windows home");
    expectKeyFormGone(R"(open C:\\\\Users\\\\christopher\\\\proj\\\\a.txt)", {"christopher"}, "Windows home, bare");
}

TEST(ScrubberKeyForms, SecretFreeTextThatLooksLikeAPair) {
    for (const std::string line : {"PWD=/srv/app", "OLDPWD=/srv/old PWD=~/src", "export PWD=/srv/app", "set PWD=C:\\src\\app",
                                   "run --no-pass build", "cli -token expired", "PASS: test_login", "first pass: upload",
                                   "cli --no-password -v"}) {
        EXPECT_EQ(Rules::scrubSingleLine(line, kNone, true), (Rules::Scrubbed{line, 0})) << line;
    }
    // The rest of what "pwd" and "pass" catch stays caught.
    expectKeyForms({
        {"database password", "MYSQL_PWD=Hq7Zx2Wv9K", "MYSQL_PWD=<redacted>"},
        {"pwd with a value", "pwd=Hq7Zx2Wv9K", "pwd=<redacted>"},
        {"pass with =", "pass=Hq7Zx2Wv9K", "pass=<redacted>"},
        {"pass with a quoted value", "pass: \"Hq7Zx2Wv9K\"", "pass: \"<redacted>\""},
        {"pass without a blank", "pass:Hq7Zx2Wv9K", "pass:<redacted>"},
        {"db_pass", "db_pass: Hq7Zx2Wv9K", "db_pass: <redacted>"},
        {"flag", "run --pass Hq7Zx2Wv9K", "run --pass <redacted>"},
        {"single-dash token flag", "cli -token Hq7Zx2Wv9K", "cli -token <redacted>"},
        {"single-dash password flag", "cli -password hunter", "cli -password <redacted>"},
        // A lower-case run of 20 letters or more is no word after "-token"; 19 still are.
        {"single-dash token flag, 20 lower-case letters", "cli -token qhzxwvkmtrpbnjdlgfsc", "cli -token <redacted>"},
        {"single-dash secret flag, 32 lower-case letters", "cli -secret qhzxwvkmtrpbnjdlgfscqhzxwvkmtrpb", "cli -secret <redacted>"},
        {"single-dash token flag, 19 lower-case letters", "cli -token qhzxwvkmtrpbnjdlgfs", "cli -token qhzxwvkmtrpbnjdlgfs"},
        // "pass" at its line's start is a YAML key, not prose, where its value reads as a password:
        // not a number, nor a word, a name or an identifier (a boolean is one).
        {"YAML pass", "pass: Hq7Zx2Wv9K", "pass: <redacted>"},
        {"YAML pass, capitalized", "Pass: hunter2Pw7qZx", "Pass: <redacted>"},
        {"YAML pass, a digit before a lower-case letter", "pass: hunter2pw", "pass: <redacted>"},
        {"YAML pass, digits in several places", "pass: HQ7ZX2WV", "pass: <redacted>"},
        {"YAML pass, a symbol", "pass: hunter!x", "pass: <redacted>"},
        {"YAML pass, 20 lower-case letters", "pass: qhzxwvkmtrpbnjdlgfsc", "pass: <redacted>"},
        {"test counts", "pass: 1234 fail: 0 skip: 3", "pass: 1234 fail: 0 skip: 3"},
        {"a share", "pass: 98.5% of 200", "pass: 98.5% of 200"},
        {"a boolean", "pass: true", "pass: true"},
        {"a list item's job", "  - pass: unit-tests", "  - pass: unit-tests"},
        {"a job", "pass: lint", "pass: lint"},
        {"a capitalized job", "Pass: Lint", "Pass: Lint"},
        {"a test's name in capitals", "PASS: test_login", "PASS: test_login"},
        {"a lower-case word", "pass: hunterhunter", "pass: hunterhunter"},
        {"a CamelCase name", "pass: hunterHunter", "pass: hunterHunter"},
        {"19 lower-case letters", "pass: qhzxwvkmtrpbnjdlgfs", "pass: qhzxwvkmtrpbnjdlgfs"},
        {"YAML pass, indented", "    pass: Hq7Zx2Wv9K", "    pass: <redacted>"},
        {"YAML pass, a list item", "  - pass: Hq7Zx2Wv9K", "  - pass: <redacted>"},
        {"YAML pass after a written line break", R"(cfg:\n  pass: Hq7Zx2Wv9K)", R"(cfg:\n  pass: <redacted>)"},
        {"pass in prose", "the first pass: upload", "the first pass: upload"},
        {"a test report", "PASS: hunterhunter", "PASS: hunterhunter"},
    });
    for (const char* line : {"pass: Hq7Zx2Wv9K", "cli -token qhzxwvkmtrpbnjdlgfsc ok"}) {
        expectKeyFormGone(line, {"Hq7Zx2Wv9K", "qhzxwvkmtrpbnjdlgfsc"}, line);
    }
    // A JSON environment record keeps its working folder too.
    EXPECT_EQ(scrubber_test::doc(R"({"PWD":"/srv/app","MYSQL_PWD":"x1"})").bytes, R"({"MYSQL_PWD":"<redacted>","PWD":"\/srv\/app"})");
}

// Test runners report a passed test as "PASS: name" at a line's start: the name is no password, whatever
// the runner (a Go test and its subtest with their run times, a shell test's file, a suite, Go's -json
// lines, an identifier with a digit), in every pipeline; a password there still goes.
TEST(ScrubberKeyForms, TestRunnersWordsStay) {
    const std::string goOutput =
        R"({"Time":"2026-12-13T22:15:40Z","Action":"output","Package":"x/auth","Test":"TestTokenRefresh","Output":"--- PASS: TestTokenRefresh (2.43s)\n"})";
    const std::string goPass = R"({"Time":"2026-12-13T22:15:40Z","Action":"pass","Package":"x/auth","Test":"TestParse/empty_input","Elapsed":0})";
    const std::vector<std::string> kept = {
        "--- PASS: TestTokenRefresh (2.43s)",
        "--- PASS: TestDecodeH2c (0.01s)",
        "    --- PASS: TestParse/empty_input (0.00s)",
        "PASS: t0001-init.sh",
        "PASS: tests/auth/login_test.sh",
        "PASS: CryptoTests",
        "PASS: TestV2Api",
        "pass: pkg.auth.TestLogin",
        "pass: v1.2.3",
        "  - pass: unit-tests",
        // A runner's test and step names after a small "pass:": a test's number, a test's name, a machine.
        "pass: test2",
        "Pass: test_oauth2_flow",
        "pass: TestLogin2",
        "pass: test-login",
        "pass: x86_64",
        "pass: aarch64",
        "=== RUN   TestTokenRefresh\n--- PASS: TestTokenRefresh (2.43s)",
        goOutput,
        goPass,
    };
    for (const std::string& line : kept) {
        EXPECT_EQ(Rules::scrubSingleLine(line, kNone, true), (Rules::Scrubbed{line, 0})) << line;
        for (const scrubber_test::Pipeline& pipeline : scrubber_test::everyPipeline()) {
            const std::string out = pipeline.run(line);
            EXPECT_EQ(out.find("redacted"), std::string::npos) << line << ", " << pipeline.name << ": " << out;
        }
    }
    // Go's -json output as a file of JSON lines keeps every test name.
    EXPECT_EQ(scrubber_test::lines(goOutput + "\n" + goPass + "\n").hits, 0);
    expectKeyForms({
        {"a password", "pass: hunter2Pw7qZx", "pass: <redacted>"},
        {"a capitalized key", "Pass: hunter2Pw7qZx", "Pass: <redacted>"},
        {"a password before a word", "Pass: hunter2Pw7qZx ok", "Pass: <redacted> ok"},
        // Password-like values that start as a test's name does.
        {"test and a long number", "pass: test123", "pass: <redacted>"},
        {"a longer word", "pass: testing1", "pass: <redacted>"},
        {"test and a mark", "pass: test_pw!x", "pass: <redacted>"},
        {"an architecture and more", "pass: x86_64pw", "pass: <redacted>"},
    });
    expectKeyFormGone("pass: hunter2Pw7qZx", {"hunter2Pw7qZx"}, "a password");
}

// The verdict lines of test runners in many languages: none holds a password, however its test's name
// reads ("PASS: md5sum", "PASS: k8sDeploy"), in every pipeline and in scrubFile.
const std::vector<std::string>& testRunnerLines() {
    static const std::vector<std::string> all = {
        // go test
        "--- PASS: TestX (2.43s)", "--- PASS: TestTokenRefresh (0.01s)", "    --- PASS: TestParse/empty_input (0.00s)", "PASS",
        "ok  \tgithub.com/acme/auth\t0.012s", "--- FAIL: TestLogin2 (0.30s)",
        // automake's test driver, dejagnu and gcc's test suite
        "PASS: md5sum", "PASS: sha256sum", "PASS: k8sDeploy", "PASS: t0001-init.sh", "PASS: test2fa", "PASS: Hunter2pw",
        "PASS: g++.dg/cpp0x/constexpr-ex1.C  -std=c++11 (test for excess errors)", "PASS: g++.dg/abi/mangle42.C  -std=gnu++98 execution test",
        "PASS: gcc.dg/pr12345.c (test for excess errors)", "FAIL: gcc.dg/vect/vect-2.c scan-tree-dump-times vect \"vectorized 1 loops\" 1",
        "XFAIL: gfortran.dg/pr95214.f90   -O1  (test for excess errors)",
        // pytest
        "tests/test_auth.py::test_login2 PASSED                                  [ 42%]", "PASSED tests/test_auth.py::test_refresh_token",
        "===== 12 passed, 1 skipped in 3.21s =====",
        // jest
        "PASS src/auth/login2.test.js (5.2 s)", "  \xE2\x9C\x93 refreshes the token (12 ms)", "Tests:       1 failed, 41 passed, 42 total",
        // cargo
        "test auth::tests::login2 ... ok", "test result: ok. 12 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.01s",
        // ctest
        "1/3 Test #1: auth_login2 ......................   Passed    0.01 sec", "100% tests passed, 0 tests failed out of 3",
        // TAP
        "ok 1 - pass: login2 works", "ok 2 - md5sum matches", "not ok 3 - sha256sum # TODO", "1..3",
        // gtest
        "[ RUN      ] Auth.Login2", "[       OK ] Auth.Login2 (3 ms)", "[  PASSED  ] 12 tests.",
        // mocha and rspec
        "  \xE2\x9C\x94 pass: hunter2 is rejected", "  3 passing (42ms)", "12 examples, 0 failures",
    };
    return all;
}

TEST(ScrubberKeyForms, TestRunnerVerdictLinesStayWhole) {
    for (const std::string& line : testRunnerLines()) {
        EXPECT_EQ(Rules::scrubSingleLine(line, kNone, true), (Rules::Scrubbed{line, 0})) << line;
        for (const scrubber_test::Pipeline& pipeline : scrubber_test::everyPipeline()) {
            const std::string out = pipeline.run(line);
            EXPECT_EQ(out.find("redacted"), std::string::npos) << line << ", " << pipeline.name << ": " << out;
        }
        const auto file = DS::scrubFile("test.log", line + "\n", DS::ScrubKind::plainText, kNone, std::chrono::seconds(1));
        ASSERT_TRUE(file.included()) << line;
        EXPECT_EQ(file.included()->bytes, line + "\n");
    }
    // A file of them, as a runner writes it.
    std::string log;
    for (const std::string& line : testRunnerLines()) log += line + "\n";
    EXPECT_EQ(scrubber_test::text(log).bytes, log);
    EXPECT_EQ(scrubber_test::text(log).hits, 0);
}

// Values shaped as people choose passwords (a word and digits, a season and a year, leet spellings, with
// marks) go after every form of a "pass" key a config or a command line writes: "pass:", "pass =",
// "Pass:", "PASS=", quoted, indented, a list item, in JSON; in every pipeline and in scrubFile.
TEST(ScrubberKeyForms, PasswordsPeopleChooseGoAfterEveryPassKey) {
    std::mt19937 random(80);
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    static constexpr std::string_view kWords[] = {"hunter", "qwerty", "password", "Password", "trustno", "letmein", "dragon", "monkey",
                                                  "Welcome", "football", "iloveyou", "admin", "shadow", "master", "sunshine", "Secret"};
    static constexpr std::string_view kSeasons[] = {"Summer", "Winter", "Spring", "Autumn", "Fall", "summer", "winter"};
    const auto leet = [&](std::string_view word) {
        std::string out(word);
        for (char& c : out) {
            const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (lower == 'a' && pick(2) != 0) c = pick(2) != 0 ? '4' : '@';
            else if (lower == 'e' && pick(2) != 0) c = '3';
            else if (lower == 'o' && pick(2) != 0) c = '0';
            else if (lower == 's' && pick(2) != 0) c = pick(2) != 0 ? '5' : '$';
            else if (lower == 'i' && pick(2) != 0) c = '1';
        }
        // A leet spelling changes at least one letter.
        if (out == word) out += std::to_string(pick(10));
        return out;
    };
    const auto password = [&]() -> std::string {
        switch (pick(4)) {
            case 0: return std::string(kWords[pick(std::size(kWords))]) + std::to_string(pick(1000));
            case 1: return std::string(kSeasons[pick(std::size(kSeasons))]) + std::to_string(1990 + pick(40)) + (pick(2) != 0 ? "!" : "");
            case 2: return leet(kWords[pick(std::size(kWords))]);
            default: return std::to_string(pick(100)) + std::string(kWords[pick(std::size(kWords))]);
        }
    };
    const std::vector<std::pair<std::string, std::string>> forms = {
        {"pass: ", ""}, {"pass = ", ""}, {"pass=", ""}, {"Pass: ", ""}, {"PASS=", ""}, {"PASS = ", ""}, {"pass: \"", "\""},
        {"pass: '", "'"}, {"  pass: ", ""}, {"    pass: ", ""}, {"  - pass: ", ""}, {"\tpass: ", ""}, {"\"pass\": \"", "\""},
        {"{\"pass\":\"", "\"}"}, {"pass:", ""}, {"db:\n  pass: ", ""},
    };
    const std::vector<std::string> fixed = {"hunter2", "qwerty123", "Summer2024", "Password1", "trustno1"};
    for (int i = 0; i < 400; ++i) {
        const std::string secret = i < static_cast<int>(fixed.size()) ? fixed[static_cast<std::size_t>(i)] : password();
        for (const auto& [key, close] : forms) {
            const std::string line = key + secret + close;
            for (const scrubber_test::Pipeline& pipeline : scrubber_test::everyPipeline()) {
                const std::string out = pipeline.run(line);
                EXPECT_EQ(out.find(secret), std::string::npos) << pipeline.name << ": " << line << " -> " << out;
            }
            if (i % 20 == 0) {
                const auto file = DS::scrubFile("app.yaml", line + "\n", DS::ScrubKind::plainText, kNone, std::chrono::seconds(1));
                ASSERT_TRUE(file.included()) << line;
                EXPECT_EQ(file.included()->bytes.find(secret), std::string::npos) << line;
            }
        }
    }
}

// A colour sequence inside the value: the value is judged as a terminal shows it (the reading without
// the sequences keeps it, and no reading takes what that one keeps).
TEST(ScrubberKeyForms, APassValueIsJudgedAsShown) {
    for (const std::string line : {"  - pass: unit-\x1b[38;5;208mtests", "PASS: \x1b[1mCryptoTests\x1b[0m",
                                   "--- PASS: Test\x1b[32mTokenRefresh\x1b[0m (2.43s)"}) {
        for (const scrubber_test::Pipeline& pipeline : scrubber_test::everyPipeline()) {
            const std::string out = pipeline.run(line);
            EXPECT_EQ(out.find("redacted"), std::string::npos) << line << ", " << pipeline.name << ": " << out;
        }
    }
    expectKeyFormGone("pass: hunter\x1b[1m2Pw7\x1b[0mqZx", {"hunter", "qZx"}, "a password, coloured");
}

// A rule's value that ends at a quote may end in "=" or ":", as a key does: the quoted value after it
// goes too. A quoted value that a separator follows is a key, whose own pair goes.
TEST(ScrubberKeyForms, AQuotedValueAfterAValueEndingAsAKeyGoes) {
    expectKeyForms({
        {"set-cookie", "Set-Cookie: quo password=\"Pw7qZx3Kv9Lm2R\" F", "Set-Cookie: <redacted> F"},
        {"no key before the quote", "Cookie: theme dark \"note\"", "Cookie: <redacted>\"note\""},
        {"bearer", "Bearer password=\"Pw7qZx3Kv9Lm2R\" F", "Bearer <redacted-token> F"},
        {"bearer token before a quoted word", "Bearer abcdefgh12 \"note\"", "Bearer <redacted-token> \"note\""},
        {"bare value", "secret: password=\"Pw7qZx3Kv9Lm2R\" F", "secret: <redacted> F"},
        {"bare value, blank before the quote", "api_key=password: 'Pw7qZx3Kv9Lm2R' F", "api_key=<redacted> F"},
        {"bare value, no key before the quote", "token=abcd \"note\"", "token=<redacted> \"note\""},
        {"authorization key", "Authorization: password=\"Pw7qZx3Kv9Lm2R\" F", "Authorization: <redacted> F"},
        // A header's word before a pair is the header's value: the pair's own rule takes the pair's.
        {"authorization scheme word", "Authorization: Token password=\"Pw7qZx3Kv9Lm2R\" F",
         "Authorization: <redacted> password=\"<redacted>\" F"},
        {"quoted key after a key", "Cookie: \"client_secret\": \"Pw7qZx3Kv9Lm2R\" F", "Cookie: \"<redacted>\": <redacted> F"},
        {"quoted key, bare value", "token: 'password': Pw7qZx3Kv9Lm2R F", "token: '<redacted>': <redacted> F"},
        {"quoted key that names no secret", "Cookie: \"theme\": \"dark\" F", "Cookie: \"<redacted>\": \"dark\" F"},
        {"quoted value, then a pair", "password=\"Pw7qZx3Kv9Lm2R\": token=\"Hq7Zx2Wv9K\" F",
         "password=\"<redacted>\": token=\"<redacted>\" F"},
        {"a secret key's quote inside a quoted value", "token=\"a password=\"Pw7qZx3Kv9Lm2R\" F", "token=\"<redacted>\" F"},
        {"the same, single quotes", "note: 'x' secret='a pwd='Pw7qZx3Kv9Lm2R' F", "note: 'x' secret='<redacted>' F"},
        {"a base64 value's padding before the closing quote", R"({"token":"dGVzdA==","next":"x"})", R"({"token":"<redacted>","next":"x"})"},
        {"quoted value, then a word", "password=\"Pw7qZx3Kv9Lm2R\" =om F", "password=\"<redacted>\" =om F"},
        {"quoted value before a comma", "token: \"Pw7qZx3Kv9Lm2R\", x: 1", "token: \"<redacted>\", x: 1"},
        // A run of backslashes elsewhere in the line: the rule for JSON escaped twice reads it first.
        {"backslashes elsewhere, plain quotes", R"(a secret: password="Pw7qZx3Kv9Lm2R" \\\.q)", R"(a secret: <redacted> \\\.q)"},
        {"backslashes elsewhere, escaped quotes", R"(\\\\ secret: token=\"Pw7qZx3Kv9Lm2R\" x)", R"(\\\\ secret: <redacted> x)"},
        {"backslashes elsewhere, a quoted key after a bare value", R"(token:::::"client_secret": "Pw7qZx3Kv9Lm2R" \\\.q)",
         R"(token:<redacted> \\\.q)"},
        {"escaped twice, a quoted value before a separator", R"({\"s\":\"password=\\\"hunterhunter\\\": x\"})",
         R"({\"s\":\"password=\\\"<redacted>\\\": x\"})"},
        {"escaped twice", R"({\"s\":\"secret=password=\\\"Pw7qZx3Kv9Lm2R\\\" F\"})", R"({\"s\":\"secret=<redacted> F\"})"},
        {"cookie, escaped twice", R"({"msg":"Set-Cookie:  token=\\\"Pw7qZx3Kv9Lm2R\\\" F"})", R"({"msg":"Set-Cookie:  <redacted> F"})"},
    });
    // However many blanks stand before the quote.
    const std::string blanks(100, ' ');
    expectKeyForms({
        {"cookie, many blanks", "Cookie: a password=" + blanks + "\"Pw7qZx3Kv9Lm2R\" F", "Cookie: <redacted> F"},
        {"bearer, many blanks", "Bearer password=" + blanks + "\"Pw7qZx3Kv9Lm2R\" F", "Bearer <redacted-token> F"},
        {"bare value, many blanks", "secret: password=" + blanks + "'Pw7qZx3Kv9Lm2R' F", "secret: <redacted> F"},
    });
    for (const char* line : {"x \"Set-Cookie: quo %3A%\\x%2 password=\"\x1b[1mPw7qZx3K\x1b[0mv9Lm2R\" F",
                             "Cookie: a password=\\\"Pw7qZx3Kv9Lm2R\\\" b", "cookie:sid='Pw7qZx3Kv9Lm2R",
                             "\\\"e%r Bearer\x1b[01;31m password=\"\x1b[1mPw7qZx3K\x1b[0mv9Lm2R\" \x1b[Kexample.com",
                             "secret: password=\"\x1b[1mPw7qZx3K\x1b[0mv9Lm2R\"",
                             "Authorization: password=\"Pw7qZx\x1b[1m3Kv9L\x1b[0mm2R\"",
                             "Cookie: \"client_secret\": \"Pw7qZx\\u001b[1m3Kv9L\\u001b[0mm2R\""}) {
        expectKeyFormGone(line, {"Pw7qZx3K", "v9Lm2R\""}, line);
    }
}

}  // namespace
}  // namespace qel
