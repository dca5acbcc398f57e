// Condition encoding; decoding texts are in the fixtures.

#include <gtest/gtest.h>

#include "Computer/Wire/Conditions.h"
#include "platform/json/Outcome.h"

namespace qel {
namespace {

// Builds conditions in memory and compares their encoded JSON character by character, so member
// order counts as much as content: `kind` leads and the members of the chosen case follow.
TEST(ComputerConditionWire, WritesKindFirstThenTheCaseMembers) {
    const ComputerConditionWire c{ComputerConditionWire::ValueEquals{ComputerLocatorWire::ref("e1"), "42"}};
    EXPECT_EQ(json::encode(c), R"({"kind":"valueEquals","locator":{"ref":"e1"},"text":"42"})");
}

TEST(ComputerConditionWire, NewTextLeavesAbsentMembersOut) {
    const ComputerConditionWire bare{ComputerConditionWire::NewText{}};
    EXPECT_EQ(json::encode(bare), R"({"kind":"newText"})");
    // With both optional members set, pattern is written before region; the bare condition above
    // writes neither the keys nor a null.
    ComputerConditionWire::NewText inRegion;
    inRegion.pattern = "Done";
    inRegion.region = ComputerCaptureRegionWire{"cap", ComputerRectWire{1, 2, 3, 4}};
    const ComputerConditionWire c{inRegion};
    EXPECT_EQ(json::encode(c),
              R"({"kind":"newText","pattern":"Done","region":{"capture":"cap","rect":{"x":1,"y":2,"width":3,"height":4}}})");
    EXPECT_NE(c, bare);
}

}  // namespace
}  // namespace qel
