// The records several bridge messages share: equality as the records define it, construction, and the
// bounds too large for a fixture line.

#include <gtest/gtest.h>

#include <string>

#include "Bridge/Wire/CaptureTextResult.h"
#include "Bridge/Wire/CommandOptions.h"
#include "Bridge/Wire/DoctorCheck.h"
#include "Bridge/Wire/SocketFrame.h"
#include "Support/OutcomeLines.h"
#include "platform/json/Outcome.h"

namespace qel {
namespace {

// Builds the long inputs of the bounds table. The size is reserved up front to avoid repeated
// copying, and an n of zero gives an empty string.
std::string repeatText(std::string_view unit, std::size_t n) {
    std::string s;
    s.reserve(unit.size() * n);
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return s;
}

using test_support::corrupted;

TEST(CommandOptionEquality, ChoiceOptionsCompareInOrder) {
    using Choice = CommandOption::Choice;
    // The two hold the same pairs and the same default "a"; only the order of the pairs differs,
    // and that alone must make them unequal.
    const Choice ab{"tone", "Tone", "a", {{"a", "A"}, {"b", "B"}}};
    const Choice ba{"tone", "Tone", "a", {{"b", "B"}, {"a", "A"}}};
    EXPECT_NE(CommandOption{ab}, CommandOption{ba});
    EXPECT_EQ(CommandOption{ab}, CommandOption{ab});
    // Same key and label, another variant.
    const CommandOption input{CommandOption::Input{"tone", "Tone"}};
    const CommandOption toggle{CommandOption::Toggle{"tone", "Tone", false}};
    EXPECT_NE(input, toggle);
}

TEST(CommandArgumentsEquality, MapsIgnoreOrderAndOutputCounts) {
    // Both texts hold the same entries, with the two maps and the keys inside them swapped, so
    // equality must not depend on the order of arrival.
    const auto a = json::decode<CommandArguments>(R"({"choices":{"tone":"formal","length":"short"},"toggles":{"x":true,"y":false}})");
    const auto b = json::decode<CommandArguments>(R"({"toggles":{"y":false,"x":true},"choices":{"length":"short","tone":"formal"}})");
    EXPECT_EQ(a, b);
    CommandArguments withOutput = a;
    withOutput.output = CommandOutputAction::copy;
    EXPECT_NE(withOutput, a);
    // The written order is not the order read: a was decoded with "tone" first, yet "length" comes
    // out first. The keys appear sorted, which keeps the text the same for equal maps.
    EXPECT_EQ(json::encode(withOutput), R"({"output":"copy","choices":{"length":"short","tone":"formal"},"toggles":{"x":true,"y":false}})");
}

TEST(SocketFrameEquality, SameVariantAndMembers) {
    const SocketFrame close{SocketFrame::Close{"s", 1000, ""}};
    EXPECT_EQ(json::decode<SocketFrame>(json::encode(close)), close);
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping
    // and would split the macro's arguments at the commas inside them.
    EXPECT_NE(close, (SocketFrame{SocketFrame::Close{"s", 1001, ""}}));
    // Both frames carry the same "s", so the difference has to come from the variant alone.
    EXPECT_NE((SocketFrame{SocketFrame::Open{"s"}}), (SocketFrame{SocketFrame::Message{"s", ""}}));
}

TEST(ShellDoctorCheckEquality, DurationComparesAsNumber) {
    const auto a = json::decode<ShellDoctorCheck>(
        R"({"id":"a","layer":"install_and_bundle","status":"pass","reasonCode":"ok","durationMs":12.5,"metrics":[]})");
    auto b = a;
    // Differs from 12.5 by only 0.00000001, which a double still tells apart. A comparison with a
    // tolerance would wrongly call the two equal.
    b.durationMs = 12.50000001;
    EXPECT_NE(a, b);
    b.durationMs = 12.5;
    EXPECT_EQ(a, b);
}

TEST(CaptureTextResultItem, BuiltWithoutOptionalsWritesToolAndText) {
    // Positional values: the tool first, the text last and four absent optionals between them,
    // none of which may leave a key in the output.
    const CaptureTextResult::Item item{
        CaptureTextResult::Item::Tool::step, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "1"};
    EXPECT_EQ(json::encode(CaptureTextResult{"", {item}}), R"({"lead":"","items":[{"tool":"step","text":"1"}]})");
}

// Unlike the bound cases of the call records, these hold finished strings, so the inputs are built
// when the cases are registered, even if a run filters them out.
struct SharedBoundCase {
    const char* name;
    std::string input;
    std::string expected;  // empty: read and written back unchanged
};

class CaptureTextResultBounds : public ::testing::TestWithParam<SharedBoundCase> {};

TEST_P(CaptureTextResultBounds, ReadOrFail) {
    const auto& c = GetParam();
    // The whole outcome is compared, so a refusal must match in its path as well as its message.
    // For success the input itself is the expected value and has to be spelled as the encoder
    // writes it.
    const std::string expected = c.expected.empty() ? R"({"ok":true,"value":)" + c.input + "}" : c.expected;
    EXPECT_EQ(json::decodeOutcome<CaptureTextResult>(c.input), expected);
}

// Holds just the two members an item needs, in written order, so that 3999 copies with a comma and
// one without form a list of 4000 that reads back unchanged.
const std::string kItem = R"({"tool":"box","text":""})";
const std::string kSharedSmile = "\xF0\x9F\x98\x80";  // one scalar, four bytes, two UTF-16 units

// The lead is counted in scalars: 100000 of the four-byte characters pass with 400000 bytes. A
// refused member of an item is reported with the item's index, as in ["items",0,"phrase"]. The
// upper limit of phrase and text is the same, but a phrase needs at least one character while a
// text may be empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureTextResultBounds,
    ::testing::Values(
        SharedBoundCase{"items_4000", R"({"lead":"","items":[)" + repeatText(kItem + ",", 3999) + kItem + "]}", ""},
        SharedBoundCase{"items_4001", R"({"lead":"","items":[)" + repeatText(kItem + ",", 4000) + kItem + "]}",
                  corrupted(R"(["items"])", "items must have 0 to 4000 items.")},
        SharedBoundCase{"lead_100000_scalars", R"({"lead":")" + repeatText(kSharedSmile, 100000) + R"(","items":[]})", ""},
        SharedBoundCase{"lead_100001_scalars", R"({"lead":")" + repeatText(kSharedSmile, 100001) + R"(","items":[]})",
                  corrupted(R"(["lead"])", "lead must have 0 to 100000 characters.")},
        SharedBoundCase{"phrase_100000", R"({"lead":"","items":[{"tool":"replace","phrase":")" + repeatText("p", 100000) + R"(","text":""}]})", ""},
        SharedBoundCase{"phrase_100001",
                  R"({"lead":"","items":[{"tool":"replace","phrase":")" + repeatText("p", 100001) + R"(","text":""}]})",
                  corrupted(R"(["items",0,"phrase"])", "phrase must have 1 to 100000 characters.")},
        SharedBoundCase{"text_100001", R"({"lead":"","items":[{"tool":"replace","text":")" + repeatText("t", 100001) + R"("}]})",
                  corrupted(R"(["items",0,"text"])", "text must have 0 to 100000 characters.")}),
    [](const ::testing::TestParamInfo<SharedBoundCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qel
