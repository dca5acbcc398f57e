#pragma once
// A command shortcut pressed briefly runs the command; held past `threshold` it asks to choose the
// command's options. The shell calls `press` on key-down (and starts a timer of `threshold` for the
// generation it is told), `elapse` when that timer fires and `release` on key-up; whichever comes first
// decides, the other then finds nothing pending. A late timer of an old press never decides a newer one.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "Bridge/Wire/WindowEvents.h"
#include "platform/time/Duration.h"

namespace qel {

class CommandHold {
public:
    using Intent = ShortcutCommandEvent::Intent;
    static constexpr time::Duration threshold = time::Duration::milliseconds(300);
    static constexpr time::Duration reveal = time::Duration::milliseconds(150);
    static constexpr time::Duration pageWait = time::Duration::milliseconds(600);

    // The answer to a key-down.
    struct Press {
        struct Hold {
            std::int64_t generation = 0;  // start the threshold timer for this generation
            friend bool operator==(const Hold&, const Hold&) = default;
        };
        struct Summon {  // act at once: the command offers no options
            friend bool operator==(const Summon&, const Summon&) = default;
        };
        struct Ignore {  // a hold is already pending (a key repeat)
            friend bool operator==(const Ignore&, const Ignore&) = default;
        };
        struct CloseCard {  // a card is open; the press closes it
            friend bool operator==(const CloseCard&, const CloseCard&) = default;
        };
        std::variant<Hold, Summon, Ignore, CloseCard> value;
        friend bool operator==(const Press&, const Press&) = default;
    };

    CommandHold() = default;

    Press press(const std::string& id, bool offersOptions, bool cardOpen);
    // `run` when the pending hold is this command's.
    std::optional<Intent> release(const std::string& id);
    // `choose` when the pending hold has this generation.
    std::optional<Intent> elapse(std::int64_t generation);
    // Abandons the hold of that generation, with no intent.
    void drop(std::int64_t generation);
    bool isHolding() const { return held_.has_value(); }
    bool holds(std::int64_t generation) const { return held_ && held_->generation == generation; }
    friend bool operator==(const CommandHold&, const CommandHold&) = default;

private:
    struct Held {
        std::string id;
        std::int64_t generation = 0;
        friend bool operator==(const Held&, const Held&) = default;
    };
    std::optional<Held> held_;
    std::int64_t generation_ = 0;  // holds started so far; never lowered
};

}  // namespace qel
