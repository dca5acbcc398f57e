/*
 * Generates labelled groups of made-up log lines from fixed templates. build() creates one seeded
 * Maker and runs a small lambda for each kind, which picks a template by line index and fills its
 * gaps with the Maker's words, numbers, hex digits and symbols. The fills draw from one shared
 * generator, so a line depends on the draws made before it. Adding a word to a list, a draw to a
 * template or a kind in the middle therefore changes the lines that follow, and timings from
 * before and after such an edit compare different text.
 */
#pragma once
// Secret-free lines of the kinds a diagnostics bundle must keep readable: paths, versions, commit hashes,
// UUIDs, timestamps, pointers, identifiers, mangled C++ and Swift symbols, crash frames, pair-like text
// and flags without a secret, and coloured words. Built from
// word lists and a fixed seed, so every run measures the same lines.

#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace qel::readable_corpus {

struct Kind {
    // Not owned: build() passes string literals, which live as long as the program.
    const char* name;
    std::vector<std::string> lines;
};

namespace detail {

inline constexpr std::string_view kWords[] = {
    "window", "panel", "capture", "scrubber", "anchors", "bundle", "record", "reader", "writer", "index",
    "segment", "journal", "relay", "bridge", "selection", "display", "frame", "event", "queue", "store",
    "session", "layout", "widget", "summary", "request", "response", "decoder", "encoder", "buffer", "view",
    "controller", "manager", "delegate", "observer", "source", "target", "action", "result", "cache", "token",
    "key", "value", "path", "line", "text", "file", "folder", "image", "screen", "cursor"};
inline constexpr std::string_view kModules[] = {"Qel", "ZIDuru", "AIComputerDriverKit", "AIWidgetModel", "QelWidgets",
                                                "kestrin", "libvarnel_node", "Foundation", "AppKit", "CoreGraphics"};

class Maker {
public:
    explicit Maker(unsigned seed) : rng_(seed) {}

    // Gives 0 to n - 1; n must not be zero, as the remainder would be undefined. The engine yields
    // 32 bits, so a larger n would never reach its upper values. The engine's output and the
    // remainder are fixed by the standard, while std::uniform_int_distribution may give other
    // numbers in another standard library.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
    std::string word() { return std::string(kWords[below(std::size(kWords))]); }
    std::string module() { return std::string(kModules[below(std::size(kModules))]); }
    // Subtracting 32 maps ASCII 'a' (97) to 'A' (65). An empty string, or one that starts with
    // anything but a lower-case ASCII letter, comes back unchanged.
    std::string capital(std::string s) {
        if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 32);
        return s;
    }
    // The first word is drawn before the loop, so even a count of 0 gives one word. Two words such
    // as "window" and "panel" give "windowPanel", or "WindowPanel" with upperFirst.
    std::string camel(std::size_t words, bool upperFirst) {
        std::string out = upperFirst ? capital(word()) : word();
        for (std::size_t i = 1; i < words; ++i) out += capital(word());
        return out;
    }
    std::string snake(std::size_t words) {
        std::string out = word();
        for (std::size_t i = 1; i < words; ++i) out += "_" + word();
        return out;
    }
    // Counts characters, not bytes, and spends one draw on each, so leading zeros are kept and the
    // length is exact.
    std::string hex(std::size_t digits, bool upper = false) {
        const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        std::string out;
        for (std::size_t i = 0; i < digits; ++i) out += alphabet[below(16)];
        return out;
    }
    // The limit is exclusive and nothing is padded: number(100) gives "0" to "99".
    std::string number(std::size_t max) { return std::to_string(below(max)); }
    // Has the 8-4-4-4-12 layout, 36 characters with the hyphens. The version and variant digits
    // are random like the rest, so only the shape is that of a UUID.
    std::string uuid(bool upper) {
        return hex(8, upper) + "-" + hex(4, upper) + "-" + hex(4, upper) + "-" + hex(4, upper) + "-" + hex(12, upper);
    }
    // Sixteen hex digits of which the top four are zero, as in a 48-bit user-space address.
    std::string pointer() { return "0x0000" + hex(12); }
    std::string version() { return number(30) + "." + number(20) + "." + number(100); }
    // Pads to two digits, so below(n) = 7 gives "07". An n above 100 can give a longer string.
    std::string two(std::size_t n) {
        char buffer[24];  // room for any size_t
        std::snprintf(buffer, sizeof buffer, "%02zu", below(n));
        return buffer;
    }
    std::string timestamp() {
        return "2026-" + two(12) + "-" + two(28) + "T" + two(24) + ":" + two(60) + ":" + two(60) + "." + number(1000) + "Z";
    }
    // Both manglings write a name as its length in decimal and then its characters: "WindowPanel"
    // becomes "11WindowPanel". The length must be that of the name passed, or a demangler would
    // cut the symbol in the wrong place.
    std::string lengthPrefixed(const std::string& name) { return std::to_string(name.size()) + name; }

    // Follows the Itanium C++ scheme: _Z marks a mangled name, N opens a nested one, then come the
    // namespace, one to three capitalised scopes and a function name. For example,
    // "_ZN3qel11WindowPanel6readerEv" reads as qel::WindowPanel::reader().
    std::string cxxSymbol() {
        std::string out = "_ZN3qel";
        // Drawn once before the loop; in the loop's condition it would be drawn again on each
        // pass.
        const std::size_t depth = 1 + below(3);
        for (std::size_t i = 0; i < depth; ++i) out += lengthPrefixed(camel(1 + below(3), true));
        out += lengthPrefixed(camel(1 + below(3), false));
        // Each entry starts with the E that closes the nested name opened by _ZN; the parameter
        // types follow, with v for an empty list.
        static constexpr std::string_view kParameters[] = {
            "Ev", "ERKNSt3__112basic_stringIcNS1_11char_traitsIcEENS1_9allocatorIcEEEE", "Eb", "Em",
            "ENSt3__117basic_string_viewIcNS1_11char_traitsIcEEEE", "EPKhm", "ERKNS0_18EnvironmentAnchorsEb", "Ei"};
        out += kParameters[below(std::size(kParameters))];
        return out;
    }
    // Starts with the $s prefix of Swift's stable mangling, then joins module, type name, kind
    // letter, member name and a fixed tail for the signature.
    std::string swiftSymbol() {
        // Swift's letters for a class, a struct and an enum.
        static constexpr std::string_view kKinds[] = {"C", "V", "O"};
        static constexpr std::string_view kTails[] = {"yyF", "SSvg", "ySbF", "yySS_SitF", "SbvpMV", "ySo8NSWindowCSgF",
                                                      "yyYaKF", "AA8ScrubbedVSS_AA18EnvironmentAnchorsVSbtFZ"};
        std::string out = "$s" + lengthPrefixed(module()) + lengthPrefixed(camel(1 + below(3), true));
        out += kKinds[below(std::size(kKinds))];
        out += lengthPrefixed(camel(1 + below(2), false));
        // About half the symbols get one more name here. The deciding draw is spent either way,
        // but the word is drawn only when it is used.
        if (below(2) == 0) out += "_" + lengthPrefixed(word());
        out += kTails[below(std::size(kTails))];
        return out;
    }

private:
    std::mt19937 rng_;
};

}  // namespace detail

// `perKind` lines of each of the twelve kinds.
inline std::vector<Kind> build(std::size_t perKind = 200) {
    // The lambdas below capture this one Maker by reference. A copy for each kind would restart
    // the sequence and repeat the same words across kinds. Since each kind goes on from where the
    // last one stopped, another perKind also changes the lines of the kinds after the first.
    detail::Maker m(20261214);
    // Calls make with 0 to perKind - 1 in order; the index lets a lambda rotate its templates
    // evenly, while the random draws vary the fills.
    const auto fill = [&](const char* name, auto make) {
        Kind kind{name, {}};
        for (std::size_t i = 0; i < perKind; ++i) kind.lines.push_back(make(i));
        return kind;
    };
    std::vector<Kind> kinds;
    // With the default 200 lines and six templates, 200 = 33 x 6 + 2, so the first two templates
    // give 34 lines and the others 33.
    kinds.push_back(fill("paths", [&](std::size_t i) {
        switch (i % 6) {
            case 0: return "/Applications/" + m.module() + ".app/Contents/MacOS/" + m.module();
            case 1: return "apps/macos/Sources/" + m.module() + "/" + m.camel(2, true) + "/" + m.camel(2, true) + ".cpp:" + m.number(900);
            case 2: return "/System/Library/Frameworks/" + m.module() + ".framework/Versions/A/" + m.camel(2, true);
            case 3: return "/usr/lib/x86_64-linux-gnu/lib" + m.word() + ".so." + m.version();
            case 4: return "opened ~/Library/Logs/Qel/" + m.word() + "-" + m.number(99) + ".log for " + m.word();
            default: return "loaded /opt/homebrew/Cellar/" + m.word() + "/" + m.version() + "/lib/lib" + m.word() + ".dylib";
        }
    }));
    kinds.push_back(fill("versions", [&](std::size_t i) {
        switch (i % 5) {
            case 0: return "Qel " + m.version() + " (build 2026" + m.two(12) + m.two(28) + "." + m.number(9) + ")";
            case 1: return "macOS " + m.version() + " (" + m.number(30) + "G" + m.number(300) + ")";
            case 2: return m.module() + " v" + m.version() + "-rc." + m.number(9) + "+build." + m.number(999);
            case 3: return "clang version " + m.version() + " (https://github.com/llvm/llvm-project " + m.hex(40) + ")";
            default: return "schemaVersion " + m.number(9) + "." + m.number(9) + ", protocol " + m.version();
        }
    }));
    kinds.push_back(fill("commits", [&](std::size_t i) {
        switch (i % 4) {
            case 0: return "commit " + m.hex(40);
            // Gives 7 to 12 digits, the range of usual abbreviated hashes.
            case 1: return "built from " + m.hex(7 + m.below(6)) + " on main";
            // The form of git describe: tag, number of commits since it, then "g" and a short
            // hash.
            case 2: return "v" + m.version() + "-" + m.number(90) + "-g" + m.hex(9);
            default: return "Merge: " + m.hex(7) + " " + m.hex(7) + " (" + m.word() + " " + m.word() + ")";
        }
    }));
    kinds.push_back(fill("uuids", [&](std::size_t i) {
        switch (i % 4) {
            case 0: return "session " + m.uuid(false) + " started";
            case 1: return "0x100000000 - 0x100ffffff " + m.module() + " arm64  <" + m.uuid(true) + "> /Applications/Qel.app";
            case 2: return "{" + m.uuid(true) + "}";
            default: return "request-id: " + m.uuid(false);
        }
    }));
    kinds.push_back(fill("timestamps", [&](std::size_t i) {
        switch (i % 4) {
            case 0: return m.timestamp() + " info " + m.word() + " " + m.word();
            case 1: return "2026-" + m.two(12) + "-" + m.two(28) + " " + m.two(24) + ":" + m.two(60) + ":" + m.two(60) + ".123 +0100 " + m.word();
            case 2: return "Mon, " + m.two(28) + " Dec 2026 " + m.two(24) + ":" + m.two(60) + ":" + m.two(60) + " GMT";
            // The parts are not padded, so the number has 4 to 13 digits; at its widest it is as
            // long as a Unix time in milliseconds.
            default: return "ts=17" + m.number(100000000) + m.number(1000) + " elapsed=" + m.number(5000) + "ms";
        }
    }));
    kinds.push_back(fill("pointers", [&](std::size_t i) {
        switch (i % 4) {
            case 0: return "object " + m.pointer() + " released";
            case 1: return "x0: " + m.pointer() + "   x1: " + m.pointer() + "   x2: " + m.pointer();
            case 2: return "<" + m.capital(m.camel(2, true)) + ": " + m.pointer() + ">";
            default: return "VM Region: " + m.pointer() + "-" + m.pointer() + " [ 16K] r-x/r-x SM=COW";
        }
    }));
    kinds.push_back(fill("identifiers", [&](std::size_t i) {
        switch (i % 6) {
            case 0: return m.camel(3 + m.below(3), false) + " changed";
            case 1: return "k" + m.camel(3 + m.below(2), true) + " = " + m.number(4096);
            case 2: return m.snake(3 + m.below(3)) + " enabled";
            case 3: return "-[" + m.camel(2, true) + " " + m.camel(2, false) + ":" + m.word() + ":]";
            case 4: return "com.tavimor.ai." + m.word() + "." + m.camel(2, false);
            // Four to seven words before "Tests", which makes some of the longest unbroken
            // identifiers in this kind.
            default: return m.camel(4 + m.below(4), true) + "Tests." + m.camel(3, true);
        }
    }));
    // The index goes unused, as there is one template and the variety comes from the Maker's draws
    // alone.
    kinds.push_back(fill("cxx-symbols", [&](std::size_t) { return m.cxxSymbol(); }));
    kinds.push_back(fill("swift-symbols", [&](std::size_t) { return m.swiftSymbol(); }));
    kinds.push_back(fill("crash-frames", [&](std::size_t i) {
        // Drawn ahead of the switch because each template uses it once, as frame or thread number.
        const std::string n = m.number(40);
        switch (i % 4) {
            case 0: return n + "   " + m.module() + "                        " + m.pointer() + " " + m.cxxSymbol() + " + " + m.number(900);
            case 1: return "frame #" + n + ": " + m.pointer() + " " + m.module() + "`" + m.swiftSymbol() + " + " + m.number(200) +
                           " at " + m.camel(2, true) + ".swift:" + m.number(400) + ":" + m.number(80);
            case 2: return "#" + n + "  " + m.pointer() + " in qel::" + m.camel(2, true) + "::" + m.camel(2, false) + "(std::string_view) at " +
                           m.camel(2, true) + ".cpp:" + m.number(700);
            default: return "Thread " + n + " Crashed:: Dispatch queue: com.apple.main-thread";
        }
    }));
    // Text that looks like a key-value pair or a flag but holds no secret: the shell's working folder
    // (an environment dump's PWD), negated and expired-token flags, test results and passes.
    kinds.push_back(fill("pair-like", [&](std::size_t i) {
        switch (i % 6) {
            case 0: return "PWD=/srv/" + m.word() + "/" + m.word();
            case 1: return "run --no-pass " + m.word();
            case 2: return "cli -token expired for " + m.word();
            case 3: return "PASS: test_" + m.snake(2);
            case 4: return "first pass: " + m.word() + " " + m.number(100) + " files";
            // "PWD=" stands here twice, once as the tail of a longer key, so a line with two pairs
            // is covered as well.
            default: return "OLDPWD=/srv/" + m.word() + " PWD=/srv/app";
        }
    }));
    // Colour codes around secret-free words: what comes back must be the line byte for byte.
    kinds.push_back(fill("coloured", [&](std::size_t i) {
        switch (i % 3) {
            case 0: return "\x1b[1m" + m.word() + "\x1b[0m " + m.word() + " done";
            // Each colour code is followed by an erase-to-end-of-line code, the way GCC and GNU
            // grep colour their output. A reset without a number means the same as 0.
            case 1: return "\x1b[01;31m\x1b[Kwarning\x1b[m\x1b[K: " + m.camel(2, false) + " changed";
            // The outer brackets are plain text. The first one touches an escape sequence that has
            // a bracket of its own, so the two must be told apart.
            default: return "[\x1b[32mPASS\x1b[0m] " + m.snake(2) + " in " + m.number(90) + " ms";
        }
    }));
    return kinds;
}

}  // namespace qel::readable_corpus
