/*
 * Decides between running a command and choosing its options by keeping at most one pending hold,
 * tagged with an id and a generation; release and elapse each clear it, so whichever comes second
 * gets nothing.
 */
#include "Island/CommandHold.h"

namespace qel {

CommandHold::Press CommandHold::press(const std::string& id, bool offersOptions, bool cardOpen) {
    if (cardOpen) return {Press::CloseCard{}};
    if (!offersOptions) return {Press::Summon{}};
    // A repeat keeps the old generation, so the timer already running still matches.
    if (held_) return {Press::Ignore{}};
    // Saturates rather than overflowing; a shell never gets near.
    if (generation_ < INT64_MAX) generation_ = generation_ + 1;
    held_ = Held{id, generation_};
    return {Press::Hold{generation_}};
}

std::optional<CommandHold::Intent> CommandHold::release(const std::string& id) {
    if (!held_ || held_->id != id) return std::nullopt;
    held_.reset();
    return Intent::run;
}

std::optional<CommandHold::Intent> CommandHold::elapse(std::int64_t generation) {
    if (!holds(generation)) return std::nullopt;
    held_.reset();
    return Intent::choose;
}

void CommandHold::drop(std::int64_t generation) {
    if (holds(generation)) held_.reset();
}

}  // namespace qel
