#pragma once
// The scrubber's compiled patterns (ICU syntax, matched over UTF-16), built once on first use and
// shared read-only by every thread. A pattern that does not compile stops the process.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/Regex.h"

namespace qel {

// Database clients whose "-p" flag takes the password glued to it ("mysql -u root -pSECRET"), and the
// blanks that stand before the flag: the client password rule's pattern and the test that decides
// whether to run it are both made of these.
namespace ScrubberClientPasswordFlag {
inline constexpr std::string_view kClients[] = {"mysql",    "mysqldump", "mysqladmin", "mysqlimport",  "mysqlcheck",   "mysqlshow",
                                                "mysqlpump", "mysqlsh",  "mariadb",    "mariadb-dump", "mariadb-admin"};
inline constexpr std::string_view kFlag = "-p";
inline constexpr std::string_view kBlanks = " \t";
inline constexpr std::string_view kWindowsSuffix = ".exe";  // a client's name may end in it
// The words that may stand between a client's name and its flag, and the longest value the flag takes
// (between quotes, which come on top).
inline constexpr std::size_t kMostWordsBefore = 32;
inline constexpr std::size_t kMostValueUnits = 512;

// Where a client's name starts at or after `from` in `text`: after no letter, digit, "_", "." or "-" (or
// after a line break or tab as strings write it, "\n"), with a blank right after the name; npos when
// none does. The pattern is tried only there.
std::size_t nextClientAt(std::u16string_view text, std::size_t from);
// How far the pattern's match at a client's name (at `at`) may read: to the end of its value after the
// last word that may be the flag. Each try reads at most that far, whatever the count in the pattern.
std::size_t reachFrom(std::u16string_view text, std::size_t at);
// Calls `visit` with each match of the pattern (groups: client up to the flag, value), left to right and
// none overlapping, as a search from the text's start would find them, until it answers false.
void visitMatches(std::u16string_view text, const std::function<bool(const text::RegexMatch&)>& visit);
}  // namespace ScrubberClientPasswordFlag

// The words that start a secret where they stand as a word of their own, in small letters and read in
// either case: the authorization schemes, whose token follows after blanks, and the headers whose value
// is one, each also written in a longer form. The patterns' alternations, the rules' reading of a key
// where a value may run into it and the further reading's leads are all made of these.
namespace ScrubberSecretLeads {
inline constexpr std::string_view kSchemes[] = {"bearer", "basic", "digest"};
// The scheme words an authorization header's value may start with that stay readable before its token:
// these three, the other schemes HTTP registers and those that services use widely. Any other word
// before a token may as well be the credential itself, and goes with the token.
inline constexpr std::string_view kHeaderSchemes[] = {"bearer", "basic", "digest", "negotiate", "ntlm", "token", "apikey", "aws4-hmac-sha256",
                                                      "dpop", "gnap", "hoba", "mutual", "oauth", "privatetoken", "scram-sha-1",
                                                      "scram-sha-256", "vapid"};
struct Header {
    std::string_view name;
    std::string_view longer;  // the same header written in full ("set-cookie", "proxy-authorization")
};
inline constexpr Header kCookie{"cookie", "set-cookie"};
inline constexpr Header kAuthorization{"authorization", "proxy-authorization"};
}  // namespace ScrubberSecretLeads

// The words of a secret key's name, as pattern text (any letter case; "[_-]?" joins the words of a
// two-word name). The key-value patterns take a key that holds any of them; the secret-name test
// (`secretJsonKey`, and the cheaper test the rules run before it) reads a whole name as secret when it
// holds a word of kAnywhere, ends in kToken with at most one of kTokenSuffixes after it, is
// kAuthorization, or ends in a short password word as its own word ("MYSQL_PWD", "db_pass").
namespace ScrubberSecretNames {
inline constexpr std::string_view kAnywhere[] = {"api[_-]?key",     "private[_-]?key",   "secret",
                                                 "password",        "passwd",            "credential",
                                                 "session[_-]?id",  "database[_-]?url",  "x[_-]?api[_-]?key",
                                                 "proxy[_-]?authorization", "cookie",    "set[_-]?cookie"};
inline constexpr std::string_view kToken = "token";
inline constexpr std::string_view kTokenSuffixes[] = {"value", "val", "str", "string", "id"};
inline constexpr std::string_view kAuthorization = "authorization";
inline constexpr std::string_view kShortPasswordWords[] = {"pwd", "pass"};

// The longest run of letters of a word's pattern text ("session" of "session[_-]?id"): a name that holds
// the word holds it.
constexpr std::string_view lettersOf(std::string_view word) {
    std::string_view longest;
    for (std::size_t at = 0; at < word.size();) {
        std::size_t end = at;
        while (end < word.size() && word[end] >= 'a' && word[end] <= 'z') ++end;
        if (end - at > longest.size()) longest = word.substr(at, end - at);
        at = end == at ? at + 1 : end;
    }
    return longest;
}
}  // namespace ScrubberSecretNames

// URLs written with escaped slashes ("https:\/\/host", "\u002F" for "/") or percent-encoded once or more
// ("https%3A%2F%2Fhost", "%253A"), as in JSON text and query values. Their patterns match the separator
// and what follows it (group 1: the rest) and are tried only where a scheme stands before the separator:
// a letter and one to fifteen letters, digits, "+", "." or "-", starting where a word does (or, encoded,
// right after an encoded character: "%3Dhttps%3A..."). The scheme is read back from the separator here,
// no further than its longest; a search from every place would read the run before each separator again
// from each of its characters.
namespace ScrubberWrappedUrls {
inline constexpr std::size_t kMostSchemeUnits = 16;
// Each such URL in `text`, left to right and none overlapping, as a search for the scheme, separator and
// rest from the text's start finds them: groups scheme, rest.
std::vector<text::RegexMatch> escapedSlashUrls(std::u16string_view text);
std::vector<text::RegexMatch> percentEncodedUrls(std::u16string_view text);
}  // namespace ScrubberWrappedUrls

// The e-mail address rule's limits: a user part of up to kUserBytes, a domain of up to kDomainBytes
// before its top level, which is kTopLevelLetters letters at most or "xn--" and kPunycodeTopLevelBytes.
namespace ScrubberAddressLimits {
inline constexpr std::size_t kUserBytes = 64;
inline constexpr std::size_t kDomainBytes = 190;
inline constexpr std::size_t kTopLevelLetters = 24;
inline constexpr std::size_t kPunycodeTopLevelBytes = 59;
// The longest domain with its top level ("." and "xn--" counted), as readers that look around an "@"
// without the pattern bound their reading.
inline constexpr std::size_t kWholeDomainBytes =
    kDomainBytes + 1 + (kTopLevelLetters > 4 + kPunycodeTopLevelBytes ? kTopLevelLetters : 4 + kPunycodeTopLevelBytes);
}  // namespace ScrubberAddressLimits

// One form of issued key: one of its leads, then a body of `minBody` bytes of its class or more (exactly
// `minBody` when `exact`), the whole not glued to a key byte on either side. `subPrefixes` (a pattern of
// alternatives, all of body bytes) may follow the lead.
struct IssuedKeyForm {
    std::vector<std::string> leads;
    std::string subPrefixes;
    std::string bodyClass;  // a character class's inside ("A-Za-z0-9_-")
    std::size_t minBody = 0;
    bool exact = false;
};

std::vector<IssuedKeyForm> issuedKeyForms();

// The same forms as one pattern, each key a whole token.
std::string issuedKeysPattern();

// Finds what the issued-key pattern finds, in one pass over UTF-8 bytes: every form's lead, body and
// bounds are read from issuedKeyForms.
class IssuedKeyFinder {
public:
    IssuedKeyFinder();
    // The byte ranges [start, end) of the keys in `text`, left to right, none overlapping.
    std::vector<std::pair<std::size_t, std::size_t>> keysIn(std::string_view text) const;

private:
    struct Lead {
        std::string bytes;
        std::size_t form = 0;
    };
    struct Body {
        std::array<bool, 256> bytes{};
        std::size_t min = 0;
        bool exact = false;
    };
    // The end of the key that starts at `at`, or `at`.
    std::size_t keyEnd(std::string_view text, std::size_t at) const;

    std::array<std::vector<Lead>, 256> leadsByFirstByte_;
    std::vector<Body> bodies_;
};

// A pattern as the scrubber compiles it: its ICU source and options.
struct ScrubberPatternSource {
    std::string pattern;
    text::RegexOptions options = text::RegexOptions::none;
};

struct ScrubberPatterns {
    // Line rules.
    text::Regex homePath;
    text::Regex darwinTranslocated;
    text::Regex darwinTmp;
    text::Regex volumes;
    text::Regex authScheme;
    text::Regex wsSubproto;
    text::Regex jwt;
    text::Regex cookieHeader;
    text::Regex plainKv;  // groups 1..20: key, key quote, separator, four quoted value forms of four, a bare value
    text::Regex email;
    text::Regex randomToken;
    text::Regex secretJsonKey;
    // URL sanitizer.
    text::Regex genericUrl;
    text::Regex figmaAsset;
    text::Regex figmaFile;
    text::Regex cfAccountKv;
    text::Regex urlHomePath;
    text::Regex encodedPlaceholder;
    // Leaks the rules above let through.
    text::Regex windowsHome;       // groups: drive, separator (one to eight backslashes)
    text::Regex authHeader;        // groups: authorization key with separator, scheme word; then the token
    text::Regex base64Token;       // a run of base64 characters holding "/" or "+"
    text::Regex escapedSlashUrl;   // ":\/\/..." (or "\u002F") after a scheme (ScrubberWrappedUrls): group rest
    text::Regex percentEncodedUrl; // "%3A%2F%2F...", encoded once or more, after a scheme: group rest
    // The path rules for text that writes "/" as "\/".
    text::Regex escapedHomePath;
    text::Regex escapedDarwinTranslocated;
    text::Regex escapedDarwinTmp;
    text::Regex escapedVolumes;
    text::Regex escapedBase64Token;  // base64Token with each "/" written "\/"
    text::Regex escapedKv;         // a secret key and value inside JSON escaped twice or more: groups below
    text::Regex passwordFlag;      // "--password value" and the like (not "--no-pass", nor "-token" before a
                                   // plain lower-case word of up to 19 letters): groups flag with blanks, value
    text::Regex clientPasswordFlag; // "-pVALUE" after a database client, anchored at the client's name and tried
                                    // only there (ScrubberClientPasswordFlag): groups client up to "-p", value
    text::Regex wordBoundary;       // "\b", asked at one place: whether a word starts there

    static const ScrubberPatterns& shared();
    // Every pattern `shared` compiles, in its order, recorded by the same calls that compile them: an
    // outside analyzer checks each of them.
    static std::vector<ScrubberPatternSource> sources();
    static const IssuedKeyFinder& issuedKeys();

    // Every search with one of these patterns is counted (a test proves clean lines make none).
    static void noteSearch();
    static std::uint64_t searchCount();
};

}  // namespace qel
