#include "Diagnostics/Scrubber/Rules/ScrubberPatterns.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Diagnostics/Scrubber/Rules/ScrubberVendorTable.h"

namespace qel {
namespace {

text::Regex compiledPattern(std::string_view pattern, text::RegexOptions options) {
    auto regex = text::Regex::compile(pattern, options);
    if (!regex) std::abort();  // fixed patterns; a failure is a programming error
    return std::move(*regex);
}

// A token's start may follow a line break or tab written as a string writes it ("\n", "\r", "\t"),
// whose letter is no part of the token.
constexpr std::string_view kAfterWrittenBreak = R"re(|(?<=\\[nrt]))re";

std::string hostPattern(std::string_view host) {
    std::string out;
    for (char c : host) {
        if (c == '.') out += '\\';
        out += c;
    }
    return out;
}

constexpr std::string_view kName = R"re([\p{L}\p{M}\p{N}_.-]+)re";
constexpr std::string_view kNameWords = R"re([\p{L}\p{M}\p{N}_.-]+(?: [\p{L}\p{M}\p{N}_.-]+)+)re";

// A home folder's name: letters of any script, digits, "_", "." and "-", with words joined by single
// blanks when a "/" follows ("/Users/Mary Jane/"); "/users/" in lower case where a path starts.
const std::string kHomePath = R"re((?:/(?:Users|home)|(?:(?<![\p{L}\p{N}_.-]))re" + std::string(kAfterWrittenBreak) +
                              R"re()/users)/(?>)re" + std::string(kNameWords) +
                              R"re((?=/)|)re" + std::string(kName) + ")";
// A Windows profile folder's name, after one to eight backslashes (as JSON strings, once or twice
// escaped, hold them): groups drive, separator.
const std::string kWindowsHome = R"re(((?:[A-Za-z]:)?)(\\{1,8})(?i:users)\2(?>)re" + std::string(kNameWords) + R"re((?=\\)|)re" +
                                 std::string(kName) + ")";
constexpr std::string_view kTranslocated = R"re((?:/private)?/var/folders/[A-Za-z0-9_.-]+/[A-Za-z0-9_.-]+/AppTranslocation/[A-Za-z0-9-]+)re";
constexpr std::string_view kDarwinTmp = R"re((?:/private)?/var/folders/(?!<tmp>)[A-Za-z0-9_.-]+/[A-Za-z0-9_.-]+(?:/[A-Za-z0-9_.-]+)?)re";
constexpr std::string_view kVolumes = R"re(/Volumes/([^/\s"'`\\,;:<>)\]}]+))re";

// The same path pattern for text that writes "/" as "\/" (JSON inside a log line). None of the path
// patterns holds a "/" with another meaning, and a class that excludes "/" then excludes "\" as well.
std::string withEscapedSlashes(std::string_view pattern) {
    std::string out;
    for (char c : pattern) {
        if (c == '/') out += R"(\\)";
        out += c;
    }
    return out;
}

// A password flag's name after its dashes (case-insensitive): up to eight words, then a password's word
// (kPasswordFlagWords) or a secret's (kSecretFlagWords), which a single-dash flag takes only before a value
// that is no plain word.
constexpr std::string_view kFlagNamePrefix = "(?:[a-z0-9]+[_-]){0,8}";
constexpr std::string_view kPasswordFlagWords = "password|passwd|pwd|pass";
constexpr std::string_view kSecretFlagWords = "secret|token|api[_-]?key";
const std::string kFlagName = std::string(kFlagNamePrefix) + "(?:" + std::string(kPasswordFlagWords) + "|" + std::string(kSecretFlagWords) + ")";

// Pattern texts joined as alternatives.
template <std::size_t N>
std::string alternatives(const std::string_view (&words)[N]) {
    std::string out;
    for (std::string_view word : words) {
        if (!out.empty()) out += '|';
        out += word;
    }
    return out;
}

// A header's writings as alternatives, the longer first.
std::string writings(ScrubberSecretLeads::Header header) { return std::string(header.longer) + "|" + std::string(header.name); }

// Alternatives, each starting with a letter, grouped by their first letter in the order they first
// come ("pass|pwd|secret|proxy" as "p(?:ass|wd|roxy)|secret"): the same language, and the same choice
// where it matters, as no two groups can match at one place; but the engine passes a group whose first
// letter is not there at once, where it would try each word in turn, its letter case folded.
std::string groupedByFirstLetter(const std::vector<std::string_view>& words) {
    std::vector<std::pair<char, std::vector<std::string_view>>> groups;
    for (std::string_view word : words) {
        const char first = word.empty() ? 0 : static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])));
        if (first < 'a' || first > 'z') throw std::logic_error("a grouped word starts with a letter");
        const auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == first; });
        if (group == groups.end()) groups.push_back({first, {word.substr(1)}});
        else group->second.push_back(word.substr(1));
    }
    std::string out;
    for (const auto& [first, rests] : groups) {
        if (!out.empty()) out += '|';
        out += first;
        if (rests.size() == 1) {
            out += "(?:" + std::string(rests.front()) + ")";
            continue;
        }
        out += "(?:";
        for (std::size_t i = 0; i < rests.size(); ++i) out += (i == 0 ? "" : "|") + std::string(rests[i]);
        out += ")";
    }
    return out;
}

// The words of a secret key name (case-insensitive), shared by the key-value patterns, which read them
// only in look-arounds (is one there?).
const std::string kSecretKeyWords = [] {
    namespace N = ScrubberSecretNames;
    std::vector<std::string_view> words(std::begin(N::kAnywhere), std::end(N::kAnywhere));
    words.push_back(N::kToken);
    words.push_back(N::kAuthorization);
    words.insert(words.end(), std::begin(N::kShortPasswordWords), std::end(N::kShortPasswordWords));
    return groupedByFirstLetter(words);
}();

// The words that hold "ss", each with it written as the one character the engine folds to it ("ß" or
// "ẞ"), as alternatives.
template <std::size_t N>
std::string withSharpS(const std::string_view (&words)[N]) {
    std::string out;
    for (std::string_view word : words) {
        const std::size_t at = word.find("ss");
        if (at == std::string_view::npos) continue;
        if (word.find("ss", at + 1) != std::string_view::npos) throw std::logic_error("a word holds \"ss\" once");
        if (!out.empty()) out += '|';
        out += std::string(word.substr(0, at)) + "(?-i:[\\u00DF\\u1E9E])" + std::string(word.substr(at + 2));
    }
    return out;
}

// A whole name that names a secret, as the secret-name test reads it (see ScrubberSecretNames): not a
// flag's name ("hasToken", "is_secret"), a count, a state or a token counter.
std::string secretNamePattern() {
    namespace N = ScrubberSecretNames;
    // A secret word anywhere is looked for ahead, once, and the name then taken whole: a run on either side
    // of the word could be split at each of its places. A word whose "ss" is written "ß" (which the engine
    // folds to it) holds a character no run takes, so the runs around it cannot be split two ways. What
    // the name may not end with is looked for behind its end: a look-ahead from its start would read the
    // whole name again.
    return R"re((?i)^(?-i:(?!(?:has|HAS|is|IS)[_-]|(?:has|is)[A-Z]))(?!SUPublicEDKey$)(?!(?:input|output|total|max|min|prompt|completion|cache[_-]?read|cache[_-]?write|reasoning|context)[_-]?tokens?$)(?:(?=[A-Za-z0-9_-]*?(?:)re" +
           alternatives(N::kAnywhere) + "))[A-Za-z0-9_-]*|[A-Za-z0-9_-]*(?:" + withSharpS(N::kAnywhere) + ")[A-Za-z0-9_-]*|[A-Za-z0-9_-]*" + std::string(N::kToken) + "(?:[_-]?(?:" + alternatives(N::kTokenSuffixes) + "))?|" +
           std::string(N::kAuthorization) + "|(?:[A-Za-z0-9_-]*[_-])?(?:" + alternatives(N::kShortPasswordWords) +
           R"re())(?<!(?:count|issue|issues|status|state|limit|budget|enabled|supported|available)s?|tokens)$)re";
}

// An e-mail address: local parts and domains of any script, punycode top-level domains, an address right
// after "/", and a final "." that ends the sentence rather than the domain. "-" last in the lookbehind
// class: written between "+" and "/" it would be the range "+" to "/", which holds "," and would keep an
// address right after a comma.
std::string addressPattern() {
    namespace L = ScrubberAddressLimits;
    return R"re((?<![\p{L}\p{M}\p{N}._%+-])([\p{L}\p{M}\p{N}._%+-]{1,)re" + std::to_string(L::kUserBytes) + R"re(}@[\p{L}\p{M}\p{N}.-]{1,)re" +
           std::to_string(L::kDomainBytes) + R"re(}\.(?:\p{L}{2,)re" + std::to_string(L::kTopLevelLetters) + R"re(}|xn--[A-Za-z0-9-]{1,)re" +
           std::to_string(L::kPunycodeTopLevelBytes) + R"re(}))(?![\p{L}\p{M}\p{N}_%+-]|\.[\p{L}\p{M}\p{N}_%+-]))re";
}

// The whole name in one go: a name longer than any secret key name (128 bytes, and the letter of a
// written line break before it) is no key; a lookahead finds the secret word in a shorter one, which
// is then taken without giving any of it back. A name that leads to no pair costs one short pass; the
// word is looked for from the name's start on (most names start with it), over no more than the
// name's 129 characters: the count says so to whoever reads the pattern, not only the lookahead before.
const std::string kSecretKey = "((?=[A-Za-z0-9_-]{1,129}+(?![A-Za-z0-9_-]))(?=[A-Za-z0-9_-]{0,129}?(?:" + std::string(kSecretKeyWords) +
                               "))(?>[A-Za-z0-9_-]+))";

// Control characters end a URL: none is part of one, and a URL that ran over them would take the
// word after them (a header name) into its host or path.
constexpr std::string_view kUrlControls = R"re(\x00-\x1F\x7F\x80-\x9F)re";
// The part of a URL before its host that holds a user and password: it runs to the "@", whatever
// characters (parentheses, brackets) the password holds.
const std::string kUserInfo = R"re((?:[^\s/?#@"'`\\<>)re" + std::string(kUrlControls) + "]{1,256}@)?";
// A character of a URL's host or path (placeholders aside).
const std::string kUrlCharacter = R"re([^\s"'`\\<>)\]})re" + std::string(kUrlControls) + "]";
constexpr std::string_view kPlaceholder = R"re(<(?:user|host|tmp|volume|uuid|redacted(?:[-:][A-Za-z0-9_-]+)?)>)re";

// Characters of a run's class (a class's inside, `run`) among escapes (alternatives, none of which starts
// with a run's character), taken whole: the runs in one step each, and each text read one way, for a run
// ends only where an escape starts ("(?>R*(?:E R*)*)", not "(?:(?>R+)|E)++", whose runs an automaton may
// split anywhere). One character or more, as the loop it replaces: a run's character or one of
// `firstEscapes` (the escapes that may stand first, without their look-arounds) must come first.
std::string runsAndEscapes(std::string_view run, std::string_view escapes, std::string_view firstEscapes) {
    const std::string r = "[" + std::string(run) + "]";
    return "(?=" + r + "|" + std::string(firstEscapes) + ")(?>" + r + "*(?:(?:" + std::string(escapes) + ")" + r + "*)*)";
}

// The body of a value between quotes escaped two times or more (group `quoteGroup`, matched again by a
// back-reference): everything up to that quote.
std::string escapedQuoteBody(int quoteGroup) {
    const std::string escape = "(?!\\" + std::to_string(quoteGroup) + R"re()\\)re";
    return runsAndEscapes(R"re(^\\\r\n)re", escape, escape);
}

// Inside a value between plain quotes, a quote right after a secret key and its "=" or ":" opens that
// key's value when another quote follows to close it ("note=\"x password=\"s3cret\" y\""): the value
// that quote would end takes the key, and the secret after it would be left. The quote is looked for
// first, then the "=" or ":" alone: most places hold no quote and most quotes follow neither, and the
// secret words are then not looked for at every length they may have.
std::string innerKeysQuote(char quote) {
    const std::string q(1, quote);
    return "(?=" + q + ")(?<=[=:])(?<=(?:" + std::string(kSecretKeyWords) + ")[=:])" + q + "(?=(?>[^" + q + "\\r\\n]*)" + q + ")";
}

// The same inside a value between escaped double quotes, where the key's quote is escaped too
// ("Authorization: \" x token=\"s3cret\" y").
std::string innerKeysEscapedQuote() {
    return R"re((?=\\")(?<=[=:])(?<=(?:)re" + std::string(kSecretKeyWords) + R"re()[=:])\\"(?=(?>[^"\\\r\n]*(?:\\[^"\r\n][^"\\\r\n]*)*)\\"))re";
}

// A run of a value's characters is taken whole in one step, as an atomic group ("(?>[^\"]+)"): the
// engine takes a possessive loop over a set ("[^\"]++", the same matches) a character at a time, saving
// a state for each, which a long value costs in time and can overflow its stack with. So it does a loop
// over a class written without brackets ("\s+"): every pattern here writes "[\s]+", which it reads in
// one step, and runs of blanks in atomic groups ("(?>[ \t]*)", not "[ \t]*+").
// A quoted value's forms, as the key-value rule reads them: between escaped double quotes, double quotes,
// escaped single quotes and single quotes (opening quote, body, closing quote); a quote that does not
// close runs to the end of the text. An escaped quote's value also ends at the same quote left unescaped
// (a sequence or a cut took its backslash), unless that quote opens a secret key's value. A body is read
// a step at a time, each step atomic (no two of its alternatives match at the same place, so none is
// given up): the loop keeps one saved state a step rather than two, which halves the engine's stack
// on a long value of many quotes (each state is the key-value pattern's whole frame); a quote that opens
// an inner key's value is looked for first.
struct QuotedForm {
    std::string open, body, close;
};
// An inner key's quote follows a key's "=" or ":", so it is never a value's first character.
const QuotedForm kQuotedForms[] = {
    {R"re(\\")re", runsAndEscapes(R"re(^"\\)re", R"re(\\\\\\"|\\\\(?!\\")|\\[^"\\]|\\$|)re" + innerKeysQuote('"') + "|" + innerKeysEscapedQuote(), R"re(\\[^"]|\\$)re"),
     R"re(\\"|"|$)re"},
    {R"re(")re", runsAndEscapes(R"re(^"\\)re", R"re(\\[^\r\n]|\\$|)re" + innerKeysQuote('"'), R"re(\\[^\r\n]|\\$)re"), R"re("|$)re"},
    {R"re(\\')re", runsAndEscapes(R"re(^'\\)re", R"re(\\\\\\'|\\\\(?!\\')|\\[^'\\]|\\$|)re" + innerKeysQuote('\''), R"re(\\[^']|\\$)re"), R"re(\\'|'|$)re"},
    {R"re(')re", runsAndEscapes(R"re(^'\\)re", R"re(\\[^\r\n]|\\$|)re" + innerKeysQuote('\''), R"re(\\[^\r\n]|\\$)re"), R"re('|$)re"},
};

// Any of the quoted forms.
std::string quotedValue() {
    std::string forms;
    for (const QuotedForm& form : kQuotedForms) {
        if (!forms.empty()) forms += '|';
        forms += form.open + form.body + "(?:" + form.close + ")";
    }
    return "(?:" + forms + ")";
}

// A value that a rule ends at a quote may end in "=" or ":", as a key's does ("secret: password=\"...\"",
// "Bearer password=\"...\""): the quoted value after it, blanks between, is part of it. For a value
// that cannot end in a blank; `moreQuotedForms` are quoted forms a rule reads besides quotedValue()'s.
std::string quotedValueAfterAKeyEnd(std::string_view moreQuotedForms = {}) {
    const std::string forms =
        moreQuotedForms.empty() ? quotedValue() : "(?:" + std::string(moreQuotedForms) + "|" + quotedValue() + ")";
    return R"re((?<=[=:])(?>[ \t]*))re" + forms;
}
// The same where the value need not end so.
std::string quotedValueAfterAKey(std::string_view moreQuotedForms = {}) {
    return "(?:" + quotedValueAfterAKeyEnd(moreQuotedForms) + ")?";
}

// A bare value: no blank, quote or closing mark; a backslash only before what it escapes.
const std::string kBareValue = runsAndEscapes(R"re(^\s"'\\,;<)\]})re", R"re(\\[^rRnN"' \t\r\n])re", R"re(\\[^rRnN"' \t\r\n])re");

// The key-value rule's values: each quoted form as four groups (quote, body, closing quote, and the
// separator before a second value when one follows: the quoted value may be a key, "Cookie:
// \"client_secret\": \"...\""), or a bare value of four characters or more.
std::string keyValueValues() {
    const std::string bare = kBareValue + quotedValueAfterAKey();
    const std::string secondValue = "(?:" + quotedValue() + "|" + bare + ")";
    std::string out = "(?:";
    for (const QuotedForm& form : kQuotedForms) {
        out += "(" + form.open + ")(" + form.body + ")(" + form.close +
               R"re()(?:((?>[ \t]*)[=:](?>[ \t]*)))re" + secondValue + ")?|";
    }
    // A bare value that ends as a key does, with its quoted value after it, may be a key as the quoted
    // forms' may (`api_key=abcdCookie:"client_secret": "..."`): the second value goes with it.
    const std::string bareThenSecond = kBareValue + "(?:" + quotedValueAfterAKeyEnd() +
                                       R"re((?:(?>[ \t]*)[=:](?>[ \t]*))re" + secondValue + ")?)?";
    return out + R"re(((?=(?:[^\s"'\\,;<)\]}]|\\[^rRnN"' \t\r\n]){4}))re" + bareThenSecond + "))";
}

// The characters of the clients' names, as a class's inside (in order, "-" last, where it is itself).
std::string clientNameCharacters() {
    namespace C = ScrubberClientPasswordFlag;
    std::string characters;
    const auto add = [&](std::string_view name) {
        for (const char c : name) {
            if (characters.find(c) == std::string::npos) characters += c;
        }
    };
    for (const std::string_view client : C::kClients) add(client);
    add(C::kWindowsSuffix);
    for (const char c : characters) {
        if (!(c >= 'a' && c <= 'z') && c != '.' && c != '-') std::abort();  // only these stand in the class as themselves
    }
    std::sort(characters.begin(), characters.end(), [](char a, char b) { return (a == '-') < (b == '-') || ((a == '-') == (b == '-') && a < b); });
    return characters;
}

// "-pVALUE" after a database client and up to kMostWordsBefore words: groups client up to the flag, value.
// Anchored: it is tried only where nextClientAt finds a client's name (whose run of name characters it
// takes: a blank ends it), over the text reachFrom gives; what a try reads is bounded by that text, not
// by the count, which only keeps the matches.
std::string clientPasswordFlagPattern() {
    namespace C = ScrubberClientPasswordFlag;
    // Blank runs and words taken whole: a word ends only where blanks start.
    const std::string blanks = "(?>[" + std::string(C::kBlanks) + "]+)";
    const std::string most = std::to_string(C::kMostValueUnits);
    return "^((?>[" + clientNameCharacters() + "]+)(?:" + blanks + R"re((?>[\S]+)){0,)re" + std::to_string(C::kMostWordsBefore) + "}?" +
           blanks + std::string(C::kFlag) + R"re()(?!<redacted)([^\s"']\S{0,)re" + std::to_string(C::kMostValueUnits - 1) + R"re(}|"[^"\r\n]{1,)re" +
           most + R"re(}"|'[^'\r\n]{1,)re" + most + "}')";
}

// With `sources`, every pattern compiled is also recorded there.
ScrubberPatterns build(std::vector<ScrubberPatternSource>* sources = nullptr) {
    const auto compiled = [sources](std::string_view pattern, text::RegexOptions options = text::RegexOptions::none) {
        if (sources != nullptr) sources->push_back({std::string(pattern), options});
        return compiledPattern(pattern, options);
    };
    const std::string designHost = hostPattern(ScrubberVendorTable::kDesignToolHost);
    const std::string placeholder(kPlaceholder);
    return ScrubberPatterns{
        compiled(kHomePath),
        compiled(kTranslocated),
        compiled(kDarwinTmp),
        compiled(kVolumes),
        // The scheme word after anything but an ASCII letter, digit or "_" (a letter of another script or a
        // path's "/" is no part of it).
        compiled(R"re((?i)(?:(?<![A-Za-z0-9_]))re" + std::string(kAfterWrittenBreak) +
                 R"re()()re" + alternatives(ScrubberSecretLeads::kSchemes) + R"re()[\s]+(?!<redacted)([A-Za-z0-9._~+/=-]{8,})re" + quotedValueAfterAKey() + ")"),
        compiled(R"re(\bai\.auth\.(?!<redacted)[A-Za-z0-9_-]+)re"),
        compiled(R"re((?:(?<![A-Za-z0-9_-]))re" + std::string(kAfterWrittenBreak) + R"re()eyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}(?![A-Za-z0-9_-]))re"),
        // A header name after anything but an ASCII letter, digit or "_", as the scheme words. A value
        // that reaches "=" or ":" before a quote, blanks between, takes the quoted value after them too,
        // also between quotes escaped twice or more (group 4: a header in JSON written inside JSON). The
        // value is read a run at a time, from one "=" or ":" to the next, not with a saved state a character.
        compiled(
            R"re((?i)(?:(?<![A-Za-z0-9_]))re" + std::string(kAfterWrittenBreak) + R"re()()re" + writings(ScrubberSecretLeads::kCookie) + R"re()([ \t]*:[ \t]*)(?!\\?["'])(?!<redacted)((?:[^\\\r\n"'\s]|\\[^rRnN"'\r\n])(?:(?>[^\\\r\n"'=:]*(?:\\[^rRnN"'\r\n][^\\\r\n"'=:]*)*)[=:])+?)re" +
            quotedValueAfterAKeyEnd(R"re((\\{3,15}["']))re" + escapedQuoteBody(4) + R"re((?:\4|$))re") + R"re(|(?:[^\\\r\n"'\s]|\\[^rRnN"'\r\n])(?>[^\\\r\n"']*(?:\\[^rRnN"'\r\n][^\\\r\n"']*)*)))re"),
        // A value that already holds a placeholder, or a scheme word before a redacted token, is final.
        // The key starts after no word character, or after a written line break or tab (a key right
        // after another backslash, as in "\u0026password=" or "C:\conf\password=", starts there). A
        // quoted value goes whole however long; one whose closing quote does not come goes to the end of
        // the text. A bare value goes whole too. Every part is taken without giving any back, so a key
        // without a usable value costs one pass.
        compiled(
            R"re((?i)(?:(?<![A-Za-z0-9_-]))re" + std::string(kAfterWrittenBreak) + R"re()(?!-*SUPublicEDKey(?![A-Za-z0-9_-])))re" + kSecretKey +
            R"re((\\?["'])?((?>[ \t]*)[=:](?>[ \t]*))(?!\\?["']?[A-Za-z][A-Za-z0-9_-]{0,31}[\s]+<redacted-token>|\\?["']?<redacted))re" +
            keyValueValues()),
        compiled(addressPattern()),
        // It starts where no character of its class stands before it: it runs to the end of that class's run
        // in any case, and a try that started inside a run would read the rest of the run again.
        compiled(R"re((?<![A-Za-z0-9_+=-])[A-Za-z0-9_+=-]{32,}(?![A-Za-z0-9_-]))re"),
        // Short password keys ("pwd", "pass", "MYSQL_PWD") count only as a whole word of the name.
        compiled(secretNamePattern()),
        compiled(R"re(\b([a-zA-Z][a-zA-Z0-9+.-]{1,15})://()re" + kUserInfo + "(?:" + kUrlCharacter + "|" + placeholder + ")+)"),
        compiled(R"re(^https?://(?:www\.)?)re" + designHost + R"re(/api/mcp/asset/[A-Za-z0-9._/-]+)re"),
        compiled(R"re(^https?://(?:www\.)?)re" + designHost + R"re(/(?:design|file|proto|board)/[A-Za-z0-9]{15}(?>[^\s"'`\\<>)\]}]*)$)re"),
        compiled(R"re((?i)(account_id(?:\\?["'])?(?>[\s]*)[:=](?>[\s]*)(?:\\?["'])?)([a-f0-9]{32}))re"),
        compiled(R"re(/(?:Users|home)/(?:<user>|[A-Za-z0-9_.-]+))re"),
        compiled(R"re(%3C(user|host|tmp|volume|uuid|redacted(?:[-:][A-Za-z0-9_-]+)?)%3E)re", text::RegexOptions::caseInsensitive),
        compiled(kWindowsHome),
        // Any scheme word ("Bearer", "Token", ...) after an authorization key, and the token after it. A
        // password flag there is no token: its value after it goes by the flag's rule; nor is a run of marks
        // (" | "), nor a scheme word or a key before its value's placeholder.
        compiled(
            R"re((?i)(?:(?<![A-Za-z0-9_]))re" + std::string(kAfterWrittenBreak) + R"re()((?:)re" + writings(ScrubberSecretLeads::kAuthorization) + R"re()\\*["']?[ \t]*[:=][ \t]*\\*["']?)([A-Za-z][A-Za-z0-9_-]{0,31})[ \t]+(?!<redacted)(?![A-Za-z0-9_-]{1,129}(?:\\?["'])?(?>[ \t]*)(?:[=:](?>[ \t]*))?<redacted)(?!-{1,2})re" + kFlagName +
            R"re([ \t])(?=[^\s"'\\,;]*[A-Za-z0-9])[^\s"'\\,;]+)re" +
            quotedValueAfterAKey()),
        compiled(R"re((?<![A-Za-z0-9_/+-])(?=[A-Za-z0-9]*[/+])[A-Za-z0-9/+]{32,}={0,2}(?![A-Za-z0-9_/+=-]))re"),
        // The separator after a scheme (ScrubberWrappedUrls), then the rest, "\/" and "\u002F" in it.
        compiled(R"re(:(?:\\/|\\u002[Ff])(?:\\/|\\u002[Ff])()re" + kUserInfo + "(?:" + kUrlCharacter + R"re(|\\/|\\u002[Ff]|)re" +
                 placeholder + ")+)"),
        // Encoded once or more ("%253A" is "%3A" encoded again); the rest holds what encoders leave as it is.
        compiled(R"re(%(?:25)*3[Aa]%(?:25)*2[Ff]%(?:25)*2[Ff]([A-Za-z0-9._~%+!*'()-]+))re"),
        compiled(withEscapedSlashes(kHomePath)),
        compiled(withEscapedSlashes(kTranslocated)),
        compiled(withEscapedSlashes(kDarwinTmp)),
        compiled(withEscapedSlashes(kVolumes)),
        compiled(R"re((?<![A-Za-z0-9_/+\\-])(?=(?:[A-Za-z0-9+]|\\/)*(?:\\/|\+))(?:[A-Za-z0-9+]|\\/){32,}={0,2}(?![A-Za-z0-9_/+=\\-]))re"),
        // Groups: key, key quote (empty when the key has none: "cookie=\\\"sid=...\\\""), separator, then
        // a value between escaped quotes (group 4, matched again by \4, or the end of the text when it
        // never closes) or a bare value (group 6, with a quoted value after it when it ends as a key does,
        // between quotes escaped as the key's or once or not at all; group 7 is an escaped one's quote).
        compiled(R"re((?i)(?:(?<![A-Za-z0-9_-]))re" + std::string(kAfterWrittenBreak) + ")" + kSecretKey +
                 R"re((\\{3,15}["']|)((?>[ \t]*)[=:](?>[ \t]*))(?:(\\{3,15}["'])(?!<redacted)()re" + escapedQuoteBody(4) + R"re()(?:\4|$)|(?!\\|<redacted)([^\s"'\\,;<)\]}]{4}(?>[^\s"'\\,;<)\]}]*))re" +
                 quotedValueAfterAKey(R"re((\\{3,15}["']))re" + escapedQuoteBody(7) + R"re((?:\7|$))re") + "))"),
        // A single-dash "-token", "-secret" or "-api-key" before a plain lower-case word is prose ("cli
        // -token expired"); a run of 20 lower-case letters or more is no word but a secret.
        compiled(
            R"re((?i)(?:(?<![A-Za-z0-9_-]))re" + std::string(kAfterWrittenBreak) + R"re()((?:--(?!no[_-]))re" + kFlagName +
            R"re(|-(?!no[_-]))re" + std::string(kFlagNamePrefix) + "(?:" + std::string(kPasswordFlagWords) + "|(?:" +
            std::string(kSecretFlagWords) +
            R"re()(?![ \t]+(?-i:[a-z]{1,19})(?:[\s"']|$))))[ \t]+)(?!-|<redacted)("[^"\r\n]{1,512}"|'[^'\r\n]{1,512}'|[^\s"']\S{0,511}))re"),
        compiled(clientPasswordFlagPattern()),
        compiled(R"re(\b)re"),
    };
}

std::atomic<std::uint64_t> gSearches{0};

}  // namespace

void ScrubberPatterns::noteSearch() { gSearches.fetch_add(1, std::memory_order_relaxed); }
std::uint64_t ScrubberPatterns::searchCount() { return gSearches.load(std::memory_order_relaxed); }

// The issued-key forms, from the vendor table: the issued-key pattern and the issued-key finder are both
// made of these.
std::vector<IssuedKeyForm> issuedKeyForms() {
    namespace V = ScrubberVendorTable;
    std::string subPrefixes;
    for (std::string_view sub : V::kSecretKeySubPrefixes) {
        if (!subPrefixes.empty()) subPrefixes += '|';
        subPrefixes += sub;
    }
    // A lead, then each letter of `letters` and `joint` ("gh", "pousr", "_": "ghp_", "gho_", ...).
    const auto eachLetter = [](std::string_view lead, std::string_view letters, std::string_view joint) {
        std::vector<std::string> leads;
        for (char letter : letters) leads.push_back(std::string(lead) + letter + std::string(joint));
        return leads;
    };
    std::vector<std::string> paymentLeads;
    for (std::string_view lead : V::kPaymentKeyLeads) {
        for (std::string_view mode : {"live_", "test_"}) paymentLeads.push_back(std::string(lead) + std::string(mode));
    }
    std::vector<IssuedKeyForm> forms = {
        {{std::string(V::kSecretKeyLead)}, subPrefixes, "A-Za-z0-9_-", 16, false},
        {{std::string(V::kCloudAccessKeyLongTerm)}, "", "0-9A-Z", 16, true},
        {{std::string(V::kCloudAccessKeyTemporary)}, "", "0-9A-Z", 16, true},
        {eachLetter(V::kHostingTokenLead, V::kHostingTypeLetters, "_"), "", "A-Za-z0-9_", 10, false},
        {{std::string(V::kHostingFineGrained)}, "", "A-Za-z0-9_", 10, false},
        {eachLetter(V::kChatTokenLead, V::kChatTypeLetters, "-"), "", "A-Za-z0-9-", 10, false},
        {{std::string(V::kChatAppToken)}, "", "A-Za-z0-9-", 10, false},
        {{std::string(V::kNotesToken)}, "", "A-Za-z0-9_", 10, false},
        {{std::string(V::kCloudApiKey)}, "", "0-9A-Za-z_-", 35, true},
        {{std::string(V::kModelHubToken)}, "", "A-Za-z0-9", 20, false},
        {paymentLeads, "", "A-Za-z0-9", 10, false},
        {{std::string(V::kRegistryToken)}, "", "A-Za-z0-9", 36, true},
    };
    // A platform token's body: "[class]{n,}" or "[class]{n}".
    for (const V::PrefixedToken& token : V::kPlatformTokens) {
        const std::string_view body = token.body;
        const std::size_t close = body.find(']');
        if (body.front() != '[' || close == std::string_view::npos || body.substr(close + 1, 1) != "{" || body.back() != '}') std::abort();
        const std::string_view count = body.substr(close + 2, body.size() - close - 3);
        const bool exact = !count.ends_with(',');
        std::size_t min = 0;
        for (char c : exact ? count : count.substr(0, count.size() - 1)) {
            if (c < '0' || c > '9') std::abort();
            min = min * 10 + static_cast<std::size_t>(c - '0');
        }
        forms.push_back({{std::string(token.prefix)}, "", std::string(body.substr(1, close - 1)), min, exact});
    }
    return forms;
}

// The issued-key forms as one whole token.
std::string issuedKeysPattern() {
    std::string pattern = "(?:(?<![A-Za-z0-9_-])" + std::string(kAfterWrittenBreak) + ")(?:";
    bool first = true;
    for (const IssuedKeyForm& form : issuedKeyForms()) {
        if (!first) pattern += '|';
        first = false;
        pattern += "(?:";
        for (std::size_t i = 0; i < form.leads.size(); ++i) pattern += (i == 0 ? "" : "|") + form.leads[i];
        pattern += ")";
        if (!form.subPrefixes.empty()) pattern += "(?:" + form.subPrefixes + ")?";
        pattern += "[" + form.bodyClass + "]{" + std::to_string(form.minBody) + (form.exact ? "}" : ",}");
    }
    pattern += ")(?![A-Za-z0-9_-])";
    return pattern;
}

namespace {

// The bytes of a character class's inside: single bytes and ranges ("A-Za-z0-9_-"; a "-" at either end
// is itself).
std::array<bool, 256> classBytes(std::string_view inside) {
    std::array<bool, 256> bytes{};
    for (std::size_t i = 0; i < inside.size(); ++i) {
        const auto low = static_cast<unsigned char>(inside[i]);
        if (i + 2 < inside.size() && inside[i + 1] == '-') {
            const auto high = static_cast<unsigned char>(inside[i + 2]);
            if (high < low) std::abort();
            for (unsigned b = low; b <= high; ++b) bytes[b] = true;
            i += 2;
        } else {
            bytes[low] = true;
        }
    }
    return bytes;
}

// The bytes a key may not be glued to: those of every form's body.
const std::array<bool, 256> kKeyBytes = classBytes("A-Za-z0-9_-");

}  // namespace

IssuedKeyFinder::IssuedKeyFinder() {
    const std::vector<IssuedKeyForm> forms = issuedKeyForms();
    for (std::size_t form = 0; form < forms.size(); ++form) {
        Body body{classBytes(forms[form].bodyClass), forms[form].minBody, forms[form].exact};
        for (unsigned b = 0; b < 256; ++b) {
            // A body that ran on over bytes a key may not be glued to would end where the pattern's does not.
            if (body.bytes[b] && !kKeyBytes[b]) std::abort();
        }
        bodies_.push_back(body);
        for (const std::string& lead : forms[form].leads) leadsByFirstByte_[static_cast<unsigned char>(lead.front())].push_back({lead, form});
    }
}

std::size_t IssuedKeyFinder::keyEnd(std::string_view text, std::size_t at) const {
    for (const Lead& lead : leadsByFirstByte_[static_cast<unsigned char>(text[at])]) {
        // Compared in place from its second byte: a line of keys asks every lead that shares a first byte.
        if (text.size() - at < lead.bytes.size()) continue;
        std::size_t same = 1;
        while (same < lead.bytes.size() && text[at + same] == lead.bytes[same]) ++same;
        if (same < lead.bytes.size()) continue;
        // The body takes every byte of its class there is (a sub-prefix's bytes are the body's too), and
        // the key ends where no key byte follows; an exact body is then all of that run.
        const Body& body = bodies_[lead.form];
        const std::size_t from = at + lead.bytes.size();
        std::size_t end = from;
        while (end < text.size() && body.bytes[static_cast<unsigned char>(text[end])]) ++end;
        const std::size_t length = end - from;
        const bool fits = body.exact ? length == body.min : length >= body.min;
        if (fits && (end == text.size() || !kKeyBytes[static_cast<unsigned char>(text[end])])) return end;
    }
    return at;
}

std::vector<std::pair<std::size_t, std::size_t>> IssuedKeyFinder::keysIn(std::string_view text) const {
    std::vector<std::pair<std::size_t, std::size_t>> keys;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (leadsByFirstByte_[static_cast<unsigned char>(text[at])].empty()) continue;
        // A key starts after no key byte, or after a line break or tab as a string writes it ("\n").
        const bool afterKeyByte = at > 0 && kKeyBytes[static_cast<unsigned char>(text[at - 1])];
        const bool afterWrittenBreak = at > 1 && text[at - 2] == '\\' && (text[at - 1] == 'n' || text[at - 1] == 'r' || text[at - 1] == 't');
        if (afterKeyByte && !afterWrittenBreak) continue;
        const std::size_t end = keyEnd(text, at);
        if (end == at) continue;
        keys.emplace_back(at, end);
        at = end - 1;
    }
    return keys;
}

const IssuedKeyFinder& ScrubberPatterns::issuedKeys() {
    static const IssuedKeyFinder finder;
    return finder;
}

const ScrubberPatterns& ScrubberPatterns::shared() {
    static const ScrubberPatterns patterns = build();
    return patterns;
}

std::vector<ScrubberPatternSource> ScrubberPatterns::sources() {
    std::vector<ScrubberPatternSource> out;
    (void)build(&out);
    return out;
}

namespace {

constexpr std::size_t kNone = std::u16string_view::npos;

bool holdsAt(std::u16string_view text, std::size_t at, std::string_view ascii) {
    if (at > text.size() || text.size() - at < ascii.size()) return false;
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        if (text[at + i] != static_cast<unsigned char>(ascii[i])) return false;
    }
    return true;
}

bool isClientBlank(char16_t c) { return c < 0x80 && ScrubberClientPasswordFlag::kBlanks.find(static_cast<char>(c)) != std::string_view::npos; }
bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isHexDigit(char16_t c) { return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// The end of the client's name at `at` (".exe" with it) when a blank follows it; `at` when none does.
std::size_t clientNameEnd(std::u16string_view text, std::size_t at) {
    namespace C = ScrubberClientPasswordFlag;
    const auto blankAt = [&](std::size_t i) { return i < text.size() && isClientBlank(text[i]); };
    for (const std::string_view client : C::kClients) {
        if (!holdsAt(text, at, client)) continue;
        const std::size_t end = at + client.size();
        if (holdsAt(text, end, C::kWindowsSuffix) && blankAt(end + C::kWindowsSuffix.size())) return end + C::kWindowsSuffix.size();
        if (blankAt(end)) return end;
    }
    return at;
}

}  // namespace

namespace ScrubberClientPasswordFlag {

std::size_t nextClientAt(std::u16string_view text, std::size_t from) {
    const auto glued = [](char16_t c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_' || c == u'.' || c == u'-'; };
    const auto afterWrittenBreak = [&](std::size_t at) {
        return at >= 2 && text[at - 2] == u'\\' && (text[at - 1] == u'n' || text[at - 1] == u'r' || text[at - 1] == u't');
    };
    std::size_t at = from;
    while (at < text.size() && !((at == 0 || !glued(text[at - 1]) || afterWrittenBreak(at)) && clientNameEnd(text, at) != at)) ++at;
    text::WorkMeter::charge(at - from);
    return at < text.size() ? at : kNone;
}

std::size_t reachFrom(std::u16string_view text, std::size_t at) {
    std::size_t end = clientNameEnd(text, at);
    std::size_t flag = end;  // where the last word that may be the flag starts
    for (std::size_t words = 0; end < text.size() && isClientBlank(text[end]);) {
        while (end < text.size() && isClientBlank(text[end])) ++end;
        flag = end;
        if (++words > kMostWordsBefore) break;
        while (end < text.size() && !isClientBlank(text[end])) ++end;
    }
    text::WorkMeter::charge(end - at);
    // The flag, then its value, which may stand between quotes.
    return std::min(text.size(), flag + kFlag.size() + kMostValueUnits + 2);
}

void visitMatches(std::u16string_view text, const std::function<bool(const text::RegexMatch&)>& visit) {
    const text::Regex& pattern = ScrubberPatterns::shared().clientPasswordFlag;
    ScrubberPatterns::noteSearch();
    for (std::size_t from = 0;;) {
        const std::size_t at = nextClientAt(text, from);
        if (at == kNone) return;
        std::optional<text::RegexMatch> m = pattern.matchAtStart(text.substr(at, reachFrom(text, at) - at)).value();
        if (!m) {
            from = at + 1;
            continue;
        }
        m->range = {m->range.start + at, m->range.end + at};
        for (std::optional<text::Utf16Range>& g : m->groups) {
            if (g) g = text::Utf16Range{g->start + at, g->end + at};
        }
        if (!visit(*m)) return;
        from = m->range.end;
    }
}

}  // namespace ScrubberClientPasswordFlag

namespace ScrubberWrappedUrls {
namespace {

bool isSchemeUnit(char16_t c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == u'+' || c == u'.' || c == u'-'; }

// Whether a word starts at `at`, where a letter stands: whether "\b" matches there, which reads the
// character before (marks and format characters passed over). One that is ASCII is read here: of those,
// letters, digits and "_" are word characters.
bool wordStartsAt(std::u16string_view text, std::size_t at) {
    if (at == 0) return true;
    const char16_t before = text[at - 1];
    if (before < 0x80) return !isAsciiLetter(before) && !isAsciiDigit(before) && before != u'_';
    ScrubberPatterns::noteSearch();
    bool boundary = false;
    (void)ScrubberPatterns::shared()
        .wordBoundary.visitMatchesAtPlaces(
            text, [at](std::size_t from) { return from <= at ? at : kNone; },
            [&](const text::RegexMatch&) {
                boundary = true;
                return false;
            })
        .value();
    return boundary;
}

// Whether an encoded character ends right before `at`: "%3D", or "253D" (an encoded "%" ends in "25").
bool afterEncodedCharacter(std::u16string_view text, std::size_t at) {
    if (at < 3 || !isHexDigit(text[at - 2]) || !isHexDigit(text[at - 1])) return false;
    return text[at - 3] == u'%' || (at >= 4 && text[at - 4] == u'2' && text[at - 3] == u'5');
}

// Where the scheme before the separator at `separator` starts, as a search that goes on from `from` finds
// it: the first place of the run of scheme characters before the separator, no further back than the
// longest scheme and two characters before it at least, where a letter starts a word (or, `afterEncoded`,
// follows an encoded character); kNone when there is none.
std::size_t schemeStart(std::u16string_view text, std::size_t separator, std::size_t from, bool afterEncoded) {
    std::size_t run = separator;
    while (run > from && separator - run < kMostSchemeUnits && isSchemeUnit(text[run - 1])) --run;
    text::WorkMeter::charge(separator - run);
    for (std::size_t at = run; at + 2 <= separator; ++at) {
        if (!isAsciiLetter(text[at])) continue;
        // Inside the run, only "+", "." and "-" are no word characters.
        const bool wordStart = at > 0 && isSchemeUnit(text[at - 1]) ? !isAsciiLetter(text[at - 1]) && !isAsciiDigit(text[at - 1])
                                                                   : wordStartsAt(text, at);
        if (wordStart || (afterEncoded && afterEncodedCharacter(text, at))) return at;
    }
    return kNone;
}

// The URLs whose separator starts with `separator` and which `separatorAndRest` matches from there.
std::vector<text::RegexMatch> wrappedUrls(std::u16string_view text, const text::Regex& separatorAndRest, char16_t separator,
                                          bool afterEncoded) {
    std::vector<text::RegexMatch> urls;
    std::size_t searchFrom = 0;  // the last match's end: no scheme starts before it
    std::size_t scheme = kNone;  // the start of the scheme before the place last given
    const auto nextPlace = [&](std::size_t from) {
        std::size_t at = from;
        for (; at < text.size(); ++at) {
            if (text[at] != separator) continue;
            scheme = schemeStart(text, at, searchFrom, afterEncoded);
            if (scheme != kNone) break;
        }
        text::WorkMeter::charge(at - std::min(from, at));
        return at < text.size() ? at : kNone;
    };
    ScrubberPatterns::noteSearch();
    (void)separatorAndRest
        .visitMatchesAtPlaces(text, nextPlace,
                              [&](const text::RegexMatch& m) {
                                  urls.push_back({{scheme, m.range.end}, {text::Utf16Range{scheme, m.range.start}, m.groups.at(0)}});
                                  searchFrom = m.range.end;
                                  return true;
                              })
        .value();
    return urls;
}

}  // namespace

std::vector<text::RegexMatch> escapedSlashUrls(std::u16string_view text) {
    return wrappedUrls(text, ScrubberPatterns::shared().escapedSlashUrl, u':', false);
}

// An encoded URL may also follow an encoded "=" or quote, encoded as often ("q%3Dhttps%3A...",
// "%22https%3A...", "%25253Dhttps%25253A...").
std::vector<text::RegexMatch> percentEncodedUrls(std::u16string_view text) {
    return wrappedUrls(text, ScrubberPatterns::shared().percentEncodedUrl, u'%', true);
}

}  // namespace ScrubberWrappedUrls

}  // namespace qel
