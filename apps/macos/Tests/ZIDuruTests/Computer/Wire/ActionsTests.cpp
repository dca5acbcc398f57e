// An action with the most steps of every kind reads; decoding texts are in the fixtures.

#include <gtest/gtest.h>

#include "Computer/Wire/Actions.h"
#include "platform/json/Outcome.h"

namespace qel {
namespace {

// Decodes one action with twelve steps, each of a different kind, and checks how actions compare.
// Both tests share this text: the first reads it and samples a few members, the second changes
// copies of the decoded action. The locators vary too, by role and name, by ref, or by capture
// with coordinates.
const std::string kTwelveSteps =
    R"({"actionId":"0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d","targetRefId":"target:1","observationRefId":"obs.7",)"
    R"("steps":[)"
    R"({"kind":"navigate","url":"https://example.com/form"},)"
    R"({"kind":"fill","locator":{"role":"textbox","name":"Email"},"text":"a@b.c"},)"
    R"({"kind":"press","locator":{"ref":"e1"},"effect":"submit"},)"
    R"({"kind":"scroll","locator":{"capture":"cap","x":10,"y":20},"direction":"down","amount":3},)"
    R"({"kind":"wait","condition":{"kind":"newText","pattern":"Saved"},"timeoutMs":30000},)"
    R"({"kind":"setValue","locator":{"ref":"e2"},"text":"5"},)"
    R"({"kind":"click","locator":{"capture":"cap","x":0,"y":0},"button":"left","count":2},)"
    R"({"kind":"key","key":"s","modifiers":["cmd"]},)"
    R"({"kind":"type","text":"line\n"},)"
    R"({"kind":"menu","path":["File","Export…"]},)"
    R"({"kind":"drag","from":{"ref":"e3"},"to":{"capture":"cap","x":5,"y":5}},)"
    R"({"kind":"upload","locator":{"ref":"e4"},"resourceIds":["r1"],"paths":["/tmp/a.pdf"]}],)"
    R"("postcondition":{"kind":"urlMatches","pattern":"https://example.com/done"},)"
    R"("recipeStepId":"step-2","surfaceRefId":"surface:main.1"})";

TEST(ComputerActionWire, TwelveStepsOfEveryKindRead) {
    const auto action = json::decode<ComputerActionWire>(kTwelveSteps);
    ASSERT_EQ(action.steps.size(), 12u);
    // Index 3 is the scroll step, whose locator is a capture with coordinates; reordering the text
    // above would break these two checks.
    EXPECT_EQ(action.steps[3].kind(), ComputerStepKind::scroll);
    EXPECT_TRUE(action.steps[3].isVisual());
    EXPECT_EQ(action.recipeStepId, "step-2");
}

TEST(ComputerActionWire, EqualityComparesStepsInOrder) {
    auto a = json::decode<ComputerActionWire>(kTwelveSteps);
    auto b = a;
    EXPECT_EQ(a, b);
    // The first two steps differ in kind, so the swap keeps the same steps and changes only their
    // order.
    std::swap(b.steps[0], b.steps[1]);
    EXPECT_NE(a, b);
    // Restores the step order, so that the next difference comes from the postcondition alone.
    b = a;
    b.postcondition.reset();
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace qel
