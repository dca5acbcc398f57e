/*
 * Performs a press that does not return within its 20 ms deadline and checks both the answer and
 * the busy mark it leaves behind.
 */
#include <gtest/gtest.h>

#include "Support/SimFixture.h"

namespace qel {
namespace {

using test::failureOf;
using test::receiptOf;

const DriverTarget notes{100, 11};

TEST(PerformHandler, HungPressAnswersCancelledAndKeepsItsPidBusyUntilItReturns) {
    test::SimFixture sim(test::twoAppsScenario);
    const auto stuck = sim.token(100, 11, "stuck");
    auto outcome =
        sim.perform(notes, DriverPrimitive::axAction(stuck, DriverAXActionKind::press), {DriverRoute::axAction}, 20);
    const auto* failure = failureOf(outcome);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->code, DriverRefusalCode::cancelled) << failure->message.value_or("");
    EXPECT_EQ(failure->message, std::optional<std::string>("AX action exceeded the deadline and is still running"));
    EXPECT_TRUE(failure->mayHaveDispatched);
    // The caller has its answer, but the action still runs, so pid 100 stays busy. The mark is
    // kept per pid and leaves 200 free.
    EXPECT_TRUE(sim.engine->executors.isBusy(100));
    EXPECT_FALSE(sim.engine->executors.isBusy(200));
}

}  // namespace
}  // namespace qel
