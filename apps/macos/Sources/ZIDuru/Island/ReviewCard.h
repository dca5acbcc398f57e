#pragma once
// The review card shows a rewritten answer with its versions. The user stages another version in a
// `ReviewDraft`: an instruction, adjustment chips switched on and off, and changed option values. Staged
// option values always keep the base's order, labels and value lists; an `option(k)` item exists exactly
// for each key whose staged option differs from the base. Sending gives the adjust record.
// Options are looked up by key: the first option with a key counts, later ones are ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Bridge/Wire/CommandAnswerRecords.h"
#include "Bridge/Wire/CommandOptions.h"
#include "Bridge/Wire/PinTaskProgressEvents.h"

namespace qel {

class ReviewDraft {
public:
    static constexpr std::size_t maxText = 2000;  // Unicode scalars of the sent instruction

    struct Item {
        struct Option {  // the key of a changed option
            std::string key;
            friend bool operator==(const Option&, const Option&) = default;
        };
        struct Adjustment {  // a chosen adjustment
            std::string name;
            friend bool operator==(const Adjustment&, const Adjustment&) = default;
        };
        std::variant<Option, Adjustment> value;
        friend bool operator==(const Item&, const Item&) = default;
    };

    std::string text;
    bool showsChanges = true;

    explicit ReviewDraft(std::vector<CommandOption> options) : base_(options), values_(std::move(options)) {}

    const std::vector<Item>& items() const { return items_; }
    const std::vector<CommandOption>& base() const { return base_; }
    const std::vector<CommandOption>& values() const { return values_; }

    // Any item, or a character that is not white space or a line break.
    bool canSend() const;
    bool changesOptions() const;
    // The value of the first choice with that key (toggles and inputs do not count).
    std::optional<std::string> choice(const std::string& key) const;
    bool chose(const std::string& adjustment) const;
    void toggle(const std::string& adjustment);
    // Sets every choice of that key to `value` and stages the result; a value the base choice does not
    // offer leaves the option at its base value.
    void choose(const std::string& value, const std::string& key);
    void stage(const std::vector<CommandOption>& options);
    // Removes the last item and undoes its change; false when there is none.
    bool removeLast();
    void clearStaged();
    // A new answer version brings new options; what is still staged is kept.
    void rebase(const std::vector<CommandOption>& options);
    // The instruction trimmed and cut to 2000 scalars on a character boundary; none when there is
    // nothing to send.
    std::optional<CommandProgressActionEvent::Adjust> adjust() const;
    friend bool operator==(const ReviewDraft&, const ReviewDraft&) = default;

private:
    bool differs(const std::string& key) const;
    bool hasItem(const Item& item) const;
    void eraseOption(const std::string& key);
    std::vector<Item> items_;
    std::vector<CommandOption> base_;
    std::vector<CommandOption> values_;
};

// How options are offered as chips: one chip per value of a single small choice, a summary chip, or none.
struct ReviewOptionChips {
    static constexpr std::size_t maxValueChips = 6;
    struct Values {
        CommandOption::Choice choice;
        friend bool operator==(const Values&, const Values&) = default;
    };
    struct None {
        friend bool operator==(const None&, const None&) = default;
    };
    struct Summary {
        friend bool operator==(const Summary&, const Summary&) = default;
    };
    std::variant<Values, None, Summary> value;

    static ReviewOptionChips of(const std::vector<CommandOption>& options);
    // Toggles that are on (their label) and choices (their current value's trimmed label, else the
    // value) joined with " · "; none when nothing contributes.
    static std::optional<std::string> summary(const std::vector<CommandOption>& options);
    friend bool operator==(const ReviewOptionChips&, const ReviewOptionChips&) = default;
};

struct ReviewChip {
    struct Value {
        std::string key;
        CommandOption::Choice::Option option;
        friend bool operator==(const Value&, const Value&) = default;
    };
    struct Adjustment {
        std::string name;
        friend bool operator==(const Adjustment&, const Adjustment&) = default;
    };
    struct Summary {
        friend bool operator==(const Summary&, const Summary&) = default;
    };
    std::variant<Value, Adjustment, Summary> value;

    // The option chips, then one chip per adjustment.
    static std::vector<ReviewChip> row(const ReviewOptionChips& chips, const std::vector<std::string>& adjustments);
    friend bool operator==(const ReviewChip&, const ReviewChip&) = default;
};

// What the review card reads from an answer's review block.
namespace ReviewBlock {

using Review = command_answer::Answer::Review;
inline constexpr std::int64_t maxVersions = 20;

bool takesVersion(const Review& review);
std::int64_t pages(const Review& review);
bool showsPending(const Review& review);
std::vector<ReviewChip> chipRow(const Review& review);

}  // namespace ReviewBlock

namespace IslandMetrics {

inline constexpr double reviewFieldHeight = 32;
inline constexpr double reviewSendHeight = 24;
inline constexpr double reviewPagerSide = 24;
inline constexpr double reviewChipHeight = 24;
inline constexpr double reviewChipGap = 4;
inline constexpr double reviewChipsTop = 6;
inline constexpr double reviewSummaryWidth = 280;
inline constexpr int reviewSourceLines = 2;

double reviewCardHeight(double natural);

}  // namespace IslandMetrics

}  // namespace qel
