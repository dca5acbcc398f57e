#pragma once
// The scrubber's compiled patterns (ICU syntax, matched over UTF-16), built once on first use and
// shared read-only by every thread. A pattern that does not compile stops the process.

#include <array>
#include <cstdint>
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
}  // namespace ScrubberClientPasswordFlag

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
    text::Regex escapedSlashUrl;   // "scheme:\/\/..." (or "\u002F"): groups scheme, rest
    text::Regex percentEncodedUrl; // "scheme%3A%2F%2F...", encoded once or more: groups scheme, rest
    // The path rules for text that writes "/" as "\/".
    text::Regex escapedHomePath;
    text::Regex escapedDarwinTranslocated;
    text::Regex escapedDarwinTmp;
    text::Regex escapedVolumes;
    text::Regex escapedBase64Token;  // base64Token with each "/" written "\/"
    text::Regex escapedKv;         // a secret key and value inside JSON escaped twice or more: groups below
    text::Regex passwordFlag;      // "--password value" and the like (not "--no-pass", nor "-token" before a
                                   // plain lower-case word of up to 19 letters): groups flag with blanks, value
    text::Regex clientPasswordFlag; // "-pVALUE" after a database client: groups client up to "-p", value

    static const ScrubberPatterns& shared();
    static const IssuedKeyFinder& issuedKeys();

    // Every search with one of these patterns is counted (a test proves clean lines make none).
    static void noteSearch();
    static std::uint64_t searchCount();
};

}  // namespace qel
