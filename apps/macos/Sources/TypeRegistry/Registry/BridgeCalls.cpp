/*
 * Fills the registry passed in with one entry per type: each statement gives a C++ type as the
 * template argument and its name as text. There are no branches or loops, so a run makes the same
 * calls in the same order, and the result is left in r. An outer type is entered before the types
 * nested in it, at every depth. Top-level names end in Params or Result, which shows the side of a
 * call they describe. A new record needs its header above and its own line below, and so does a
 * record nested in it.
 */
#include "Bridge/Wire/AppWindowCalls.h"
#include "Bridge/Wire/ApprovalRequestParams.h"
#include "Bridge/Wire/BundleExportCalls.h"
#include "Bridge/Wire/BundlePreviewCalls.h"
#include "Bridge/Wire/CaptureCalls.h"
#include "Bridge/Wire/CaptureTextProgressCalls.h"
#include "Bridge/Wire/CommandAnswerRecords.h"
#include "Bridge/Wire/CommandOptionsCalls.h"
#include "Bridge/Wire/CommandProgressShow.h"
#include "Bridge/Wire/ComputerAppCalls.h"
#include "Bridge/Wire/ComputerAuthorizeCalls.h"
#include "Bridge/Wire/ComputerControlCalls.h"
#include "Bridge/Wire/ComputerPrepareCalls.h"
#include "Bridge/Wire/DiagnosticsReportCalls.h"
#include "Bridge/Wire/FileCalls.h"
#include "Bridge/Wire/FocusedWriteAboutCalls.h"
#include "Bridge/Wire/LinkArtifactCalls.h"
#include "Bridge/Wire/MiniPanelCalls.h"
#include "Bridge/Wire/NotificationCalls.h"
#include "Bridge/Wire/RecordingAnswerCalls.h"
#include "Bridge/Wire/SaveLocationCalls.h"
#include "Bridge/Wire/ScreenshotCaptureCalls.h"
#include "Bridge/Wire/ScreenshotEditCalls.h"
#include "Bridge/Wire/ShareSpeechCalls.h"
#include "Bridge/Wire/ShortcutCalls.h"
#include "Bridge/Wire/TextWriteCalls.h"
#include "Bridge/Wire/ToolbarAppsCalls.h"
#include "Bridge/Wire/UserAppCalls.h"
#include "Registry/Registry.h"

namespace qel::registry {

// The parameters and results of the page's calls, with every nested record and union.
void registerBridgeCalls(Registry& r) {
    using namespace qel;
    // The text repeats the C++ name without its namespace, with a dot wherever C++ writes two
    // colons. It is a plain literal that the compiler cannot compare with the template argument,
    // so renaming a type means changing both halves of the line.
    r.add<AppStartupParams>("AppStartupParams");
    r.add<AppStartupResult>("AppStartupResult");
    r.add<WindowSetPinnedParams>("WindowSetPinnedParams");
    r.add<WindowSetPinnedResult>("WindowSetPinnedResult");
    r.add<WindowSetPlacementParams>("WindowSetPlacementParams");
    r.add<WindowSetPlacementResult>("WindowSetPlacementResult");
    // A result with no Params type beside it in this list. Params and Result do not always come in
    // pairs, so a missing partner is not by itself a sign of a forgotten line.
    r.add<AppStateResult>("AppStateResult");
    r.add<AppSetShowInDockParams>("AppSetShowInDockParams");
    r.add<AppSetShowInDockResult>("AppSetShowInDockResult");
    r.add<AppSetOpenAtLoginParams>("AppSetOpenAtLoginParams");
    r.add<AppSetOpenAtLoginResult>("AppSetOpenAtLoginResult");

    r.add<MiniPanelSetShownParams>("MiniPanelSetShownParams");
    r.add<MiniPanelSetShownResult>("MiniPanelSetShownResult");
    r.add<MiniPanelSetOpenOnParams>("MiniPanelSetOpenOnParams");
    r.add<MiniPanelSetOpenOnResult>("MiniPanelSetOpenOnResult");
    r.add<MiniPanelSetCommandsParams>("MiniPanelSetCommandsParams");
    // The outer name has to stay in the text: Command is also nested in the screenshot toolbar,
    // command options and toolbar parameters and in a screenshot launch, and the bare word would
    // fit all of them.
    r.add<MiniPanelSetCommandsParams::Command>("MiniPanelSetCommandsParams.Command");
    r.add<SettingsOpenParams>("SettingsOpenParams");
    r.add<OnboardingCloseParams>("OnboardingCloseParams");

    // Among the user app entries, only the widget preview has a result type; open, close, unpin,
    // clear data and pin are listed by their parameters alone.
    r.add<UserAppOpenParams>("UserAppOpenParams");
    r.add<UserAppCloseParams>("UserAppCloseParams");
    r.add<UserAppUnpinParams>("UserAppUnpinParams");
    r.add<UserAppWidgetPreviewParams>("UserAppWidgetPreviewParams");
    r.add<UserAppWidgetPreviewResult>("UserAppWidgetPreviewResult");
    r.add<UserAppClearDataParams>("UserAppClearDataParams");
    r.add<UserAppPinParams>("UserAppPinParams");
    r.add<UserAppPinParams::Widget>("UserAppPinParams.Widget");
    r.add<ViewOpenParams>("ViewOpenParams");

    // One more shortcuts type, ShortcutsRecordingParams, is entered much further down, after the
    // picked apps. Search the whole function by name before adding a line, as related types are
    // not always side by side.
    r.add<ShortcutsSetParams>("ShortcutsSetParams");
    r.add<ShortcutsSetResult>("ShortcutsSetResult");

    r.add<CaptureParams>("CaptureParams");
    r.add<CaptureResult>("CaptureResult");
    // Ok and NotOk recur under many results in this list. Each pair is entered again under its own
    // outer name, so these lines are not duplicates to be merged.
    r.add<CaptureResult::Ok>("CaptureResult.Ok");
    r.add<CaptureResult::NotOk>("CaptureResult.NotOk");
    // The two clipboard entries are opposite halves: reading is listed by its result only, writing
    // by its parameters only.
    r.add<ClipboardReadResult>("ClipboardReadResult");
    r.add<ClipboardWriteParams>("ClipboardWriteParams");

    r.add<ScreenshotCaptureParams>("ScreenshotCaptureParams");
    r.add<ScreenshotCaptureParams::Capture>("ScreenshotCaptureParams.Capture");
    r.add<ScreenshotCaptureParams::Image>("ScreenshotCaptureParams.Image");
    r.add<ScreenshotCaptureResult>("ScreenshotCaptureResult");
    r.add<ScreenshotCaptureResult::Ok>("ScreenshotCaptureResult.Ok");
    // Each level on the way down has a line of its own. For
    // ScreenshotCaptureResult.Ok.Launch.Command that means the result, then Ok, then Launch, then
    // Command. Ask shares the parent Launch, while Target hangs directly under Ok.
    r.add<ScreenshotCaptureResult::Ok::Launch>("ScreenshotCaptureResult.Ok.Launch");
    r.add<ScreenshotCaptureResult::Ok::Launch::Command>("ScreenshotCaptureResult.Ok.Launch.Command");
    r.add<ScreenshotCaptureResult::Ok::Launch::Ask>("ScreenshotCaptureResult.Ok.Launch.Ask");
    r.add<ScreenshotCaptureResult::Ok::Target>("ScreenshotCaptureResult.Ok.Target");
    r.add<ScreenshotCaptureResult::NotOk>("ScreenshotCaptureResult.NotOk");

    r.add<ScreenshotEditParams>("ScreenshotEditParams");
    r.add<ScreenshotEditResult>("ScreenshotEditResult");
    r.add<ScreenshotEditResult::Ok>("ScreenshotEditResult.Ok");
    r.add<ScreenshotEditResult::NotOk>("ScreenshotEditResult.NotOk");
    r.add<ScreenshotToolbarSetParams>("ScreenshotToolbarSetParams");
    r.add<ScreenshotToolbarSetParams::Command>("ScreenshotToolbarSetParams.Command");
    // TextCommand stands beside Command under the same parent, not inside it, so its name has two
    // parts, not three.
    r.add<ScreenshotToolbarSetParams::TextCommand>("ScreenshotToolbarSetParams.TextCommand");

    // Here the three parameter types come first and the three results after them, in a different
    // order, so match them by name and not by position. Folder appears once under each result, and
    // all three lines are needed.
    r.add<SaveLocationStateParams>("SaveLocationStateParams");
    r.add<SaveLocationPickParams>("SaveLocationPickParams");
    r.add<SaveLocationSetParams>("SaveLocationSetParams");
    r.add<SaveLocationStateResult>("SaveLocationStateResult");
    r.add<SaveLocationStateResult::Folder>("SaveLocationStateResult.Folder");
    r.add<SaveLocationSetResult>("SaveLocationSetResult");
    r.add<SaveLocationSetResult::Folder>("SaveLocationSetResult.Folder");
    r.add<SaveLocationPickResult>("SaveLocationPickResult");
    r.add<SaveLocationPickResult::Folder>("SaveLocationPickResult.Folder");

    r.add<ShareTextParams>("ShareTextParams");
    r.add<ShareTextParams::Anchor>("ShareTextParams.Anchor");
    r.add<SpeechSpeakParams>("SpeechSpeakParams");

    r.add<LinkOpenParams>("LinkOpenParams");
    r.add<ArtifactParams>("ArtifactParams");

    r.add<FilesPickResult>("FilesPickResult");
    // Failure is nested in both pick results, but Folder only in the folder one. Neither pick has
    // a Params entry.
    r.add<FilesPickResult::Failure>("FilesPickResult.Failure");
    r.add<FilesPickFolderResult>("FilesPickFolderResult");
    r.add<FilesPickFolderResult::Folder>("FilesPickFolderResult.Folder");
    r.add<FilesPickFolderResult::Failure>("FilesPickFolderResult.Failure");
    r.add<FilesSaveParams>("FilesSaveParams");
    // Content is entered as a type in its own right before its two nested types, Text and Png; the
    // three-part names keep Content in the middle.
    r.add<FilesSaveParams::Content>("FilesSaveParams.Content");
    r.add<FilesSaveParams::Content::Text>("FilesSaveParams.Content.Text");
    r.add<FilesSaveParams::Content::Png>("FilesSaveParams.Content.Png");
    r.add<FilesSaveResult>("FilesSaveResult");

    r.add<TextWriteParams>("TextWriteParams");
    r.add<TextWriteResult>("TextWriteResult");
    r.add<TextWriteResult::Ok>("TextWriteResult.Ok");
    r.add<TextWriteResult::NotOk>("TextWriteResult.NotOk");

    r.add<CommandProgressShowParams>("CommandProgressShowParams");
    // State has five nested types: Working, Choose, Compose and Notice here, and Answer after the
    // blank line. Adding another calls for a line with the full CommandProgressShowParams.State
    // prefix.
    r.add<CommandProgressShowParams::State>("CommandProgressShowParams.State");
    r.add<CommandProgressShowParams::State::Working>("CommandProgressShowParams.State.Working");
    r.add<CommandProgressShowParams::State::Choose>("CommandProgressShowParams.State.Choose");
    r.add<CommandProgressShowParams::State::Compose>("CommandProgressShowParams.State.Compose");
    r.add<CommandProgressShowParams::State::Notice>("CommandProgressShowParams.State.Notice");

    r.add<CommandProgressShowParams::State::Answer>("CommandProgressShowParams.State.Answer");
    r.add<CommandProgressShowParams::State::Answer::Review>("CommandProgressShowParams.State.Answer.Review");
    // The deepest name in the list, with five parts: CommandProgressShowParams, State, Answer,
    // Review, Change. A pair called Review and Change also sits under CaptureTextProgressParams,
    // two levels higher up, so only the full path tells them apart.
    r.add<CommandProgressShowParams::State::Answer::Review::Change>("CommandProgressShowParams.State.Answer.Review.Change");

    r.add<CommandProgressHideParams>("CommandProgressHideParams");
    r.add<CommandOptionsSetParams>("CommandOptionsSetParams");
    r.add<CommandOptionsSetParams::Command>("CommandOptionsSetParams.Command");

    // Distinct from TextWriteParams and TextWriteResult above, though the nested names are the
    // same. A change to the plain write's entries does not carry over to these.
    r.add<TextWriteFocusedParams>("TextWriteFocusedParams");
    r.add<TextWriteFocusedResult>("TextWriteFocusedResult");
    r.add<TextWriteFocusedResult::Ok>("TextWriteFocusedResult.Ok");
    r.add<TextWriteFocusedResult::NotOk>("TextWriteFocusedResult.NotOk");
    r.add<AppAboutResult>("AppAboutResult");

    r.add<NotificationsSetParams>("NotificationsSetParams");
    r.add<NotificationsStateResult>("NotificationsStateResult");
    // Preferences is entered twice, under the state result and under the set result, because the
    // name follows the outer type.
    r.add<NotificationsStateResult::Preferences>("NotificationsStateResult.Preferences");
    r.add<NotificationsSetResult>("NotificationsSetResult");
    r.add<NotificationsSetResult::Preferences>("NotificationsSetResult.Preferences");

    r.add<ComputerListApplicationsResult>("ComputerListApplicationsResult");
    r.add<ComputerListApplicationsResult::Application>("ComputerListApplicationsResult.Application");
    r.add<ComputerApplicationIconParams>("ComputerApplicationIconParams");
    r.add<ComputerApplicationIconResult>("ComputerApplicationIconResult");

    // The browser and application groups mirror each other: each result has Ok, NotOk and a Probe
    // found only under Ok. The parameters of both come first, so a result's partner is not the
    // line directly above it.
    r.add<ComputerPrepareBrowserParams>("ComputerPrepareBrowserParams");
    r.add<ComputerPrepareApplicationParams>("ComputerPrepareApplicationParams");
    r.add<ComputerPrepareBrowserResult>("ComputerPrepareBrowserResult");
    r.add<ComputerPrepareBrowserResult::Ok>("ComputerPrepareBrowserResult.Ok");
    r.add<ComputerPrepareBrowserResult::Ok::Probe>("ComputerPrepareBrowserResult.Ok.Probe");
    r.add<ComputerPrepareBrowserResult::NotOk>("ComputerPrepareBrowserResult.NotOk");
    r.add<ComputerPrepareApplicationResult>("ComputerPrepareApplicationResult");
    r.add<ComputerPrepareApplicationResult::Ok>("ComputerPrepareApplicationResult.Ok");
    r.add<ComputerPrepareApplicationResult::Ok::Probe>("ComputerPrepareApplicationResult.Ok.Probe");
    r.add<ComputerPrepareApplicationResult::NotOk>("ComputerPrepareApplicationResult.NotOk");

    r.add<ComputerOpenProfileParams>("ComputerOpenProfileParams");
    r.add<ComputerAuthorizeAutomationParams>("ComputerAuthorizeAutomationParams");
    r.add<ComputerAuthorizeAutomationResult>("ComputerAuthorizeAutomationResult");
    // The outcomes here are named Approved and NotApproved, not Ok and NotOk, and
    // ApprovalRequestResult further down uses the same two words in the reverse order. Copying a
    // block from another result means checking these names.
    r.add<ComputerAuthorizeAutomationResult::Approved>("ComputerAuthorizeAutomationResult.Approved");
    r.add<ComputerAuthorizeAutomationResult::NotApproved>("ComputerAuthorizeAutomationResult.NotApproved");

    r.add<ComputerAcknowledgeUnsettledParams>("ComputerAcknowledgeUnsettledParams");
    r.add<ComputerSetTypingParams>("ComputerSetTypingParams");
    r.add<ComputerSetPointerVisibleParams>("ComputerSetPointerVisibleParams");
    // Three nested types in place of the usual two, and no Params entry for this call.
    r.add<ComputerPrimeCaptureConsentResult>("ComputerPrimeCaptureConsentResult");
    r.add<ComputerPrimeCaptureConsentResult::Prepared>("ComputerPrimeCaptureConsentResult.Prepared");
    r.add<ComputerPrimeCaptureConsentResult::Denied>("ComputerPrimeCaptureConsentResult.Denied");
    r.add<ComputerPrimeCaptureConsentResult::Unavailable>("ComputerPrimeCaptureConsentResult.Unavailable");
    r.add<ComputerPreviewShowParams>("ComputerPreviewShowParams");
    r.add<ComputerPreviewShowResult>("ComputerPreviewShowResult");

    r.add<ApprovalRequestParams>("ApprovalRequestParams");

    r.add<ApprovalRequestResult>("ApprovalRequestResult");
    r.add<ApprovalRequestResult::NotApproved>("ApprovalRequestResult.NotApproved");
    r.add<ApprovalRequestResult::Approved>("ApprovalRequestResult.Approved");
    r.add<ToolbarSetParams>("ToolbarSetParams");
    r.add<ToolbarSetParams::Command>("ToolbarSetParams.Command");
    r.add<AppsPickResult>("AppsPickResult");
    r.add<AppsPickResult::App>("AppsPickResult.App");
    r.add<ShortcutsRecordingParams>("ShortcutsRecordingParams");

    // Review and Draft are siblings, and Change lies inside Review. The name
    // CaptureTextProgressParams.Draft therefore has two parts although it follows a name of three.
    r.add<CaptureTextProgressParams>("CaptureTextProgressParams");
    r.add<CaptureTextProgressParams::Review>("CaptureTextProgressParams.Review");
    r.add<CaptureTextProgressParams::Review::Change>("CaptureTextProgressParams.Review.Change");
    r.add<CaptureTextProgressParams::Draft>("CaptureTextProgressParams.Draft");

    r.add<RecordingAnswerParams>("RecordingAnswerParams");
    r.add<PanelModalSetAvailableParams>("PanelModalSetAvailableParams");

    r.add<DiagnosticsShellReportResult>("DiagnosticsShellReportResult");
    r.add<DiagnosticsLiveProbeStartParams>("DiagnosticsLiveProbeStartParams");
    r.add<DiagnosticsLiveProbeStartResult>("DiagnosticsLiveProbeStartResult");

    // The preview and export parameters come together before either result. Of the two results,
    // only the export one has nested types, Saved and Cancelled.
    r.add<DiagnosticsPreviewBundleParams>("DiagnosticsPreviewBundleParams");
    r.add<DiagnosticsExportBundleParams>("DiagnosticsExportBundleParams");
    r.add<DiagnosticsPreviewBundleResult>("DiagnosticsPreviewBundleResult");

    r.add<DiagnosticsExportBundleResult>("DiagnosticsExportBundleResult");
    r.add<DiagnosticsExportBundleResult::Saved>("DiagnosticsExportBundleResult.Saved");
    r.add<DiagnosticsExportBundleResult::Cancelled>("DiagnosticsExportBundleResult.Cancelled");
    r.add<DiagnosticsRestartServiceResult>("DiagnosticsRestartServiceResult");
    // NotOk comes before Ok here, unlike in the other results with that pair. Each line carries
    // its full name, so read the name and do not rely on the position.
    r.add<DiagnosticsRestartServiceResult::NotOk>("DiagnosticsRestartServiceResult.NotOk");
    r.add<DiagnosticsRestartServiceResult::Ok>("DiagnosticsRestartServiceResult.Ok");
}

}  // namespace qel::registry
