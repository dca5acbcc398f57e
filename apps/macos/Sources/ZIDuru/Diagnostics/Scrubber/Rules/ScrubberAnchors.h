#pragma once
// The concrete facts of this machine that appear verbatim in logs (home and temporary folders, login
// and full user names, host names), as two ordered lists of prepared replacement pairs. Built once per
// process from the machine (`current`), or from explicit lists; every scrub call takes the value as an
// argument. Sources too short to be safe to replace, and reserved words, never become pairs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Regex.h"

namespace qel::DiagnosticsScrubber {

// Where the process anchors come from; the system one reads getpwuid_r, gethostname and TMPDIR.
class AnchorFacts {
public:
    virtual ~AnchorFacts() = default;
    virtual std::optional<std::string> homeFolder() const = 0;      // the account entry's home directory
    virtual std::optional<std::string> loginName() const = 0;
    virtual std::optional<std::string> fullName() const = 0;        // first field of the account's comment
    virtual std::optional<std::string> hostName() const = 0;
    virtual std::optional<std::string> environment(std::string_view name) const = 0;
    virtual std::optional<std::string> resolvingLinks(const std::string& path) const = 0;  // none when unresolvable
    // The process's temporary folder: TMPDIR when set and not empty, else "/tmp".
    std::string temporaryDirectory() const;

    static const AnchorFacts& system();
};

struct EnvironmentAnchors {
    struct ReplacementPair {
        std::string source;
        std::string target;  // "~", "$TMPDIR", "<user>" or "<host>", inserted literally
        std::uint32_t requiredLetterMask = 0;
        std::optional<std::string> lowerASCIIBytes;  // ASCII sources only (bytes 1..127), A-Z lowered
        bool requiresNonASCII = false;               // a line without a byte >= 0x80 cannot hold the source
        std::string pattern;                         // escaped source with its boundary guards
        text::Regex regex;                           // `pattern`, in any letter case
        // A path source as JSON text writes it, "/" as "\/" (none for words and sources without "/").
        struct EscapedForm {
            std::string source;
            std::optional<std::string> lowerASCIIBytes;
            text::Regex regex;
            std::string pattern;  // what `regex` compiles
        };
        std::optional<EscapedForm> escapedSlashes;

        // Computes the prefilters and compiles the pattern; a pattern that does not compile stops the
        // process (escaped sources cannot produce one).
        ReplacementPair(std::string source, std::string target, std::string pattern);
        // Fills `escapedSlashes` for a path source (the path guard follows it).
        void addEscapedSlashes();

        friend bool operator==(const ReplacementPair& a, const ReplacementPair& b) {
            return a.source == b.source && a.target == b.target && a.pattern == b.pattern;
        }
    };

    std::vector<ReplacementPair> pathReplacements;  // longest source first
    std::vector<ReplacementPair> wordReplacements;  // longest source first

    EnvironmentAnchors() = default;  // no anchors
    EnvironmentAnchors(const std::vector<std::string>& homePaths, const std::vector<std::string>& tmpPaths,
                       const std::vector<std::string>& usernames, const std::vector<std::string>& hostnames);

    // The anchors of a machine described by `facts` (what `current` builds from the system's facts).
    static EnvironmentAnchors forMachine(const AnchorFacts& facts);
    // This process's anchors, built on first use and fixed for the life of the process.
    static const EnvironmentAnchors& current();

    friend bool operator==(const EnvironmentAnchors&, const EnvironmentAnchors&) = default;
};

}  // namespace qel::DiagnosticsScrubber
