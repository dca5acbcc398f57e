/*
 * Checks the localization key enums against each other and against their texts. Each enum is
 * wrapped in a Catalogue, which hides its type behind texts and functions, so that enums of
 * different types can be walked in one loop. Over that list the tests require distinct texts, a
 * faithful round trip, no acceptance of foreign texts and a common shape. The remaining tests name
 * single keys to pin exact lookup, irregular case names, an alias and the declaration order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Localization/CaptureBarStringKey.h"
#include "Localization/CaptureCommandsStringKey.h"
#include "Localization/CaptureHintStringKey.h"
#include "Localization/CaptureTextModeStringKey.h"
#include "Localization/CaptureTextStringKey.h"
#include "Localization/CaptureToolsStringKey.h"
#include "Localization/ComputerMonitorStringKey.h"
#include "Localization/DiagnosticsStringKey.h"
#include "Localization/LongScreenshotCaptureStringKey.h"
#include "Localization/LongScreenshotCardStringKey.h"
#include "Localization/LongScreenshotChromeStringKey.h"
#include "Localization/LongScreenshotResultStringKey.h"
#include "Localization/LongScreenshotTextStringKey.h"
#include "Localization/RecordingIslandStringKey.h"
#include "Localization/RecordingOptionsStringKey.h"
#include "Localization/RecordingOrchestrationStringKey.h"
#include "Localization/ScreenshotSaveStringKey.h"
#include "Localization/ShellCatalogKey.h"
#include "Localization/ShellStringKey.h"
#include "Localization/TaskActivityStringKey.h"

namespace qel::localization {
namespace {

// A catalogue seen through its table: its texts, and whether its own lookup accepts a text.
struct Catalogue {
    std::string name;
    // Views, not copies: they outlive the call that fills them, so the texts behind rawValue()
    // have to stay in storage that lasts.
    std::vector<std::string_view> texts;
    std::function<bool(std::string_view)> accepts;
    // Goes through the enum values themselves, since the texts alone cannot show that a lookup
    // returns the very case it came from.
    std::function<bool()> roundTrips;
};

// Key is known just inside this function. The lambdas capture nothing and keep the type in their
// bodies, which is how the result can be an ordinary struct shared by all enums.
template <class Key>
Catalogue describe(std::string name, bool statedConformance) {
    // The expected flag is written by hand in the list below, so an enum that gains or loses the
    // ShellCatalogKey property makes a test fail instead of passing unnoticed.
    EXPECT_EQ(ShellCatalogKey<Key>, statedConformance) << name;
    Catalogue c{std::move(name), {}, nullptr, nullptr};
    for (const Key key : allCases<Key>()) c.texts.push_back(rawValue(key));
    c.accepts = [](std::string_view text) { return fromRawValue<Key>(text).has_value(); };
    c.roundTrips = [] {
        for (const Key key : allCases<Key>()) {
            if (fromRawValue<Key>(rawValue(key)) != key) return false;
        }
        return true;
    };
    return c;
}

// The catalogues with the conformance their definitions state.
std::vector<Catalogue> catalogues() {
    // A new key enum has to be entered here; the tests that loop over all catalogues cannot see
    // one that is left out.
    return {
        describe<ShellStringKey>("ShellStringKey", false),
        describe<CaptureBarStringKey>("CaptureBarStringKey", false),
        describe<CaptureCommandsStringKey>("CaptureCommandsStringKey", false),
        describe<CaptureHintStringKey>("CaptureHintStringKey", false),
        describe<CaptureToolsStringKey>("CaptureToolsStringKey", true),
        describe<ScreenshotSaveStringKey>("ScreenshotSaveStringKey", true),
        describe<CaptureTextModeStringKey>("CaptureTextModeStringKey", true),
        describe<CaptureTextStringKey>("CaptureTextStringKey", true),
        describe<LongScreenshotCaptureStringKey>("LongScreenshotCaptureStringKey", true),
        describe<LongScreenshotCardStringKey>("LongScreenshotCardStringKey", true),
        describe<LongScreenshotChromeStringKey>("LongScreenshotChromeStringKey", true),
        describe<LongScreenshotResultStringKey>("LongScreenshotResultStringKey", true),
        describe<LongScreenshotTextStringKey>("LongScreenshotTextStringKey", true),
        describe<RecordingIslandStringKey>("RecordingIslandStringKey", false),
        describe<RecordingOptionsStringKey>("RecordingOptionsStringKey", false),
        describe<RecordingOrchestrationStringKey>("RecordingOrchestrationStringKey", false),
        describe<TaskActivityStringKey>("TaskActivityStringKey", false),
        describe<ComputerMonitorStringKey>("ComputerMonitorStringKey", false),
        describe<DiagnosticsStringKey>("DiagnosticsStringKey", true),
    };
}

TEST(KeyCatalogs, KeyTextsAreDistinctAcrossAllCatalogues) {
    // Maps each text to the catalogue that had it first. When a second insert fails, the iterator
    // points at that earlier entry, so the message can name both owners; a repeat inside a single
    // catalogue is caught as well.
    std::map<std::string_view, std::string> owner;
    for (const auto& c : catalogues()) {
        for (const auto text : c.texts) {
            const auto [it, inserted] = owner.emplace(text, c.name);
            EXPECT_TRUE(inserted) << text << " in " << c.name << " and " << it->second;
        }
    }
}

TEST(KeyCatalogs, EveryKeyTextRoundTripsAndNoCatalogueTakesAnothersText) {
    // Kept in one vector for both loops, because a catalogue is told from the others by its
    // address. A second call to catalogues() would build new objects, and each catalogue would
    // then be tested against its own texts.
    const auto all = catalogues();
    for (const auto& c : all) {
        EXPECT_TRUE(c.roundTrips()) << c.name;
        for (const auto& other : all) {
            if (&other == &c) continue;
            // Distinct texts alone would not prove this: a lookup that matched prefixes or ignored
            // case could still take a text that belongs to another catalogue.
            for (const auto text : other.texts) EXPECT_FALSE(c.accepts(text)) << c.name << " took " << text;
        }
    }
}

// Dotted lower-camel paths of ASCII letters, 8 to 45 characters.
TEST(KeyCatalogs, KeyTextsHaveTheKeyShape) {
    for (const auto& c : catalogues()) {
        for (const auto text : c.texts) {
            EXPECT_GE(text.size(), 8U) << text;
            EXPECT_LE(text.size(), 45U) << text;
            // True at the beginning and after each full stop. The next character must then be a
            // small letter, so menu.view.reload passes while menu.View does not. A full stop met
            // in this state means an empty segment, and reaching the end in it means a trailing
            // full stop or an empty text.
            bool segmentStart = true;
            for (const char ch : text) {
                if (ch == '.') {
                    EXPECT_FALSE(segmentStart) << "empty segment in " << text;
                    segmentStart = true;
                    continue;
                }
                const bool lower = ch >= 'a' && ch <= 'z';
                const bool upper = ch >= 'A' && ch <= 'Z';
                // Digits, hyphens, underscores and bytes outside ASCII fail here, since just the
                // two letter ranges are allowed.
                EXPECT_TRUE(segmentStart ? lower : (lower || upper)) << text;
                segmentStart = false;
            }
            EXPECT_FALSE(segmentStart) << "trailing full stop in " << text;
        }
    }
}

TEST(KeyCatalogs, LookupIsExactOverTheWholeText) {
    // menu.edit is a key and also the beginning of menu.edit.undo, so both have to be found
    // without one shadowing the other.
    EXPECT_EQ(fromRawValue<ShellStringKey>("menu.edit.undo"), ShellStringKey::menuUndo);
    EXPECT_EQ(fromRawValue<ShellStringKey>("menu.edit"), ShellStringKey::menuEdit);
    // The first group changes a real key by one character, a letter's case or its length. The last
    // three texts are valid keys of other catalogues: capture.save, for instance, belongs to
    // ScreenshotSaveStringKey.
    for (const std::string_view text :
         {"menu.edit.", "Menu.edit", "menu.Edit", " menu.edit", "menu.edit ", "menu", "",
          "commandOptions.output.annotate", "capture.save", "menu.exportDiagnostics"}) {
        EXPECT_EQ(fromRawValue<ShellStringKey>(text), std::nullopt) << text;
    }
    // The length of 10 is given because a view made from the literal alone would stop at the NUL
    // and hold plain menu.edit, which is a key.
    EXPECT_EQ(fromRawValue<ShellStringKey>(std::string_view("menu.edit\0", 10)), std::nullopt);
    EXPECT_EQ(fromRawValue<TaskActivityStringKey>("taskActivity.access"), std::nullopt);
    // The prefix shared by a whole group is no key itself; the nearest case has the text
    // longScreenshot.card.card.
    EXPECT_EQ(fromRawValue<LongScreenshotCardStringKey>("longScreenshot.card"), std::nullopt);
}

TEST(KeyCatalogs, ValueOutsideTheCasesHasNoRawValue) {
    // 9 and -1 lie outside the enum's cases, on either side. If CaptureBarStringKey grows until 9
    // is a case, this number has to move up. The empty text serves as the answer for no such case,
    // which works because the shape test requires at least 8 characters of a real key.
    EXPECT_EQ(rawValue(static_cast<CaptureBarStringKey>(9)), "");
    EXPECT_EQ(rawValue(static_cast<CaptureBarStringKey>(-1)), "");
}

// Names that the naming rule's exceptions and the irregular names decide.
TEST(KeyCatalogs, CaseNamesFollowTheRuleAndItsExceptions) {
    // Takes the case by value, so decltype gives the plain enum type and one lambda serves all
    // enums. Both directions are checked, since a text and its case could be mismatched in just
    // one of the two.
    const auto check = [](auto expected, std::string_view text) {
        using Key = decltype(expected);
        EXPECT_EQ(fromRawValue<Key>(text), expected) << text;
        EXPECT_EQ(rawValue(expected), text);
    };
    // The case names cannot be derived from the texts by one rule: menuReload drops the view
    // segment of menu.view.reload, and commandReviewRegenerating stands for a text ending in
    // regenerate. Renaming a case or a text therefore means changing its pair here.
    check(ShellStringKey::menuReload, "menu.view.reload");
    check(ShellStringKey::menuView, "menu.view");
    check(ShellStringKey::pointerScrollUp, "pointer.phase.scrollUp");
    check(ShellStringKey::mcpApprovalResolvedCommand, "mcpApproval.field.resolvedCommand");
    check(ShellStringKey::mcpApprovalReadsEnv, "mcpApproval.flag.readsEnv");
    check(ShellStringKey::computerApprovalSites, "computerApproval.field.sites");
    check(ShellStringKey::notificationReplyPlaceholder, "notification.action.reply.placeholder");
    check(ShellStringKey::automationNoticeDeclinedOther, "automation.notice.attention.declined.other");
    check(ShellStringKey::automationNoticeAttentionTitle, "automation.notice.attention.title");
    check(ShellStringKey::cancel, "common.cancel");
    check(ShellStringKey::commandReviewRegenerating, "commandReview.pending.regenerate");
    check(ShellStringKey::commandReviewAdjusting, "commandReview.pending.adjust");
    check(ShellStringKey::commandReviewRerunning, "commandReview.pending.options");
    check(ShellStringKey::artifactOpenAnyway, "artifact.open.openAnyway");
    check(ShellStringKey::mcpApprovalUserServer, "mcpApproval.layer.user");
    check(ShellStringKey::mcpApprovalPluginServer, "mcpApproval.layer.plugin");
    check(ShellStringKey::commandProgressOpenInQelTooltip, "commandProgress.openInQel.tooltip");
    check(CaptureBarStringKey::captureBarPickWindow, "capture.bar.pickWindow");
    check(CaptureCommandsStringKey::captureRedactUndoHint, "capture.redact.undoHint");
    check(CaptureToolsStringKey::pin, "capture.pin");
    check(CaptureToolsStringKey::pinLabel, "capture.pin.label");
    check(CaptureToolsStringKey::pinZoomPercent, "capture.pin.zoomPercent");
    check(CaptureToolsStringKey::opacityPercent, "capture.opacity.value");
    check(CaptureToolsStringKey::fontSearchPlaceholder, "capture.font.search");
    check(CaptureToolsStringKey::fontCategoryCJK, "capture.font.category.cjk");
    check(CaptureToolsStringKey::captureCornerSection, "capture.corner.section");
    check(ScreenshotSaveStringKey::toolbarSave, "capture.save");
    check(ScreenshotSaveStringKey::saveFailed, "capture.save.failed");
    check(ScreenshotSaveStringKey::folderPickerMessage, "capture.save.folder.message");
    check(CaptureTextModeStringKey::scopeCharacters, "captureTextMode.scope.characters");
    check(CaptureTextStringKey::outputAnnotate, "commandOptions.output.annotate");
    check(CaptureTextStringKey::copyNotesTooltip, "captureText.action.copyNotesTooltip");
    check(CaptureTextStringKey::original, "captureText.hint.original");
    check(CaptureTextStringKey::noteVersionFailed, "captureText.note.versionFailed");
    // Two catalogues have an autoScroll text of their own, for the capture bar and for the chrome,
    // and the prefixes keep them distinct.
    check(LongScreenshotCaptureStringKey::barAutoScroll, "longScreenshot.capture.bar.autoScroll");
    check(LongScreenshotChromeStringKey::autoScroll, "longScreenshot.chrome.autoScroll");
    check(LongScreenshotChromeStringKey::includeTailTooltip, "longScreenshot.chrome.includeTail.tooltip");
    check(LongScreenshotCardStringKey::card, "longScreenshot.card.card");
    // This enum spans two prefixes, island.recording and recording.status, so its pause and
    // statusPause are separate keys with separate texts.
    check(RecordingIslandStringKey::pause, "island.recording.pause");
    check(RecordingIslandStringKey::statusPause, "recording.status.pause");
    check(RecordingOptionsStringKey::countdownNone, "recording.options.countdown.none");
    check(RecordingOrchestrationStringKey::screenBusy, "recording.orch.screenBusy");
    check(TaskActivityStringKey::activityScopeReadInside, "taskActivity.scope.read.inside");
    check(TaskActivityStringKey::activityStopPendingNote, "taskActivity.stopPendingNote");
    check(ComputerMonitorStringKey::computerMonitorOpenPrivacySettings, "computerMonitor.openPrivacySettings");
    check(DiagnosticsStringKey::menuExportDiagnostics, "menu.exportDiagnostics");
    check(DiagnosticsStringKey::recoveryBodyRendererStalled, "diagnostics.recovery.body.rendererStalled");
}

TEST(KeyCatalogs, SecondNameOfTheBusyExportPanelIsNoCaseOfItsOwn) {
    // Two names share one enum value, so they are equal and give the same text. The alias must not
    // be listed in allCases as well: the count would become 2, and its text would then fail as a
    // duplicate in the test for distinct texts.
    EXPECT_EQ(DiagnosticsStringKey::exportPanelAlreadyOpen, DiagnosticsStringKey::exportPanelBusy);
    EXPECT_EQ(rawValue(DiagnosticsStringKey::exportPanelAlreadyOpen), "diagnostics.export.panelBusy");
    const auto& all = allCases<DiagnosticsStringKey>();
    EXPECT_EQ(std::count(all.begin(), all.end(), DiagnosticsStringKey::exportPanelBusy), 1);
}

TEST(KeyCatalogs, AllCasesKeepTheDeclarationOrder) {
    const auto& shell = allCases<ShellStringKey>();
    EXPECT_EQ(shell.front(), ShellStringKey::appName);
    EXPECT_EQ(shell[1], ShellStringKey::windowPanelTitle);
    EXPECT_EQ(shell[shell.size() - 2], ShellStringKey::pointerScrollRight);
    EXPECT_EQ(shell.back(), ShellStringKey::pointerSent);
    const auto appPick = std::find(shell.begin(), shell.end(), ShellStringKey::appPickTitle);
    // Stops the test before the neighbours are read, as stepping from or dereferencing the end
    // would be undefined. Reading the entry before is fine because the first case is appName, not
    // this one.
    ASSERT_NE(appPick, shell.end());
    EXPECT_EQ(*(appPick - 1), ShellStringKey::folderPickTitle);
    EXPECT_EQ(*(appPick + 1), ShellStringKey::userAppOpenFailed);

    const auto& commands = allCases<CaptureCommandsStringKey>();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        // The first 14 cases belong to the commands and the rest to redaction. A command added to
        // the first group moves this border, so the 14 has to change with it.
        EXPECT_TRUE(rawValue(commands[i]).starts_with(i < 14 ? "capture.commands." : "capture.redact.")) << i;
    }

    using R = LongScreenshotResultStringKey;
    // Compares the complete list, so a case that is added, removed or moved has to be changed here
    // too.
    EXPECT_EQ(allCases<R>(), (std::array{R::copied, R::clipboardBusy, R::attached, R::exportFailed, R::tooLarge,
                                         R::answerInterrupted}));

    using I = RecordingIslandStringKey;
    const auto& island = allCases<I>();
    // Just the last six cases are compared. std::equal takes its length from the first range, so
    // the 6 must match the number of entries in the array; a larger number would read past its
    // end.
    EXPECT_TRUE(std::equal(island.end() - 6, island.end(),
                           std::array{I::statusStop, I::statusPause, I::statusResume, I::statusDiscard,
                                      I::statusRecording, I::statusPaused}
                               .begin()));

    using T = TaskActivityStringKey;
    const auto& activity = allCases<T>();
    // Turns a case into its index, so that two cases can be checked as direct neighbours: the
    // first index plus one must be the second.
    const auto position = [&](T key) { return std::find(activity.begin(), activity.end(), key) - activity.begin(); };
    EXPECT_EQ(position(T::activityDetailContinuingTask) + 1, position(T::activityUnknownApplication));
    EXPECT_EQ(position(T::activitySourceApp) + 1, position(T::activityDetailStarting));
    EXPECT_EQ(activity.back(), T::activityAllowlistFailed);

    using C = CaptureTextStringKey;
    EXPECT_EQ(allCases<C>().front(), C::outputAnnotate);
    EXPECT_EQ(allCases<C>().back(), C::failedInterrupted);
}

}  // namespace
}  // namespace qel::localization
