/*
 * Adds the bridge's post types and shared records to the registry under fixed names, so that a
 * tool holding only a name and a JSON text can check the text against the right type. types()
 * calls the function once while it builds the registry. The type argument decides how a document
 * is decoded and encoded, and the string is only the lookup key, so a wrong pairing compiles and
 * shows up only when documents are read. The order of the calls has no effect, because entries are
 * kept sorted by name.
 */
#include "Bridge/Wire/Breadcrumbs.h"
#include "Bridge/Wire/BundlePreviewFile.h"
#include "Bridge/Wire/CaptureTextResult.h"
#include "Bridge/Wire/CommandOptions.h"
#include "Bridge/Wire/DoctorCheck.h"
#include "Bridge/Wire/FileRef.h"
#include "Bridge/Wire/PreferencePosts.h"
#include "Bridge/Wire/Shortcuts.h"
#include "Bridge/Wire/SocketFrame.h"
#include "Bridge/Wire/SocketPosts.h"
#include "Bridge/Wire/TaskPosts.h"
#include "Bridge/Wire/UpdatePosts.h"
#include "Bridge/Wire/UserAppPosts.h"
#include "Bridge/Wire/WindowPosts.h"
#include "Registry/Registry.h"

namespace qel::registry {

void registerBridgeShared(Registry& r) {
    using namespace qel;

    // Preference posts.
    r.add<LanguageSetPost>("LanguageSetPost");
    r.add<AppearanceSetPost>("AppearanceSetPost");
    r.add<GlowEffectsSetPost>("GlowEffectsSetPost");
    r.add<ResultMarkdownSetPost>("ResultMarkdownSetPost");
    r.add<ScreenshotPreferencesSetPost>("ScreenshotPreferencesSetPost");
    r.add<PanelBackgroundSetPost>("PanelBackgroundSetPost");
    // A nested type needs its own call, since adding the outer type creates one entry only. The
    // name joins the parts with a dot: find("PanelBackgroundSetPost.Dark") gives an entry, while
    // the C++ spelling with :: gives null.
    r.add<PanelBackgroundSetPost::Dark>("PanelBackgroundSetPost.Dark");
    r.add<PanelBackgroundSetPost::Light>("PanelBackgroundSetPost.Light");
    r.add<TypingSetPost>("TypingSetPost");

    // Window, onboarding, socket, release-note, task and pin posts.
    r.add<WindowDragRegionsPost>("WindowDragRegionsPost");
    // Three posts here have a nested Rect. The outer name in front keeps the keys apart; a bare
    // "Rect" would throw std::logic_error at the second call.
    r.add<WindowDragRegionsPost::Rect>("WindowDragRegionsPost.Rect");
    r.add<OnboardingSurfacePost>("OnboardingSurfacePost");
    r.add<OnboardingSurfacePost::Rect>("OnboardingSurfacePost.Rect");
    r.add<OnboardingSelectionPost>("OnboardingSelectionPost");
    r.add<OnboardingSelectionPost::Rect>("OnboardingSelectionPost.Rect");
    r.add<SocketOpenPost>("SocketOpenPost");
    r.add<SocketSendPost>("SocketSendPost");
    r.add<SocketClosePost>("SocketClosePost");
    r.add<UpdateReleaseNotesShownPost>("UpdateReleaseNotesShownPost");
    r.add<UpdateDismissReleaseNotesPost>("UpdateDismissReleaseNotesPost");
    r.add<TaskShownPost>("TaskShownPost");
    r.add<UserAppPinDragPost>("UserAppPinDragPost");
    r.add<UserAppPinDragPost::Widget>("UserAppPinDragPost.Widget");

    // Shared records.
    r.add<FileRef>("FileRef");
    r.add<ShortcutRegistration>("ShortcutRegistration");
    r.add<ShortcutResult>("ShortcutResult");
    r.add<ShortcutResult::Registered>("ShortcutResult.Registered");
    r.add<ShortcutResult::NotRegistered>("ShortcutResult.NotRegistered");
    r.add<SocketFrame>("SocketFrame");
    r.add<SocketFrame::Open>("SocketFrame.Open");
    r.add<SocketFrame::Message>("SocketFrame.Message");
    r.add<SocketFrame::Close>("SocketFrame.Close");
    r.add<CommandOption>("CommandOption");
    r.add<CommandOption::Choice>("CommandOption.Choice");
    // Two levels of nesting give two dots, so this entry reads an option standing alone as a whole
    // document, not a choice that contains it.
    r.add<CommandOption::Choice::Option>("CommandOption.Choice.Option");
    r.add<CommandOption::Toggle>("CommandOption.Toggle");
    r.add<CommandOption::Input>("CommandOption.Input");
    r.add<CommandArguments>("CommandArguments");
    r.add<CommandOutputOption>("CommandOutputOption");
    r.add<CaptureTextResult>("CaptureTextResult");
    r.add<CaptureTextResult::Item>("CaptureTextResult.Item");
    r.add<CaptureTextResult::Item::Point>("CaptureTextResult.Item.Point");
    r.add<CaptureTextResult::Item::Coords>("CaptureTextResult.Item.Coords");
    r.add<ShellDoctorCheck>("ShellDoctorCheck");
    r.add<ShellDoctorCheck::Metric>("ShellDoctorCheck.Metric");
    r.add<ShellDoctorCheck::Remediation>("ShellDoctorCheck.Remediation");
    r.add<DecisionRingSummary>("DecisionRingSummary");
    r.add<RendererBreadcrumbsPayload>("RendererBreadcrumbsPayload");
    // The string repeats the C++ spelling, Entrie included. Changing it in one place alone would
    // still compile, but callers looking up the old name would get null.
    r.add<RendererBreadcrumbsPayload::Entrie>("RendererBreadcrumbsPayload.Entrie");
    r.add<BundlePreviewFile>("BundlePreviewFile");
}

}  // namespace qel::registry
