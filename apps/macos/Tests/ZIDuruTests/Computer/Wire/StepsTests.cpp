// What steps classify as (kind, effect, aim at an image point); decoding texts are in the fixtures.

#include <gtest/gtest.h>

#include "Computer/Wire/Steps.h"
#include "platform/json/Outcome.h"

namespace qel {
namespace {

// Runs JSON step texts through the decoder and checks how the resulting step classifies itself.
// Each table row pairs one JSON text with the kind, effect and visual flag that the decoded
// ComputerStepWire must report, and a single parameterized test body checks the rows. A separate
// test covers what the table cannot show: when two decoded steps count as equal, and that encoding
// keeps the same distinctions. The tests share only constant text fragments, so they can run in
// any order.
struct StepCase {
    // Becomes the last part of the test's name through the lambda at the end of the table, so it
    // must be unique among the rows and hold only letters, digits and underscores, or GoogleTest
    // rejects it.
    const char* name;
    std::string json;
    ComputerStepKind kind;
    ComputerEffect effect;
    // True in the rows that point at a spot in a captured image. A locator by ref, role or label
    // gives false, and so does a step with no locator.
    bool isVisual;
};

class StepClassification : public ::testing::TestWithParam<StepCase> {};

// Uses EXPECT rather than ASSERT, so one run of a row reports a wrong kind, effect and visual flag
// together.
TEST_P(StepClassification, KindEffectAndVisual) {
    const auto& c = GetParam();
    const auto step = json::decode<ComputerStepWire>(c.json);
    EXPECT_EQ(step.kind(), c.kind);
    EXPECT_EQ(step.effect(), c.effect);
    EXPECT_EQ(step.isVisual(), c.isVisual);
}

// A std::string rather than a plain literal, because the rows join it to raw literals with +,
// which two literals do not allow.
const std::string kImage = R"({"capture":"cap","x":1,"y":2})";
const std::string kElement = R"({"ref":"e1"})";

using K = ComputerStepKind;
using E = ComputerEffect;

// The effect can depend on content, not just on kind. A press takes it from its own effect member.
// Shift with a letter or digit stays input, but shift with tab or space becomes invoke, as does
// cmd with a. Typed text becomes invoke once it holds a line feed or carriage return, while U+2028
// leaves it input. The raw literals keep \n as two characters, so the JSON decoder is what turns
// it into a line feed. For a drag, an image point in "to" is enough to make the step visual.
INSTANTIATE_TEST_SUITE_P(
    Cases, StepClassification,
    ::testing::Values(
        StepCase{"navigate", R"({"kind":"navigate","url":"https://example.com/"})", K::navigate, E::navigate, false},
        StepCase{"fill", R"({"kind":"fill","locator":{"ref":"e1"},"text":"x"})", K::fill, E::input, false},
        StepCase{"press_click", R"({"kind":"press","locator":{"ref":"e1"},"effect":"click"})", K::press, E::click, false},
        StepCase{"press_submit", R"({"kind":"press","locator":{"ref":"e1"},"effect":"submit"})", K::press, E::submit, false},
        StepCase{"scroll_without_locator", R"({"kind":"scroll","direction":"down","amount":3})", K::scroll, E::read, false},
        StepCase{"scroll_on_image", R"({"kind":"scroll","direction":"up","amount":1,"locator":)" + kImage + "}", K::scroll, E::read, true},
        StepCase{"wait", R"({"kind":"wait","condition":{"kind":"textAppears","text":"Done"},"timeoutMs":500})", K::wait, E::read, false},
        StepCase{"set_value", R"({"kind":"setValue","locator":{"role":"slider"},"text":"5"})", K::setValue, E::input, false},
        StepCase{"click_element", R"({"kind":"click","locator":)" + kElement + "}", K::click, E::invoke, false},
        StepCase{"click_image", R"({"kind":"click","locator":)" + kImage + R"(,"button":"right","count":2})", K::click, E::invoke, true},
        StepCase{"key_tab", R"({"kind":"key","key":"tab"})", K::key, E::input, false},
        StepCase{"key_return", R"({"kind":"key","key":"return"})", K::key, E::invoke, false},
        StepCase{"key_escape", R"({"kind":"key","key":"escape"})", K::key, E::invoke, false},
        StepCase{"key_f5", R"({"kind":"key","key":"f5"})", K::key, E::invoke, false},
        StepCase{"key_space_empty_modifiers", R"({"kind":"key","key":"space","modifiers":[]})", K::key, E::input, false},
        StepCase{"key_delete", R"({"kind":"key","key":"delete"})", K::key, E::input, false},
        StepCase{"key_shift_a", R"({"kind":"key","key":"a","modifiers":["shift"]})", K::key, E::input, false},
        StepCase{"key_shift_digit", R"({"kind":"key","key":"7","modifiers":["shift"]})", K::key, E::input, false},
        StepCase{"key_shift_tab", R"({"kind":"key","key":"tab","modifiers":["shift"]})", K::key, E::invoke, false},
        StepCase{"key_shift_space", R"({"kind":"key","key":"space","modifiers":["shift"]})", K::key, E::invoke, false},
        StepCase{"key_cmd_a", R"({"kind":"key","key":"a","modifiers":["cmd"]})", K::key, E::invoke, false},
        StepCase{"key_shift_cmd_a", R"({"kind":"key","key":"a","modifiers":["shift","cmd"],"locator":{"ref":"e"}})", K::key, E::invoke, false},
        StepCase{"type_plain", R"({"kind":"type","text":"hello"})", K::type, E::input, false},
        StepCase{"type_line_feed", R"({"kind":"type","text":"a\nb"})", K::type, E::invoke, false},
        StepCase{"type_carriage_return", R"({"kind":"type","text":"a\r"})", K::type, E::invoke, false},
        StepCase{"type_line_separator", R"({"kind":"type","text":"a\u2028b"})", K::type, E::input, false},
        StepCase{"type_on_image", R"({"kind":"type","text":"x","locator":)" + kImage + "}", K::type, E::input, true},
        StepCase{"clear", R"({"kind":"clear","locator":{"label":"Name"}})", K::clear, E::input, false},
        StepCase{"menu", R"({"kind":"menu","path":["File","File"]})", K::menu, E::invoke, false},
        StepCase{"drag_element_to_image", R"({"kind":"drag","from":)" + kElement + R"(,"to":)" + kImage + "}", K::drag, E::invoke, true},
        StepCase{"drag_elements", R"({"kind":"drag","from":)" + kElement + R"(,"to":{"ref":"e2"}})", K::drag, E::invoke, false},
        StepCase{"select", R"({"kind":"select","locator":{"ref":"e1"},"option":"Blue"})", K::select, E::input, false},
        StepCase{"upload", R"({"kind":"upload","locator":{"ref":"e1"},"resourceIds":["r1","r2"],"paths":["/a","/a"]})", K::upload, E::invoke, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Fill and setValue carry identical members here, so only the variant can tell them apart.
TEST(ComputerStepWire, EqualityIsByVariantAndMembers) {
    const auto fill = json::decode<ComputerStepWire>(R"({"kind":"fill","locator":{"ref":"e1"},"text":"x"})");
    const auto setValue = json::decode<ComputerStepWire>(R"({"kind":"setValue","locator":{"ref":"e1"},"text":"x"})");
    EXPECT_NE(fill, setValue);
    // A missing modifiers member and an empty array are different values, although both mean that
    // no modifier is held.
    const auto noModifiers = json::decode<ComputerStepWire>(R"({"kind":"key","key":"a"})");
    const auto emptyModifiers = json::decode<ComputerStepWire>(R"({"kind":"key","key":"a","modifiers":[]})");
    EXPECT_NE(noModifiers, emptyModifiers);
    // The difference survives encoding: the empty array is written out and the missing member is
    // left out, so neither form turns into the other on a round trip.
    EXPECT_EQ(json::encode(emptyModifiers), R"({"kind":"key","key":"a","modifiers":[]})");
    EXPECT_EQ(json::encode(noModifiers), R"({"kind":"key","key":"a"})");
}

}  // namespace
}  // namespace qel
