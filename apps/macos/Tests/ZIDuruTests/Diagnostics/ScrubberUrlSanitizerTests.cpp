/*
 * Feeds lines with URLs and account ids through the URL sanitizer and compares the rewritten text
 * and hit count with fixed answers. The table calls the sanitizer's apply step directly, so other
 * scrub rules play no part in those results. The second test goes through the whole single-line
 * scrub instead, running its output through again to show that placeholders are stable input.
 */
#include <gtest/gtest.h>

#include <string>

#include "Diagnostics/Scrubber/Readings/ScrubberLineWindow.h"
#include "Diagnostics/Scrubber/Rules/ScrubberAnchors.h"
#include "Diagnostics/Scrubber/Rules/ScrubberFastScan.h"
#include "Diagnostics/Scrubber/Rules/ScrubberRules.h"
#include "Diagnostics/Scrubber/Rules/ScrubberUrlSanitizer.h"

namespace qel {
namespace {

namespace U = DiagnosticsScrubberURLSanitizer;
namespace FS = DiagnosticsScrubberFastScan;

// The scan is taken from the very line that is passed on, so the two arguments always describe the
// same bytes. The prior count is a running total that apply adds its own hits to.
U::Result applied(const std::string& line, std::int64_t prior = 0) { return U::apply(line, FS::scanUTF8(line), prior); }

TEST(ScrubberUrlSanitizer, Lines) {
    // Near-identical rows mark the edges of a rule. The path /v1/users/42 keeps its v1 lead
    // because more follows it, while a lone /v1 is replaced whole. An account id of 32 hex digits
    // in mixed case goes, and one of 31 digits stays.
    const struct {
        const char* name;
        std::string input;
        std::string expected;
        // Hits from this line alone. An app URL counts its query and its fragment separately,
        // giving 2, whereas an ordinary URL counts once even when both host and path are replaced.
        std::int64_t hits;
    } cases[] = {
        {"nothing to do", "plain words here", "plain words here", 0},
        {"followed by a placeholder", "see https://x.example.com/a<REDACTED:jwt>", "see https://x.example.com/a<REDACTED:jwt>", 0},
        {"sentence dot stays outside", "go to https://x.example.com/a/b.", "go to https://<redacted-host>/<redacted-path>.", 1},
        {"app URL without query", "ai-app://renderer/apps/x", "ai-app://renderer/apps/x", 0},
        {"app URL with query", "ai-app://renderer/apps/x?id=3", "ai-app://renderer/apps/x?<redacted>", 1},
        {"app URL with query and fragment", "ai-app://renderer/a?q=1#f", "ai-app://renderer/a?<redacted>", 2},
        {"app URL with only a fragment", "ai-view://view/a#f", "ai-view://view/a", 1},
        {"app URL already redacted", "ai-app://renderer/a?<redacted>", "ai-app://renderer/a?<redacted>", 0},
        {"loopback stays", "http://127.0.0.1:8080/v1/chat", "http://127.0.0.1:8080/v1/chat", 0},
        {"loopback query", "http://127.0.0.1:8080/v1/chat?key=abc", "http://127.0.0.1:8080/v1/chat?<redacted>", 1},
        {"loopback user", "http://bob@localhost/x", "http://<redacted>@localhost/x", 1},
        {"API path keeps its lead", "https://api.other.example/v1/users/42", "https://<redacted-host>/v1/<redacted-path>", 1},
        {"lone lead segment", "https://other.example:99/v1", "https://<redacted-host>/<redacted-path>", 1},
        {"root path", "https://other.example/", "https://<redacted-host>/", 1},
        {"parse failure", "https://a%zz.example/x", "https://<redacted-url>", 1},
        {"parse failure is final", "https://<redacted-url>", "https://<redacted-url>", 0},
        {"log file keeps its path", "file:///Users/ann/Library/Logs/AI/shell.log",
         "file:///Users/<user>/Library/Logs/AI/shell.log", 1},
        {"document file", "file:///Users/ann/Documents/plan.pdf", "file:///Users/<user>/<redacted-file>", 1},
        {"allowed host keeps placeholder path", "https://api.github.com/repos/<user>/x?page=2",
         "https://api.github.com/repos/<user>/x?<redacted>", 1},
        {"product subdomain", "https://docs.tavimor.ai/guide#intro", "https://docs.tavimor.ai/guide#<redacted>", 1},
        {"design file", "https://www.figma.com/design/ABCDEFGHIJKLMNOP/Name", "https://figma.com/design/<redacted-figma-file>", 1},
        {"dashboard", "https://dash.cloudflare.com/abc/workers", "https://dash.cloudflare.com/<redacted-account-id>", 1},
        {"account id", "account_id: \"0123456789abcdef0123456789ABCDEF\"",
         "account_id: \"<redacted-account-id>\"", 1},
        {"31 digits stay", "account_id=0123456789abcdef0123456789abcde", "account_id=0123456789abcdef0123456789abcde", 0},
    };
    for (const auto& c : cases) {
        // Starting from 3 rather than 0 shows that earlier hits are carried along: a row with 1
        // hit must return 4, and an untouched line must return 3.
        const U::Result out = applied(c.input, 3);
        EXPECT_EQ(out.text, c.expected) << c.name;
        EXPECT_EQ(out.hits, c.hits + 3) << c.name;
    }
}

TEST(ScrubberUrlSanitizer, ScrubbingTwiceChangesNothingMore) {
    const DiagnosticsScrubber::EnvironmentAnchors none;
    // The first line pairs a URL that fails to parse with one carrying a user, query and fragment,
    // so both kinds of replacement must survive a second pass in the same line.
    for (const char* line : {"https://a%zz.example/x and http://u:p@h.example/p?q#f", "file:///etc/passwd",
                             "ai-app://renderer/x?y=1", "https://www.figma.com/api/mcp/asset/abc/def"}) {
        const auto once = DiagnosticsScrubberRules::scrubSingleLine(line, none, true);
        const auto twice = DiagnosticsScrubberRules::scrubSingleLine(once.text, none, true);
        EXPECT_EQ(twice.text, once.text) << line;
        // Equal text alone would not be enough: a placeholder replaced by itself would leave the
        // text unchanged yet still inflate the count.
        EXPECT_EQ(twice.hits, 0) << line;
    }
}

}  // namespace
}  // namespace qel
