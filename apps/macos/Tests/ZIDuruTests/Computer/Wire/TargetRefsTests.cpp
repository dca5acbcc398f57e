// Target references: strict decoding of the reference and its parts, the canonical text, and a builder
// whose references always read back.

#include <gtest/gtest.h>

#include <string>

#include "Computer/Wire/ComputerWireCoding.h"
#include "Computer/Wire/TargetRefs.h"
#include "Support/OutcomeLines.h"
#include "platform/json/Outcome.h"

namespace qel {
namespace {

using test_support::corrupted;
using test_support::ok;

// Checks target references from two sides: strict decoding of JSON texts, and a builder that trims
// or refuses its arguments so that what it returns can be decoded again. The decoding table
// extends one valid set of leading members with optional browser, native and capability parts and
// compares exact outcome lines. The builder tests then cover clipping, refusal and the canonical
// encoding, in which absent parts are left out. This constant holds the required members without
// braces, so that more can be appended.
const std::string kHead =
    R"("id":"t.1:a","bindingId":"b_1","bindingRevision":2,"hostGeneration":3,"engine":"qel","engineGeneration":4)";
// The extra text must start with a comma, because it follows the last required member directly.
// With no argument the result is the smallest valid reference.
std::string refText(const std::string& more = "") { return "{" + kHead + more + "}"; }
const std::string kCapability = R"({"action":"click","locate":["element"],"delivery":["background"],"verified":true})";
// Returns a member ready for refText, with its leading comma. The items are identical copies,
// which the list allows: only the count matters to the 16 and 17 rows.
std::string capabilities(int n) {
    std::string s = ",\"capabilities\":[";
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + kCapability;
    return s + "]";
}

// The expected outcome line holds either the re-encoded reference or the error with its path, so a
// row also checks where a failure is reported.
struct RefCase {
    const char* name;
    std::string input;
    std::string expected;
};

class TargetRefDecoding : public ::testing::TestWithParam<RefCase> {};

// Compares whole lines, so a change in wording, path or member order fails the row even if the
// text is still accepted or refused as before.
TEST_P(TargetRefDecoding, DecodesOrFailsWithTheRuleText) {
    const RefCase& c = GetParam();
    EXPECT_EQ(json::decodeOutcome<TargetRefWire>(c.input), c.expected) << c.input;
}

// The lower bounds differ: pid and the host and engine generations start at 1, while windowId and
// navigationGeneration may be 0. The id may contain dots and colons, but bindingId may not. Input
// order is free: the row with both parts gives native first, and the output has browser first.
// Null is refused for an optional part rather than read as absent. Failures in a list carry the
// item's index in the path, as in capabilities, 0, verified, where the number 1 is not taken for
// true.
INSTANTIATE_TEST_SUITE_P(
    Cases, TargetRefDecoding,
    ::testing::Values(
        RefCase{"neither_part", refText(), ok(refText())},
        RefCase{"both_parts", refText(R"(,"native":{"processStart":"1700000000.5","pid":42,"windowId":0},"browser":{"profileId":"p","contextId":"c:1","pageId":"p.2","navigationGeneration":0})"),
             ok(refText(R"(,"browser":{"profileId":"p","contextId":"c:1","pageId":"p.2","navigationGeneration":0},"native":{"pid":42,"processStart":"1700000000.5","windowId":0})"))},
        RefCase{"extra_member", refText(R"(,"url":"x")"), corrupted(R"(["url"])", "Unexpected member url.")},
        RefCase{"browser_with_pid", refText(R"(,"browser":{"profileId":"p","contextId":"c","pageId":"p","navigationGeneration":0,"pid":1})"),
             corrupted(R"(["browser","pid"])", "Unexpected member pid.")},
        RefCase{"pid_zero", refText(R"(,"native":{"pid":0,"processStart":"s"})"),
             corrupted(R"(["native","pid"])", "pid must be 1 to 9223372036854775807.")},
        RefCase{"host_generation_zero", R"({"id":"t","bindingId":"b","bindingRevision":1,"hostGeneration":0,"engine":"qel","engineGeneration":1})",
             corrupted(R"(["hostGeneration"])", "hostGeneration must be 1 to 9223372036854775807.")},
        RefCase{"engine_generation_zero", R"({"id":"t","bindingId":"b","bindingRevision":1,"hostGeneration":1,"engine":"qel","engineGeneration":0})",
             corrupted(R"(["engineGeneration"])", "engineGeneration must be 1 to 9223372036854775807.")},
        RefCase{"binding_id_with_dot", R"({"id":"t","bindingId":"b.1","bindingRevision":1,"hostGeneration":1,"engine":"qel","engineGeneration":1})",
             corrupted(R"(["bindingId"])", "bindingId must match ^[a-zA-Z0-9_-]+$.")},
        RefCase{"id_257", R"({"id":")" + std::string(257, 'i') + R"(","bindingId":"b","bindingRevision":1,"hostGeneration":1,"engine":"qel","engineGeneration":1})",
             corrupted(R"(["id"])", "id must have 1 to 256 characters.")},
        RefCase{"engine_unknown", R"({"id":"t","bindingId":"b","bindingRevision":1,"hostGeneration":1,"engine":"chrome","engineGeneration":1})",
             corrupted(R"(["engine"])", "Cannot initialize ComputerEngineID from invalid String value chrome")},
        RefCase{"process_start_64", refText(R"(,"native":{"pid":1,"processStart":")" + std::string(64, 's') + "\"}"),
             ok(refText(R"(,"native":{"pid":1,"processStart":")" + std::string(64, 's') + "\"}"))},
        RefCase{"process_start_65", refText(R"(,"native":{"pid":1,"processStart":")" + std::string(65, 's') + "\"}"),
             corrupted(R"(["native","processStart"])", "processStart must have 1 to 64 characters.")},
        RefCase{"process_start_empty", refText(R"(,"native":{"pid":1,"processStart":""})"),
             corrupted(R"(["native","processStart"])", "processStart must have 1 to 64 characters.")},
        RefCase{"window_null", refText(R"(,"native":{"pid":1,"processStart":"s","windowId":null})"),
             R"({"ok":false,"kind":"valueNotFound","path":["native","windowId"],"message":"Expected Int value but found null instead."})"},
        RefCase{"browser_null", refText(R"(,"browser":null)"),
             R"({"ok":false,"kind":"valueNotFound","path":["browser"],"message":"Expected Dictionary value but found null instead."})"},
        RefCase{"sixteen_capabilities", refText(capabilities(16)), ok(refText(capabilities(16)))},
        RefCase{"seventeen_capabilities", refText(capabilities(17)),
             corrupted(R"(["capabilities"])", "capabilities must have 0 to 16 items.")},
        RefCase{"capability_failure_inside", refText(R"(,"capabilities":[{"action":"click","locate":[],"delivery":[],"verified":1}])"),
             R"({"ok":false,"kind":"typeMismatch","path":["capabilities",0,"verified"],"message":"Expected to decode Bool but found a number instead."})"}),
    [](const ::testing::TestParamInfo<RefCase>& info) { return std::string(info.param.name); });

// Too many capabilities or an overlong process start do not make the builder fail; it shortens
// them to the decoder's limits.
TEST(TargetRefBuilder, CutsCapabilitiesAndReadsBack) {
    const TargetCapabilityWire capability(ComputerStepKind::click, {}, {}, true);
    std::vector<TargetCapabilityWire> many;
    // Builds 17 entries, one over the limit, and marks the sixteenth with a different action so
    // that the cut can be located.
    for (int i = 0; i < 17; ++i) {
        many.push_back(TargetCapabilityWire(i == 15 ? ComputerStepKind::type : ComputerStepKind::click, {}, {}, true));
    }
    auto built = TargetRefWire::make("t1", "b1", 1, 1, ComputerEngineID::playwright, 1,
                                     TargetRefWire::Browser{"p", "c", "page", 0}, std::nullopt, many);
    // Ends the test if the builder refused, because the following lines read through the optional.
    ASSERT_TRUE(built.has_value());
    ASSERT_EQ(built->capabilities->size(), 16u);
    // The marked entry is still at index 15, so the cut removed the last entry. Dropping the first
    // one instead would have moved the mark to index 14.
    EXPECT_EQ((*built->capabilities)[15].action, ComputerStepKind::type);
    // The shortened reference must decode to an equal value, including all 16 remaining
    // capabilities.
    EXPECT_EQ(json::decode<TargetRefWire>(ComputerWireCoding::encode(*built)), *built);

    auto clipped = TargetRefWire::make("t1", "b1", 1, 1, ComputerEngineID::qel, 1, std::nullopt,
                                       TargetRefWire::Native{7, std::string(70, 's'), 12}, std::nullopt);
    ASSERT_TRUE(clipped.has_value());
    // 70 characters went in and the first 64 remain, which is the longest process start the
    // decoder accepts.
    EXPECT_EQ(clipped->native->processStart, std::string(64, 's'));
}

// Covers values that no shortening could make valid; the builder returns an empty optional for
// them.
TEST(TargetRefBuilder, RefusesWhatClippingCannotMend) {
    // The generation is passed as the host generation. The binding revision and engine generation
    // stay at 1, so they cannot be the cause of a refusal.
    const auto build = [](std::string id, std::int64_t generation, std::optional<TargetRefWire::Native> native) {
        return TargetRefWire::make(std::move(id), "b1", 1, generation, ComputerEngineID::qel, 1, std::nullopt,
                                   std::move(native), std::nullopt);
    };
    // The baseline must succeed; otherwise the refusals below could come from one of the fixed
    // arguments instead of the value each line changes.
    EXPECT_TRUE(build("t", 1, std::nullopt).has_value());
    EXPECT_FALSE(build("t 1", 1, std::nullopt).has_value());
    EXPECT_FALSE(build("t", 0, std::nullopt).has_value());
    EXPECT_FALSE(build("t", 1, TargetRefWire::Native{0, "s", std::nullopt}).has_value());
    // An empty process start is below the minimum of 1 character, and clipping can only remove
    // characters.
    EXPECT_FALSE(build("t", 1, TargetRefWire::Native{1, "", std::nullopt}).has_value());
    EXPECT_FALSE(build("t", 1, TargetRefWire::Native{1, "s", -1}).has_value());
}

TEST(TargetRefCoding, AbsentPartsAreNotWritten) {
    // The three numbers differ on purpose in effect: 5, 6 and 7 must come out as binding revision,
    // host generation and engine generation, so swapped arguments would show in the text below.
    auto built = TargetRefWire::make("t.1", "b1", 5, 6, ComputerEngineID::qel, 7, std::nullopt,
                                     TargetRefWire::Native{42, "s", std::nullopt}, std::nullopt);
    ASSERT_TRUE(built.has_value());
    const std::string text = ComputerWireCoding::encode(*built);
    // This encoder writes the keys in alphabetical order, unlike the order seen in the decoding
    // table. Browser, capabilities and windowId are missing rather than null, which matters
    // because the decoder refuses null for browser and windowId.
    EXPECT_EQ(text, R"({"bindingId":"b1","bindingRevision":5,"engine":"qel","engineGeneration":7,"hostGeneration":6,"id":"t.1","native":{"pid":42,"processStart":"s"}})");
    EXPECT_EQ(json::decode<TargetRefWire>(text), *built);
}

}  // namespace
}  // namespace qel
