/*
 * Turns a hot key id into a trigger, and a trigger plus the panel's state into an ordered list of
 * steps, without carrying any of them out. Where a list deals with the selection, that step comes
 * first, ahead of showing the panel or delivering anything. An empty list means there is nothing
 * to do.
 */
#include "Summon/SummonPolicy.h"

namespace qel {

ShortcutCommandEvent CommandLaunch::event(std::optional<ShortcutCommandEvent::Target> target) const {
    ShortcutCommandEvent e;
    e.id = id;
    e.target = std::move(target);
    e.arguments = arguments;
    if (intent != ShortcutCommandEvent::Intent::run) e.intent = intent;
    return e;
}

SummonTrigger SummonTrigger::fromHotKeyID(std::string_view hotKeyID) {
    if (hotKeyID == panelToggleID) return {Simple::toggle};
    if (hotKeyID == screenshotID) return {Simple::screenshot};
    if (hotKeyID == recordScreenID) return {Simple::recordScreen};
    // An unknown id is no error: it becomes a command with that id and no arguments.
    return {Command{CommandLaunch{std::string(hotKeyID), std::nullopt, ShortcutCommandEvent::Intent::run}}};
}

std::vector<SummonStep> SummonPolicy::steps(const SummonTrigger& trigger, const SummonContext& context) {
    using S = SummonStep::Simple;
    if (context.filePanelOpen) return {};
    const SummonStep sel{context.selectionWanted ? S::captureSelection : S::clearSelection};
    std::vector<SummonStep> out;
    // With selectionWanted and panelIsKey both false, a command yields clearSelection,
    // captureTarget, DeliverCommand.
    const auto withTarget = [&](const CommandLaunch& launch) {
        if (!context.panelIsKey) out.push_back({S::captureTarget});
        out.push_back({SummonStep::DeliverCommand{launch}});
    };
    if (const auto* c = std::get_if<SummonTrigger::Command>(&trigger.value)) {
        out.push_back(sel);
        withTarget(c->launch);
        return out;
    }
    if (const auto* t = std::get_if<SummonTrigger::ToolbarCommand>(&trigger.value)) {
        out.push_back({S::captureSelection});  // a toolbar command always works on the selection
        withTarget(t->launch);
        return out;
    }
    switch (std::get<SummonTrigger::Simple>(trigger.value)) {
        case SummonTrigger::Simple::toggle:
            // Being the key window decides, not being visible: a panel without key status gets
            // showPanel again.
            if (context.panelIsKey) return {{S::hidePanel}};
            return {sel, {S::showPanel}};
        case SummonTrigger::Simple::screenshot:
            return {sel, {SummonStep::DeliverScreenshot{CaptureMode::screenshot}}};
        case SummonTrigger::Simple::recordScreen:
            return {sel, {SummonStep::DeliverScreenshot{CaptureMode::record}}};
        case SummonTrigger::Simple::ask:
            // Ask captures the selection whatever selectionWanted says.
            return {{S::captureSelection}, {S::showPanel}, {S::deliverAsk}};
    }
    // Reached only by a value outside the four enumerators; out is still empty then.
    return out;
}

}  // namespace qel
