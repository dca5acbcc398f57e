// The privacy scrubber's pipelines over fuzzer-chosen text with a known secret planted in it (a URL
// with a password, a bearer token, a cookie's session, an issued key of each vendor form, a password
// as a bare or quoted key-value pair, a web token; a key word inside a value, a flag or private data,
// as grep highlights it): no piece of the secret of 8 bytes or more comes out of any pipeline (plain
// text, JSON lines as raw lines and as an object, a JSON document, free text, an inline summary), with
// the terminal escape sequences of the output taken out or not, and pipelines that see the same line
// give the same scrubbed text. And the property of ScrubberSequenceProperty.h, in the pipeline (or
// scrubFile) the header picks: what the secret's line without the inserted sequences loses, the line
// with them loses too. And the property of ScrubberPairProperty.h, on a line of two pairs the header
// picks with values made of the text's letters and digits: it loses what each pair loses alone. And the
// issued-key finder the rules use finds what the issued-key pattern finds.
//
// Input: kHeaderBytes that choose the secret, where it goes and how escape sequences split it, then at
// most kMaxTextBytes of text, cut in two around the secret, which goes into the same line between
// blanks, or glued to the words around it by a sequence (a letter or digit glued to it without one
// makes it part of a longer word, which the rules' word boundaries leave alone by design). Sequences
// are drawn from the grammar the scrubber reads: every introducer (ESC, the C1 characters in UTF-8,
// the escape character as strings write it, once or twice escaped, and as `cat -v` shows it), control
// sequences with any number of parameter bytes and with intermediate bytes, escape sequences, and
// control strings (titles, hyperlinks, DCS, APC, PM, SOS) up to BEL or ST; or an introducer alone
// before the secret, so that the secret's first letter is the sequence's final byte. Placements:
// - as written, in the text (fifteen inputs in sixteen or so: the rules meet a short line);
// - starting near the 4 KiB cut, after padding;
// - near the end of the scrub window, after padding that the scrub shortens or lengthens, and with the
//   line running on past the window: a secret whose value starts at or past the cut may be left open
//   (a quote the text may close, or not), since nothing from past the kept bytes may ever come out;
// - near the start of a line that runs on past the window.
// Padding is made from a few header bytes, so the input stays small while the line is long. A line goes
// through the one pipeline the header picks; one written as it is goes through all six, which are
// compared, one time in eight. The pairs' property runs on every other input, the sequences' on the
// others written as they are, the finders' agreement on one input in four, on one of its four texts.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Diagnostics/Scrubber/Pipelines/Scrubber.h"
#include "Diagnostics/Scrubber/Readings/ScrubberLineWindow.h"
#include "Diagnostics/Scrubber/Rules/ScrubberFastScan.h"
#include "Diagnostics/Scrubber/Rules/ScrubberPatterns.h"
#include "Diagnostics/Scrubber/Rules/ScrubberRules.h"
#include "Diagnostics/Scrubber/Rules/ScrubberVendorTable.h"
#include "Diagnostics/Scrubber/Sequences/ScrubberTerminalEscapes.h"
#include "Diagnostics/ScrubberPairProperty.h"
#include "Diagnostics/ScrubberSequenceProperty.h"
#include "Diagnostics/ScrubberTestSupport.h"
#include "FuzzSupport.h"
#include "platform/json/Json.h"
#include "platform/json/Writer.h"
#include "platform/text/Regex.h"
#include "platform/text/Text.h"
#include "platform/text/WhiteSpace.h"

namespace {

using namespace qel;
namespace DS = DiagnosticsScrubber;
namespace V = ScrubberVendorTable;

// The header: secret, placement and padding, sequences (how many and their form, two positions, the
// form's details), offset (two bytes), split of the text and the quote of an open secret, the pipeline
// that meets a long line, the glue around the secret.
constexpr std::size_t kHeaderBytes = 10;
// The text after the header; the rest of a longer input is not read, and libFuzzer is told not to
// make longer ones.
constexpr std::size_t kMaxTextBytes = 512;
// Where a line's kept bytes end, and the end of the part of a line the rules see.
constexpr std::size_t kCutAt = DiagnosticsScrubberRules::kLineCapPrefixBytes;
constexpr std::size_t kWindowBytes = DiagnosticsScrubberLineWindow::kWindowBytes;
// How far before the window's end (and after it) a secret may start.
constexpr std::size_t kWindowReachBefore = 1536;
constexpr std::size_t kWindowReachAfter = 256;
// How far a line that runs on past the window goes past it.
constexpr std::size_t kPastWindowBytes = 2048;
// An inline summary's limit, as the decision-ring exports use it.
constexpr std::int64_t kSummaryBytes = 1024;

const DS::EnvironmentAnchors& fuzzAnchors() {
    static const DS::EnvironmentAnchors anchors({"/Users/annlee"}, {"/private/var/folders/xy/abcdef/T"},
                                                {"annlee", "Ann Lee"}, {"annbox.local", "annbox"});
    return anchors;
}

struct Planted {
    std::string text;
    std::vector<std::string> needles;  // no piece of these may come out
    std::size_t valueAt = 0;           // where the first needle starts in `text`
    bool open = false;                 // a quote left for the text to close: only past the cut
    // A key word inside the value or the private part, as grep highlights it: [from, to) of `text`.
    std::size_t highlightFrom = 0, highlightTo = 0;
    std::vector<std::string> sequences;  // the whole sequences inserted
    bool introducerAlone = false;        // an introducer took the letter after it for its final byte
};

constexpr std::string_view kPassword = "Pw7qZx3Kv9Lm2R";
constexpr std::string_view kHostLabel = "hzqxv7kq2w";
constexpr std::string_view kToken = "Tq8Xk9pQ2mZ7vR4wL6";
constexpr std::string_view kSession = "S3ss10nQ8vX2kZ7p";
constexpr std::string_view kKeyBody = "Kb4xQ9zW2mR7tL8vN3pY6cH1dF5g";
constexpr std::string_view kUpperBody = "Q9ZW2MR7TL8VN3PY";
constexpr std::string_view kJwtSignature = "Jq5sW8eR2tY6uI9oP3aS";

Planted withValue(std::string lead, std::string_view value, std::string_view trail, std::vector<std::string> needles) {
    Planted p;
    p.valueAt = lead.size();
    p.text = std::move(lead);
    p.text += value;
    p.text += trail;
    p.needles = std::move(needles);
    return p;
}

// The issued-key forms of the vendor table, each with a body of the length its form needs.
Planted issuedKey(std::uint8_t which) {
    const std::string body(kKeyBody), upper(kUpperBody);
    const std::string tail = body + "Ab3dE5fG";
    switch (which % 13) {
        case 0: return withValue(std::string(V::kSecretKeyLead) + "proj-", body, "", {body});
        case 1: return withValue(std::string(V::kSecretKeyLead), body, "", {body});
        case 2: return withValue(std::string(V::kCloudAccessKeyLongTerm), upper, "", {upper});
        case 3: return withValue(std::string(V::kCloudAccessKeyTemporary), upper, "", {upper});
        case 4: return withValue(std::string(V::kHostingTokenLead) + "p_", body, "", {body});
        case 5: return withValue(std::string(V::kHostingFineGrained), body, "", {body});
        case 6: return withValue(std::string(V::kChatTokenLead) + "b-", body, "", {body});
        case 7: return withValue(std::string(V::kChatAppToken), body, "", {body});
        case 8: return withValue(std::string(V::kNotesToken), body, "", {body});
        case 9: return withValue(std::string(V::kCloudApiKey), tail, "", {tail});
        case 10: return withValue(std::string(V::kModelHubToken), body, "", {body});
        case 11: return withValue(std::string(V::kPaymentKeyLeads[0]) + "live_", body, "", {body});
        default: return withValue(std::string(V::kRegistryToken), tail, "", {tail});
    }
}

// A password after a secret key, quoted in one of the ways logs write it; `open` leaves the quote
// for the text to close.
Planted quotedPassword(std::uint8_t which, bool open) {
    const std::string pw(kPassword);
    Planted p;
    switch (which % 4) {
        case 0: p = withValue("password=\"", pw, "\"", {pw}); break;
        case 1: p = withValue("api_key: '", pw, "'", {pw}); break;
        case 2: p = withValue("\"client_secret\": \"", pw, "\"", {pw}); break;
        default: p = withValue("token=\\\"", pw, "\\\"", {pw}); break;
    }
    if (open) {
        while (!p.text.empty() && (p.text.back() == '"' || p.text.back() == '\'' || p.text.back() == '\\')) p.text.pop_back();
        p.open = true;
    }
    return p;
}

// A key word inside a value or a flag, or inside private data (a URL's path, a home folder, an e-mail
// address, a volume, a temporary folder): the text before it, the key word, the text after it.
Planted withKeyWordInside(std::string_view lead, std::string_view before, std::string_view word, std::string_view after,
                          std::string_view trail, std::vector<std::string> needles) {
    Planted p = withValue(std::string(lead), std::string(before) + std::string(word) + std::string(after), trail, std::move(needles));
    p.highlightFrom = lead.size() + before.size();
    p.highlightTo = p.highlightFrom + word.size();
    return p;
}

Planted keyWordInsideAValue(std::uint8_t which) {
    const std::string pw(kPassword), body(kKeyBody);
    switch (which % 8) {
        case 0: return withKeyWordInside("mysql -u root --", "", "password", "", " " + pw, {pw});
        case 1: return withKeyWordInside("db password=", "mon", "key", "2024RocksQz", "", {"monkey2024RocksQz"});
        case 2: return withKeyWordInside("export API_TOKEN=", "ab", "token", body, "", {"abtoken" + body});
        case 3: return withKeyWordInside("password=", "My", "secret", "2024Pw!x", "", {"Mysecret2024Pw!x"});
        case 4: return withKeyWordInside("tool --api-", "", "key", "", "=" + body, {body});
        case 5: return withKeyWordInside("tool -", "", "token", "", " " + body, {body});
        case 6: return withKeyWordInside("api_key: ", "ab", "secret", body, "", {"absecret" + body});
        default: return withKeyWordInside("db password=", pw.substr(0, 8), "key", pw.substr(8), "", {pw.substr(0, 8) + "key" + pw.substr(8)});
    }
}

Planted keyWordInPrivateData(std::uint8_t which) {
    switch (which % 8) {
        case 0: return withKeyWordInside("GET https://login.example.com/v2/", "", "token", "?code=SplxlOBeZQQYbYS6WxSbIA", " HTTP/1.1", {"SplxlOBeZQQYbYS6WxSbIA"});
        case 1: return withKeyWordInside("/Users/", "ann", "token", "lee", "/Documents/plan.pdf", {"anntokenlee"});
        case 2: return withKeyWordInside("/home/", "bob", "pass", "word", "/src", {"bobpassword"});
        case 3: return withKeyWordInside("", "jo", "secret", "hn.doe", "@example.org", {"josecrethn.doe"});
        case 4: return withKeyWordInside("/Volumes/", "My", "password", "Drive", "/backup", {"MypasswordDrive"});
        case 5: return withKeyWordInside("/var/folders/ab/", "cd", "token", "ef", "/T/x.log", {"cdtokenef"});
        case 6: return withKeyWordInside("postgres://app:", "hunter", "pass", "2Pw7qX", "@db.example.com/x", {"hunterpass2Pw7qX"});
        default: return withKeyWordInside(R"(C:\Users\)", "jo", "secret", "hn", R"(\notes.txt)", {"josecrethn"});
    }
}

// Secrets of eight kinds, and two of key words inside values and private data.
constexpr int kPlantedKinds = 10;

Planted plantedSecret(std::uint8_t pick, bool open) {
    const std::uint8_t which = static_cast<std::uint8_t>(pick / kPlantedKinds);
    switch (pick % kPlantedKinds) {
        case 8: return keyWordInsideAValue(which);
        case 9: return keyWordInPrivateData(which);
        case 0:
            return withValue("https://bob:", kPassword, "@" + std::string(kHostLabel) + ".example.net/a/b",
                             {std::string(kPassword), std::string(kHostLabel)});
        case 1: return withValue("Authorization: Bearer ", kToken, "", {std::string(kToken)});
        case 2: return withValue("Cookie: theme=dark; session=", kSession, "", {std::string(kSession)});
        case 3:
        case 4: return issuedKey(which);
        case 5: return withValue(which % 2 ? "MYSQL_PWD=" : "password=", kPassword, "", {std::string(kPassword)});
        case 6: return quotedPassword(which, open);
        default: return withValue("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.", kJwtSignature, "", {std::string(kJwtSignature)});
    }
}

// Terminal escape sequences that split the secret, drawn from the grammar (scrubber_test::grammarSequence).
// Byte 2: how many (none, one, a pair around a part, one every few bytes of the value; or an
// introducer alone before the secret's value or the planted text, whose first letter becomes its final
// byte) and their form; bytes 3 and 4: where (a pair goes around the key word inside a value or private
// data when byte 4's high bit is set); byte 9: the form's details (its top three bits all set: a control
// string ends at a terminator written another way, which byte 4 picks). The first position's low bit
// lets them fall anywhere in the planted text rather than only in its value.
using scrubber_test::grammarSequence;

// An introducer with no final byte: the letter after it ends it.
std::string introducerAlone(std::uint8_t how, std::uint8_t detail) {
    const scrubber_test::SequenceForm form = scrubber_test::sequenceForm(static_cast<std::uint8_t>(how >> 2));
    if ((how >> 6) % 2 && !form.written && !form.c1) return form.escape + (detail & 1 ? " " : "");
    return scrubber_test::sequenceIntroducer(form, false, detail);
}

void insertAt(Planted& p, std::size_t at, std::string_view bytes) {
    p.text.insert(at, bytes);
    if (at <= p.valueAt) p.valueAt += bytes.size();
    if (at <= p.highlightFrom) p.highlightFrom += bytes.size();
    if (at <= p.highlightTo) p.highlightTo += bytes.size();
}

void splitBySequences(Planted& p, std::uint8_t how, std::uint8_t first, std::uint8_t second, std::uint8_t detail) {
    // One time in eight a control string ends at a terminator written another way than it opened.
    const auto sequence = [&](bool closing) {
        return (detail >> 5) == 7 ? scrubber_test::mixedSpellingSequence(how, detail, closing, second) : grammarSequence(how, detail, closing);
    };
    const std::string open = sequence(false), close = sequence(true);
    p.sequences = {open, close};
    const std::size_t from = (first & 1) ? 0 : p.valueAt;
    const std::size_t span = p.text.size() - from + 1;
    const std::size_t a = from + (first >> 1) % span;
    const std::size_t b = from + second % span;
    switch (how % 4) {
        case 0: {
            // None, or an introducer alone before a secret's first letter: the planted text's, or its
            // value's where a separator comes before it (inside an issued key or a web token a sequence
            // that takes a letter leaves what a terminal shows).
            if ((first & 2) == 0) return;
            const bool afterSeparator = p.valueAt > 0 && std::string_view("=: '\"").find(p.text[p.valueAt - 1]) != std::string_view::npos;
            insertAt(p, (first & 4) || !afterSeparator ? 0 : p.valueAt, introducerAlone(how, detail));
            p.introducerAlone = true;
            return;
        }
        case 1: insertAt(p, a, open); return;
        case 2:
            if (p.highlightTo > p.highlightFrom && (second & 0x80)) {
                insertAt(p, p.highlightTo, close);
                insertAt(p, p.highlightFrom, open);
                return;
            }
            insertAt(p, std::max(a, b), close);
            insertAt(p, std::min(a, b), open);
            return;
        default: {
            // One every `step` bytes of the value, from its end back, alternating open and close.
            const std::size_t step = 1 + second % 5;
            const std::size_t valueEnd = p.valueAt + p.needles.front().size();
            bool opening = false;
            for (std::size_t at = valueEnd; at > p.valueAt; at = at > step ? at - step : 0) {
                insertAt(p, at, opening ? open : close);
                opening = !opening;
                if (at <= step) break;
            }
            insertAt(p, p.valueAt, open);
            return;
        }
    }
}

// Padding: units of one kind repeated to a length. URLs that the scrub shortens (by an amount the
// path length sets), words it leaves alone, and things it lengthens or replaces (addresses, the
// user's name, scheme tokens).
std::string paddingUnit(std::uint8_t kind) {
    switch (kind % 6) {
        case 0: return "https://h.example/v1/" + std::string(40 + kind / 6 * 180, 'q') + " ";
        case 1: return "lorem ipsum dolor ";
        case 2: return std::string(64, 'x');
        case 3: return "ann.lee@example.com ";
        case 4: return "annlee at /Users/annlee/Documents annbox ";
        default: return "Bearer abcdefgh12 https://h.example/a?b=c ";
    }
}

std::string padding(std::uint8_t kind, std::size_t bytes) {
    const std::string unit = paddingUnit(kind);
    std::string out;
    out.reserve(bytes + unit.size());
    while (out.size() < bytes) out += unit;
    out.resize(bytes);
    // A cut unit may end in the middle of a word; a blank keeps the secret apart from it.
    if (!out.empty()) out.back() = ' ';
    return out;
}

struct Line {
    std::string input;
    std::size_t plantedAt = 0;  // where the planted text starts in `input`
    std::size_t plantedEnd = 0;  // and where it ends
    std::size_t column = 0;     // where its value starts in its line
    std::size_t valueAt = 0;    // where the value starts in the planted text
};

// A position in valid UTF-8 moved back to the start of its character.
std::size_t characterStart(std::string_view text, std::size_t at) {
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

// `before`, then padding and a blank up to `column` bytes into the line that `before` ends (`before`
// cut short when its last line is longer), then the planted text: its value starts at `column`.
Line placedAt(const std::string& before, std::size_t column, std::uint8_t padKind, const Planted& secret) {
    const std::size_t plantedColumn = column - secret.valueAt;
    const std::size_t lastBreak = before.rfind('\n');
    const std::size_t lineStart = lastBreak == std::string::npos ? 0 : lastBreak + 1;
    const std::size_t own = characterStart(before, lineStart + std::min(before.size() - lineStart, plantedColumn - 1)) - lineStart;
    Line line;
    line.input = before.substr(0, lineStart + own) + padding(padKind, plantedColumn - 1 - own) + " ";
    line.plantedAt = line.input.size();
    line.column = column;
    line.valueAt = secret.valueAt;
    line.input += secret.text;
    line.plantedEnd = line.input.size();
    return line;
}

// The planted text after `before`, then `after`: between blanks, or glued to them by a sequence
// (`glueBefore`, `glueAfter`), which is then the only separator.
Line placedInline(std::string_view before, const Planted& secret, std::string_view after, std::string_view glueBefore = " ",
                  std::string_view glueAfter = " ") {
    Line line;
    line.input = std::string(before) + std::string(glueBefore);
    line.plantedAt = line.input.size();
    const std::size_t lastBreak = line.input.rfind('\n');
    line.column = line.plantedAt - (lastBreak == std::string::npos ? 0 : lastBreak + 1) + secret.valueAt;
    line.valueAt = secret.valueAt;
    line.input += secret.text;
    line.plantedEnd = line.input.size();
    line.input += glueAfter;
    line.input += after;
    return line;
}

// Where the secret goes: as written in fifteen inputs of sixteen or so, for they are cheap (the rules
// meet a short line); in the others the rules meet a line of 4 KiB or the whole window, which costs
// the time of tens of short ones. Placement byte 12 to 15 asks for a long line; the pipeline byte's
// share (below) grants it one time in four.
enum class Where { asWritten, nearCut, nearWindowEnd, beforeLongTail };

// The pipeline byte: its remainder picks the pipeline, its quotient the share of checks an input gets.
constexpr int kPipelineCount = 6;
unsigned shareOf(const std::uint8_t* header) { return header[8] / kPipelineCount; }
bool longLineGranted(const std::uint8_t* header) { return shareOf(header) % 4 == 0; }
// An input written as it is runs through every pipeline, which are then compared, one time in eight;
// the others through the one the pipeline byte picks.
bool everyPipeline(const std::uint8_t* header) { return shareOf(header) % 8 == 0; }
// The checks beside the secret's: the pairs' property on every other input, the sequences' on the
// others, the finders' agreement on one in four.
bool pairsChecked(const std::uint8_t* header) { return shareOf(header) % 2 == 1; }
bool findersChecked(const std::uint8_t* header) { return shareOf(header) % 4 == 2; }

Where whereOf(const std::uint8_t* header) {
    if (!longLineGranted(header)) return Where::asWritten;
    switch (header[1] % 16) {
        case 12:
        case 13: return Where::nearCut;
        case 14: return Where::nearWindowEnd;
        case 15: return Where::beforeLongTail;
        default: return Where::asWritten;
    }
}

struct Placement {
    Line line;
    Where where = Where::asWritten;
    bool open = false;  // the secret is left open: it starts past the cut of its line
    std::vector<std::string> sequences;  // the whole sequences inserted
    bool introducerAlone = false;        // an introducer took the letter after it for its final byte
};

std::optional<Placement> placed(const std::uint8_t* header, std::string_view text) {
    const Where where = whereOf(header);
    const auto padKind = static_cast<std::uint8_t>(header[1] >> 4);
    const std::size_t offset = static_cast<std::size_t>(header[5]) << 8 | header[6];
    // A secret left open only where its value starts far past the cut.
    const bool open = where == Where::nearWindowEnd && (header[7] & 1) != 0;
    Planted secret = plantedSecret(header[0], open);
    splitBySequences(secret, header[2], header[3], header[4], header[9]);
    const std::size_t split = text.size() * header[7] / 256;
    const std::string_view before = text.substr(0, split), after = text.substr(split);
    Placement out;
    out.where = where;
    out.open = secret.open;
    out.sequences = secret.sequences;
    out.introducerAlone = secret.introducerAlone;
    switch (where) {
        case Where::asWritten: {
            // Byte 9's high bits glue the secret to the words around it with a sequence of the form.
            const std::string glue = grammarSequence(header[2], header[9], false);
            out.line = placedInline(before, secret, after, header[9] & 0x40 ? std::string_view(glue) : " ",
                                    header[9] & 0x20 ? std::string_view(glue) : " ");
            break;
        }
        case Where::nearCut: {
            // The value starts up to 128 bytes before the cut or up to 32 after it.
            const std::size_t column = kCutAt - 128 + offset % 160;
            out.line = placedAt(text::withReplacements(before), column, padKind, secret);
            out.line.input += " " + text::withReplacements(after);
            break;
        }
        case Where::nearWindowEnd: {
            // Near the window's end, the line running on past it: a quote the text does not close is
            // closed, if at all, at the end of the line.
            const std::size_t column = kWindowBytes - kWindowReachBefore + offset % (kWindowReachBefore + kWindowReachAfter);
            out.line = placedAt(text::withReplacements(before), column, padKind, secret);
            out.line.input += " " + text::withReplacements(after) + " ";
            const std::size_t lineStart = out.line.plantedAt - (out.line.column - out.line.valueAt);
            const std::size_t lineBytes = out.line.input.size() - lineStart;
            if (lineBytes < kWindowBytes + kPastWindowBytes) {
                out.line.input += padding(header[4], kWindowBytes + kPastWindowBytes - lineBytes);
            }
            if (header[7] & 2) out.line.input += "\"";
            break;
        }
        case Where::beforeLongTail:
            // Near the start of a line that runs on past the window.
            out.line = placedInline(before, secret, after);
            out.line.input += " " + padding(padKind, kWindowBytes + kPastWindowBytes);
            break;
    }
    if (out.open && out.line.column < kCutAt) return std::nullopt;
    return out;
}

// --- The oracle ------------------------------------------------------------------------------------

using scrubber_test::withoutSequences;

using scrubber_test::Pieces;

std::string around(std::string_view text, std::size_t at) { return scrubber_test::shownAround(text, at, 300); }

// QEL_FUZZ_KEEP_GOING=1 (to survey what a scrubber lets through, not in CI): each kind of finding
// (what, placement, secret, sequences) is printed once and the run goes on.
struct Survey {
    bool on = std::getenv("QEL_FUZZ_KEEP_GOING") != nullptr;
    std::set<std::string> seen;
    std::string kind;  // of the input being run
};
Survey& survey() {
    static Survey value;
    return value;
}

void report(std::string_view what, std::string_view detail) {
    Survey& s = survey();
    if (!s.on) fuzz::finding(what, detail);
    if (!s.seen.insert(std::string(what) + " / " + s.kind).second) return;
    std::fprintf(stderr, "survey: %.*s / %s\n%.*s\n\n", static_cast<int>(what.size()), what.data(), s.kind.c_str(),
                 static_cast<int>(std::min<std::size_t>(detail.size(), 2000)), detail.data());
}

// The issued-key finder the rules use finds what the issued-key pattern finds, key for key.
void expectFinderAgrees(const std::string& text) {
    static const text::Regex pattern = *text::Regex::compile(issuedKeysPattern());
    std::u16string wide = text::toUtf16(text);
    (void)pattern.replaceAll(wide, u"<key>").value();
    std::string found;
    std::size_t copied = 0;
    for (const auto& [start, end] : ScrubberPatterns::issuedKeys().keysIn(text)) {
        found += text.substr(copied, start - copied) + "<key>";
        copied = end;
    }
    found += text.substr(copied);
    if (found != text::fromUtf16(wide)) fuzz::finding("the issued-key finder and pattern disagree", text);
}

// The key-value patterns, tried only where a key may start, find what their own search finds.
void expectKeyValueMatchesAgree(const std::string& text) {
    const std::u16string wide = text::toUtf16(text);
    for (const text::Regex* pattern : {&ScrubberPatterns::shared().plainKv, &ScrubberPatterns::shared().escapedKv}) {
        const auto expected = pattern->findAllMatches(wide);
        if (expected.failed()) continue;
        const std::vector<text::RegexMatch> found = DiagnosticsScrubberRules::keyValueMatches(*pattern, wide);
        bool same = found.size() == expected.value().size();
        for (std::size_t k = 0; same && k < found.size(); ++k) {
            same = found[k].range == expected.value()[k].range && found[k].groups == expected.value()[k].groups;
        }
        if (!same) fuzz::finding("the key-value pattern tried at keys and its own search disagree", text);
    }
}

void expectNoPiece(const char* pipeline, const std::string& out, const Pieces& pieces, const Line& line) {
    std::size_t found = pieces.findIn(out);
    std::string shown = out;
    if (found == std::string::npos && ScrubberTerminalEscapes::mayHold(out)) {
        shown = withoutSequences(out);
        found = pieces.findIn(shown);
    }
    if (found == std::string::npos) return;
    report(std::string("a piece of the secret survives: ") + pipeline,
                  "planted at byte " + std::to_string(line.plantedAt) + ", its value at column " + std::to_string(line.column) +
                      " of its line\nin: " + around(line.input, line.plantedAt) + "\nout: " + around(shown, found));
}

std::string jsonObject(std::string_view text) { return scrubber_test::asJsonMessage(text); }

std::optional<std::string> stringMember(std::string_view json, std::string_view key) { return scrubber_test::jsonStringMember(json, key); }

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (true) {
        const std::size_t lf = text.find('\n', at);
        out.emplace_back(text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at));
        if (lf == std::string_view::npos) return out;
        at = lf + 1;
    }
}

void expectSame(const char* what, const std::string& a, const std::string& b, const std::string& input) {
    if (a == b) return;
    std::size_t differ = 0;
    while (differ < a.size() && differ < b.size() && a[differ] == b[differ]) ++differ;
    report(std::string("pipelines disagree: ") + what,
                  "in: " + around(input, 0) + "\none: " + around(a, differ) + "\nother: " + around(b, differ));
}

enum Pipeline { plainText, jsonLinesRaw, jsonLinesObject, jsonDocument, freeText, inlineSummary, kPipelines };
static_assert(kPipelines == kPipelineCount);
constexpr const char* kPipelineNames[kPipelines] = {"plain text",    "JSON lines, raw", "JSON lines, object",
                                                    "JSON document", "scrubText",       "scrubInlineSummary"};

struct Outputs {
    std::string plain, jsonLinesRaw, jsonLinesObject, document, text, summary;

    std::string& of(Pipeline p) {
        std::string* all[kPipelines] = {&plain, &jsonLinesRaw, &jsonLinesObject, &document, &text, &summary};
        return *all[p];
    }
};

// `object`: the input decoded as a JSON object's string, which the JSON pipelines read.
std::string unmeasuredRun(Pipeline p, const std::string& input, const std::string& object) {
    const auto& a = fuzzAnchors();
    switch (p) {
        case plainText: return DS::scrubPlainTextLines(input, a, UINT64_MAX).bytes;
        case jsonLinesRaw: return DS::scrubJsonLines(input, a, UINT64_MAX).bytes;
        case jsonLinesObject: return DS::scrubJsonLines(object + "\n", a, UINT64_MAX).bytes;
        case jsonDocument: return DS::scrubJsonDocument(object, a, UINT64_MAX).bytes;
        case freeText: return DS::scrubText(input, a).text;
        case inlineSummary:
        case kPipelines: break;
    }
    return DS::scrubInlineSummary(input, kSummaryBytes, a);
}

// The work a pipeline does on the input is within the scrubber's own bound (the cost tests hold the
// same): units a byte of what it reads (the JSON pipelines read the input as an object's string) and a
// fixed share a line of it. Every run of a pipeline here is measured, in this one place.
std::string run(Pipeline p, const std::string& input, const std::string& decoded) {
    const std::string object = p == jsonLinesObject || p == jsonDocument ? jsonObject(decoded) : std::string();
    const text::WorkMeter meter;
    std::string out = unmeasuredRun(p, input, object);
    const std::uint64_t units = meter.units();
    const std::size_t read = object.empty() ? input.size() : object.size() + 1;
    const auto lines = static_cast<std::uint64_t>(std::count(input.begin(), input.end(), '\n')) + 1;
    if (units > scrubber_test::kLineUnitsPerByte * read + scrubber_test::kLineUnitsPerLine * lines) {
        report(std::string("a line costs more than its bytes allow: ") + kPipelineNames[p],
               std::to_string(units) + " units for " + std::to_string(read) + " bytes\nin: " + around(input, 0));
    }
    return out;
}

// Plain text, free text and a JSON string scrub every line by the same steps; JSON lines that are not
// JSON carry the same text in their wrapper. Only bytes that reach them alike are compared: valid
// UTF-8 without CR (plain text drops a CRLF's CR), no key block (a block dropped at the end leaves
// plain text's line feed before it, and JSON lines drop empty lines before counting a block's lines),
// no JSON containers (JSON lines walk those).
void expectAgreement(const Outputs& out, const std::string& input) {
    if (!text::isValidUtf8(input) || input.find('\r') != std::string::npos) return;
    if (input.find("-----BEGIN ") != std::string::npos) return;
    expectSame("plain text and scrubText", out.plain, out.text, input);
    if (!DiagnosticsScrubberFastScan::mayBeEmbeddedJsonObject(input)) {
        if (const auto msg = stringMember(out.document, "msg")) expectSame("scrubText and a JSON document's string", out.text, *msg, input);
        const std::string objectLine = jsonObject(input);
        if (objectLine.size() <= DiagnosticsScrubberRules::kLineCapBytes && !out.jsonLinesObject.empty()) {
            const auto msg = stringMember(std::string_view(out.jsonLinesObject).substr(0, out.jsonLinesObject.size() - 1), "msg");
            if (msg) expectSame("scrubText and a JSON line's string", out.text, *msg, input);
        }
    }
    if (input.find_first_of("{[") != std::string::npos) return;
    std::vector<std::string> plainLines;
    for (std::string& line : splitLines(out.plain)) {
        if (!line.empty()) plainLines.push_back(std::move(line));
    }
    std::vector<std::string> wrapped = splitLines(out.jsonLinesRaw);
    if (!wrapped.empty() && wrapped.back().empty()) wrapped.pop_back();
    if (wrapped.size() != plainLines.size()) {
        report("JSON lines and plain text differ in lines", input.substr(0, 1500));
        return;
    }
    for (std::size_t i = 0; i < wrapped.size(); ++i) {
        const auto raw = stringMember(wrapped[i], "raw_scrubbed");
        if (!raw) {
            report("a JSON line that is not JSON is not wrapped", wrapped[i].substr(0, 1500));
            continue;
        }
        expectSame("plain text and a raw JSON line", plainLines[i], *raw, input);
    }
}

// The property: what the planted text's line without the inserted sequences loses, the line with them
// loses too, in the pipeline `pick` chooses. Where each sequence is whole and stays one: not after an
// introducer alone (it took a letter of the text), nor where one joins the text's bytes or the line
// holds a sequence of the fuzzer's own; in valid UTF-8.
void expectSequencesOnlyAdd(const Placement& placement, std::uint8_t pick) {
    const Line& line = placement.line;
    if (placement.introducerAlone || placement.sequences.empty() || !text::isValidUtf8(line.input)) return;
    const std::size_t lineStart = line.input.rfind('\n', line.plantedAt);
    const std::size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
    const std::size_t to = std::min(line.input.find('\n', line.plantedAt), line.input.size());
    const std::string withSequences = line.input.substr(from, to - from);
    if (withSequences.find('\r') != std::string::npos) return;
    const std::optional<std::string> plain = scrubber_test::plainLineOf(withSequences, placement.sequences);
    if (!plain || ScrubberTerminalEscapes::mayHold(*plain)) return;
    const auto p = scrubber_test::kLinePipelines[pick % std::size(scrubber_test::kLinePipelines)];
    if (auto kept = scrubber_test::keptOfWhatThePlainLineLoses(p, *plain, withSequences, placement.sequences, fuzzAnchors())) {
        report("a sequence keeps what the line without it loses", *kept);
    }
}

// The property of ScrubberPairProperty.h: a pair form beside a second pair or beside text that is no pair
// (a verdict, a word holding "pass", a key, a URL; byte 9's bit 0x40), a separator or glue and their order
// from header bytes 3, 4, 7 and 9, values of 8 to 23 letters and digits from the text (bytes 5 and 6 their
// lengths), in the pipeline byte 8 picks.
void expectPairsLoseWhatEachLoses(const std::uint8_t* header, std::string_view text) {
    using namespace scrubber_test;
    std::string values[2];
    std::size_t from = 0;
    for (int i = 0; i < 2; ++i) {
        const std::size_t length = 8 + header[5 + i] % 16;
        for (; from < text.size() && values[i].size() < length; ++from) {
            const auto c = static_cast<unsigned char>(text[from]);
            if (std::isalnum(c) != 0) values[i] += static_cast<char>(c);
        }
        if (values[i].size() < length) return;
    }
    const bool swapped = header[9] & 0x80;
    const LinePipeline pipeline = kLinePipelines[header[8] % std::size(kLinePipelines)];
    // Each pair alone is met twice (as the part and as the other's neighbour): scrubbed once.
    std::map<std::string, std::string> scrubbed;
    const auto scrub = [&](const std::string& line) {
        auto [at, added] = scrubbed.try_emplace(line);
        if (added) at->second = scrubbedLineIn(pipeline, line, fuzzAnchors()).value_or(line);
        return at->second;
    };
    std::optional<std::string> kept;
    if (header[9] & 0x40) {
        const PairForm& form = kPairForms[header[3] % kPairFormCount];
        const PairContext& context = kPairContexts[header[4] % kPairContextCount];
        kept = keptOfWhatAPairLosesBeside(scrub, context, form, values[0], kContextGlues[header[7] % kContextGlueCount], !swapped);
    } else {
        const PairForm& first = kPairForms[header[swapped ? 4 : 3] % kPairFormCount];
        const PairForm& second = kPairForms[header[swapped ? 3 : 4] % kPairFormCount];
        kept = keptOfWhatAPairLoses(scrub, first, values[0], second, values[1], kPairSeparators[header[7] % kPairSeparatorCount]);
    }
    if (kept) report("a line keeps what one of its pairs loses alone", std::string(pipelineName(pipeline)) + "\n" + *kept);
}

// A seed: the header bytes, then the text. Placements 0 to 11 write the secret as it is, 12 and 13
// near the cut, 14 near the window's end, 15 before a long tail; the padding's kind goes above.
struct Seed {
    std::uint8_t secret, placement, padding, sequences, first, second;
    std::uint16_t offset;
    std::uint8_t split, pipeline;
    std::string_view text;
    std::uint8_t detail = 0;  // the sequences' details and the glue around the secret

    std::string bytes() const {
        std::string out{static_cast<char>(secret),          static_cast<char>(placement | padding << 4),
                        static_cast<char>(sequences),       static_cast<char>(first),
                        static_cast<char>(second),          static_cast<char>(offset >> 8),
                        static_cast<char>(offset & 0xFF),   static_cast<char>(split),
                        static_cast<char>(pipeline),        static_cast<char>(detail)};
        return out.append(text);
    }
};

// Flags of the target's own, unless the command line sets them. The input's length limit: without it
// libFuzzer grows inputs to 4 KiB, most of which the target would not read. And the plain scheduler
// rather than the entropic one, which keeps a count per coverage feature of every input it runs: an
// input here runs through tens of thousands of features, and their counts took over a third of the
// target's time (the plain one, in the same time, reaches more coverage as well).
void addDefaultFlags(int* argc, char*** argv) {
    static std::vector<char*> args;
    static std::string flags[] = {"-max_len=" + std::to_string(kHeaderBytes + kMaxTextBytes), "-entropic=0"};
    args.assign(*argv, *argv + *argc);
    for (std::string& flag : flags) {
        const std::size_t name = flag.find('=') + 1;
        const bool set = std::any_of(*argv + 1, *argv + *argc, [&](const char* arg) { return std::strncmp(arg, flag.c_str(), name) == 0; });
        if (!set) args.push_back(flag.data());
    }
    *argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    *argv = args.data();
}

}  // namespace

// The sanitizer's defaults, unless ASAN_OPTIONS sets them: a quarantine of 16 MiB rather than 256. An input
// here frees a few MiB (a 16 KiB line in UTF-16, copied per reading and rule, and the regex engine's
// stacks); a freed block still waits out the frees of several inputs before it is used again, while the
// default one keeps every block waiting out a hundred inputs, each allocation then taking fresh pages
// (their faults and the fill of new blocks took a third of the target's time).
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The window's end as the scrub shortened it: a quote the window does not close, a URL in the
    // quoted value that the scrub changes, and URLs before it that the scrub shortens.
    const std::string windowText = "see https://h.example/a/" + std::string(60, 'q') + " for the rest and the end of it";
    const Seed seeds[] = {
        {0, 0, 0, 0, 0, 0, 0, 128, 0, "GET /v1/items?limit=10 took 12 ms\nretry after 3 s"},
        {1, 1, 0, 2 | 1 << 2, 1, 9, 0, 64, 0, "2026-12-13 22:15:40 relay: frame sent to the page"},
        {2, 2, 0, 1, 0, 5, 0, 200, 0, "{\"ts\":\"2026-12-13T22:15:40\",\"level\":\"info\"}"},
        {3, 3, 0, 3, 0, 3, 0, 90, 0, "opened /Users/annlee/Documents/plan.pdf on annbox"},
        {4, 4, 0, 2 | 1 << 2, 0, 4, 0, 128, 0, "\x1b[1mwarn\x1b[0m token refresh failed: status 401"},
        {5, 5, 0, 1 | 7 << 2, 1, 7, 0, 64, 0, "log {\"msg\":\"first\\nsecond\"} \\u001b[1m"},
        {6, 6, 0, 2, 0, 8, 0, 32, 0, "mail ann.lee@example.com \\\"quoted\\\" %3A%2F%2F"},
        {7, 7, 0, 0, 0, 0, 0, 128, 0, "GET /v1/items?limit=10 took 12 ms"},
        {5, 12, 2, 0, 0, 0, 120, 128, 0, "near the cut"},
        {1, 13, 0, 2 | 1 << 2, 0, 9, 140, 128, 2, "across the cut"},
        {6, 14, 6, 0, 0, 0, 1520, 1, 0, windowText},
        {6, 14, 12, 2 | 1 << 2, 0, 3, 1400, 3, 3, windowText},
        {0, 14, 1, 1, 1, 0, 1536, 0, 1, "end of line"},
        {12, 14, 2, 3 | 4 << 2, 0, 2, 1500, 0, 5, "and then some"},
        {3, 15, 3, 0, 0, 0, 0, 128, 4, "before a long tail"},
        // Glued to the words around it by a sequence; an introducer alone before the secret; a C1
        // control sequence, a title and a hyperlink, a written escape of a language's debug output.
        {1, 0, 0, 1, 0, 0, 0, 128, 0, "wor and then", 0x60},
        {2, 0, 0, 1 | 6 << 2, 0, 0, 0, 128, 0, "the cookie was", 0x40},
        {3, 0, 0, 0, 2 | 4, 0, 0, 128, 0, "key at", 0x00},
        {1, 0, 0, 1 << 6, 2 | 4, 0, 0, 128, 0, "header", 0x01},
        {5, 0, 0, 2 | 2 << 2, 0, 6, 0, 128, 0, "8-bit", 0x05},
        {5, 0, 0, 1 | 2 << 6, 0, 5, 0, 128, 0, "title", 0x04},
        {0, 0, 0, 1 | 2 << 6, 1, 3, 0, 128, 0, "hyperlink", 0x09},
        {6, 0, 0, 3 | 8 << 2, 0, 2, 0, 128, 0, "debug output", 0x30},
        // A key word inside a value or private data, highlighted as grep does.
        {8, 0, 0, 2, 0, 0x80, 0, 128, 0, "mysql listing", 0x00},
        {18, 0, 0, 2 | 1 << 6, 0, 0x80, 0, 128, 3, "db", 0x10},
        {9, 0, 0, 2, 0, 0x80, 0, 128, 2, "request", 0x00},
        {19, 0, 0, 2 | 2 << 2, 0, 0x80, 0, 128, 6, "opened", 0x00},
    };
    // The seeds written as they are spread over the shares of checks (a long line needs share 0).
    std::vector<std::string> seedBytes;
    for (std::size_t i = 0; i < std::size(seeds); ++i) {
        Seed seed = seeds[i];
        if (seed.placement < 12) seed.pipeline = static_cast<std::uint8_t>(seed.pipeline + kPipelineCount * (i % 8));
        seedBytes.push_back(seed.bytes());
    }
    fuzz::writeSeedsIfAsked(
        seedBytes,
        {"https://", "http://", "Bearer ", "Basic ", "Authorization: ", "Cookie: ", "Set-Cookie: ", "password=",
         "token=", "secret: ", "api_key=", "\\/", "\\\"", "%3A%2F%2F", "%40", "\x1b[1m", "\x1b[0m", "\x1b[01;31m\x1b[K",
         "\x1b[m\x1b[K", "\\u001b[1m", "\\u{1B}[", "\\x{1b}[", "\\E[", "^[[", "\xC2\x9B", "\x1b]0;", "\x07", "\x1b\\", "/Users/", "/home/", "/var/folders/", "-----BEGIN PRIVATE KEY-----", "-----END ",
         "<redacted>", "@", "eyJ", "annlee", "annbox", "\n", "\r\n", "\t", "\"", "'"});
    addDefaultFlags(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeaderBytes) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + kHeaderBytes),
                                std::min(size - kHeaderBytes, kMaxTextBytes));
    if (pairsChecked(data)) expectPairsLoseWhatEachLoses(data, text);
    const std::optional<Placement> placement = placed(data, text);
    if (!placement) return 0;
    const Line& line = placement->line;
    // As written and as shown, each also with its blanks taken out, which glues keys to the words beside them:
    // the line as written, or where padding made it long, the planted text and the fuzzer's own (the
    // padding is made of a few fixed units, and these searches try every place of the text).
    const std::string keysText = placement->where == Where::asWritten
                                     ? line.input
                                     : line.input.substr(line.plantedAt, line.plantedEnd - line.plantedAt) + " " + std::string(text);
    // One of the four a time, as byte 7's low bits pick.
    if (findersChecked(data)) {
        std::string keys = text::withReplacements(data[7] & 1 ? withoutSequences(keysText) : keysText);
        if (data[7] & 2) std::erase(keys, ' ');
        expectFinderAgrees(keys);
        expectKeyValueMatchesAgree(keys);
    }
    const std::vector<std::string> needles = plantedSecret(data[0], false).needles;
    const Pieces pieces = Pieces::of(needles);
    // The fuzzer's own copy of a piece is not a leak, nor one that its text makes with the sequences that
    // glue the secret to it (a control sequence's last parameter and final byte before the text's "v9Lm2R"),
    // nor one it makes as JSON writes it (a NUL written "\u0000" before the text's "nQ8vX2k").
    if (line.plantedEnd <= line.plantedAt || line.plantedEnd > line.input.size()) fuzz::finding("the planted text is not in the line", line.input);
    const std::string others = line.input.substr(0, line.plantedAt) + "\n" + line.input.substr(line.plantedEnd);
    for (const std::string_view own : {text, std::string_view(others)}) {
        if (pieces.findIn(own) != std::string_view::npos || pieces.findIn(withoutSequences(own)) != std::string_view::npos ||
            pieces.findIn(jsonObject(own)) != std::string_view::npos) {
            return 0;
        }
    }
    // Nor one that the text shown around the secret makes once sequences are gone ("/backup" before a
    // sequence and "assword=" after it show "password", a piece of "MypasswordDrive").
    std::string shownAround = withoutSequences(line.input);
    const std::size_t needleAt = needles.empty() ? std::string::npos : shownAround.find(needles.front());
    if (needleAt != std::string::npos) {
        shownAround.replace(needleAt, needles.front().size(), "\n");
        if (pieces.findIn(shownAround) != std::string_view::npos) return 0;
    }
    if (survey().on) {
        static constexpr const char* kPlacements[] = {"as-written", "near-cut", "near-window-end", "before-long-tail"};
        static constexpr const char* kSecrets[kPlantedKinds] = {"url",       "bearer", "cookie", "issued-key",         "issued-key",
                                                                "key-value", "quoted", "jwt",    "key-word-in-a-value", "key-word-in-private-data"};
        static constexpr const char* kSplits[] = {"whole", "one-sequence", "sequence-pair", "many-sequences"};
        survey().kind = std::string(kPlacements[static_cast<int>(placement->where)]) + (placement->open ? " open" : "") + " / " + kSecrets[data[0] % kPlantedKinds] +
                        " / " + kSplits[data[2] % 4];
    }
    // The summary joins the lines: the value of an open secret past the cut of its own line may stand
    // before the cut there, where the rules may leave it as the text before the cut would.
    const auto checked = [&](Pipeline p) {
        if (p != inlineSummary || !placement->open) return true;
        const std::string_view lead = std::string_view(line.input).substr(0, line.plantedAt);
        return text::collapsingWhiteSpace(lead).size() + 1 + line.valueAt >= kCutAt;
    };
    const std::string decoded = text::withReplacements(line.input);
    // A line goes through the one pipeline the header picks, but for a share of the lines written as they
    // are, which go through all and are compared: the rules meet a long line's 16 KiB window in every
    // pipeline, which costs tens of milliseconds each, and even a short line's six runs cost what six
    // inputs do.
    if (placement->where != Where::asWritten || !everyPipeline(data)) {
        const auto p = static_cast<Pipeline>(data[8] % kPipelines);
        if (checked(p)) expectNoPiece(kPipelineNames[p], run(p, line.input, decoded), pieces, line);
        if (placement->where == Where::asWritten && !pairsChecked(data)) expectSequencesOnlyAdd(*placement, data[8]);
        return 0;
    }
    Outputs out;
    for (int p = 0; p < kPipelines; ++p) {
        const auto pipeline = static_cast<Pipeline>(p);
        out.of(pipeline) = run(pipeline, line.input, decoded);
        if (checked(pipeline)) expectNoPiece(kPipelineNames[p], out.of(pipeline), pieces, line);
    }
    expectAgreement(out, line.input);
    expectSequencesOnlyAdd(*placement, data[8]);
    return 0;
}
