/*
 * Checks the policy that maps a summon trigger and the state of the panel to an ordered list of
 * steps, without carrying any of them out. One launch is shared by the command triggers and the
 * expected delivery step, so the cases also show that it passes through unchanged. The remaining
 * tests cover how a shortcut id becomes a trigger and how a launch becomes the JSON command event.
 */
#include <gtest/gtest.h>

#include "Summon/SummonPolicy.h"
#include "platform/json/Record.h"

namespace qel {
namespace {

using S = SummonStep::Simple;
using Intent = ShortcutCommandEvent::Intent;

TEST(SummonPolicy, StepsByTriggerAndContext) {
    const CommandLaunch launch{"rewrite", std::nullopt, Intent::choose};
    const SummonTrigger command{SummonTrigger::Command{launch}};
    const SummonTrigger toolbar{SummonTrigger::ToolbarCommand{launch}};
    const SummonTrigger toggle{SummonTrigger::Simple::toggle};
    const SummonTrigger screenshot{SummonTrigger::Simple::screenshot};
    const SummonTrigger record{SummonTrigger::Simple::recordScreen};
    const SummonTrigger ask{SummonTrigger::Simple::ask};
    const SummonStep deliver{SummonStep::DeliverCommand{launch}};
    struct Case {
        const char* name;
        SummonTrigger trigger;
        // An open file panel outranks the other flags: toggle over a key panel would hide it, but
        // here yields no steps. selectionWanted chooses between captureSelection and
        // clearSelection, except that toolbar commands and ask capture even when it is false.
        SummonContext context;  // panelIsKey, filePanelOpen, selectionWanted
        // Step order is part of the comparison: the selection is settled before the panel is shown
        // or anything is delivered. A command also captures a target when the panel is not key, so
        // {false, false, false} gives clearSelection, captureTarget, deliver, while {true, false,
        // true} gives captureSelection, deliver.
        std::vector<SummonStep> expected;
    } cases[] = {
        {"ask with a file panel open", ask, {false, true, true}, {}},
        {"toggle with a file panel open", toggle, {true, true, false}, {}},
        {"command with a file panel open", command, {false, true, true}, {}},
        {"toggle hides a key panel and does nothing else", toggle, {true, false, true}, {{S::hidePanel}}},
        {"toggle shows the panel", toggle, {false, false, false}, {{S::clearSelection}, {S::showPanel}}},
        {"toggle shows the panel with the selection", toggle, {false, false, true}, {{S::captureSelection}, {S::showPanel}}},
        {"command over a key panel", command, {true, false, true}, {{S::captureSelection}, deliver}},
        {"command elsewhere captures the target", command, {false, false, false}, {{S::clearSelection}, {S::captureTarget}, deliver}},
        {"toolbar command always captures the selection", toolbar, {false, false, false}, {{S::captureSelection}, {S::captureTarget}, deliver}},
        {"toolbar command over a key panel", toolbar, {true, false, false}, {{S::captureSelection}, deliver}},
        {"screenshot never captures a target", screenshot, {false, false, false},
         {{S::clearSelection}, {SummonStep::DeliverScreenshot{CaptureMode::screenshot}}}},
        {"recording", record, {true, false, true}, {{S::captureSelection}, {SummonStep::DeliverScreenshot{CaptureMode::record}}}},
        {"ask ignores the selection wish and the key panel", ask, {true, false, false},
         {{S::captureSelection}, {S::showPanel}, {S::deliverAsk}}},
    };
    for (const auto& c : cases) EXPECT_EQ(SummonPolicy::steps(c.trigger, c.context), c.expected) << c.name;
}

TEST(SummonPolicy, TriggerFromShortcutId) {
    EXPECT_EQ(SummonTrigger::fromHotKeyID("togglePanel"), SummonTrigger{SummonTrigger::Simple::toggle});
    EXPECT_EQ(SummonTrigger::fromHotKeyID("captureScreenshot"), SummonTrigger{SummonTrigger::Simple::screenshot});
    EXPECT_EQ(SummonTrigger::fromHotKeyID("recordScreen"), SummonTrigger{SummonTrigger::Simple::recordScreen});
    // Ids are matched case-sensitively, so this one misses the fixed togglePanel and becomes a
    // command launch with no arguments and the run intent.
    EXPECT_EQ(SummonTrigger::fromHotKeyID("TogglePanel"),
              (SummonTrigger{SummonTrigger::Command{{"TogglePanel", std::nullopt, Intent::run}}}));
}

TEST(SummonPolicy, CommandEventLeavesTheDefaultIntentOut) {
    const ShortcutCommandEvent::Target target{"t1", "com.example.editor", true, std::nullopt};
    struct Case {
        CommandLaunch launch;
        std::optional<ShortcutCommandEvent::Target> target;
        std::string json;
    } cases[] = {
        {{"rewrite", std::nullopt, Intent::run}, std::nullopt, R"({"id":"rewrite"})"},
        {{"rewrite", std::nullopt, Intent::edit}, std::nullopt, R"({"id":"rewrite","intent":"edit"})"},
        {{"rewrite", CommandArguments{CommandOutputAction::copy, {{"tone", "warm"}}, {}}, Intent::choose},
         target,
         R"({"id":"rewrite","target":{"id":"t1","app":"com.example.editor","writable":true},)"
         R"("arguments":{"output":"copy","choices":{"tone":"warm"},"toggles":{}},"intent":"choose"})"},
    };
    // An intent of run writes no key, while edit and choose do. Absent optionals vanish as well,
    // such as the last member of the target, but the empty toggles are written as {} because the
    // arguments around them are present.
    for (const auto& c : cases) EXPECT_EQ(json::encode(c.launch.event(c.target)), c.json);
}

}  // namespace
}  // namespace qel
