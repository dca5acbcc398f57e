// Terminal escape sequences never hide what the line without them loses: for a line and sequences
// inserted into it, whatever scrubbing the plain line removes is gone from the scrubbed coloured line
// too (read with the sequences taken out), in every pipeline and in scrubFile. Checked on the shapes
// coloured text takes (grep's highlight of a key word inside a value, a flag, a URL, a home folder, an
// e-mail address, a volume, a temporary folder) and on generated lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Diagnostics/ScrubberSequenceProperty.h"
#include "Diagnostics/ScrubberTestSupport.h"

namespace qel {
namespace {

namespace st = scrubber_test;

// In a shape, "⟦" stands for the sequence that opens a highlight and "⟧" for the one that closes it.
constexpr std::string_view kHighlightOpen = "\xE2\x9F\xA6";
constexpr std::string_view kHighlightClose = "\xE2\x9F\xA7";

struct HighlightForm {
    const char* name;
    std::string open, close;
};

const std::vector<HighlightForm>& highlightForms() {
    static const std::vector<HighlightForm> all = {
        {"grep's highlight", "\x1b[01;31m\x1b[K", "\x1b[m\x1b[K"},
        {"bold", "\x1b[1m", "\x1b[0m"},
        {"8-bit CSI", "\xC2\x9B" "1m", "\xC2\x9B" "0m"},
        {"written escape", R"(\u001b[1m)", R"(\u001b[0m)"},
        {"caret escape", "^[[1m", "^[[0m"},
        {"titles", "\x1b]0;build 42\x07", "\x1b]2;title\x1b\\"},
        {"cursor save and restore", "\x1b" "7", "\x1b" "8"},
    };
    return all;
}

std::string replacedMarks(std::string_view shape, std::string_view open, std::string_view close) {
    std::string out;
    for (std::size_t at = 0; at < shape.size();) {
        if (shape.substr(at, kHighlightOpen.size()) == kHighlightOpen) {
            out += open;
            at += kHighlightOpen.size();
        } else if (shape.substr(at, kHighlightClose.size()) == kHighlightClose) {
            out += close;
            at += kHighlightClose.size();
        } else {
            out += shape[at++];
        }
    }
    return out;
}

// Every failure of the property on the shape, in every form and pipeline.
std::vector<std::string> keptInShape(std::string_view shape) {
    std::vector<std::string> kept;
    const std::string plain = replacedMarks(shape, "", "");
    for (const HighlightForm& form : highlightForms()) {
        const std::string coloured = replacedMarks(shape, form.open, form.close);
        for (const st::LinePipeline p : st::kLinePipelines) {
            if (auto what = st::keptOfWhatThePlainLineLoses(p, plain, coloured, {form.open, form.close}, st::kNone)) {
                kept.push_back(std::string(form.name) + ", " + *what);
            }
        }
    }
    return kept;
}

struct ColouredShape {
    const char* name;
    std::string shape;
};


TEST(ScrubberReadingsAdd, WhatThePlainLineLosesTheColouredLineLoses) {
    const ColouredShape shapes[] = {
        // Key words highlighted inside a value or a flag (a process listing through `grep --color=always`).
        {"flag's key word", "mysql -u root --⟦password⟧ hunter2Pw7qZx ok"},
        {"flag's key word after a dash", "tool --db-⟦password⟧ hunter2Pw7qZx ok"},
        {"flag with = and key word", "tool --api-⟦key⟧=Kb4xQ9zW2mR7tL8v ok"},
        {"single-dash flag", "tool -⟦token⟧ Kb4xQ9zW2mR7tL8vN3pY6cH ok"},
        {"key word inside a password", "db password=mon⟦key⟧2024RocksQz ok"},
        {"key word inside a token", "export API_TOKEN=ab⟦token⟧Kb4xQ9zW2mR7tL8v ok"},
        {"key word inside a value at the end", "password=My⟦secret⟧2024Pw!"},
        {"sequence before a key word's tail", "db password=Pw7qZx3K⟦keyv9Lm2RzQ ok"},
        {"key word inside a quoted value", "db password=\"mon⟦key⟧2024RocksQz\" ok"},
        {"key word inside a YAML value", "  api_key: ab⟦secret⟧Kb4xQ9zW2mR7 ok"},
        {"key word at a value's start", "db password=⟦pass⟧Pw7qZx3Kv9Lm2 ok"},
        {"header value", "Cookie: session=ab⟦token⟧S3ss10nQ8vX2k ok"},
        {"bearer token", "Authorization: Bearer ab⟦token⟧Tq8Xk9pQ2mZ7vR4wL6 ok"},
        // Private data around a highlighted key word.
        {"URL path and query", "GET https://login.example.com/v2/⟦token⟧?code=SplxlOBeZQQYbYS6WxSbIA HTTP/1.1"},
        {"URL password", "dial postgres://app:hunter⟦pass⟧2Pw7qX@db.example.com/x"},
        {"URL host", "fetch https://my⟦token⟧host.corp.example.net/a ok"},
        {"home folder", "open /Users/ann⟦token⟧lee/Documents/plan.pdf"},
        {"home folder, Linux", "cd /home/bob⟦pass⟧word/src ok"},
        {"home folder, Windows", R"(open C:\Users\jo⟦secret⟧hn\notes.txt)"},
        {"e-mail address", "mail sent to jo⟦secret⟧hn.doe@example.org ok"},
        {"e-mail domain", "mail sent to john@my⟦token⟧corp.example.org ok"},
        {"volume", "copy /Volumes/My⟦password⟧Drive/backup ok"},
        {"temporary folder", "write /var/folders/ab/cd⟦token⟧ef/T/x.log ok"},
        // Secrets split by a highlight.
        {"issued key's lead", "key ⟦ghp_⟧Kb4xQ9zW2mR7tL8vN3pY6cH1dF5g ok"},
        {"web token", "jwt eyJhbGciOiJIUzI1NiJ9.⟦eyJ⟧zdWIiOiIxMjM0In0.Jq5sW8eR2tY6uI9oP3aS ok"},
        {"random token", "id Kb4xQ9zW2mR7⟦tL8v⟧N3pY6cH1dF5gAb3dE5fG ok"},
        // A line that is a JSON object, which a JSON pipeline writes again (keys sorted, "/" as "\/")
        // when a rule changes it, but not with a raw sequence in a string.
        {"JSON object line", R"({"ts/home/":"2026-12-13","lev⟦Cookie⟧: theme=dark; session=S3ss10nQ8vX2kZ7pel":"info"})"},
        {"JSON object line with a secret", R"({"path":"/srv/app","password":"hunter⟦2Pw7⟧qZxKv9","note":"a/b"})"},
    };
    for (const ColouredShape& s : shapes) {
        const std::vector<std::string> kept = keptInShape(s.shape);
        if (!kept.empty()) ADD_FAILURE() << s.name << ": " << kept.size() << " forms and pipelines keep a run; the first: " << kept.front();
    }
}

// --- Generated lines -------------------------------------------------------------------------------

// Lines of words, key-value pairs, flags, URLs, paths, addresses and keys, whose values and names hold
// key words, secrets' leads and random letters; sequences of every grammar form go in at random offsets
// or around a random run, and for the blank that glues a scheme's token to a header after it.
class ColouredLines {
public:
    // `mixedEnds`: control strings end at a terminator written any way, not only their own.
    // `gluedHeaders`: each line starts with a header glued to the next.
    explicit ColouredLines(std::uint32_t seed, bool mixedEnds = false, bool gluedHeaders = false)
        : random_(seed), mixedEnds_(mixedEnds), gluedHeaders_(gluedHeaders) {}

    std::string line() {
        std::string out = gluedHeaders_ ? header(true) : "";
        const std::size_t parts = gluedHeaders_ ? pick(2) : 1 + pick(4);
        for (std::size_t i = 0; i < parts; ++i) {
            if (!out.empty()) out += pick(4) == 0 ? "\t" : " ";
            out += part();
        }
        return out;
    }

    // A line's text where a sequence stands for the blank between two words (kGlue in `line`), which
    // may be read as that blank: the words glued with no blank between.
    // A sequence that splits a word stands where kSplit does.
    static constexpr char kGlue = '\x01', kSplit = '\x02';
    static std::string withGlue(std::string line, std::string_view glue, std::string_view split = "") {
        std::string out;
        for (const char c : line) out += c == kGlue ? std::string(glue) : c == kSplit ? std::string(split) : std::string(1, c);
        return out;
    }

    // `line` with one to four sequences at random offsets, or a pair around a random run; one sequence
    // at most at an offset; the first of them for each glue.
    std::string coloured(const std::string& line, std::vector<std::string>& sequences) {
        const auto how = static_cast<std::uint8_t>(pick(256));
        const auto detail = static_cast<std::uint8_t>(pick(256));
        if (mixedEnds_) {
            const auto ending = static_cast<std::uint8_t>(pick(256));
            sequences = {st::mixedSpellingSequence(how, detail, false, ending), st::mixedSpellingSequence(how, detail, true, ending)};
        } else {
            sequences = {st::grammarSequence(how, detail, false), st::grammarSequence(how, detail, true)};
        }
        std::vector<std::pair<std::size_t, const std::string*>> places;
        if (pick(2) == 0) {
            std::size_t from = pick(line.size() + 1), to = pick(line.size() + 1);
            if (from > to) std::swap(from, to);
            places = {{from, &sequences[0]}, {to, &sequences[1]}};
        } else {
            const std::size_t count = 1 + pick(4);
            for (std::size_t i = 0; i < count; ++i) places.emplace_back(pick(line.size() + 1), &sequences[i % 2]);
        }
        std::stable_sort(places.begin(), places.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string out;
        std::size_t copied = 0;
        bool placed = false;
        for (const auto& [at, sequence] : places) {
            if ((placed && at == copied) || !st::insertable(line, at, *sequence)) continue;
            out.append(line, copied, at - copied);
            out += *sequence;
            copied = at;
            placed = true;
        }
        out.append(line, copied);
        return withGlue(std::move(out), sequences[0], sequences[1]);
    }

private:
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

    template <std::size_t N>
    std::string_view oneOf(const std::string_view (&items)[N]) {
        return items[pick(N)];
    }

    // Letters and digits with key words and leads among them (`withWords`).
    std::string value(std::size_t minimum, bool withWords = true) {
        static constexpr std::string_view kInside[] = {"key", "token", "secret", "pass", "password", "auth", "pwd", "Bearer",
                                                       "eyJ", "AKIA", "ghp_", "sk-", "cookie", "session", "api_key"};
        static constexpr std::string_view kLetters = "abcdefghkmnpqrstuvwxyzABCDEFGHKLMNPQRSTUVWXYZ23456789";
        std::string out;
        while (out.size() < minimum || pick(3) != 0) {
            if (withWords && pick(5) == 0) {
                out += oneOf(kInside);
            } else {
                out += kLetters[pick(kLetters.size())];
            }
            if (out.size() > 48) break;
        }
        return out;
    }

    // A header with a scheme's token or a cookie, `glued` to a header after it (a sequence for the blank).
    // A glued token holds no lead: a lead inside it ("eyJ") takes the one blank a place may have.
    std::string header(bool glued) {
        std::string token = value(12, !glued);
        // Split where it is glued, once or twice.
        for (std::size_t splits = glued ? 1 + pick(2) : 0; splits > 0; --splits) token.insert(1 + pick(token.size() - 1), 1, kSplit);
        std::string out = (pick(2) ? "Authorization: Bearer " : "Cookie: session=") + token;
        // Header names, and names that end in one (which the rules read whole as it).
        static constexpr std::string_view kHeaders[] = {"Set-Cookie: id=", "Cookie: theme=dark; session=", "Proxy-Authorization: Basic ",
                                                        "et-Cookie: id=", "X-Upstream-Cookie: sid=", "Upstream-Authorization: Basic "};
        if (glued) out += kGlue + std::string(oneOf(kHeaders)) + value(12);
        return out;
    }

    std::string part() {
        static constexpr std::string_view kWords[] = {"ok", "retry", "done", "GET", "took 12 ms", "status=200", "from", "user ann", "db"};
        static constexpr std::string_view kKeys[] = {"password", "API_TOKEN", "client_secret", "pwd", "api-key", "db_pass", "auth_token"};
        static constexpr std::string_view kFlags[] = {"--password", "--api-key", "-token", "--db-secret", "-pass"};
        static constexpr std::string_view kSeparators[] = {"=", ": ", "=\"", "='"};
        switch (pick(12)) {
            case 0:
            case 1: return std::string(oneOf(kWords));
            case 2: {
                const std::string_view separator = oneOf(kSeparators);
                std::string pair = std::string(oneOf(kKeys)) + std::string(separator) + value(8);
                if (separator.size() == 2 && separator[1] != ' ') pair += separator[1];
                return pair;
            }
            case 3: return std::string(oneOf(kFlags)) + (pick(2) ? " " : "=") + value(8);
            case 4: return "mysql -u root -p" + value(8);
            case 5: return "https://" + value(3) + ".example.com/v2/" + value(3) + "?code=" + value(12);
            case 6: return "postgres://app:" + value(8) + "@db.example.com/x";
            case 7: {
                static constexpr std::string_view kFolders[] = {"/Users/", "/home/", "/Volumes/", "/var/folders/ab/"};
                const std::string_view folder = oneOf(kFolders);
                return std::string(folder) + value(3) + (folder.size() > 10 ? "/T/x.log" : "/Documents/plan.pdf");
            }
            case 8: return value(3) + "." + value(2) + "@example.org";
            case 9: return header(pick(3) == 0);
            case 10: {
                static constexpr std::string_view kLeads[] = {"ghp_", "sk-proj-", "xoxb-", "AKIA", "eyJhbGciOiJIUzI1NiJ9.eyJ"};
                return std::string(oneOf(kLeads)) + value(24);
            }
            default: return value(16);
        }
    }

    std::mt19937 random_;
    bool mixedEnds_ = false;
    bool gluedHeaders_ = false;
};

void expectReadingsAddOnGeneratedLines(std::uint32_t seed, bool mixedEnds, bool gluedHeaders = false) {
    constexpr int kLines = 400;
    ColouredLines lines(seed, mixedEnds, gluedHeaders);
    int failures = 0;
    for (int i = 0; i < kLines && failures < 20; ++i) {
        const std::string glued = lines.line();
        // What the line with sequences must lose at least: what it loses with a blank for each glue.
        const std::string plain = ColouredLines::withGlue(glued, " ");
        std::vector<std::string> sequences;
        const std::string coloured = lines.coloured(glued, sequences);
        // A sequence for a glue or a split is not checked where it goes: where it joins the bytes beside
        // it into another sequence, the line is passed.
        const std::optional<std::string> joined = st::plainLineOf(coloured, sequences);
        if (glued == plain) {
            ASSERT_EQ(joined, plain);
        } else if (joined != ColouredLines::withGlue(glued, "")) {
            continue;
        }
        const st::LinePipeline p = st::kLinePipelines[static_cast<std::size_t>(i) % std::size(st::kLinePipelines)];
        if (auto what = st::keptOfWhatThePlainLineLoses(p, plain, coloured, sequences, st::kNone)) {
            ADD_FAILURE() << "line " << i << ": " << *what;
            ++failures;
        }
    }
}

// A fixed seed: a failure reproduces.
TEST(ScrubberReadingsAdd, HoldsOnGeneratedLines) { expectReadingsAddOnGeneratedLines(58, false); }

// The same where a control string opened one way ends at a terminator written another way (its end in
// doubt): what the plain line loses, the line with the string loses too.
TEST(ScrubberReadingsAdd, HoldsWhereStringsEndInAnotherSpelling) {
    expectReadingsAddOnGeneratedLines(80, true);
    expectReadingsAddOnGeneratedLines(3, true);
}

// Where a sequence stands for the blank after a scheme's token or a cookie, glued to a header after it,
// and others split the token: what the line with a blank there loses, the line with sequences loses too.
TEST(ScrubberReadingsAdd, HoldsWhereASequenceGluesAHeader) { expectReadingsAddOnGeneratedLines(7, false, true); }

}  // namespace
}  // namespace qel
