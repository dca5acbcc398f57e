#pragma once
// The phase of one journalled computer action, and the moves between phases that the journal allows.

#include <array>
#include <string_view>

#include "platform/enums/RawValues.h"

namespace qel {

enum class OperationPhase {
    intent,      // recorded, about to start; nothing has reached the target yet
    dispatched,  // input may have reached the target application
    settled,     // finished; its result (if any) is final
    unknown,     // the host lost track of it (its process ended mid-act)
};

}  // namespace qel

template <>
struct qel::RawValues<qel::OperationPhase> {
    using enum qel::OperationPhase;
    static constexpr std::string_view name = "OperationPhase";
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::OperationPhase>>({
        {intent, "intent"},
        {dispatched, "dispatched"},
        {settled, "settled"},
        {unknown, "unknown"},
    });
};

namespace qel {

// OperationPhase.initial: the phase a new action must enter the journal with.
inline constexpr OperationPhase initialOperationPhase = OperationPhase::intent;

// canAdvance(to:). Repeating a phase is never a move; settled is final; unknown can still settle.
constexpr bool canAdvance(OperationPhase from, OperationPhase to) {
    switch (from) {
    case OperationPhase::intent: return to != OperationPhase::intent;
    case OperationPhase::dispatched: return to == OperationPhase::settled || to == OperationPhase::unknown;
    case OperationPhase::settled: return false;
    case OperationPhase::unknown: return to == OperationPhase::settled;
    }
    return false;
}

// isUnsettled: every phase but settled.
constexpr bool isUnsettled(OperationPhase phase) { return phase != OperationPhase::settled; }

// afterHostLoss: what an action becomes when the host that ran it is gone.
constexpr OperationPhase afterHostLoss(OperationPhase phase) {
    return phase == OperationPhase::settled ? OperationPhase::settled : OperationPhase::unknown;
}

}  // namespace qel
