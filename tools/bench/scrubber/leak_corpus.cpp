// Counts the planted secrets the scrubber lets through, in two parts:
// - the shared corpus (the scrubber's leak test's own): every shape in every placement, `samples`
//   times (first argument, default 20);
// - shapes this counter adds, each case run through all six entry points (plain text, JSON lines with
//   the line as a message and as a raw line, a JSON document, scrubText, scrubInlineSummary): secrets
//   split by terminal escape sequences, secrets at the scrub window's end and across the 4 KiB cut,
//   keys after a backslash, colour inside a URL, URLs encoded twice after an encoded "=" or quote,
//   values over 512 characters after a secret key, a one-line key block, JSON escaped twice. A case
//   leaks when a piece of 8 bytes or more of its secret (or a shorter secret whole) is in an output,
//   as written or with the output's escape sequences taken out.
// Then the key-value rule's pathological lines, each timed once through plain text (JSON lines meet a
// line that is not JSON the same way).
// Prints survivors by shape and placement and the worst line's time; "-v" also each leaking case's
// input and output. Exit status 1 when any survives.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Diagnostics/Scrubber/Readings/ScrubberLineWindow.h"
#include "Diagnostics/Scrubber/Rules/ScrubberRules.h"
#include "Diagnostics/ScrubberLeakCorpus.h"
#include "Diagnostics/ScrubberTestSupport.h"
#include "platform/json/Writer.h"

namespace {

using namespace qel;
namespace DS = DiagnosticsScrubber;
namespace SC = scrubber_corpus;

constexpr std::size_t kPieceBytes = 8;
constexpr std::size_t kCutAt = DiagnosticsScrubberRules::kLineCapPrefixBytes;
constexpr std::size_t kWindowBytes = DiagnosticsScrubberLineWindow::kWindowBytes;
constexpr std::int64_t kSummaryBytes = 1024;
const std::string kEsc = "\x1b";

using scrubber_test::withoutSequences;

// A needle of 8 bytes or more leaks by any piece of 8 bytes; a shorter one whole.
bool keeps(std::string_view output, const std::string& needle) {
    if (needle.size() < kPieceBytes) return SC::holds(output, needle);
    for (std::size_t at = 0; at + kPieceBytes <= needle.size(); ++at) {
        if (SC::holds(output, std::string_view(needle).substr(at, kPieceBytes))) return true;
    }
    return false;
}

bool leaks(const std::string& output, const std::vector<std::string>& needles, const std::vector<std::string>& whole) {
    const std::string stripped = withoutSequences(output);
    return std::any_of(needles.begin(), needles.end(), [&](const std::string& n) { return keeps(output, n) || keeps(stripped, n); }) ||
           std::any_of(whole.begin(), whole.end(), [&](const std::string& n) { return SC::holds(output, n) || SC::holds(stripped, n); });
}

std::string jsonMessage(std::string_view text) { return "{\"msg\":" + SC::jsonQuoted(text) + "}"; }

struct Pipeline {
    const char* name;
    std::function<std::string(const std::string&)> run;
};

const std::vector<Pipeline>& pipelines() {
    static const std::vector<Pipeline> all = {
        {"plain", [](const std::string& s) { return DS::scrubPlainTextLines(s, SC::plantedAnchors(), UINT64_MAX).bytes; }},
        {"jsonl-message", [](const std::string& s) { return DS::scrubJsonLines(jsonMessage(s) + "\n", SC::plantedAnchors(), UINT64_MAX).bytes; }},
        {"jsonl-raw", [](const std::string& s) { return DS::scrubJsonLines(s + "\n", SC::plantedAnchors(), UINT64_MAX).bytes; }},
        {"json-document", [](const std::string& s) { return SC::run(DS::ScrubKind::json, jsonMessage(s)); }},
        {"scrubText", [](const std::string& s) { return DS::scrubText(s, SC::plantedAnchors()).text; }},
        {"inline-summary", [](const std::string& s) { return DS::scrubInlineSummary(s, kSummaryBytes, SC::plantedAnchors()); }},
    };
    return all;
}

struct IssueCase {
    std::string shape;
    std::string text;
    std::vector<std::string> needles;  // by any piece of 8 bytes
    std::vector<std::string> whole;    // only whole
};

std::string esc(std::string_view sequence) { return kEsc + std::string(sequence); }

// URLs that the scrub shortens, words it leaves alone, up to `bytes`.
std::string shrinkingUrls(std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += "https://h.example/v1/" + std::string(200, 'q') + " ";
    out.resize(bytes);
    out.back() = ' ';
    return out;
}
std::string words(std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += "lorem ipsum dolor ";
    out.resize(bytes);
    out.back() = ' ';
    return out;
}

std::vector<IssueCase> issueCases(std::size_t samples) {
    std::mt19937 rng(46);
    std::vector<IssueCase> cases;
    const auto add = [&](std::string shape, std::string text, std::vector<std::string> needles,
                         std::vector<std::string> whole = {}) {
        cases.push_back({std::move(shape), std::move(text), std::move(needles), std::move(whole)});
    };
    const std::string grepOpen = esc("[01;31m") + esc("[K"), grepClose = esc("[m") + esc("[K");
    for (std::size_t i = 0; i < samples; ++i) {
        // Bodies shorter than the random-token rule's 32 characters, which would take them alone.
        const std::string body = SC::pick(rng, SC::kAlnum, 28), pw = SC::password(rng), host = SC::hostName(rng);
        const std::string token = SC::pick(rng, SC::kAlnum, 24), upper = SC::pick(rng, "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", 16);
        // Escape sequences inside a secret, as grep --color and terminals write them.
        add("split-grep-provider-key", "OPENAI=" + grepOpen + "sk-proj-" + grepClose + body, {body});
        add("split-grep-bearer", "Authorization: Bearer " + grepOpen + token.substr(0, 4) + grepClose + token.substr(4), {token});
        add("split-password-bold", "password=" + pw.substr(0, 4) + esc("[1m") + pw.substr(4), {pw});
        add("split-access-key-id", "AKIA" + esc("[1m") + upper, {upper});
        add("split-provider-key", "sk-proj-" + esc("[1m") + body, {body});
        add("split-url-password", "https://bob:" + pw.substr(0, 5) + esc("[1m") + pw.substr(5) + esc("[0m") + "@" + host + "/x", {pw, host});
        std::string many;
        for (std::size_t k = 0; k < body.size(); k += 3) many += esc(k % 6 ? "[0m" : "[1;31m") + body.substr(k, 3);
        add("split-every-3-bytes", "key sk-proj-" + many + esc("[0m"), {body});
        add("split-inside-key-word", "pass" + esc("[1m") + "word=" + pw, {pw});
        add("split-written-escape", "log password=" + pw.substr(0, 6) + "\\u001b[1m" + pw.substr(6), {pw});
        // A secret-free line with sequences must come back byte for byte: checked by readability.
        // Keys after a backslash, colour between "://" and the user, URLs encoded twice.
        add("key-after-escaped-ampersand", "GET /login?user=bob\\u0026password=" + pw, {pw});
        add("key-after-backslash-path", "C:\\conf\\password=" + pw, {pw});
        add("key-after-registry-path", "HKCU\\Software\\App\\ApiKey=" + pw, {pw});
        add("key-after-backslash-colon", "cfg\\client_secret: " + pw, {pw});
        add("url-colour-before-user", "postgres://" + esc("[1m") + "app:" + pw + esc("[0m") + "@" + host + "/x", {pw, host});
        add("url-twice-encoded-after-encoded-equals",
            "next%3Dhttps%253A%252F%252Falice%253A" + pw + "%2540" + host + "%252Fx", {pw, host});
        add("url-encoded-5-times-after-encoded-equals",
            "next%252525253Dhttps%252525253A%252525252F%252525252Falice%252525253A" + pw + "%2525252540" + host + "%252525252Fx", {pw, host});
        add("url-encoded-after-encoded-equals", "q%3Dhttps%3A%2F%2Falice%3A" + pw + "%40" + host + "%2Fx", {pw, host});
        add("url-encoded-in-encoded-quotes", "d=%22https%3A%2F%2Falice%3A" + pw + "%40" + host + "%2Fx%22", {pw, host});
        // Values over 512 characters after a secret key, quoted and bare.
        // Lower-case letters and words, which no token rule takes.
        std::string longWords;
        while (longWords.size() < 600) longWords += SC::word(rng, 3 + rng() % 6) + " ";
        longWords.pop_back();
        const std::string longRun = SC::word(rng, 600);
        add("long-quoted-value", "password=\"" + longWords + "\"", {longWords});
        add("long-quoted-value-single", "api_key: '" + longWords + "'", {longWords});
        add("long-bare-value", "password=" + longRun, {longRun});
        // A key block on one line (the inline summary joins lines).
        const std::string keyBody = SC::pick(rng, SC::kBase64, 64);
        add("key-block-lines", "-----BEGIN PRIVATE KEY-----\n" + keyBody + "\n-----END PRIVATE KEY-----\n", {keyBody},
            {"-----BEGIN PRIVATE KEY-----"});
        add("key-block-one-line", "-----BEGIN PRIVATE KEY----- " + keyBody + " -----END PRIVATE KEY-----", {keyBody},
            {"-----BEGIN PRIVATE KEY-----"});
        // JSON escaped twice in a log line.
        const std::string sid = SC::pick(rng, SC::kAlnum, 20), user = "carol" + SC::word(rng, 5);
        add("twice-escaped-cookie", "{\\\"m\\\":\\\"document.cookie=\\\\\\\"sid=" + sid + "\\\\\\\"\\\"}", {sid});
        // A key whose quoted value a rule that stops at a quote would cut from it.
        add("quoted-after-key-value", "secret: password=\"" + pw.substr(0, 6) + esc("[1m") + pw.substr(6) + "\" ok", {pw});
        add("quoted-after-authorization", "Authorization: Token password=\"" + pw + "\" ok", {pw});
        add("quoted-after-cookie-key", "Cookie: \"client_secret\": \"" + pw + "\" ok", {pw});
        add("twice-escaped-windows-home", "{\\\"p\\\":\\\"C:\\\\\\\\Users\\\\\\\\" + user + "\\\\\\\\AppData\\\"}", {user});
    }
    // The window's end: a quoted value open past the window, a URL inside it the scrub changes, URLs
    // before it the scrub shortens; 100 starting bytes around the window's end, in a 36 KB line.
    for (std::size_t start = kWindowBytes - 60; start < kWindowBytes + 40; ++start) {
        const std::string pw = SC::password(rng);
        std::string line = shrinkingUrls(start) + "password=\"" + pw + " see https://h" + SC::word(rng, 6) + ".example.net/a ";
        line += words(kWindowBytes + 400 - std::min(line.size(), kWindowBytes + 300)) + "\" ";
        line += words(36'000 - std::min(line.size(), std::size_t{35'000}));
        add("window-end-open-quote", line, {pw});
        // A secret cut short by the window's end, with URLs before it.
        const std::string token = SC::pick(rng, SC::kAlnum, 40);
        add("window-end-token", shrinkingUrls(start) + "Bearer " + token + " " + words(20'000), {token});
    }
    // Across the cut: the secret starts up to its length before the cut, after words or shrinking URLs.
    for (std::size_t back = 0; back < 48; ++back) {
        const std::string pw = SC::password(rng), token = SC::pick(rng, SC::kAlnum, 30), body = SC::pick(rng, SC::kAlnum, 40);
        const std::string tail = " " + words(600);
        add("cut-key-value", words(kCutAt - back) + "password=" + pw + tail, {pw});
        add("cut-bearer", words(kCutAt - back) + "Bearer " + token + tail, {token});
        add("cut-provider-key-split", words(kCutAt - back) + "sk-proj-" + esc("[1m") + body + tail, {body});
        add("cut-after-shrinking-urls", shrinkingUrls(kCutAt - back) + "password=" + pw + tail, {pw});
    }
    return cases;
}

struct Timed {
    std::string name;
    double worstMs = 0;
};

// Runs of secret words ending in "=" or ":" with no usable value, the kind that made the key-value
// rule quadratic: at 4 KiB, at 16 KiB and in the window of a 1 MB line, each timed once.
std::vector<Timed> timePathologicalLines() {
    const auto runOf = [](std::string_view unit, std::size_t bytes, std::string_view end) {
        std::string out;
        while (out.size() + unit.size() + end.size() <= bytes) out += unit;
        return out + std::string(end);
    };
    struct Line {
        std::string name, text;
    };
    std::vector<Line> lines;
    for (const char* unit : {"password", "pwd"}) {
        for (const char* end : {"=", ":"}) {
            const std::string stem = std::string(unit) + "..." + end;
            lines.push_back({stem + " 4 KiB", runOf(unit, 4096, end)});
            lines.push_back({stem + " 16 KiB", runOf(unit, kWindowBytes, end)});
            lines.push_back({stem + " in 1 MB", runOf(unit, kWindowBytes, end) + " " + std::string(1'000'000, 'a')});
        }
    }
    std::vector<Timed> out;
    for (const Line& line : lines) {
        Timed t{line.name, 0};
        const auto start = std::chrono::steady_clock::now();
        const std::string result = pipelines().front().run(line.text);
        t.worstMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        (void)result;
        out.push_back(t);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t samples = 20;
    bool verbose = false, timing = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0) verbose = true;
        else if (std::strcmp(argv[i], "--no-timing") == 0) timing = false;
        else samples = static_cast<std::size_t>(std::strtoul(argv[i], nullptr, 10));
    }
    const auto tally = SC::count(samples);
    std::map<std::string, std::size_t> byShape, byPlacement;
    for (const auto& leak : tally.leaks) {
        ++byShape[leak.shape];
        ++byPlacement[leak.placement];
        if (verbose) std::printf("LEAK %s / %s\n  in:  %s\n  out: %s\n", leak.shape.c_str(), leak.placement.c_str(),
                                 leak.input.c_str(), leak.output.c_str());
    }
    std::printf("shared corpus survivors: %zu of %zu cases\n", tally.leaks.size(), tally.cases);
    for (const auto& [name, n] : byShape) std::printf("  shape %-26s %zu\n", name.c_str(), n);
    for (const auto& [name, n] : byPlacement) std::printf("  placement %-22s %zu\n", name.c_str(), n);

    std::map<std::string, std::pair<std::size_t, std::size_t>> issueShapes;  // survivors, cases
    std::map<std::string, std::size_t> issuePipelines;
    std::size_t issueTotal = 0, issueLeaks = 0;
    for (const IssueCase& c : issueCases(samples)) {
        for (const Pipeline& p : pipelines()) {
            const std::string output = p.run(c.text);
            ++issueTotal;
            ++issueShapes[c.shape].second;
            if (!leaks(output, c.needles, c.whole)) continue;
            ++issueLeaks;
            ++issueShapes[c.shape].first;
            ++issuePipelines[p.name];
            if (verbose) {
                std::printf("LEAK %s / %s\n  in:  %s\n  out: %s\n", c.shape.c_str(), p.name, c.text.substr(0, 600).c_str(),
                            output.substr(0, 600).c_str());
            }
        }
    }
    std::printf("added shapes survivors: %zu of %zu cases (each case in six entry points)\n", issueLeaks, issueTotal);
    for (const auto& [name, n] : issueShapes) std::printf("  shape %-40s %zu of %zu\n", name.c_str(), n.first, n.second);
    for (const auto& [name, n] : issuePipelines) std::printf("  entry point %-20s %zu\n", name.c_str(), n);

    if (timing) {
        double worst = 0;
        std::string worstName;
        std::printf("key-value pathological lines (plain text, ms per line):\n");
        for (const Timed& t : timePathologicalLines()) {
            std::printf("  %-28s %10.1f\n", t.name.c_str(), t.worstMs);
            if (t.worstMs > worst) worst = t.worstMs, worstName = t.name;
        }
        std::printf("worst line: %.1f ms (%s)\n", worst, worstName.c_str());
    }
    return tally.leaks.empty() && issueLeaks == 0 ? 0 : 1;
}
