// The privacy scrubber's pipelines over fuzzer-chosen text with a known secret planted in it (a URL
// with a password, a bearer token, a cookie's session, an issued key of each vendor form, a password
// as a key-value pair): the secret never comes out of any pipeline (plain text, JSON lines as raw
// lines and as an object, a JSON document, free text, an inline summary), and pipelines that see the
// same line give the same scrubbed text.
//
// Input: byte 0 picks the secret, byte 1 the placement, byte 2 a position; the rest is the text, cut
// in two around the secret, which goes into the same line. Placements: as written; across the 4 KiB
// cut; before the text repeated past the scrub window; and at the end of a scrub window that URLs
// before it have shrunk.
//
// The secret stands between blanks: a letter or digit glued to it makes it part of a longer word, which
// the rules' word boundaries leave alone by design.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Diagnostics/Scrubber.h"
#include "Diagnostics/ScrubberFastScan.h"
#include "Diagnostics/ScrubberLineWindow.h"
#include "Diagnostics/ScrubberRules.h"
#include "Diagnostics/ScrubberVendorTable.h"
#include "FuzzSupport.h"
#include "platform/json/Json.h"
#include "platform/json/Writer.h"
#include "platform/text/Text.h"

namespace {

using namespace qel;
namespace DS = DiagnosticsScrubber;
namespace V = ScrubberVendorTable;

// Bytes of the input before the text: secret, placement, position.
constexpr std::size_t kHeaderBytes = 3;
// Where the planted line's bytes start to be cut, and how long the long placement makes it (past the
// scrub window, which is all of a line the rules see).
constexpr std::size_t kCutAt = DiagnosticsScrubberRules::kLineCapPrefixBytes;
constexpr std::size_t kLongLineBytes = 24'000;
// An inline summary's limit, as the decision-ring exports use it.
constexpr std::int64_t kSummaryBytes = 1024;

const DS::EnvironmentAnchors& fuzzAnchors() {
    static const DS::EnvironmentAnchors anchors({"/Users/annlee"}, {"/private/var/folders/xy/abcdef/T"},
                                                {"annlee", "Ann Lee"}, {"annbox.local", "annbox"});
    return anchors;
}

struct Planted {
    std::string text;
    std::vector<std::string> needles;  // what must not come out
};

constexpr std::string_view kPassword = "Pw7qZx3Kv9Lm2R";
constexpr std::string_view kToken = "Tq8Xk9pQ2mZ7vR4wL6";
constexpr std::string_view kSession = "S3ss10nQ8vX2kZ7p";
constexpr std::string_view kKeyBody = "Kb4xQ9zW2mR7tL8vN3pY6cH1dF5g";

// The issued-key forms of the vendor table, each with a body of the length its form needs.
std::vector<Planted> issuedKeys() {
    const std::string body(kKeyBody);
    const std::string upper = "Q9ZW2MR7TL8VN3PY";
    return {
        {std::string(V::kSecretKeyLead) + "proj-" + body, {body}},
        {std::string(V::kSecretKeyLead) + body, {body}},
        {std::string(V::kCloudAccessKeyLongTerm) + upper, {upper}},
        {std::string(V::kCloudAccessKeyTemporary) + upper, {upper}},
        {std::string(V::kHostingTokenLead) + "p_" + body, {body}},
        {std::string(V::kHostingFineGrained) + body, {body}},
        {std::string(V::kChatTokenLead) + "b-" + body, {body}},
        {std::string(V::kChatAppToken) + body, {body}},
        {std::string(V::kNotesToken) + body, {body}},
        {std::string(V::kCloudApiKey) + body + "Ab3dE5fG", {body}},
        {std::string(V::kModelHubToken) + body, {body}},
        {std::string(V::kPaymentKeyLeads[0]) + "live_" + body, {body}},
        {std::string(V::kRegistryToken) + body + "Ab3dE5fG", {body}},
    };
}

Planted plantedSecret(std::uint8_t pick, std::uint8_t position) {
    switch (pick % 5) {
        case 0:
            return {"https://bob:" + std::string(kPassword) + "@hzqxv.example.net/a/b", {std::string(kPassword), "hzqxv"}};
        case 1: return {"Authorization: Bearer " + std::string(kToken), {std::string(kToken)}};
        case 2: return {"Cookie: theme=dark; session=" + std::string(kSession), {std::string(kSession)}};
        case 3: {
            const std::vector<Planted> keys = issuedKeys();
            return keys[position % keys.size()];
        }
        default: return {"password=" + std::string(kPassword), {std::string(kPassword)}};
    }
}

std::string repeatedTo(std::string_view unit, std::size_t bytes) {
    std::string out;
    if (unit.empty()) unit = "x";
    out.reserve(bytes + unit.size());
    while (out.size() < bytes) out += unit;
    out.resize(bytes);
    return out;
}

// URLs that the scrub shortens to a fifth fill the line up to `bytes`.
std::string shrinkingUrls(std::size_t bytes) {
    std::string out;
    while (out.size() + 222 <= bytes) out += "https://h.example/v1/" + std::string(200, 'q') + " ";
    return out + std::string(bytes - out.size(), 'c');
}

std::string runOfXs(std::size_t bytes) { return std::string(bytes, 'x'); }

// `before`, then `filler` up to `column` bytes into the line that `before` ends (`before` cut there when
// its last line is longer): what follows starts at that column.
std::string toColumn(std::string_view before, std::size_t column, std::string (*filler)(std::size_t)) {
    const std::size_t lastBreak = before.rfind('\n');
    const std::size_t lineStart = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
    const std::size_t own = std::min(before.size() - lineStart, column);
    return std::string(before.substr(0, lineStart + own)) + filler(column - own);
}

std::string placed(const Planted& secret, std::uint8_t placement, std::uint8_t position, std::string_view before,
                   std::string_view after) {
    const std::string middle = " " + secret.text + " ";
    // Half the inputs as written; the long placements cost a scrub window each and come less often.
    switch (placement % 8) {
        case 0:
        case 1:
        case 2:
        case 3: return std::string(before) + middle + std::string(after);
        case 4:
        case 5: {
            // The secret starts a few bytes before the cut.
            const std::size_t lead = std::min<std::size_t>(position % (secret.text.size() + 1), kCutAt);
            return toColumn(before, kCutAt - lead, runOfXs) + middle + std::string(after);
        }
        case 6: return std::string(before) + middle + repeatedTo(after, kLongLineBytes);
        default: {
            // The secret ends a few bytes after the window's end, in a line whose window the scrub shrank.
            const std::size_t window = DiagnosticsScrubberLineWindow::kWindowBytes;
            const std::size_t lead = 1 + position % secret.text.size();
            return toColumn(before, window - lead - 1, shrinkingUrls) + middle + std::string(after);
        }
    }
}

std::string jsonObject(std::string_view text) {
    json::Writer w;
    w.beginObject();
    w.key("msg");
    w.string(text);
    w.endObject();
    return w.take();
}

// The string member `key` of a JSON object; none when the text is not such an object.
std::optional<std::string> stringMember(std::string_view json, std::string_view key) {
    try {
        const json::Document doc = json::Document::parse(json);
        if (doc.root().type() != json::Type::object) return std::nullopt;
        for (const json::Member m : doc.root().members()) {
            if (m.key == key && m.value.type() == json::Type::string) return std::string(m.value.getString());
        }
    } catch (const json::DecodingError&) {
    }
    return std::nullopt;
}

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

// The bytes around `at`, enough to see the context of a planted secret, control bytes as \xNN.
std::string around(const std::string& text, std::size_t at) {
    constexpr std::size_t kContextBytes = 400;
    const std::size_t from = at > kContextBytes ? at - kContextBytes : 0;
    std::string out;
    for (const char c : std::string_view(text).substr(from, 2 * kContextBytes)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 || c == '\n') {
            out += c;
            continue;
        }
        static constexpr char kHex[] = "0123456789ABCDEF";
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    return out;
}

void expectNoNeedle(const char* pipeline, const std::string& out, const Planted& secret, const std::string& input) {
    for (const std::string& needle : secret.needles) {
        const std::size_t found = out.find(needle);
        if (found != std::string::npos) {
            fuzz::finding(std::string("the secret survives: ") + pipeline,
                          "in: " + around(input, input.find(needle)) + "\nout: " + around(out, found));
        }
    }
}

void expectSame(const char* what, const std::string& a, const std::string& b, const std::string& input) {
    if (a == b) return;
    std::size_t differ = 0;
    while (differ < a.size() && differ < b.size() && a[differ] == b[differ]) ++differ;
    fuzz::finding(std::string("pipelines disagree: ") + what,
                  "in: " + around(input, 0) + "\none: " + around(a, differ) + "\nother: " + around(b, differ));
}

struct Outputs {
    std::string plain, jsonLinesRaw, jsonLinesObject, document, text, summary;
};

Outputs runPipelines(const std::string& input, const std::string& decoded) {
    const auto& a = fuzzAnchors();
    Outputs out;
    out.plain = DS::scrubPlainTextLines(input, a, UINT64_MAX).bytes;
    out.jsonLinesRaw = DS::scrubJsonLines(input, a, UINT64_MAX).bytes;
    out.jsonLinesObject = DS::scrubJsonLines(jsonObject(decoded) + "\n", a, UINT64_MAX).bytes;
    out.document = DS::scrubJsonDocument(jsonObject(decoded), a, UINT64_MAX).bytes;
    out.text = DS::scrubText(input, a).text;
    out.summary = DS::scrubInlineSummary(input, kSummaryBytes, a);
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
    if (wrapped.size() != plainLines.size()) fuzz::finding("JSON lines and plain text differ in lines", input.substr(0, 1500));
    for (std::size_t i = 0; i < wrapped.size(); ++i) {
        const auto raw = stringMember(wrapped[i], "raw_scrubbed");
        if (!raw) fuzz::finding("a JSON line that is not JSON is not wrapped", wrapped[i].substr(0, 1500));
        expectSame("plain text and a raw JSON line", plainLines[i], *raw, input);
    }
}

// A seed: the three header bytes, then the text.
std::string seedOf(std::uint8_t secret, std::uint8_t placement, std::uint8_t position, std::string_view text) {
    std::string out{static_cast<char>(secret), static_cast<char>(placement), static_cast<char>(position)};
    return out.append(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::writeSeedsIfAsked(
        {
            seedOf(0, 0, 16, "GET /v1/items?limit=10 took 12 ms\nretry after 3 s"),
            seedOf(1, 4, 32, "2026-12-13 22:15:40 relay: frame sent to the page"),
            seedOf(2, 6, 48, "{\"ts\":\"2026-12-13T22:15:40\",\"level\":\"info\"}"),
            seedOf(3, 7, 64, "opened /Users/annlee/Documents/plan.pdf on annbox"),
            seedOf(4, 0, 80, "\x1b[1mwarn\x1b[0m token refresh failed: status 401"),
            seedOf(0, 5, 96, "mail ann.lee@example.com \\\"quoted\\\" %3A%2F%2F"),
        },
        {"https://", "http://", "Bearer ", "Basic ", "Authorization: ", "Cookie: ", "Set-Cookie: ", "password=",
         "token=", "secret: ", "api_key=", "\\/", "\\\"", "%3A%2F%2F", "%40", "\x1b[1m", "\x1b[0m", "/Users/",
         "/home/", "/var/folders/", "-----BEGIN PRIVATE KEY-----", "-----END ", "<redacted>", "@", "eyJ",
         "annlee", "annbox", "\n", "\r\n", "\t", "\"", "'"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeaderBytes) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + kHeaderBytes), size - kHeaderBytes);
    const Planted secret = plantedSecret(data[0], data[2]);
    // The fuzzer's own copy of a needle is not a leak.
    for (const std::string& needle : secret.needles) {
        if (text.find(needle) != std::string_view::npos) return 0;
    }
    const std::size_t split = text.size() * data[2] / 256;
    const std::string input = placed(secret, data[1], data[2], text.substr(0, split), text.substr(split));
    const std::string decoded = text::withReplacements(input);
    const Outputs out = runPipelines(input, decoded);
    expectNoNeedle("plain text", out.plain, secret, input);
    expectNoNeedle("JSON lines, raw", out.jsonLinesRaw, secret, input);
    expectNoNeedle("JSON lines, object", out.jsonLinesObject, secret, input);
    expectNoNeedle("JSON document", out.document, secret, input);
    expectNoNeedle("scrubText", out.text, secret, input);
    expectNoNeedle("scrubInlineSummary", out.summary, secret, input);
    expectAgreement(out, input);
    return 0;
}
