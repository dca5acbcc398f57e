// The patterns tried only at places that code finds (and over as much text as code hands them) find what
// one pattern searched for from every place of the text finds: the wrapped URLs, whose scheme is read back
// from the separator, and the database client's password flag, tried at each client's name over the
// text its flag and value may reach. Each is held to that one pattern on ICU, match for match and group
// for group, over generated texts made of the pieces where the two could part.

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Diagnostics/Scrubber/Rules/ScrubberPatterns.h"
#include "platform/text/Regex.h"
#include "platform/text/Text.h"

namespace qel {
namespace {

text::Regex compiledWhole(const std::string& pattern) {
    std::optional<text::Regex> regex = text::Regex::compile(pattern);
    if (!regex) throw std::logic_error("a test pattern does not compile: " + pattern);
    return std::move(*regex);
}

// Texts of 1 to `most` pieces drawn from `pieces`, the same on every run.
std::vector<std::string> textsOfPieces(const std::vector<std::string>& pieces, std::size_t count, std::size_t most, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1), length(1, most);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i) {
        std::string text;
        for (std::size_t n = length(random); n > 0; --n) text += pieces[piece(random)];
        texts.push_back(std::move(text));
    }
    return texts;
}

std::string matchesWritten(const std::vector<text::RegexMatch>& matches) {
    std::string out;
    for (const text::RegexMatch& m : matches) {
        out += "[" + std::to_string(m.range.start) + "," + std::to_string(m.range.end) + ")";
        for (const std::optional<text::Utf16Range>& g : m.groups) {
            out += g ? " " + std::to_string(g->start) + "-" + std::to_string(g->end) : std::string(" none");
        }
        out += "; ";
    }
    return out;
}

// Holds `found` to what `whole` finds in each text; answers how many texts held a match, so that a table
// of pieces that never makes one does not pass for a test.
std::size_t expectWhatOneSearchFinds(const text::Regex& whole, std::vector<text::RegexMatch> (*found)(std::u16string_view),
                                     const std::vector<std::string>& texts) {
    std::size_t withMatches = 0;
    for (const std::string& text : texts) {
        const std::u16string wide = text::toUtf16(text);
        const std::vector<text::RegexMatch> expected = whole.findAllMatches(wide).value();
        const std::vector<text::RegexMatch> actual = found(wide);
        EXPECT_EQ(matchesWritten(actual), matchesWritten(expected)) << text;
        if (!expected.empty()) ++withMatches;
    }
    return withMatches;
}

// Where a scheme may start and what may stand around it: letters, digits and the scheme's marks in runs
// shorter and longer than the longest scheme, a word's characters that are no scheme's (ASCII "_", letters
// of other scripts, marks and format characters the word boundary passes over), encoded characters, the
// separators whole and in part, and what a URL's rest holds and ends at.
const std::vector<std::string> kAroundSchemes = {
    "https", "h", "ab", "x+y", "a.b-c", "+", ".", "-", "_", "1", "9z", "Z", "aaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbbbbbb",
    "\xC3\xA9",      // é
    "\xCC\x81",      // a combining acute accent
    "\xE2\x80\x8D",  // a zero-width joiner
    "\xC2\xAD",      // a soft hyphen (a format character)
    "\xE6\x97\xA5",  // a letter of another script
    "\xD9\xA3",      // a digit of another script
    "\xF0\x9F\x98\x80", " ", "\t", "\"", "'", "(", ")", "=", "&", "?", "#", "@", "u:p@", "<user>", "<redacted>", "<x>", "\x01",
    "example.com", "/a/b", "\\", "\\\\"};

const std::vector<std::string> kAroundEscapedSlashes = [] {
    std::vector<std::string> pieces = kAroundSchemes;
    for (const char* piece : {":", ":", "\\/", "\\/", "\\u002F", "\\u002f", "\\u002G", ":\\/\\/", ":\\/\\/", ":\\u002F\\/", "https:\\/\\/", "/"}) {
        pieces.emplace_back(piece);
    }
    return pieces;
}();

const std::vector<std::string> kAroundEncodedSeparators = [] {
    std::vector<std::string> pieces = kAroundSchemes;
    for (const char* piece : {"%", "%3A", "%3a", "%2F", "%2f", "%25", "25", "3D", "%3D", "%22", "%253D", "%3A%2F%2F", "%3A%2F%2F",
                              "%253A%252F%252F", "%25253a%25252f%25252F", "https%3A%2F%2F", "q%3Dhttps", "!", "~", "*"}) {
        pieces.emplace_back(piece);
    }
    return pieces;
}();

// The one pattern build() compiles that starts with `lead`.
std::string builtPatternLeading(std::string_view lead) {
    std::vector<std::string> found;
    for (const ScrubberPatternSource& source : ScrubberPatterns::sources()) {
        if (source.pattern.starts_with(lead)) found.push_back(source.pattern);
    }
    if (found.size() != 1) throw std::logic_error("not one pattern starts with " + std::string(lead));
    return found.front();
}

TEST(ScrubberWrappedUrls, FindWhatOneSearchForSchemeSeparatorAndRestFinds) {
    // The scheme before the separator's pattern, as one search reads it.
    const std::string scheme = R"re(([a-zA-Z][a-zA-Z0-9+.-]{1,15}))re";
    const text::Regex escaped = compiledWhole(R"re(\b)re" + scheme + builtPatternLeading(R"re(:(?:\\/)re"));
    const text::Regex encoded = compiledWhole(R"re((?:\b|(?<=%[0-9A-Fa-f]{2}|25[0-9A-Fa-f]{2})))re" + scheme + builtPatternLeading("%(?:25)*3"));

    const std::vector<std::string> fixed = {
        "see https:\\/\\/example.com\\/a?b=c and ftp:\\u002F\\u002Fhost",
        "\"_https:\\/\\/x\" \xC3\xA9https:\\/\\/x \xCC\x81https:\\/\\/x a\xCC\x81https:\\/\\/x \xC2\xADhttps:\\/\\/x",
        "aaaaaaaaaaaaaaaaa:\\/\\/x a+aaaaaaaaaaaaaaaa:\\/\\/x 1ab:\\/\\/x a:\\/\\/x",
        "u=https%3A%2F%2Fexample.com%2Fa q%3Dhttps%3A%2F%2Fx %22https%3A%2F%2Fx %25253Dhttps%25253A%25252F%25252Fx",
        "xhttps%3A%2F%2Fx _https%3a%2f%2fx 3Dhttps%3A%2F%2Fx %3Dh%3A%2F%2Fx",
    };
    EXPECT_GT(expectWhatOneSearchFinds(escaped, ScrubberWrappedUrls::escapedSlashUrls, fixed), 0u);
    EXPECT_GT(expectWhatOneSearchFinds(encoded, ScrubberWrappedUrls::percentEncodedUrls, fixed), 0u);
    EXPECT_GT(expectWhatOneSearchFinds(escaped, ScrubberWrappedUrls::escapedSlashUrls, textsOfPieces(kAroundEscapedSlashes, 3000, 24, 1)), 300u);
    EXPECT_GT(expectWhatOneSearchFinds(encoded, ScrubberWrappedUrls::percentEncodedUrls, textsOfPieces(kAroundEncodedSeparators, 3000, 24, 2)), 300u);
}

std::vector<text::RegexMatch> clientFlagsAtPlaces(std::u16string_view text) {
    std::vector<text::RegexMatch> found;
    ScrubberClientPasswordFlag::visitMatches(text, [&](const text::RegexMatch& m) {
        found.push_back(m);
        return true;
    });
    return found;
}

// A client's name and `words` words, then the flag and its value.
std::string clientFlagAfterWords(std::size_t words, const std::string& value) {
    std::string text = "mysql";
    for (std::size_t i = 0; i < words; ++i) text += i % 3 == 0 ? "\t-u" : " w" + std::to_string(i);
    return text + " -p" + value;
}

TEST(ScrubberClientPasswordFlag, FindsWhatOneSearchFromEveryPlaceFinds) {
    namespace C = ScrubberClientPasswordFlag;
    std::string clients;
    for (const std::string_view client : C::kClients) clients += (clients.empty() ? "" : "|") + std::string(client);
    const text::Regex whole = compiledWhole(R"re((?:(?<![A-Za-z0-9_.-])|(?<=\\[nrt]))((?:)re" + clients +
                                       R"re()(?:\.exe)?(?:(?>[ \t]+)(?>[\S]+)){0,32}?(?>[ \t]+)-p)(?!<redacted)([^\s"']\S{0,511}|"[^"\r\n]{1,512}"|'[^'\r\n]{1,512}'))re");

    std::vector<std::string> fixed = {
        "mysql -u root -psecret", "mysqldump\t--all -p'a b' x", "MYSQL -pX", "mysql.exe -pX", "mysql.EXE -pX", "mysqlx -pX", "_mysql -pX",
        "\\nmysql -pX", "x\\tmysql -pX", "mariadb-admin -p\"s e\" mariadb -pY", "mysql -p<redacted> mysql -pZ", "mysql -p\"open",
        "mysql -u\xC2\xA0-pX", "mysql -u\n-pX", "mysql -u\r -pX",
    };
    for (const std::size_t words : {31, 32, 33, 34}) fixed.push_back(clientFlagAfterWords(words, "s3cret"));
    for (const std::size_t units : {511, 512, 513}) {
        fixed.push_back(clientFlagAfterWords(2, std::string(units, 'v')));
        fixed.push_back(clientFlagAfterWords(32, "\"" + std::string(units, ' ') + "\""));
        fixed.push_back(clientFlagAfterWords(32, "'" + std::string(units, 'v') + "' x"));
    }
    const std::vector<std::string> pieces = {
        "mysql ", "mysql\t", " -pv", " w", "mysql", "mysql", "mysqldump", "mariadb-admin", "mariadb", "MySQL", "mysql.exe", "mysql.EXE",
        "mysqlx", "xmysql", " ", " ", "\t", "  ",
        "-p", "-p", "-psecret", "-p\"a b\"", "-p'x'", "-p\"", "\"", "'", "-u", "root", "x", "_", ".", "-", "\\n", "\\t", "\\r", "\\",
        "<redacted>", "-p<redacted>", "\n", "\r", "\xC2\xA0", "\xC3\xA9", std::string(300, 'a'), "\"" + std::string(300, ' ')};
    EXPECT_GT(expectWhatOneSearchFinds(whole, clientFlagsAtPlaces, fixed), 0u);
    const std::vector<std::string> texts = textsOfPieces(pieces, 3000, 40, 3);
    EXPECT_GT(expectWhatOneSearchFinds(whole, clientFlagsAtPlaces, texts), 300u);

    // A key's reading hands the pattern the text from a client's name on, in any letter case, with a
    // blank after it: there too it matches what the whole pattern matches from there.
    const text::Regex& anchored = ScrubberPatterns::shared().clientPasswordFlag;
    std::vector<std::string> all = fixed;
    all.insert(all.end(), texts.begin(), texts.end());
    for (const std::string& text : all) {
        const std::u16string wide = text::toUtf16(text);
        for (std::size_t at = 0; at < wide.size(); ++at) {
            for (const std::string_view client : C::kClients) {
                const std::u16string_view from = std::u16string_view(wide).substr(at);
                if (from.size() <= client.size() || (from[client.size()] != u' ' && from[client.size()] != u'\t')) continue;
                bool named = true;
                for (std::size_t i = 0; i < client.size(); ++i) {
                    const char16_t c = from[i] >= u'A' && from[i] <= u'Z' ? static_cast<char16_t>(from[i] + 32) : from[i];
                    named = named && c == static_cast<char16_t>(client[i]);
                }
                if (!named) continue;
                const std::optional<text::RegexMatch> expected = whole.matchAtStart(from).value();
                const std::optional<text::RegexMatch> actual = anchored.matchAtStart(from).value();
                EXPECT_EQ(matchesWritten(actual ? std::vector{*actual} : std::vector<text::RegexMatch>{}),
                          matchesWritten(expected ? std::vector{*expected} : std::vector<text::RegexMatch>{}))
                    << text << " at " << at;
            }
        }
    }
}

}  // namespace
}  // namespace qel
