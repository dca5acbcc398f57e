/*
 * Keeps the page's commands in a lookup by id, offers the output as one more choice among a
 * command's options, and folds picked options back into arguments. The reserved key joins the two
 * ends: appending writes it and commandArguments recognises it through holds, so the output
 * travels in the same list as the other options.
 */
#include "Selection/CommandOptionsCatalog.h"

#include <algorithm>
#include <array>

#include "Localization/CaptureTextStringKey.h"
#include "Localization/ShellTextFormat.h"

namespace qel {

using localization::ShellStringKey;

// Looks every text up once, in the current shell text. The language is kept beside them because
// the saved text is still a format here and is filled in later, by appending.
CommandOutputChoice::Names CommandOutputChoice::Names::from(const localization::ShellText& text) {
    Names names;
    names.label = text(ShellStringKey::commandOptionsOutput);
    names.actions = {
        {CommandOutputAction::panel, text(ShellStringKey::commandOptionsOutputPanel)},
        {CommandOutputAction::card, text(ShellStringKey::commandOptionsOutputCard)},
        {CommandOutputAction::replaceSelection, text(ShellStringKey::commandOptionsOutputReplaceSelection)},
        {CommandOutputAction::insertAfterSelection, text(ShellStringKey::commandOptionsOutputInsertAfterSelection)},
        {CommandOutputAction::annotate, text(localization::CaptureTextStringKey::outputAnnotate)},
        {CommandOutputAction::insertAtCursor, text(ShellStringKey::commandOptionsOutputInsertAtCursor)},
        {CommandOutputAction::copy, text(ShellStringKey::commandOptionsOutputCopy)},
    };
    names.saved = text(ShellStringKey::commandOptionsOutputSaved);
    names.language = text.language();
    return names;
}

bool CommandOutputChoice::holds(const CommandOption::Choice& choice) { return choice.key == key; }

namespace {

// Decides whether an action is offered. The selection actions need a selection, and inserting at
// the cursor needs a cursor unless it is already the current value.
bool admitted(CommandOutputAction action, const CommandOutputOption& output, bool cursor, bool screenshotText,
              std::optional<bool> canAnnotate) {
    using A = CommandOutputAction;
    switch (action) {
        case A::panel:
        case A::card:
        case A::copy: return true;
        case A::replaceSelection:
        case A::insertAfterSelection: return output.selection;
        case A::annotate:
            // A current value of annotate stays offered even when canAnnotate is false. Otherwise
            // an explicit canAnnotate decides alone, and without one both a selection and
            // screenshot text are needed.
            if (output.value == A::annotate) return true;
            return canAnnotate ? *canAnnotate : output.selection && screenshotText;
        case A::insertAtCursor: return cursor || output.value == A::insertAtCursor;
    }
    return false;
}

}  // namespace

std::vector<CommandOption> CommandOutputChoice::appending(const CommandOutputOption& output,
                                                          std::vector<CommandOption> options, const Names& names,
                                                          bool cursor, bool screenshotText,
                                                          std::optional<bool> canAnnotate) {
    CommandOption::Choice choice;
    choice.key = std::string(key);
    choice.label = names.label;
    choice.value = std::string(rawValue(output.value));
    // Options follow the order of this list, not the order of the map in names.
    for (const CommandOutputAction action : actions) {
        if (!admitted(action, output, cursor, screenshotText, canAnnotate)) continue;
        CommandOption::Choice::Option item;
        item.value = std::string(rawValue(action));
        const auto label = names.actions.find(action);
        // An action without a text shows its raw value, so it can still be picked.
        item.label = label != names.actions.end() ? label->second : item.value;
        // Marking the saved action changes its label alone; the value stays raw, so
        // commandArguments can still read it back.
        if (action == output.saved) {
            const std::array<localization::ShellFormatArgument, 1> argument{localization::ShellFormatArgument(item.label)};
            item.label = localization::formatShellText(names.saved, names.language, argument);
        }
        choice.options.push_back(std::move(item));
    }
    options.push_back(CommandOption{std::move(choice)});
    return options;
}

CommandOptionsCatalog::CommandOptionsCatalog(const CommandOptionsSetParams& params) {
    for (const auto& command : params.commands) {
        // try_emplace leaves an existing entry alone: ids a, b, a give two entries, and the second
        // a is dropped.
        entries_.try_emplace(command.id, Entry{command.id, command.name, command.options, command.output});
    }
}

// Null for an unknown id. The pointer leads into the catalog's own map, so it must not outlive the
// catalog or an assignment over it.
const CommandOptionsCatalog::Entry* CommandOptionsCatalog::entry(const std::string& id) const {
    const auto found = entries_.find(id);
    return found == entries_.end() ? nullptr : &found->second;
}

std::vector<CommandOption> CommandOptionsCatalog::Entry::optionsWithOutput(const CommandOutputChoice::Names& names,
                                                                           bool cursor, bool screenshotText) const {
    // Passing no canAnnotate makes admitted fall back to the selection and screenshot text.
    return CommandOutputChoice::appending(output, options, names, cursor, screenshotText, std::nullopt);
}

CommandArguments commandArguments(const std::vector<CommandOption>& values) {
    CommandArguments out;
    for (const auto& option : values) {
        if (const auto* choice = std::get_if<CommandOption::Choice>(&option.value)) {
            if (CommandOutputChoice::holds(*choice)) {
                // Assigned even when the value names no action, so a later unknown value clears
                // the output an earlier choice set. The choice that appending adds comes last and
                // therefore overrides an earlier one with the same key.
                out.output = fromRawValue<CommandOutputAction>(choice->value);
            } else {
                out.choices[choice->key] = choice->value;
            }
        } else if (const auto* toggle = std::get_if<CommandOption::Toggle>(&option.value)) {
            out.toggles[toggle->key] = toggle->value;
        }
    }
    return out;
}

}  // namespace qel
