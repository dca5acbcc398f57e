#pragma once
// The options of a command, the arguments it runs with and where its output goes.

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Bridge/BridgeCoding.h"

namespace qel {

namespace command_rules {
inline constexpr std::string_view kKeyPattern = "^[a-zA-Z][a-zA-Z0-9_]{0,63}$";
inline constexpr json::decl::Text kKey{1, 64, kKeyPattern};
inline constexpr json::decl::Text kLabel{1, 120};
inline constexpr json::decl::Text kValue{0, 256};
}  // namespace command_rules

struct CommandOption {
    // A value picked from a list; the current value need not be one of the offered ones.
    struct Choice {
        struct Option {
            std::string value;
            std::string label;
            static constexpr auto members() {
                using namespace json::decl;
                return table(field<&Option::value>("value", command_rules::kValue),
                             field<&Option::label>("label", Text{0, 256}));
            }
        };
        std::string key;
        std::string label;
        std::string value;
        std::vector<Option> options;
        static constexpr auto members() {
            using namespace json::decl;
            using namespace command_rules;
            return table(literal("kind", "choice"), field<&Choice::key>("key", kKey),
                         field<&Choice::label>("label", kLabel), field<&Choice::value>("value", kValue),
                         field<&Choice::options>("options", Items{1, 50}));
        }
    };
    struct Toggle {
        std::string key;
        std::string label;
        bool value = false;
        static constexpr auto members() {
            using namespace json::decl;
            using namespace command_rules;
            return table(literal("kind", "toggle"), field<&Toggle::key>("key", kKey),
                         field<&Toggle::label>("label", kLabel), field<&Toggle::value>("value"));
        }
    };
    struct Input {
        std::string key;
        std::string label;
        static constexpr auto members() {
            using namespace json::decl;
            using namespace command_rules;
            return table(literal("kind", "input"), field<&Input::key>("key", kKey),
                         field<&Input::label>("label", kLabel));
        }
    };
    std::variant<Choice, Toggle, Input> value;
    static constexpr json::UnionInfo unionInfo() { return {"CommandOption", "kind"}; }

    // The key of whichever kind of option this is.
    const std::string& key() const;
    // The first option of `list` with this key, or null.
    static const CommandOption* find(const std::vector<CommandOption>& list, std::string_view key);
};
extern template struct json::Codec<CommandOption>;

enum class CommandOutputAction { panel, card, replaceSelection, insertAfterSelection, annotate, insertAtCursor, copy };

// What a command runs with: where the output goes, each choice's value and each toggle's state, by
// option key.
struct CommandArguments {
    std::optional<CommandOutputAction> output;
    std::map<std::string, std::string> choices;
    std::map<std::string, bool> toggles;
    static constexpr auto members() {
        using namespace json::decl;
        constexpr Keys optionKeys{command_rules::kKeyPattern};
        return table(field<&CommandArguments::output>("output"),
                     field<&CommandArguments::choices>("choices", optionKeys),
                     field<&CommandArguments::toggles>("toggles", optionKeys));
    }
};
extern template struct json::Codec<CommandArguments>;

// The output choice that comes with a command: the action in effect, the saved one, and whether the
// actions on a text selection are offered.
struct CommandOutputOption {
    CommandOutputAction value{};
    CommandOutputAction saved{};
    bool selection = false;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&CommandOutputOption::value>("value"), field<&CommandOutputOption::saved>("saved"),
                     field<&CommandOutputOption::selection>("selection"));
    }
};
extern template struct json::Codec<CommandOutputOption>;

}  // namespace qel

template <>
struct qel::RawValues<qel::CommandOutputAction> {
    using E = qel::CommandOutputAction;
    static constexpr std::string_view name = "CommandOutputAction";
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::panel, "panel"},
        {E::card, "card"},
        {E::replaceSelection, "replaceSelection"},
        {E::insertAfterSelection, "insertAfterSelection"},
        {E::annotate, "annotate"},
        {E::insertAtCursor, "insertAtCursor"},
        {E::copy, "copy"},
    });
};
