// Target bindings: the kind read first, the page rule before the other browser members, the origin rule
// with its grapheme count, and the properties shared by both variants.

#include <gtest/gtest.h>

#include <string>

#include "Computer/Wire/WireTestSupport.h"
#include "Computer/Wire/AccessTargets.h"
#include "Computer/Wire/TargetBindings.h"
#include "Support/OutcomeLines.h"
#include "platform/json/Outcome.h"

namespace qel {
namespace {

using test_support::corrupted;
using test_support::ok;

// Checks the decoding of target bindings and of the open-access request that wraps one, down to
// the exact failure text. Small builders assemble JSON for a valid browser or native binding, and
// the table rows bend one part of it. Each row compares a one-line outcome: the re-encoded value
// on success, or the error kind, path and message on failure. Since a decode reports a single
// failure, rows with several faults also pin the order in which the rules run. This constant is a
// hash of the accepted form, 64 lower-case hex digits.
const std::string kHash(64, 'a');

// Arguments are pasted in as raw JSON without escaping. The origins and page rule must be complete
// JSON values, and extra members must begin with a comma because they land just before the closing
// brace. The members stand in the order the encoder writes them, so a valid text can serve as both
// input and expected output.
std::string browser(const std::string& origins = R"(["https://docs.example.com"])", const std::string& more = "",
                    const std::string& pageRule = R"({"urlPrefix":"https://docs.example.com/"})") {
    return R"({"bindingId":"b1","revision":1,"hash":")" + kHash +
           R"(","kind":"browser","label":"Docs","profileId":"work","allowedOrigins":)" + origins +
           R"(,"startUrl":"https://docs.example.com/start","pageRule":)" + pageRule + more + "}";
}
// The revision is the largest signed 64-bit integer, so each successful native row also shows that
// the upper bound is accepted and written back without loss. Extra members need a leading comma
// here too.
std::string native(const std::string& more = "", const std::string& label = "Notes") {
    return R"({"bindingId":"n1","revision":9223372036854775807,"hash":")" + kHash + R"(","kind":"native","label":")" +
           label + R"(","bundleId":"com.example.Notes","appName":"Notes","appPath":"/System/Applications/Notes.app")" +
           more + "}";
}

// A JSON array of the given texts.
std::string list(const std::vector<std::string>& items) {
    // Items are quoted but not escaped, so they must not contain quotes or backslashes meant
    // literally. Every item after the first brings its own comma: a and b give ["a","b"], and no
    // items give [].
    std::string s = "[";
    for (std::size_t i = 0; i < items.size(); ++i) s += (i ? ",\"" : "\"") + items[i] + "\"";
    return s + "]";
}

using wire_test::repeated;

// The expected text is a whole outcome line. Helpers build it for success and for corrupted data,
// while missing keys, wrong types and nulls are spelled out in the rows because their error kind
// differs.
struct BindingCase {
    const char* name;
    std::string input;
    std::string expected;
};

// Several rows hold only the first few members. They work because decoding stops at the first
// failure: with revision 0 the error is about the revision, and the absent hash is never reached.
// Changing the order in which members are read would change these expected texts.
class TargetBindingDecoding : public ::testing::TestWithParam<BindingCase> {};

// The input is printed on a mismatch, since the outcome line alone does not show which JSON
// produced it.
TEST_P(TargetBindingDecoding, DecodesOrFailsWithTheExactText) {
    const BindingCase& c = GetParam();
    EXPECT_EQ(json::decodeOutcome<TargetBindingWire>(c.input), c.expected) << c.input;
}

// The number in each host keeps the origins distinct. With repeated items, the 21-item row could
// fail on the repeat rule instead of the count limit it is meant to reach.
std::vector<std::string> origins(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("https://h" + std::to_string(i) + ".example.com");
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TargetBindingDecoding,
    ::testing::Values(
        BindingCase{"browser_reencodes_in_key_order", browser(), ok(browser())},
        BindingCase{"native_reencodes", native(R"(,"teamId":"ABCDE12345")"), ok(native(R"(,"teamId":"ABCDE12345")"))},
        BindingCase{"browser_with_bundle_id", browser(R"(["https://a"])", R"(,"bundleId":"x")"),
             corrupted(R"(["bundleId"])", "Unexpected member bundleId.")},
        BindingCase{"browser_with_top_level_prefix", browser(R"(["https://a"])", R"(,"urlPrefix":"https://a/")"),
             corrupted(R"(["urlPrefix"])", "Unexpected member urlPrefix.")},
        BindingCase{"native_with_page_rule", native(R"(,"pageRule":{})"), corrupted(R"(["pageRule"])", "Unexpected member pageRule.")},
        BindingCase{"kind_capital_read_first", R"({"kind":"Native","extra":1})",
             corrupted(R"(["kind"])", "Cannot initialize ComputerTargetKind from invalid String value Native")},
        BindingCase{"kind_missing", R"({"bindingId":"b"})",
             R"({"ok":false,"kind":"keyNotFound","path":[],"message":"No value associated with key \"kind\"."})"},
        BindingCase{"page_rule_before_binding_id",
             R"({"kind":"browser","bindingId":"b 1","revision":1,"hash":")" + kHash +
                 R"(","label":"L","profileId":"p","allowedOrigins":["https://a"],"startUrl":"https://a","pageRule":{"urlPrefix":"ftp://a"}})",
             corrupted(R"(["pageRule","urlPrefix"])", "urlPrefix must match ^https?://.")},
        BindingCase{"page_rule_second_member", browser(R"(["https://a"])", "", R"({"urlPrefix":"https://a/","exact":true})"),
             corrupted(R"(["pageRule","exact"])", "Unexpected member exact.")},
        BindingCase{"page_rule_missing", R"({"kind":"browser","bindingId":"b"})",
             R"({"ok":false,"kind":"keyNotFound","path":[],"message":"No value associated with key \"pageRule\"."})"},
        BindingCase{"page_rule_not_object", browser(R"(["https://a"])", "", R"("https://a/")"),
             R"({"ok":false,"kind":"typeMismatch","path":["pageRule"],"message":"Expected to decode Dictionary but found a string instead."})"},
        BindingCase{"label_120", native("", std::string(120, 'l')), ok(native("", std::string(120, 'l')))},
        BindingCase{"label_121", native("", std::string(121, 'l')), corrupted(R"(["label"])", "label must have 1 to 120 characters.")},
        BindingCase{"label_empty", native("", ""), corrupted(R"(["label"])", "label must have 1 to 120 characters.")},
        BindingCase{"label_emoji_with_modifier_counts_two", native("", repeated("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 60) + "x"),
             corrupted(R"(["label"])", "label must have 1 to 120 characters.")},
        BindingCase{"revision_zero", R"({"kind":"native","bindingId":"n","revision":0})",
             corrupted(R"(["revision"])", "revision must be 1 to 9223372036854775807.")},
        BindingCase{"hash_upper_case", R"({"kind":"native","bindingId":"n","revision":1,"hash":")" + std::string(63, 'a') + R"(A"})",
             corrupted(R"(["hash"])", "hash must match ^[0-9a-f]{64}$.")},
        BindingCase{"hash_63", R"({"kind":"native","bindingId":"n","revision":1,"hash":")" + std::string(63, 'a') + R"("})",
             corrupted(R"(["hash"])", "hash must match ^[0-9a-f]{64}$.")},
        BindingCase{"hash_65", R"({"kind":"native","bindingId":"n","revision":1,"hash":")" + std::string(65, 'a') + R"("})",
             corrupted(R"(["hash"])", "hash must match ^[0-9a-f]{64}$.")},
        BindingCase{"origins_empty", browser("[]"), corrupted(R"(["allowedOrigins"])", "allowedOrigins must have 1 to 20 items.")},
        BindingCase{"origins_21", browser(list(origins(21))), corrupted(R"(["allowedOrigins"])", "allowedOrigins must have 1 to 20 items.")},
        BindingCase{"origins_20", browser(list(origins(20))), ok(browser(list(origins(20))))},
        BindingCase{"origins_repeat_before_form", browser(R"(["ftp://a","ftp://a"])"),
             corrupted(R"(["allowedOrigins"])", "allowedOrigins must not repeat items.")},
        BindingCase{"origin_port_is_no_repeat", browser(R"(["https://a","https://a:443"])"), ok(browser(R"(["https://a","https://a:443"])"))},
        BindingCase{"origin_trailing_slash", browser(R"(["https://a","https://b/"])"), corrupted(R"(["allowedOrigins"])", "allowedOrigins has https://b/.")},
        BindingCase{"origin_path", browser(R"(["https://a/x"])"), corrupted(R"(["allowedOrigins"])", "allowedOrigins has https://a/x.")},
        BindingCase{"origin_query", browser(R"(["https://a?x"])"), corrupted(R"(["allowedOrigins"])", "allowedOrigins has https://a?x.")},
        BindingCase{"origin_fragment", browser(R"(["https://a#x"])"), corrupted(R"(["allowedOrigins"])", "allowedOrigins has https://a#x.")},
        BindingCase{"origin_space", browser(R"(["https://a b"])"), corrupted(R"(["allowedOrigins"])", "allowedOrigins has https://a b.")},
        BindingCase{"origin_upper_scheme", browser(R"(["HTTPS://a"])"), corrupted(R"(["allowedOrigins"])", "allowedOrigins has HTTPS://a.")},
        BindingCase{"origin_other_scheme", browser(R"(["wss://a"])"), corrupted(R"(["allowedOrigins"])", "allowedOrigins has wss://a.")},
        BindingCase{"origin_empty", browser(R"([""])"), corrupted(R"(["allowedOrigins"])", "allowedOrigins has .")},
        BindingCase{"origin_final_line_feed_kept", browser(R"(["https://a\n"])"), ok(browser(R"(["https://a\n"])"))},
        BindingCase{"origin_inner_line_feed", browser(R"(["https://a\nb"])"),
             corrupted(R"(["allowedOrigins"])", "allowedOrigins has https://a\\nb.")},
        BindingCase{"hash_final_line_feed", native("", "N").replace(native("", "N").find(kHash), 64, kHash + "\\n"),
             ok(native("", "N").replace(native("", "N").find(kHash), 64, kHash + "\\n"))},
        BindingCase{"app_path_slash", native().replace(native().find("/System/Applications/Notes.app"), 30, "/"),
             corrupted(R"(["appPath"])", "appPath must have 2 to 4096 characters.")},
        BindingCase{"app_path_relative", native().replace(native().find("/System/Applications/Notes.app"), 30, "Notes.app"),
             corrupted(R"(["appPath"])", "appPath must match ^/.")},
        BindingCase{"team_empty", native(R"(,"teamId":"")"), corrupted(R"(["teamId"])", "teamId must have 1 to 32 characters.")},
        BindingCase{"team_null", native(R"(,"teamId":null)"),
             R"({"ok":false,"kind":"valueNotFound","path":["teamId"],"message":"Expected String value but found null instead."})"},
        BindingCase{"bundle_id_256", native().replace(native().find("com.example.Notes"), 15, std::string(256, 'b')),
             corrupted(R"(["bundleId"])", "bundleId must have 1 to 255 characters.")}),
    [](const ::testing::TestParamInfo<BindingCase>& info) { return std::string(info.param.name); });

// Origins are measured differently from labels, which count scalars. The scheme and slashes take 8
// characters and the 504 accented letters bring the total to exactly 512, which is accepted.
// Counted in scalars the same text would be 1016 long.
TEST(TargetBindingOrigins, CountUserPerceivedCharacters) {
    // Each "e" + combining accent is one character but two scalars.
    const std::string host512 = "https://" + repeated("e\xCC\x81", 504);
    // One more accented letter makes 513, just over the limit. The failure quotes the whole origin
    // without shortening it.
    const std::string host513 = "https://" + repeated("e\xCC\x81", 505);
    EXPECT_EQ(json::decodeOutcome<TargetBindingWire>(browser(list({host512}))), ok(browser(list({host512}))));
    EXPECT_EQ(json::decodeOutcome<TargetBindingWire>(browser(list({host513}))),
              corrupted(R"(["allowedOrigins"])", "allowedOrigins has " + host513 + "."));
}

// Reads the shared members through the accessors on the wrapper, which work for either variant,
// and the variant's own members through std::get.
TEST(TargetBindingProperties, SharedMembersAndKind) {
    const auto b = json::decode<TargetBindingWire>(browser());
    const auto n = json::decode<TargetBindingWire>(native());
    EXPECT_EQ(b.kind(), ComputerTargetKind::browser);
    EXPECT_EQ(n.kind(), ComputerTargetKind::native);
    EXPECT_EQ(b.bindingId(), "b1");
    // The full 64-bit value must arrive exactly; a detour through a double would round it.
    EXPECT_EQ(n.revision(), json::kMaxInt);
    EXPECT_EQ(b.label(), "Docs");
    // std::get throws if the value holds the other variant, so this line also depends on the kind
    // having selected Browser.
    EXPECT_EQ(std::get<TargetBindingWire::Browser>(b.value).pageRule.urlPrefix, "https://docs.example.com/");
    EXPECT_FALSE(std::get<TargetBindingWire::Native>(n.value).teamId.has_value());
    EXPECT_NE(b, n);
    EXPECT_EQ(n, json::decode<TargetBindingWire>(native()));
    // One optional member that is present on one side only is enough to make two bindings unequal.
    EXPECT_NE(n, json::decode<TargetBindingWire>(native(R"(,"teamId":"T")")));
}

// Same shape as the binding rows, but the input is the outer request, so failures inside the
// binding carry "binding" as the first part of their path.
struct OpenCase {
    const char* name;
    std::string input;
    std::string expected;
};

class OpenAccessDecoding : public ::testing::TestWithParam<OpenCase> {};

// Decodes the outer request type, which in turn decodes the binding nested in it.
TEST_P(OpenAccessDecoding, DecodesOrFailsWithTheExactText) {
    const OpenCase& c = GetParam();
    EXPECT_EQ(json::decodeOutcome<OpenComputerAccessWire>(c.input), c.expected) << c.input;
}

// The kind member of the request is accepted on input but not written back, and the output puts
// the binding before the flag whatever the input order was. Unexpected outer members are reported
// before the binding is read, so "label" wins over the invalid kind "nope". The binding is read
// before the flag, so an empty bindingId wins over a missing "persistent". The flag must be a JSON
// boolean; the text "yes" is a type mismatch.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenAccessDecoding,
    ::testing::Values(
        OpenCase{"with_operation_kind", R"({"kind":"openAccess","persistent":true,"binding":)" + native() + "}",
                 ok(R"({"binding":)" + native() + R"(,"persistent":true})")},
        OpenCase{"extra_member_before_binding", R"({"label":"x","binding":{"kind":"nope"},"persistent":true})",
                 corrupted(R"(["label"])", "Unexpected member label.")},
        OpenCase{"binding_failure_inside", R"({"binding":)" + native(R"(,"x":1)") + R"(,"persistent":true})",
                 corrupted(R"(["binding","x"])", "Unexpected member x.")},
        OpenCase{"binding_before_missing_flag", R"({"binding":{"kind":"native","bindingId":""}})",
                 corrupted(R"(["binding","bindingId"])", "bindingId must have 1 to 128 characters.")},
        OpenCase{"flag_missing", R"({"binding":)" + native() + "}",
                 R"({"ok":false,"kind":"keyNotFound","path":[],"message":"No value associated with key \"persistent\"."})"},
        OpenCase{"flag_as_text", R"({"binding":)" + native() + R"(,"persistent":"yes"})",
                 R"({"ok":false,"kind":"typeMismatch","path":["persistent"],"message":"Expected to decode Bool but found a string instead."})"}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qel
