#pragma once
// A summon (a shortcut firing, a command launched from the selection toolbar, an ask request) turned
// into the ordered steps the shell carries out. Nothing happens while a file panel is open; the focused
// target is captured only for commands and only while the panel is not the key window.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Bridge/Wire/CommandOptions.h"
#include "Bridge/Wire/WindowEvents.h"
#include "Capture/CaptureMemory.h"

namespace qel {

struct CommandLaunch {
    std::string id;  // for a shortcut, the shortcut's id
    std::optional<CommandArguments> arguments;
    ShortcutCommandEvent::Intent intent = ShortcutCommandEvent::Intent::run;

    // The "shortcut.command" payload; the default intent `run` is never written.
    ShortcutCommandEvent event(std::optional<ShortcutCommandEvent::Target> target) const;
    friend bool operator==(const CommandLaunch& a, const CommandLaunch& b) {
        return a.id == b.id && a.arguments == b.arguments && a.intent == b.intent;
    }
};

struct SummonTrigger {
    struct Command {
        CommandLaunch launch;
        friend bool operator==(const Command&, const Command&) = default;
    };
    struct ToolbarCommand {
        CommandLaunch launch;
        friend bool operator==(const ToolbarCommand&, const ToolbarCommand&) = default;
    };
    enum class Simple { toggle, screenshot, recordScreen, ask };
    std::variant<Command, ToolbarCommand, Simple> value;

    static constexpr std::string_view panelToggleID = "togglePanel";
    static constexpr std::string_view screenshotID = "captureScreenshot";
    static constexpr std::string_view recordScreenID = "recordScreen";

    // The built-in shortcut ids by exact match; any other id is a command shortcut launched to run.
    static SummonTrigger fromHotKeyID(std::string_view hotKeyID);
    friend bool operator==(const SummonTrigger&, const SummonTrigger&) = default;
};

struct SummonContext {
    bool panelIsKey = false;
    bool filePanelOpen = false;
    bool selectionWanted = false;
};

struct SummonStep {
    struct DeliverCommand {
        CommandLaunch launch;
        friend bool operator==(const DeliverCommand&, const DeliverCommand&) = default;
    };
    struct DeliverScreenshot {
        CaptureMode mode{};
        friend bool operator==(const DeliverScreenshot&, const DeliverScreenshot&) = default;
    };
    enum class Simple { hidePanel, captureSelection, clearSelection, captureTarget, showPanel, deliverAsk };
    std::variant<DeliverCommand, DeliverScreenshot, Simple> value;
    friend bool operator==(const SummonStep&, const SummonStep&) = default;
};

namespace SummonPolicy {
std::vector<SummonStep> steps(const SummonTrigger& trigger, const SummonContext& context);
}

}  // namespace qel
