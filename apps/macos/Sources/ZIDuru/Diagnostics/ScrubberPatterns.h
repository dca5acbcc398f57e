#pragma once
// The scrubber's compiled patterns (ICU syntax, matched over UTF-16), built once on first use and
// shared read-only by every thread. A pattern that does not compile stops the process.

#include <cstdint>
#include <string_view>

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

struct ScrubberPatterns {
    // Line rules.
    text::Regex homePath;
    text::Regex darwinTranslocated;
    text::Regex darwinTmp;
    text::Regex volumes;
    text::Regex authScheme;
    text::Regex wsSubproto;
    text::Regex issuerKeys;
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

    // Every search with one of these patterns is counted (a test proves clean lines make none).
    static void noteSearch();
    static std::uint64_t searchCount();
};

}  // namespace qel
