/*
 * Turns three row lists into the types and constants that stand for bridge messages in C++. Each
 * list is a macro that takes another macro as its argument and applies it to every row, so one
 * list yields an enumeration, the per-row definitions and a count without being written twice.
 * NativeCall, NativePost and NativeEvent are then one Union template over the three enumerations,
 * and stateKey is constrained to the event one. The order matters: the record headers and the
 * enumerations must come before the rows that name them, and the counts before the kCountOf
 * specialisations that repeat them.
 */
#pragma once
// Everything the page can ask of the shell, in one table: 76 calls (answered with a result or an error)
// and 20 posts (no answer), each a wire method with the record that carries its parameters; and the 34
// events the shell sends, each a wire name with its payload record. The rows below are the only list:
// the case enumerations, `name`, lookup by method, parameter decoding and equality all derive from them.
//
// A row is (method, alternative, record). Methods compare exactly; no method is both a call and a post.
// The machinery of such a table is Catalogue.h; this file holds only the three tables.

#include <cstddef>
#include <cstdint>

#include "Bridge/Wire/Catalogue.h"
#include "Bridge/Wire/AppWindowCalls.h"
#include "Bridge/Wire/ApprovalRequestParams.h"
#include "Bridge/Wire/BundlePreviewCalls.h"
#include "Bridge/Wire/CaptureCalls.h"
#include "Bridge/Wire/CaptureTextEvents.h"
#include "Bridge/Wire/CaptureTextProgressCalls.h"
#include "Bridge/Wire/CommandOptionsCalls.h"
#include "Bridge/Wire/CommandProgressShow.h"
#include "Bridge/Wire/ComputerAppCalls.h"
#include "Bridge/Wire/ComputerAuthorizeCalls.h"
#include "Bridge/Wire/ComputerControlCalls.h"
#include "Bridge/Wire/ComputerPrepareCalls.h"
#include "Bridge/Wire/ComputerStateEvent.h"
#include "Bridge/Wire/DiagnosticsReportCalls.h"
#include "Bridge/Wire/FileCalls.h"
#include "Bridge/Wire/FocusedWriteAboutCalls.h"
#include "Bridge/Wire/LinkArtifactCalls.h"
#include "Bridge/Wire/LiveProbeEvent.h"
#include "Bridge/Wire/MiniPanelCalls.h"
#include "Bridge/Wire/NativeEmpty.h"
#include "Bridge/Wire/NotificationCalls.h"
#include "Bridge/Wire/PinTaskProgressEvents.h"
#include "Bridge/Wire/PreferencePosts.h"
#include "Bridge/Wire/RecordingAnswerCalls.h"
#include "Bridge/Wire/ResourceEvents.h"
#include "Bridge/Wire/SaveLocationCalls.h"
#include "Bridge/Wire/ScreenshotCaptureCalls.h"
#include "Bridge/Wire/ScreenshotEditCalls.h"
#include "Bridge/Wire/ShareSpeechCalls.h"
#include "Bridge/Wire/ShortcutCalls.h"
#include "Bridge/Wire/SocketPosts.h"
#include "Bridge/Wire/SocketUserAppEvents.h"
#include "Bridge/Wire/TaskPosts.h"
#include "Bridge/Wire/TextWriteCalls.h"
#include "Bridge/Wire/ToolbarAppsCalls.h"
#include "Bridge/Wire/UpdateEvents.h"
#include "Bridge/Wire/UpdatePosts.h"
#include "Bridge/Wire/UserAppCalls.h"
#include "Bridge/Wire/UserAppPosts.h"
#include "Bridge/Wire/WindowEvents.h"
#include "Bridge/Wire/WindowPosts.h"
#include "Bridge/Wire/WriteOfferRecordingEvents.h"

// clang-format off
#define QEL_BRIDGE_CALLS(row) \
    row("app.startup", appStartup, AppStartupParams) \
    row("window.show", windowShow, NativeEmpty) \
    row("window.hide", windowHide, NativeEmpty) \
    row("window.setPinned", windowSetPinned, WindowSetPinnedParams) \
    row("window.setPlacement", windowSetPlacement, WindowSetPlacementParams) \
    row("app.state", appState, NativeEmpty) \
    row("app.setShowInDock", appSetShowInDock, AppSetShowInDockParams) \
    row("app.setOpenAtLogin", appSetOpenAtLogin, AppSetOpenAtLoginParams) \
    row("miniPanel.setShown", miniPanelSetShown, MiniPanelSetShownParams) \
    row("miniPanel.setOpenOn", miniPanelSetOpenOn, MiniPanelSetOpenOnParams) \
    row("miniPanel.setCommands", miniPanelSetCommands, MiniPanelSetCommandsParams) \
    row("settings.open", settingsOpen, SettingsOpenParams) \
    row("settings.close", settingsClose, NativeEmpty) \
    row("onboarding.open", onboardingOpen, NativeEmpty) \
    row("onboarding.settle", onboardingSettle, NativeEmpty) \
    row("onboarding.close", onboardingClose, OnboardingCloseParams) \
    row("userApp.open", userAppOpen, UserAppOpenParams) \
    row("userApp.close", userAppClose, UserAppCloseParams) \
    row("userApp.widgetPreview", userAppWidgetPreview, UserAppWidgetPreviewParams) \
    row("userApp.clearData", userAppClearData, UserAppClearDataParams) \
    row("userApp.pin", userAppPin, UserAppPinParams) \
    row("userApp.unpin", userAppUnpin, UserAppUnpinParams) \
    row("view.open", viewOpen, ViewOpenParams) \
    row("shortcuts.set", shortcutsSet, ShortcutsSetParams) \
    row("capture", capture, CaptureParams) \
    row("clipboard.read", clipboardRead, NativeEmpty) \
    row("clipboard.write", clipboardWrite, ClipboardWriteParams) \
    row("screenshot.capture", screenshotCapture, ScreenshotCaptureParams) \
    row("screenshot.edit", screenshotEdit, ScreenshotEditParams) \
    row("screenshotToolbar.set", screenshotToolbarSet, ScreenshotToolbarSetParams) \
    row("saveLocation.state", saveLocationState, SaveLocationStateParams) \
    row("saveLocation.set", saveLocationSet, SaveLocationSetParams) \
    row("saveLocation.pick", saveLocationPick, SaveLocationPickParams) \
    row("share.text", shareText, ShareTextParams) \
    row("speech.speak", speechSpeak, SpeechSpeakParams) \
    row("speech.stop", speechStop, NativeEmpty) \
    row("link.open", linkOpen, LinkOpenParams) \
    row("artifact", artifact, ArtifactParams) \
    row("files.pick", filesPick, NativeEmpty) \
    row("files.pickFolder", filesPickFolder, NativeEmpty) \
    row("files.save", filesSave, FilesSaveParams) \
    row("text.write", textWrite, TextWriteParams) \
    row("commandProgress.show", commandProgressShow, CommandProgressShowParams) \
    row("text.writeFocused", textWriteFocused, TextWriteFocusedParams) \
    row("commandProgress.hide", commandProgressHide, CommandProgressHideParams) \
    row("commandOptions.set", commandOptionsSet, CommandOptionsSetParams) \
    row("app.about", appAbout, NativeEmpty) \
    row("notifications.state", notificationsState, NativeEmpty) \
    row("notifications.set", notificationsSet, NotificationsSetParams) \
    row("notifications.openSystemSettings", notificationsOpenSystemSettings, NativeEmpty) \
    row("computer.applicationIcon", computerApplicationIcon, ComputerApplicationIconParams) \
    row("computer.listApplications", computerListApplications, NativeEmpty) \
    row("computer.prepareBrowser", computerPrepareBrowser, ComputerPrepareBrowserParams) \
    row("computer.prepareApplication", computerPrepareApplication, ComputerPrepareApplicationParams) \
    row("computer.openProfile", computerOpenProfile, ComputerOpenProfileParams) \
    row("computer.authorizeAutomation", computerAuthorizeAutomation, ComputerAuthorizeAutomationParams) \
    row("computer.acknowledgeUnsettled", computerAcknowledgeUnsettled, ComputerAcknowledgeUnsettledParams) \
    row("computer.setTyping", computerSetTyping, ComputerSetTypingParams) \
    row("computer.setPointerVisible", computerSetPointerVisible, ComputerSetPointerVisibleParams) \
    row("computer.primeCaptureConsent", computerPrimeCaptureConsent, NativeEmpty) \
    row("computer.preview.show", computerPreviewShow, ComputerPreviewShowParams) \
    row("approval.request", approvalRequest, ApprovalRequestParams) \
    row("toolbar.set", toolbarSet, ToolbarSetParams) \
    row("accessibility.request", accessibilityRequest, NativeEmpty) \
    row("screenRecording.request", screenRecordingRequest, NativeEmpty) \
    row("apps.pick", appsPick, NativeEmpty) \
    row("shortcuts.recording", shortcutsRecording, ShortcutsRecordingParams) \
    row("recording.answer", recordingAnswer, RecordingAnswerParams) \
    row("captureText.progress", captureTextProgress, CaptureTextProgressParams) \
    row("panelModal.setAvailable", panelModalSetAvailable, PanelModalSetAvailableParams) \
    row("diagnostics.shellReport", diagnosticsShellReport, NativeEmpty) \
    row("diagnostics.liveProbe.start", diagnosticsLiveProbeStart, DiagnosticsLiveProbeStartParams) \
    row("diagnostics.liveProbe.stop", diagnosticsLiveProbeStop, NativeEmpty) \
    row("diagnostics.previewBundle", diagnosticsPreviewBundle, DiagnosticsPreviewBundleParams) \
    row("diagnostics.exportBundle", diagnosticsExportBundle, DiagnosticsExportBundleParams) \
    row("diagnostics.restartService", diagnosticsRestartService, NativeEmpty)

#define QEL_BRIDGE_POSTS(row) \
    row("bridge.ready", bridgeReady, NativeEmpty) \
    row("language.set", languageSet, LanguageSetPost) \
    row("appearance.set", appearanceSet, AppearanceSetPost) \
    row("glowEffects.set", glowEffectsSet, GlowEffectsSetPost) \
    row("resultMarkdown.set", resultMarkdownSet, ResultMarkdownSetPost) \
    row("screenshotPreferences.set", screenshotPreferencesSet, ScreenshotPreferencesSetPost) \
    row("panelBackground.set", panelBackgroundSet, PanelBackgroundSetPost) \
    row("typing.set", typingSet, TypingSetPost) \
    row("window.dragRegions", windowDragRegions, WindowDragRegionsPost) \
    row("onboarding.surface", onboardingSurface, OnboardingSurfacePost) \
    row("onboarding.selection", onboardingSelection, OnboardingSelectionPost) \
    row("socket.open", socketOpen, SocketOpenPost) \
    row("socket.send", socketSend, SocketSendPost) \
    row("update.check", updateCheck, NativeEmpty) \
    row("update.install", updateInstall, NativeEmpty) \
    row("update.releaseNotesShown", updateReleaseNotesShown, UpdateReleaseNotesShownPost) \
    row("update.dismissReleaseNotes", updateDismissReleaseNotes, UpdateDismissReleaseNotesPost) \
    row("task.shown", taskShown, TaskShownPost) \
    row("socket.close", socketClose, SocketClosePost) \
    row("userApp.pinDrag", userAppPinDrag, UserAppPinDragPost)

// Near-identical names are separate messages: "userApp.pins" is an event, "userApp.pin" a call and
// "userApp.pinDrag" a post. The last four rows carry NativeEmpty, so the name is their whole
// message. The alternative userAppState is also written out in BridgeCatalogue.cpp, where stateKey
// reads appId from its record; renaming either means changing that function too. Do not put a
// double-slash comment inside a list: the backslashes join the lines before comments are removed,
// so it would swallow all the rows after it.
#define QEL_BRIDGE_EVENTS(row) \
    row("window.active", windowActive, WindowActiveEvent) \
    row("window.visibility", windowVisibility, WindowVisibilityEvent) \
    row("accessibility.reduceTransparency", accessibilityReduceTransparency, AccessibilityReduceTransparencyEvent) \
    row("appearance.system", appearanceSystem, AppearanceSystemEvent) \
    row("shortcut.command", shortcutCommand, ShortcutCommandEvent) \
    row("shortcut.screenshot", shortcutScreenshot, ShortcutScreenshotEvent) \
    row("resources.imported", resourcesImported, ResourcesImportedEvent) \
    row("files.drag", filesDrag, FilesDragEvent) \
    row("edit.command", editCommand, EditCommandEvent) \
    row("speech.state", speechState, SpeechStateEvent) \
    row("miniPanel.state", miniPanelState, MiniPanelStateEvent) \
    row("accessibility.trust", accessibilityTrust, AccessibilityTrustEvent) \
    row("screenRecording.trust", screenRecordingTrust, ScreenRecordingTrustEvent) \
    row("update.state", updateState, UpdateStateEvent) \
    row("update.releaseNotes", updateReleaseNotes, UpdateReleaseNotesEvent) \
    row("computer.state", computerState, ComputerStateEvent) \
    row("socket.frames", socketFrames, SocketFramesEvent) \
    row("userApp.state", userAppState, UserAppStateEvent) \
    row("userApp.pins", userAppPins, UserAppPinsEvent) \
    row("task.open", taskOpen, TaskOpenEvent) \
    row("task.queueWithdrawn", taskQueueWithdrawn, TaskQueueWithdrawnEvent) \
    row("commandProgress.action", commandProgressAction, CommandProgressActionEvent) \
    row("text.writeOffer", textWriteOffer, TextWriteOfferEvent) \
    row("commandOptions.picked", commandOptionsPicked, CommandOptionsPickedEvent) \
    row("recording.ask", recordingAsk, RecordingAskEvent) \
    row("recording.askStop", recordingAskStop, RecordingAskStopEvent) \
    row("recording.askOpen", recordingAskOpen, RecordingAskOpenEvent) \
    row("captureText.run", captureTextRun, CaptureTextRunEvent) \
    row("captureText.action", captureTextAction, CaptureTextActionEvent) \
    row("diagnostics.liveProbe.event", diagnosticsLiveProbeEvent, DiagnosticsLiveProbeEventEvent) \
    row("selection.ask", selectionAsk, NativeEmpty) \
    row("task.new", taskNew, NativeEmpty) \
    row("shortcuts.changed", shortcutsChanged, NativeEmpty) \
    row("panelModal.open", panelModalOpen, NativeEmpty)
// clang-format on

namespace qel {

// The enumerators come from the second column, because a wire method such as "window.show" has a
// dot and cannot be an identifier; that row gives windowShow. One byte holds 256 values, well
// above the 76 rows, and a list that outgrew it would need a wider underlying type. The
// enumeration sits in qel, outside bridge_catalogue, so callers write NativeCallCase::windowShow
// without the inner namespace.
enum class NativeCallCase : std::uint8_t { QEL_BRIDGE_CALLS(QEL_CATALOGUE_CASE) };
// Being a scoped enumeration of its own, it may reuse an alternative found in another list without
// a clash, and a post's case does not convert to a call's, so mixing up the two tables is a
// compile error.
enum class NativePostCase : std::uint8_t { QEL_BRIDGE_POSTS(QEL_CATALOGUE_CASE) };
// This type is also what the requires clause of stateKey tests for, which is why the event union
// has that method and the call and post unions do not.
enum class NativeEventCase : std::uint8_t { QEL_BRIDGE_EVENTS(QEL_CATALOGUE_CASE) };

namespace bridge_catalogue {

// The lists pass three arguments per row, while QEL_CATALOGUE_ROW wants the enumeration in front
// of them, and a macro cannot be handed over with one argument already filled in. This adapter
// supplies it: row("window.show", windowShow, NativeEmpty) becomes
// QEL_CATALOGUE_ROW(NativeCallCase, "window.show", windowShow, NativeEmpty). It is undefined again
// after use, as are the two below, so that the short names do not reach files that include this
// header.
#define QEL_CALL_ROW(wire, alternative, Rec) QEL_CATALOGUE_ROW(NativeCallCase, wire, alternative, Rec)
// The same adapter for posts: the row for "socket.close" becomes QEL_CATALOGUE_ROW(NativePostCase,
// "socket.close", socketClose, SocketClosePost). Pairing a list with the wrong adapter would look
// for its alternatives in the wrong enumeration.
#define QEL_POST_ROW(wire, alternative, Rec) QEL_CATALOGUE_ROW(NativePostCase, wire, alternative, Rec)
// The same adapter for events. The parameter is called Rec in all three, and stands for the type
// in the third column.
#define QEL_EVENT_ROW(wire, alternative, Rec) QEL_CATALOGUE_ROW(NativeEventCase, wire, alternative, Rec)
// Ties each case to its wire text and its record. The expansion happens inside bridge_catalogue,
// and record names such as CaptureParams are still found because lookup goes on outward to qel,
// where they are declared. A new row therefore needs the header of its record among the includes
// above, and nothing else has to be added by hand in this file except the totals in the opening
// comment.
QEL_BRIDGE_CALLS(QEL_CALL_ROW)
QEL_BRIDGE_POSTS(QEL_POST_ROW)
QEL_BRIDGE_EVENTS(QEL_EVENT_ROW)
#undef QEL_CALL_ROW
#undef QEL_POST_ROW
#undef QEL_EVENT_ROW

inline constexpr std::size_t kCallCount = 0 QEL_BRIDGE_CALLS(QEL_CATALOGUE_COUNT);
// The leading 0 begins a constant expression to which each row appends its own term, so the 20
// rows come to 20, and an empty list would still give a valid 0. The compiler works the number
// out; nobody maintains it here, and the assertion in BridgeCatalogue.cpp compares it with the
// expected figure.
inline constexpr std::size_t kPostCount = 0 QEL_BRIDGE_POSTS(QEL_CATALOGUE_COUNT);
// Counted from the event list in the same way, giving 34. It counts rows, not distinct records, so
// the four events that share NativeEmpty count as four.
inline constexpr std::size_t kEventCount = 0 QEL_BRIDGE_EVENTS(QEL_CATALOGUE_COUNT);
// Lets generic code that knows only the enumeration type find the size of its table. The
// specialisation has to be visible before anything uses kCountOf for this enumeration, so it
// belongs in this header, next to the rows, and not in a source file. It is inline because the
// header may be included in many source files, which must all share one definition.
template <>
inline constexpr std::size_t kCountOf<NativeCallCase> = kCallCount;
// Gives 20 for the post enumeration, by way of the named constant, so the two cannot disagree.
template <>
inline constexpr std::size_t kCountOf<NativePostCase> = kPostCount;
// Gives 34 for the event enumeration. A fourth table would need its own specialisation beside
// these three.
template <>
inline constexpr std::size_t kCountOf<NativeEventCase> = kEventCount;

}  // namespace bridge_catalogue

using NativeCall = bridge_catalogue::Union<NativeCallCase>;
using NativePost = bridge_catalogue::Union<NativePostCase>;
using NativeEvent = bridge_catalogue::Union<NativeEventCase>;

}  // namespace qel
