// A secret key glued to the end of another run (a URL's rest in any of its writings, a header's or a
// scheme word's token, a long random run) cannot be told apart from that run: the run, the key and the
// key's value go together, whatever colour codes a terminal put between them, in every entry point.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Diagnostics/ScrubberPairProperty.h"
#include "Diagnostics/ScrubberSequenceProperty.h"
#include "Diagnostics/ScrubberTestSupport.h"

namespace qel {
namespace {

namespace st = scrubber_test;

// Where a piece of `secret` (six bytes or more) stands in `out` read as a terminal shows it; npos when
// none does.
std::size_t pieceOf(std::string_view secret, const std::string& out) {
    constexpr std::size_t kPiece = 6;
    const std::string shown = st::withoutSequences(out);
    for (std::size_t at = 0; at + kPiece <= secret.size(); ++at) {
        if (const std::size_t found = shown.find(secret.substr(at, kPiece)); found != std::string::npos) return found;
    }
    return std::string::npos;
}

// Each URL writing with a secret key glued to its rest, and a colour code (as a byte and as JSON writes
// it) at every place of the line: no piece of the key's value is left. Each line goes through every entry
// point with no colour code and with one where the key starts; at the other places, through one entry
// point each, taken in turn.
TEST(ScrubberGluedKeys, AKeyGluedToAUrlsRestLosesItsValueWhereverColourCodesStand) {
    static constexpr std::string_view kUrls[] = {
        "con%3A%2F%2Fbs1", "https%3A%2F%2Fh.example%2Fapi", "https%253A%252F%252Fh.example%252Fapi",
        "con:\\/\\/bs1",   "https:\\/\\/h.example\\/api",   "https:\\u002F\\u002Fh.example\\u002Fapi",
        "con://bs1",       "https://h.example/api",
    };
    static constexpr struct {
        std::string_view before, after;
    } kKeys[] = {{"MYSQL_PWD=", ""},
                 {"password: ", ""},
                 {"_token=", ""},
                 {"api_key=\"", "\""},
                 {"secret: '", "'"},
                 // A quoted value whose quote after an inner key's "=" opens that key's value.
                 {"Authorization: \"x password=\"", "\" y"},
                 {"Authorization: \"password=\"", "\" y\" z"}};
    static constexpr std::string_view kValue = "Pw7qZx3Kv9Lm2R";
    static constexpr std::string_view kColours[] = {"\x1b[m", "\\u001B[m"};
    const std::vector<st::Pipeline>& entryPoints = st::everyEntryPoint();
    int failures = 0;
    std::size_t shape = 0;
    const auto check = [&](const st::Pipeline& pipeline, const std::string& line) {
        const std::string out = pipeline.run(line);
        if (pieceOf(kValue, out) != std::string::npos && failures++ < 20) {
            ADD_FAILURE() << pipeline.name << ": " << st::shownAround(line, 0) << "\n  out: " << st::shownAround(out, 0);
        }
    };
    for (const std::string_view url : kUrls) {
        for (const auto& key : kKeys) {
            const std::string line = std::string(url) + std::string(key.before) + std::string(kValue) + std::string(key.after);
            for (const st::Pipeline& pipeline : entryPoints) {
                check(pipeline, line);
                check(pipeline, std::string(url) + std::string(kColours[0]) + line.substr(url.size()));
            }
            for (std::size_t at = 0; at <= line.size(); ++at, ++shape) {
                const std::string_view colour = kColours[shape % std::size(kColours)];
                if (!st::insertable(line, at, colour)) continue;
                check(entryPoints[shape % entryPoints.size()], line.substr(0, at) + std::string(colour) + line.substr(at));
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// Each header or scheme word with a secret key glued to its token: neither the token nor the key's
// value is left.
TEST(ScrubberGluedKeys, AKeyGluedToATokenTakesTheTokenAndItsOwnValue) {
    static constexpr std::string_view kHeads[] = {
        "Authorization: Bearer ", "Authorization: Token ", "Proxy-Authorization: Bearer ", "Bearer ", "Cookie: sid=",
    };
    static constexpr std::string_view kKeys[] = {"token: ",    "token=",         "password=",      "password: ",     "X-Api-Key: ",
                                                   "client_secret=", "MYSQL_PWD=",  "Authorization: ", "Cookie: sid="};
    static constexpr std::string_view kToken = "dfIo2r6s4lFqq5gov2u5JuAm", kValue = "abcdefghijklmnopqrst";
    int failures = 0;
    for (const std::string_view head : kHeads) {
        for (const std::string_view key : kKeys) {
            const std::string line = std::string(head) + std::string(kToken) + std::string(key) + std::string(kValue);
            for (const st::Pipeline& pipeline : st::everyEntryPoint()) {
                const std::string out = pipeline.run(line);
                if ((pieceOf(kToken, out) != std::string::npos || pieceOf(kValue, out) != std::string::npos) && failures++ < 20) {
                    ADD_FAILURE() << pipeline.name << ": " << line << "\n  out: " << out;
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// What `line` keeps of what `part` loses alone, in each entry point (none when it keeps nothing): `others`
// are the line's other parts, whose own scrubbed text may stand in the line as it is.
std::vector<std::string> keptOfWhatThePartLoses(const std::string& line, const std::string& part, const std::vector<std::string>& others) {
    std::vector<std::string> kept;
    for (const st::Pipeline& pipeline : st::everyEntryPoint()) {
        std::vector<std::string> othersKeep;
        for (const std::string& other : others) othersKeep.push_back(pipeline.run(other));
        const auto scrub = [&](const std::string& text) { return pipeline.run(text); };
        if (auto piece = st::keptOfWhatAPartLoses(scrub, line, scrub(line), part, othersKeep)) kept.push_back(std::string(pipeline.name) + ": " + *piece);
    }
    return kept;
}

// A run that a rule takes whole with a header's name or a secret key glued to its end: a long random run
// (as the high-entropy rules take it: of letters, digits, "_", "-", "+" and "=", or base64's, "/" written
// plainly or as JSON writes it) or a folder's path whose last name the folder's rule takes. The rule takes
// the name with the run, and the pair's value goes too: the value is never left, whatever its form, in
// every entry point; nor is a random run of the first rule's class.
TEST(ScrubberGluedKeys, AKeyGluedToARunThatARuleTakesGoesWithTheRunAndItsValueToo) {
    static constexpr struct {
        std::string_view text;
        bool ownLossChecked;
    } kRuns[] = {
        {"dfIo9Xk2mQ8vR4wL6Am", true},  // a run the name makes long enough
        {"dfIo9Xk2mQ8vR4wL6AmBp3Zq7Kc1YsWn4T", true},
        {"dfIo9Xk2+mQ8vR4wL6=AmBp3Zq7Kc1YsWn4T", true},
        {"dfIo9Xk2/mQ8vR4wL6+AmBp3Zq7Kc1YsWn4T", false},
        {"dfIo9Xk2\\/mQ8vR4wL6\\/AmBp3Zq7Kc1YsWn4T", false},
        {"/var/folders/lee/Documents/", false},
        {"/private/var/folders/xy/abc/", false},
        {"\\/var\\/folders\\/xy\\/abc\\/T\\/", false},
        {"/private/var/folders/xy/abc/AppTranslocation/1F2E-", false},
        {"/Volumes/", false},
    };
    static constexpr struct {
        std::string_view before, after;
    } kNames[] = {{"Authorization: ", ""}, {"Proxy-Authorization: ", ""}, {"AUTHORIZATION=", ""}, {"authorization: \"", "\""},
                  {"TOKEN=", ""},          {"password: ", ""},            {"Cookie: sid=", ""},    {"Set-Cookie: id=", "; Path=/"},
                  {"X-Api-Key: ", ""},     {"client_secret=", ""},        {"api_key=\"", "\""},  {"MYSQL_PWD=", ""}};
    static constexpr std::string_view kValues[] = {"dXNlcjpwYXNzd29yZA==", "Pw7qZx3Kv9Lm2R", "Pw7q.Zx3K:v9Lm2R|Hq7Zx2Wv", "s3cr3t x Pw7qZx3Kv9"};
    static constexpr std::string_view kTails[] = {"", " done"};
    int failures = 0;
    for (const auto& run : kRuns) {
        for (const auto& name : kNames) {
            for (const std::string_view value : kValues) {
                // A blank ends a bare value: one with blanks stands only between quotes.
                if (name.after.empty() && value.find(' ') != std::string_view::npos) continue;
                for (const std::string_view tail : kTails) {
                    const std::string head = "x " + std::string(run.text);
                    const std::string pair = std::string(name.before) + std::string(value) + std::string(name.after);
                    const std::string line = head + pair + std::string(tail);
                    for (const std::string& kept : keptOfWhatThePartLoses(line, pair, {head, std::string(tail)})) {
                        if (failures++ < 20) ADD_FAILURE() << kept;
                    }
                    if (!run.ownLossChecked) continue;
                    for (const std::string& kept : keptOfWhatThePartLoses(line, head, {pair, std::string(tail)})) {
                        if (failures++ < 20) ADD_FAILURE() << kept;
                    }
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// A scheme word's token that reads as a secret key's name and "=" with more of the token after it
// (base64's padding, a value), before text that the key's value would run on into: the token goes whole,
// as it does alone, and the text it runs into goes with it, as that key's value would.
TEST(ScrubberGluedKeys, ASchemeTokenThatReadsAsAKeyAndEqualsGoesWhole) {
    static constexpr std::string_view kHeads[] = {"Basic ", "Bearer ", "digest ", "Authorization: Bearer ", "Authorization: Basic ",
                                                  "Proxy-Authorization: Basic "};
    static constexpr std::string_view kTokens[] = {"etxnsecreta==", "Zpassword=Q9xK", "abtoken=Q9z8W=", "xMYSQL_PWD==", "Cookie=Q9z8Wm2"};
    static constexpr std::string_view kAfter[] = {"|PASSED:", ":ok:", "(x)", "|x=1"};
    int failures = 0;
    for (const std::string_view head : kHeads) {
        for (const std::string_view token : kTokens) {
            for (const std::string_view after : kAfter) {
                const std::string pair = std::string(head) + std::string(token);
                for (const std::string& kept : keptOfWhatThePartLoses(pair + std::string(after), pair, {std::string(after)})) {
                    if (failures++ < 20) ADD_FAILURE() << kept;
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace qel
