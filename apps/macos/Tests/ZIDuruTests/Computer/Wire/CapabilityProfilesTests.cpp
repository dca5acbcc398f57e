// Capability profiles and target capabilities: strict decoding with the rule texts, and builders whose
// records always read back.

#include <gtest/gtest.h>

#include <string>

#include "Computer/Wire/WireTestSupport.h"
#include "Computer/Wire/CapabilityProfiles.h"
#include "Computer/Wire/ComputerWireCoding.h"
#include "Support/OutcomeLines.h"
#include "platform/json/Outcome.h"

namespace qel {
namespace {

using test_support::corrupted;
using test_support::ok;

// Checks capability records from two directions. The parameterized cases feed JSON text to the
// strict decoders and compare the whole outcome, either the re-encoded record or the error with
// its path and message. The builder tests start from oversized or repetitive values, check what is
// kept, and decode the encoded result again to show that builder and decoder agree on the limits.
// Most profile cases are this one valid document with a single member swapped by profileWith, so
// the document must itself stay valid and in the order the encoder writes.
const std::string kProfile =
    R"({"engine":"qel","engineVersion":"1.2.0","os":"macOS 15.1","arch":"x86_64","targetKinds":["native"],)"
    R"("actions":["click","type"],"effects":["invoke","input"],"delivery":["background","foreground"],)"
    R"("affectsSystemInput":false,"qualification":"qualified","evidence":"probe passed"})";

// The profile with one member's value replaced (the member must be in kProfile).
std::string profileWith(const std::string& member, const std::string& value) {
    std::string doc = kProfile;
    // The quotes and the colon belong to the key, so "engine" cannot match the start of
    // "engineVersion".
    const std::string key = "\"" + member + "\":";
    // The offset just past the colon, where the value starts. With a name that is not in the
    // document, find returns npos and the sum wraps round to a small offset, which is why the
    // member has to exist.
    const auto start = doc.find(key) + key.size();
    // Scans for the end of the value without parsing it. For actions the value is
    // ["click","type"]: its inner comma sits at depth 1 and is passed over, and the comma after
    // the bracket, at depth 0, ends the scan.
    std::size_t end = start;
    int depth = 0;
    bool inString = false;
    for (; end < doc.size(); ++end) {
        const char c = doc[end];
        if (inString) {
            // Steps over the escaped character too, so an escaped quote does not end the string.
            if (c == '\\') ++end;
            else if (c == '"') inString = false;
        } else if (c == '"') inString = true;
        else if (c == '[') ++depth;
        else if (c == ']') --depth;
        else if ((c == ',' || c == '}') && depth == 0) break;
    }
    // The new value goes in as raw JSON, so callers supply their own quotes or brackets.
    return doc.replace(start, end - start, value);
}

using wire_test::repeated;

struct ProfileCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* name;
    // Picks the decoder: true reads the input as a CapabilityProfileWire, false as a
    // TargetCapabilityWire.
    bool profile;
    std::string input;
    std::string expected;
};

// Needs no state of its own; it only ties the parameter type to the suite.
class CapabilityDecoding : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(CapabilityDecoding, DecodesOrFailsWithTheRuleText) {
    const ProfileCase& c = GetParam();
    const std::string out = c.profile ? json::decodeOutcome<CapabilityProfileWire>(c.input)
                                      : json::decodeOutcome<TargetCapabilityWire>(c.input);
    // Success and failure both come back as text, so one comparison covers the value, the error
    // kind, the path and the message.
    EXPECT_EQ(out, c.expected) << c.input;
}

// Several inputs break two rules at once to fix which is reported. Three equal targetKinds fail on
// length, not on repetition, and the unknown member notes is named ahead of the empty
// engineVersion. Text length counts Unicode scalars: 32 pairs of e and a combining accent make 64,
// and the x makes 65, one too many, though a reader sees 33 characters. Routes may be absent or
// empty, and each form is written back as it came, but null is refused. Successful outcomes are in
// declaration order, whatever order the input had.
INSTANTIATE_TEST_SUITE_P(
    Cases, CapabilityDecoding,
    ::testing::Values(
        ProfileCase{"profile_reencodes", true, kProfile, ok(kProfile)},
        ProfileCase{"arch_x8664_case_name_refused", true, profileWith("arch", R"("x8664")"),
             corrupted(R"(["arch"])", "Cannot initialize Arch from invalid String value x8664")},
        ProfileCase{"engine_version_64", true, profileWith("engineVersion", "\"" + std::string(64, 'v') + "\""),
             ok(profileWith("engineVersion", "\"" + std::string(64, 'v') + "\""))},
        ProfileCase{"engine_version_65", true, profileWith("engineVersion", "\"" + std::string(65, 'v') + "\""),
             corrupted(R"(["engineVersion"])", "engineVersion must have 1 to 64 characters.")},
        ProfileCase{"engine_version_empty", true, profileWith("engineVersion", R"("")"),
             corrupted(R"(["engineVersion"])", "engineVersion must have 1 to 64 characters.")},
        ProfileCase{"combining_accent_counts_two", true,
             profileWith("os", "\"" + repeated("e\xCC\x81", 32) + "x\""),
             corrupted(R"(["os"])", "os must have 1 to 64 characters.")},
        ProfileCase{"target_kinds_repeat", true, profileWith("targetKinds", R"(["native","native"])"),
             corrupted(R"(["targetKinds"])", "targetKinds must not repeat items.")},
        ProfileCase{"target_kinds_empty", true, profileWith("targetKinds", "[]"),
             corrupted(R"(["targetKinds"])", "targetKinds must have 1 to 2 items.")},
        ProfileCase{"long_and_repetitive_reports_length", true, profileWith("targetKinds", R"(["native","native","native"])"),
             corrupted(R"(["targetKinds"])", "targetKinds must have 1 to 2 items.")},
        ProfileCase{"actions_seventeen", true, profileWith("actions", "[" + repeated(R"("click",)", 16) + R"("type"])"),
             corrupted(R"(["actions"])", "actions must have 0 to 16 items.")},
        ProfileCase{"effects_repeat", true, profileWith("effects", R"(["read","read"])"),
             corrupted(R"(["effects"])", "effects must not repeat items.")},
        ProfileCase{"profile_delivery_empty", true, profileWith("delivery", "[]"),
             corrupted(R"(["delivery"])", "delivery must have 1 to 2 items.")},
        ProfileCase{"evidence_empty", true, profileWith("evidence", R"("")"), ok(profileWith("evidence", R"("")"))},
        ProfileCase{"evidence_501", true, profileWith("evidence", "\"" + std::string(501, 'e') + "\""),
             corrupted(R"(["evidence"])", "evidence must have 0 to 500 characters.")},
        ProfileCase{"undeclared_member_first", true, "{\"notes\":1," + profileWith("engineVersion", R"("")").substr(1),
             corrupted(R"(["notes"])", "Unexpected member notes.")},
        ProfileCase{"profile_missing_evidence", true, R"({"engine":"qel"})",
             R"({"ok":false,"kind":"keyNotFound","path":[],"message":"No value associated with key \"engineVersion\"."})"},
        ProfileCase{"capability_without_routes", false, R"({"action":"click","locate":["element"],"delivery":[],"verified":true})",
             ok(R"({"action":"click","locate":["element"],"delivery":[],"verified":true})")},
        ProfileCase{"capability_empty_routes", false,
             R"({"verified":false,"routes":[],"delivery":["background"],"locate":[],"action":"type"})",
             ok(R"({"action":"type","locate":[],"delivery":["background"],"routes":[],"verified":false})")},
        ProfileCase{"capability_null_routes", false, R"({"action":"click","locate":[],"delivery":[],"routes":null,"verified":true})",
             R"({"ok":false,"kind":"valueNotFound","path":["routes"],"message":"Expected Array value but found null instead."})"},
        ProfileCase{"capability_routes_repeat", false,
             R"({"action":"click","locate":[],"delivery":[],"routes":["events","events"],"verified":true})",
             corrupted(R"(["routes"])", "routes must not repeat items.")},
        ProfileCase{"capability_routes_seven", false,
             R"({"action":"click","locate":[],"delivery":[],"routes":["cdp","cdp","cdp","cdp","cdp","cdp","cdp"],"verified":true})",
             corrupted(R"(["routes"])", "routes must have 0 to 6 items.")},
        ProfileCase{"capability_locate_repeat", false,
             R"({"action":"click","locate":["element","element","semantic"],"delivery":[],"verified":true})",
             corrupted(R"(["locate"])", "locate must not repeat items.")},
        ProfileCase{"capability_locate_four", false,
             R"({"action":"click","locate":["element","semantic","image","image"],"delivery":[],"verified":true})",
             corrupted(R"(["locate"])", "locate must have 0 to 3 items.")},
        ProfileCase{"capability_delivery_repeat", false,
             R"({"action":"click","locate":[],"delivery":["foreground","foreground"],"verified":true})",
             corrupted(R"(["delivery"])", "delivery must not repeat items.")},
        ProfileCase{"capability_unknown_step", false, R"({"action":"hover","locate":[],"delivery":[],"verified":true})",
             corrupted(R"(["action"])", "Cannot initialize ComputerStepKind from invalid String value hover")},
        ProfileCase{"capability_undeclared", false, R"({"action":"click","locate":[],"delivery":[],"verified":true,"score":1})",
             corrupted(R"(["score"])", "Unexpected member score.")}),
    [](const ::testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.name); });

using Arch = CapabilityProfileWire::Arch;
using Qualification = CapabilityProfileWire::Qualification;
using Locate = TargetCapabilityWire::Locate;
using Route = TargetCapabilityWire::Route;

// Oversized input is shortened here instead of refused. The texts shrink from 70 to 64 and from
// 600 to 500 characters, and the lists lose their repeats while keeping the order of first
// appearance.
TEST(CapabilityProfileBuilder, ClipsTextsAndLists) {
    auto p = CapabilityProfileWire::make(
        ComputerEngineID::playwright, std::string(70, 'v'), repeated("\xC3\xA9", 70), Arch::arm64,
        {ComputerTargetKind::browser, ComputerTargetKind::browser, ComputerTargetKind::native},
        std::vector<ComputerStepKind>(20, ComputerStepKind::click),
        {ComputerEffect::read, ComputerEffect::invoke, ComputerEffect::read},
        {ComputerDelivery::foreground, ComputerDelivery::foreground}, true, Qualification::unqualified,
        std::string(600, 'e'));
    // Stops the test on an empty optional, since the lines below dereference it.
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->engineVersion, std::string(64, 'v'));
    // The limit counts characters, not bytes: each one here takes two bytes, so the kept text is
    // 128 bytes long.
    EXPECT_EQ(p->os, repeated("\xC3\xA9", 64));
    EXPECT_EQ(p->evidence.size(), 500u);
    // Shows that repeats go before the list is cut to two items. Cutting first would keep browser
    // twice and lose native.
    EXPECT_EQ(p->targetKinds, (std::vector{ComputerTargetKind::browser, ComputerTargetKind::native}));
    // Twenty equal steps exceed the limit of 16 but come down to one once the repeats are gone.
    EXPECT_EQ(p->actions, std::vector{ComputerStepKind::click});
    EXPECT_EQ(p->effects, (std::vector{ComputerEffect::read, ComputerEffect::invoke}));
    EXPECT_EQ(p->delivery, std::vector{ComputerDelivery::foreground});
    // What the builder gives, its decoder takes.
    EXPECT_EQ(json::decode<CapabilityProfileWire>(ComputerWireCoding::encode(*p)), *p);
}

// Clipping can only remove, so it cannot help where at least one character or item is required.
// Empty version, system, target kinds or delivery therefore give no record.
TEST(CapabilityProfileBuilder, RefusesWhatClippingCannotMend) {
    // Exposes just the four arguments that can cause a refusal. The empty actions, effects and
    // evidence passed inside are allowed.
    const auto build = [](std::string_view version, std::string_view os, std::vector<ComputerTargetKind> kinds,
                          std::vector<ComputerDelivery> delivery) {
        return CapabilityProfileWire::make(ComputerEngineID::qel, version, os, Arch::x8664, std::move(kinds), {}, {},
                                           std::move(delivery), false, Qualification::qualified, "");
    };
    const std::vector<ComputerTargetKind> native{ComputerTargetKind::native};
    const std::vector<ComputerDelivery> background{ComputerDelivery::background};
    // The control case: all four arguments are acceptable, so each refusal below comes from the
    // one argument that was emptied.
    EXPECT_TRUE(build("1", "macOS", native, background).has_value());
    EXPECT_FALSE(build("", "macOS", native, background).has_value());
    EXPECT_FALSE(build("1", "", native, background).has_value());
    EXPECT_FALSE(build("1", "macOS", {}, background).has_value());
    EXPECT_FALSE(build("1", "macOS", native, {}).has_value());
}

// This builder is a plain constructor with no empty result, unlike the profile's make: a target
// capability may have empty lists, so dropping and cutting always leave something the decoder
// takes.
TEST(TargetCapabilityBuilder, DropsRepeatsThenCuts) {
    const TargetCapabilityWire c(ComputerStepKind::click, {Locate::element, Locate::element, Locate::semantic, Locate::image},
                                 {ComputerDelivery::background, ComputerDelivery::background, ComputerDelivery::foreground},
                                 true, std::vector{Route::events, Route::events, Route::menu});
    // Four items against a limit of three. Dropping the second element first leaves room for
    // image; cutting first would have lost it.
    EXPECT_EQ(c.locate, (std::vector{Locate::element, Locate::semantic, Locate::image}));
    EXPECT_EQ(c.delivery, (std::vector{ComputerDelivery::background, ComputerDelivery::foreground}));
    EXPECT_EQ(c.routes, (std::vector{Route::events, Route::menu}));
    EXPECT_EQ(json::decode<TargetCapabilityWire>(ComputerWireCoding::encode(c)), c);

    // Leaving out the last argument means that no routes were given, so the key is missing from
    // the text.
    const TargetCapabilityWire none(ComputerStepKind::key, {}, {}, false);
    EXPECT_FALSE(none.routes.has_value());
    EXPECT_EQ(ComputerWireCoding::encode(none), R"({"action":"key","delivery":[],"locate":[],"verified":false})");
    // An empty list is a statement of its own: it is written as [] and compares unequal to the
    // record without routes, so the two must not be merged.
    const TargetCapabilityWire empty(ComputerStepKind::key, {}, {}, false, std::vector<Route>{});
    EXPECT_EQ(ComputerWireCoding::encode(empty), R"({"action":"key","delivery":[],"locate":[],"routes":[],"verified":false})");
    EXPECT_NE(none, empty);
}

}  // namespace
}  // namespace qel
