// The phase matrix of the action journal, every pair of phases.

#include <gtest/gtest.h>

#include "Computer/OperationPhase.h"

namespace qel {
namespace {

using enum OperationPhase;

TEST(OperationPhase, MoveMatrix) {
    // Rows: current phase; columns: intent, dispatched, settled, unknown.
    struct Row {
        OperationPhase from;
        std::array<bool, 4> to;
    };
    // Settled is final, and unknown can still become settled but cannot go back. Staying in a
    // phase is not an advance, so the diagonal is false. Intent may skip dispatched.
    const Row rows[] = {
        {intent, {false, true, true, true}},
        {dispatched, {false, false, true, true}},
        {settled, {false, false, false, false}},
        {unknown, {false, false, true, false}},
    };
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < 4; ++i) {
            // The columns rely on allCases giving the phases in the order intent, dispatched,
            // settled, unknown.
            const OperationPhase to = allCases<OperationPhase>()[i];
            EXPECT_EQ(canAdvance(row.from, to), row.to[i]) << rawValue(row.from) << " -> " << rawValue(to);
        }
    }
}

// Losing the host turns each unsettled phase into unknown, intent included, while settled stays as
// it is.
TEST(OperationPhase, UnsettledAndHostLoss) {
    const struct {
        OperationPhase phase;
        bool unsettled;
        OperationPhase afterLoss;
    } cases[] = {
        {intent, true, unknown},
        {dispatched, true, unknown},
        {settled, false, settled},
        {unknown, true, unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isUnsettled(c.phase), c.unsettled) << rawValue(c.phase);
        EXPECT_EQ(afterHostLoss(c.phase), c.afterLoss) << rawValue(c.phase);
    }
    EXPECT_EQ(initialOperationPhase, intent);
}

TEST(OperationPhase, RawValues) {
    EXPECT_EQ(fromRawValue<OperationPhase>("dispatched"), dispatched);
    // Raw values are matched with case, so a capital letter gives no phase.
    EXPECT_EQ(fromRawValue<OperationPhase>("Settled"), std::nullopt);
}

}  // namespace
}  // namespace qel
