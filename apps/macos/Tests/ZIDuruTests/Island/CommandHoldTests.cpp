/*
 * Checks the choice between a short and a long press of a command. A press starts a hold with a
 * numbered generation, and then either the release comes first and runs the command, or the timer
 * comes first and opens the choice. Whichever is first ends the hold, so the other finds nothing.
 */
#include <gtest/gtest.h>

#include "Island/CommandHold.h"

namespace qel {
namespace {

using Press = CommandHold::Press;
using Intent = ShortcutCommandEvent::Intent;

Press hold(std::int64_t generation) { return {Press::Hold{generation}}; }

TEST(CommandHold, ReleaseBeforeTheThresholdRuns) {
    CommandHold h;
    EXPECT_EQ(h.press("A", true, false), hold(1));
    EXPECT_EQ(h.press("B", true, false), Press{Press::Ignore{}}) << "any command while a hold is pending";
    EXPECT_EQ(h.release("B"), std::nullopt);
    EXPECT_TRUE(h.holds(1));
    EXPECT_EQ(h.release("A"), Intent::run);
    EXPECT_FALSE(h.isHolding());
    EXPECT_EQ(h.elapse(1), std::nullopt) << "the late timer finds nothing";
}

TEST(CommandHold, TheTimerChooses) {
    CommandHold h;
    h.press("A", true, false);
    EXPECT_EQ(h.elapse(2), std::nullopt) << "another generation";
    EXPECT_EQ(h.elapse(1), Intent::choose);
    EXPECT_EQ(h.release("A"), std::nullopt);
}

// Closing a card and summoning are answered even while a hold is pending, and leave it untouched.
// A drop works only with the pending generation, so the stale 7 is ignored.
TEST(CommandHold, CardsSummonsAndDrops) {
    CommandHold h;
    EXPECT_EQ(h.press("A", false, false), Press{Press::Summon{}});
    EXPECT_EQ(h, CommandHold{}) << "a summon starts nothing";
    h.press("A", true, false);
    EXPECT_EQ(h.press("A", true, true), Press{Press::CloseCard{}});
    EXPECT_EQ(h.press("A", false, false), Press{Press::Summon{}});
    EXPECT_TRUE(h.holds(1)) << "the hold stays pending";
    h.drop(7);
    EXPECT_TRUE(h.isHolding());
    h.drop(1);
    EXPECT_FALSE(h.isHolding());
    EXPECT_EQ(h.press("A", true, false), hold(2)) << "generations are never reused";
    EXPECT_EQ(CommandHold::threshold, time::Duration::milliseconds(300));
}

}  // namespace
}  // namespace qel
