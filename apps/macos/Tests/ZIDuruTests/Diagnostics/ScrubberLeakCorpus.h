#pragma once
// A planted corpus for the scrubber: secrets of many shapes, several samples each, placed in every
// kind of input a bundle holds (plain log lines, JSON lines, raw lines of a JSON-lines file, JSON
// documents, crash summaries). A case leaks when any of its secret's telling parts is still in the
// output. Shared by the leak test and tools/bench/scrubber's corpus counter.

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Diagnostics/Scrubber/Pipelines/Scrubber.h"
#include "platform/json/Writer.h"

namespace qel::scrubber_corpus {

namespace DS = DiagnosticsScrubber;

// The planted machine: its home, temporary folder, user and host names.
inline const DS::EnvironmentAnchors& plantedAnchors() {
    static const DS::EnvironmentAnchors anchors({"/Users/annlee"}, {"/private/var/folders/xy/abcdef/T"},
                                                {"annlee", "Ann Lee"}, {"annbox.local", "annbox"});
    return anchors;
}

struct Secret {
    std::string text;                  // as written in the input
    std::vector<std::string> needles;  // parts that must not come out
};

struct Shape {
    const char* name;
    std::function<Secret(std::mt19937&)> make;
};

struct Placement {
    const char* name;
    DS::ScrubKind kind;
    std::function<std::string(const Secret&)> place;
};

struct Case {
    std::string shape;
    std::string placement;
    std::string input;
    std::string output;
};

struct Tally {
    std::size_t cases = 0;
    std::vector<Case> leaks;
};

inline std::string pick(std::mt19937& rng, std::string_view alphabet, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += alphabet[rng() % alphabet.size()];
    return out;
}
inline constexpr std::string_view kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
inline constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";

// A token of mixed classes that the random-token rule is meant to catch.
inline std::string mixedToken(std::mt19937& rng, std::size_t n) {
    std::string t = pick(rng, kAlnum, n);
    for (std::size_t i = 0; i < n; i += 7) t[i] = static_cast<char>('0' + rng() % 10);
    t[1] = static_cast<char>('A' + rng() % 26);
    t[2] = static_cast<char>('a' + rng() % 26);
    return t;
}

inline std::string word(std::mt19937& rng, std::size_t n) { return pick(rng, kLower, n); }
inline std::string password(std::mt19937& rng) { return "Pw" + pick(rng, kAlnum, 10) + "9z"; }
inline std::string hostName(std::mt19937& rng) { return "h" + word(rng, 7) + ".example.net"; }

inline std::vector<Shape> shapes() {
    std::vector<Shape> s;
    const auto add = [&](const char* name, std::function<Secret(std::mt19937&)> make) { s.push_back({name, std::move(make)}); };
    add("url-credentials", [](std::mt19937& r) {
        const std::string pw = password(r), host = hostName(r);
        return Secret{"https://bob:" + pw + "@" + host + "/a/b", {pw, host}};
    });
    add("url-escaped-slashes", [](std::mt19937& r) {
        const std::string pw = password(r), host = hostName(r);
        return Secret{"https:\\/\\/bob:" + pw + "@" + host + "\\/a", {pw, host}};
    });
    add("url-unicode-escaped-slashes", [](std::mt19937& r) {
        const std::string pw = password(r), host = hostName(r);
        return Secret{"https:\\u002F\\u002Fbob:" + pw + "@" + host + "\\u002Fa", {pw, host}};
    });
    add("url-percent-encoded", [](std::mt19937& r) {
        const std::string pw = password(r), host = hostName(r);
        return Secret{"https%3A%2F%2Fbob%3A" + pw + "%40" + host + "%2Fa", {pw, host}};
    });
    add("url-before-placeholder", [](std::mt19937& r) {
        const std::string pw = password(r), host = hostName(r);
        return Secret{"https://bob:" + pw + "@" + host + "/x<REDACTED>", {pw, host}};
    });
    add("email", [](std::mt19937& r) {
        const std::string local = word(r, 6) + "." + word(r, 5);
        return Secret{local + "@example.com", {local + "@"}};
    });
    add("email-after-slash", [](std::mt19937& r) {
        const std::string local = word(r, 7);
        return Secret{"GET /users/" + local + "@example.com", {local + "@"}};
    });
    add("email-end-of-sentence", [](std::mt19937& r) {
        const std::string local = word(r, 7);
        return Secret{"mail " + local + "@example.org.", {local + "@"}};
    });
    add("email-non-ascii-local", [](std::mt19937& r) {
        const std::string local = "j\xC3\xB6rg" + word(r, 4);
        return Secret{local + "@example.de", {local}};
    });
    add("email-idn-domain", [](std::mt19937& r) {
        const std::string local = word(r, 6);
        return Secret{local + "@b\xC3\xBC" "cher.example", {local + "@"}};
    });
    add("home-with-space", [](std::mt19937& r) {
        const std::string first = "Mary" + word(r, 3), last = "Jane" + word(r, 3);
        return Secret{"/Users/" + first + " " + last + "/Documents/x.txt", {first, last}};
    });
    add("home-accented", [](std::mt19937& r) {
        const std::string name = "\xC5\x81ukasz" + word(r, 3);
        return Secret{"/home/" + name + "/notes", {name}};
    });
    add("home-lower-case", [](std::mt19937& r) {
        const std::string name = "bob" + word(r, 4);
        return Secret{"/users/" + name + "/x", {name}};
    });
    add("home-windows", [](std::mt19937& r) {
        const std::string name = "carol" + word(r, 3);
        return Secret{"C:\\Users\\" + name + "\\AppData", {name}};
    });
    add("home-other-user", [](std::mt19937& r) {
        const std::string name = "dave" + word(r, 3);
        return Secret{"/Users/" + name + "/Library", {name}};
    });
    add("cloud-secret-key", [](std::mt19937& r) {
        std::string key = pick(r, kBase64, 40);
        return Secret{key, {key}};
    });
    add("cloud-secret-key-letters", [](std::mt19937& r) {
        std::string key = pick(r, kLetters, 38) + "/" + pick(r, kLetters, 1);
        return Secret{key, {key}};
    });
    add("payment-live-key", [](std::mt19937& r) {
        const std::string body = pick(r, kAlnum, 24);
        return Secret{"sk_live_" + body, {body}};
    });
    add("package-registry-token", [](std::mt19937& r) {
        const std::string body = pick(r, kAlnum, 36);
        return Secret{"npm_" + body, {body}};
    });
    add("bearer-short", [](std::mt19937& r) {
        const std::string t = pick(r, kAlnum, 6);
        return Secret{"Authorization: Bearer " + t, {" " + t}};
    });
    add("bearer-long", [](std::mt19937& r) {
        const std::string t = pick(r, kAlnum, 30);
        return Secret{"Authorization: Bearer " + t, {t}};
    });
    add("machine-name-angle", [](std::mt19937& r) {
        return Secret{(r() % 2 ? "<annlee>" : "annbox> ls"), {"annlee", "annbox"}};
    });
    add("machine-home", [](std::mt19937&) { return Secret{"/Users/annlee/Desktop", {"annlee"}}; });
    add("jwt", [](std::mt19937& r) {
        const std::string sig = pick(r, kAlnum, 20);
        return Secret{"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0." + sig, {sig}};
    });
    add("hosting-token", [](std::mt19937& r) {
        const std::string body = pick(r, kAlnum, 36);
        return Secret{"ghp_" + body, {body}};
    });
    add("provider-key", [](std::mt19937& r) {
        const std::string body = pick(r, kAlnum, 40);
        return Secret{"sk-proj-" + body, {body}};
    });
    add("access-key-id", [](std::mt19937& r) {
        const std::string body = pick(r, "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", 16);
        return Secret{"AKIA" + body, {body}};
    });
    add("chat-token", [](std::mt19937& r) {
        const std::string body = pick(r, kAlnum, 24);
        return Secret{"xoxb-1234-" + body, {body}};
    });
    add("cloud-api-key", [](std::mt19937& r) {
        const std::string body = pick(r, kAlnum, 35);
        return Secret{"AIza" + body, {body}};
    });
    add("key-value", [](std::mt19937& r) {
        const std::string pw = password(r);
        return Secret{"password=" + pw, {pw}};
    });
    add("key-value-quoted", [](std::mt19937& r) {
        const std::string pw = password(r);
        return Secret{"api_key: '" + pw + "'", {pw}};
    });
    add("cookie", [](std::mt19937& r) {
        const std::string v = pick(r, kAlnum, 20);
        return Secret{"Cookie: sid=" + v, {v}};
    });
    add("random-token", [](std::mt19937& r) {
        const std::string t = mixedToken(r, 40);
        return Secret{t, {t}};
    });
    add("url-parentheses-in-password", [](std::mt19937& r) {
        const std::string pw = "pa(" + pick(r, kAlnum, 6) + ")w0rd", host = hostName(r);
        return Secret{"https://bob:" + pw + "@" + host + "/a", {pw.substr(3), host}};
    });
    add("url-percent-encoded-marks", [](std::mt19937& r) {
        const std::string pw = "pa!ss*w'" + pick(r, kAlnum, 6) + "(x)", host = hostName(r);
        return Secret{"https%3A%2F%2Fbob%3A" + pw + "%40" + host + "%2Fa", {pw.substr(8), host}};
    });
    add("url-percent-encoded-twice", [](std::mt19937& r) {
        const std::string pw = password(r), host = hostName(r);
        return Secret{"https%253A%252F%252Fbob%253A" + pw + "%2540" + host + "%252Fa", {pw, host}};
    });
    add("bearer-after-home-path", [](std::mt19937& r) {
        const std::string t = pick(r, kAlnum, 24);
        return Secret{"/users/Bearer " + t, {t}};
    });
    add("bearer-after-url-path", [](std::mt19937& r) {
        const std::string t = pick(r, kAlnum, 24);
        return Secret{"https://h.example/x//Bearer " + t, {t}};
    });
    add("bearer-after-other-script", [](std::mt19937& r) {
        const std::string t = pick(r, kAlnum, 24);
        return Secret{"\xC3\xA9" "Bearer " + t, {t}};
    });
    add("authorization-other-scheme", [](std::mt19937& r) {
        const std::string t = pick(r, "0123456789abcdef", 40);
        return Secret{(r() % 2 ? "Authorization: Token " : "proxy-authorization: token ") + t, {t}};
    });
    add("password-flag", [](std::mt19937& r) {
        const std::string pw = password(r);
        return Secret{"pg_dump --password " + pw + " app", {pw}};
    });
    add("database-client-password", [](std::mt19937& r) {
        const std::string pw = password(r);
        return Secret{"mysql -u root -p" + pw + " app", {pw}};
    });
    add("connection-string-password", [](std::mt19937& r) {
        const std::string pw = password(r);
        return Secret{"Server=db;Uid=sa;Pwd=" + pw + ";", {pw}};
    });
    add("environment-password", [](std::mt19937& r) {
        const std::string pw = password(r);
        return Secret{(r() % 2 ? "MYSQL_PWD=" : "pass=") + pw, {pw}};
    });
    add("platform-personal-token", [](std::mt19937& r) {
        const std::string body = pick(r, kAlnum, 20);
        return Secret{"glpat-" + body, {body}};
    });
    add("platform-cloud-token", [](std::mt19937& r) {
        const std::string body = pick(r, "0123456789abcdef", 64);
        return Secret{"dop_v1_" + body, {body}};
    });
    add("machine-name-other-case", [](std::mt19937& r) {
        return Secret{(r() % 2 ? "ANNLEE on AnnBox" : "/USERS/AnnLee/notes"), {"ANNLEE", "AnnBox", "AnnLee"}};
    });
    add("base64-plus-no-digit", [](std::mt19937& r) {
        const std::string key = pick(r, kLetters, 20) + "+" + pick(r, kLetters, 19);
        return Secret{key, {key}};
    });
    add("pem-key", [](std::mt19937& r) {
        const std::string body = pick(r, kBase64, 64);
        return Secret{"-----BEGIN PRIVATE KEY-----\n" + body + "\n-----END PRIVATE KEY-----", {body.substr(0, 24)}};
    });
    add("pem-after-certificate", [](std::mt19937& r) {
        const std::string cert = pick(r, kBase64, 64), body = pick(r, kBase64, 64);
        return Secret{"-----BEGIN CERTIFICATE-----\n" + cert + "\n-----END CERTIFICATE----------BEGIN PRIVATE KEY-----\n" +
                          body + "\n-----END PRIVATE KEY-----",
                      {body.substr(0, 24)}};
    });
    return s;
}

inline std::string jsonQuoted(std::string_view text) {
    std::string out;
    json::appendQuoted(out, text);
    return out;
}

// Words to the length of a line the scrubber meets only in part (200 KB).
inline const std::string& longLineFiller() {
    static const std::string filler = [] {
        std::string out;
        while (out.size() < 200'000) out += "lorem ipsum dolor ";
        return out;
    }();
    return filler;
}

// Multi-line secrets (key blocks) go into text placements as their own lines.
inline std::vector<Placement> placements() {
    using K = DS::ScrubKind;
    std::vector<Placement> p;
    const auto add = [&](const char* name, K kind, std::function<std::string(const Secret&)> place) {
        p.push_back({name, kind, std::move(place)});
    };
    add("plain-middle", K::plainText, [](const Secret& s) { return "12:00:01 request " + s.text + " done\n"; });
    add("plain-sentence", K::plainText, [](const Secret& s) { return "sent to " + s.text + ".\n"; });
    add("plain-parens", K::plainText, [](const Secret& s) { return "note (" + s.text + ")\nnext line\n"; });
    add("plain-crlf", K::plainText, [](const Secret& s) { return "first\r\n" + s.text + "\r\n"; });
    add("plain-long-line", K::plainText, [](const Secret& s) { return std::string(4060, 'a') + " " + s.text + " tail\n"; });
    add("plain-after-4k", K::plainText, [](const Secret& s) { return std::string(4070, 'b') + " " + s.text + "\n"; });
    // Colour codes right before and after the secret, as terminals write them.
    add("plain-colour", K::plainText, [](const Secret& s) { return "12:00 \x1b[1;31m" + s.text + "\x1b[0m done\n"; });
    add("plain-colour-glued", K::plainText, [](const Secret& s) { return "\x1b[2mwarn\x1b[0m" + s.text + "\n"; });
    add("jsonl-colour", K::jsonl, [](const Secret& s) { return "{\"msg\":" + jsonQuoted("\x1b[1m" + s.text + "\x1b[0m") + "}\n"; });
    // A colour code and a line break as a string writes them ("\u001b[1m", "\n"), in a plain log line.
    add("plain-written-colour", K::plainText, [](const Secret& s) { return "log \\u001b[1m" + s.text + "\\u001b[0m\n"; });
    add("plain-written-break", K::plainText, [](const Secret& s) { return "log \"first\\n" + s.text + "\\tlast\"\n"; });
    // JSON with "/" written "\/" inside a plain log line.
    add("plain-escaped-slashes", K::plainText, [](const Secret& s) {
        if (s.text.find('\\') != std::string::npos || s.text.find('\n') != std::string::npos) return s.text + "\n";
        std::string escaped;
        for (char c : s.text) {
            if (c == '/') escaped += '\\';
            escaped += c;
        }
        return "log {\"msg\":\"" + escaped + "\"}\n";
    });
    add("jsonl-value", K::jsonl, [](const Secret& s) { return "{\"level\":\"info\",\"msg\":" + jsonQuoted("got " + s.text) + "}\n"; });
    add("jsonl-key", K::jsonl, [](const Secret& s) { return "{\"files\":{" + jsonQuoted(s.text) + ":1,\"other\":2}}\n"; });
    add("jsonl-nested", K::jsonl, [](const Secret& s) { return "{\"a\":[{\"b\":" + jsonQuoted(s.text) + "}]}\n"; });
    add("jsonl-embedded", K::jsonl, [](const Secret& s) { return "{\"m\":" + jsonQuoted("{\"x\":" + jsonQuoted(s.text) + "}") + "}\n"; });
    add("jsonl-raw-line", K::jsonl, [](const Secret& s) { return "{\"a\":1}\nraw " + s.text + " end\n{\"b\":2}\n"; });
    add("jsonl-long-line", K::jsonl, [](const Secret& s) {
        return "{\"pad\":\"" + std::string(4100, 'c') + "\",\"msg\":" + jsonQuoted(s.text) + "}\n";
    });
    // A secret near the start of a line far longer than the scrub window.
    add("plain-long-line-start", K::plainText, [](const Secret& s) { return "start " + s.text + " " + longLineFiller() + "\n"; });
    add("jsonl-long-line-start", K::jsonl, [](const Secret& s) { return "raw " + s.text + " " + longLineFiller() + "\n"; });
    add("json-long-string-start", K::json, [](const Secret& s) {
        return "{\"msg\":" + jsonQuoted("start " + s.text + " " + longLineFiller()) + "}";
    });
    add("json-value", K::json, [](const Secret& s) { return "{\"items\":[" + jsonQuoted(s.text) + "],\"n\":1}"; });
    add("json-key", K::json, [](const Secret& s) { return "{\"map\":{" + jsonQuoted(s.text) + ":true," + jsonQuoted("x " + s.text) + ":false}}"; });
    add("crash-summary", K::json, [](const Secret& s) {
        return "{\"schemaVersion\":1,\"crashReports\":[{\"procName\":\"Qel\",\"exception\":{\"type\":\"EXC_CRASH\",\"reason\":" +
               jsonQuoted("abort: " + s.text) + "},\"frames\":[" + jsonQuoted("Qel +0x12 " + s.text) + "]}]}";
    });
    return p;
}

inline std::string run(DS::ScrubKind kind, std::string_view input) {
    switch (kind) {
        case DS::ScrubKind::json: {
            try {
                return DS::scrubJsonDocument(input, plantedAnchors(), UINT64_MAX).bytes;
            } catch (...) {
                return "";
            }
        }
        case DS::ScrubKind::jsonl: return DS::scrubJsonLines(input, plantedAnchors(), UINT64_MAX).bytes;
        case DS::ScrubKind::plainText: return DS::scrubPlainTextLines(input, plantedAnchors(), UINT64_MAX).bytes;
    }
    return "";
}

inline bool holds(std::string_view output, std::string_view needle) {
    if (output.find(needle) != std::string_view::npos) return true;
    // JSON output writes "/" as "\/" and a backslash doubled.
    std::string escaped;
    for (char c : needle) {
        if (c == '/') escaped += "\\/";
        else if (c == '\\') escaped += "\\\\";
        else escaped += c;
    }
    return output.find(escaped) != std::string_view::npos;
}

inline Tally count(std::size_t samples, std::uint32_t seed = 7) {
    Tally tally;
    std::mt19937 rng(seed);
    const auto allPlacements = placements();
    for (const Shape& shape : shapes()) {
        for (std::size_t i = 0; i < samples; ++i) {
            const Secret secret = shape.make(rng);
            for (const Placement& placement : allPlacements) {
                const std::string input = placement.place(secret);
                const std::string output = run(placement.kind, input);
                ++tally.cases;
                for (const std::string& needle : secret.needles) {
                    if (holds(output, needle)) {
                        tally.leaks.push_back({shape.name, placement.name, input, output});
                        break;
                    }
                }
            }
        }
    }
    return tally;
}

}  // namespace qel::scrubber_corpus
