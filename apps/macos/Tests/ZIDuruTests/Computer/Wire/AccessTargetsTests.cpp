// Access targets: the kind chooses the variant with its own text; each variant is strict.

#include <gtest/gtest.h>

#include <string>

#include "Computer/Wire/AccessTargets.h"
#include "Support/OutcomeLines.h"
#include "platform/json/Outcome.h"

namespace qel {
namespace {

using test_support::corrupted;
using test_support::ok;

// The expected text is the complete outcome, either the re-encoded value or the error with its
// path, so a changed message or path fails the case too.
struct AccessTargetCase {
    const char* name;
    std::string input;
    std::string expected;
};

// One test per case, so a failing input is named in the report.
class AccessTargetDecoding : public ::testing::TestWithParam<AccessTargetCase> {};

TEST_P(AccessTargetDecoding, DecodesOrFailsWithTheExactText) {
    const AccessTargetCase& c = GetParam();
    EXPECT_EQ(json::decodeOutcome<ComputerAccessTargetWire>(c.input), c.expected) << c.input;
}

// Tells a count of scalars from a count of bytes: 255 of these take 510 bytes and must still pass
// the limit of 255.
std::string twoByteScalars(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "\xC3\xA9";  // one scalar, two bytes
    return s;
}

// The kind is judged first, so an unknown kind fails with an empty path even beside an undeclared
// member. Undeclared members come before missing ones: a website target with website in place of
// url is refused for the extra member. The long url has 8 scalars of scheme and 2041 letters, one
// more than the 2048 allowed. The first case puts application before kind but gets kind first, so
// output order does not follow the input. Case names become test names: letters, digits and
// underscores, without repeats.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccessTargetDecoding,
    ::testing::Values(
        AccessTargetCase{"application", R"({"application":"Notes","kind":"application"})",
             ok(R"({"kind":"application","application":"Notes"})")},
        AccessTargetCase{"application_255_scalars", R"({"kind":"application","application":")" + twoByteScalars(255) + R"("})",
             ok(R"({"kind":"application","application":")" + twoByteScalars(255) + R"("})")},
        AccessTargetCase{"application_256_scalars", R"({"kind":"application","application":")" + twoByteScalars(256) + R"("})",
             corrupted(R"(["application"])", "application must have 1 to 255 characters.")},
        AccessTargetCase{"application_empty", R"({"kind":"application","application":""})",
             corrupted(R"(["application"])", "application must have 1 to 255 characters.")},
        AccessTargetCase{"application_with_url", R"({"kind":"application","application":"Notes","url":"https://a"})",
             corrupted(R"(["url"])", "Unexpected member url.")},
        AccessTargetCase{"website", R"({"kind":"website","url":"https://example.com/a"})",
             ok(R"({"kind":"website","url":"https://example.com/a"})")},
        AccessTargetCase{"website_ftp", R"({"kind":"website","url":"ftp://example.com"})",
             corrupted(R"(["url"])", "url must match ^https?://.")},
        AccessTargetCase{"website_capital_scheme", R"({"kind":"website","url":"HTTPS://example.com"})",
             corrupted(R"(["url"])", "url must match ^https?://.")},
        AccessTargetCase{"website_2049_scalars", R"({"kind":"website","url":"https://)" + std::string(2041, 'a') + R"("})",
             corrupted(R"(["url"])", "url must have 1 to 2048 characters.")},
        AccessTargetCase{"website_with_application", R"({"kind":"website","url":"https://a","application":"x"})",
             corrupted(R"(["application"])", "Unexpected member application.")},
        AccessTargetCase{"website_named_website", R"({"kind":"website","website":"https://a"})",
             corrupted(R"(["website"])", "Unexpected member website.")},
        AccessTargetCase{"kind_capital", R"({"kind":"Website","url":"https://a"})", corrupted("[]", "Unknown access target.")},
        AccessTargetCase{"kind_unknown_beats_undeclared", R"({"kind":"file","path":"/a"})", corrupted("[]", "Unknown access target.")},
        AccessTargetCase{"kind_missing", R"({"url":"https://a"})",
             R"({"ok":false,"kind":"keyNotFound","path":[],"message":"No value associated with key \"kind\"."})"},
        AccessTargetCase{"kind_not_text", R"({"kind":true})",
             R"({"ok":false,"kind":"typeMismatch","path":["kind"],"message":"Expected to decode String but found a boolean instead."})"}),
    [](const ::testing::TestParamInfo<AccessTargetCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qel
