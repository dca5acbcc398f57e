#pragma once
// The commands with their options as the page last sent them ("commandOptions.set"), keyed by command
// id; the output choice turned into one more choice option under the reserved key "@output"; and the
// arguments that picked option values stand for.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Bridge/Wire/CommandOptions.h"
#include "Bridge/Wire/CommandOptionsCalls.h"
#include "Localization/ShellText.h"

namespace qel {

namespace CommandOutputChoice {

inline constexpr std::string_view key = "@output";
inline constexpr CommandOutputAction actions[] = {
    CommandOutputAction::panel,    CommandOutputAction::card,           CommandOutputAction::replaceSelection,
    CommandOutputAction::insertAfterSelection, CommandOutputAction::annotate, CommandOutputAction::insertAtCursor,
    CommandOutputAction::copy,
};

// The texts of the output choice. `saved` is a format with one string placeholder that marks the saved
// action's label; it is formatted under `language`.
struct Names {
    std::string label;
    std::map<CommandOutputAction, std::string> actions;
    std::string saved;
    localization::ShellLanguage language = localization::ShellLanguage::english;

    static Names from(const localization::ShellText& text);
    friend bool operator==(const Names&, const Names&) = default;
};

bool holds(const CommandOption::Choice& choice);

// The options followed by the output choice; an "@output" choice already among them stays.
std::vector<CommandOption> appending(const CommandOutputOption& output, std::vector<CommandOption> options,
                                     const Names& names, bool cursor, bool screenshotText,
                                     std::optional<bool> canAnnotate);

}  // namespace CommandOutputChoice

class CommandOptionsCatalog {
public:
    struct Entry {
        std::string id;
        std::string name;
        std::vector<CommandOption> options;
        CommandOutputOption output;

        // The options with the output choice appended (annotation left to the selection and screenshot
        // text).
        std::vector<CommandOption> optionsWithOutput(const CommandOutputChoice::Names& names, bool cursor,
                                                     bool screenshotText) const;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    CommandOptionsCatalog() = default;
    // The first command of an id wins.
    explicit CommandOptionsCatalog(const CommandOptionsSetParams& params);

    const Entry* entry(const std::string& id) const;
    bool contains(const std::string& id) const { return entries_.contains(id); }
    const std::map<std::string, Entry>& entries() const { return entries_; }
    friend bool operator==(const CommandOptionsCatalog&, const CommandOptionsCatalog&) = default;

private:
    std::map<std::string, Entry> entries_;
};

// The arguments a list of options with their current values stands for: the last "@output" choice sets
// the output (none when its value names no action), other choices and toggles map their keys to their
// values (the later one wins), inputs leave no trace.
CommandArguments commandArguments(const std::vector<CommandOption>& values);

}  // namespace qel
