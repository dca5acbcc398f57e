/*
 * Adds the event payload types to the registry passed in, one statement per type, in a fixed order
 * and without conditions. A nested type follows its outer type and is named by the full path, with
 * dots between the parts. Top-level names here end in Event, whereas those in the list of calls
 * end in Params or Result, so the two lists share no name even if they fill the same registry.
 * Type and text are written separately and must be changed together.
 */
#include "Bridge/Wire/CaptureTextEvents.h"
#include "Bridge/Wire/ComputerStateEvent.h"
#include "Bridge/Wire/LiveProbeEvent.h"
#include "Bridge/Wire/PinTaskProgressEvents.h"
#include "Bridge/Wire/ResourceEvents.h"
#include "Bridge/Wire/SocketUserAppEvents.h"
#include "Bridge/Wire/UpdateEvents.h"
#include "Bridge/Wire/WindowEvents.h"
#include "Bridge/Wire/WriteOfferRecordingEvents.h"
#include "Registry/Registry.h"

namespace qel::registry {

// The payloads of the events the shell sends the page, with every nested record and union.
void registerBridgeEvents(Registry& r) {
    using namespace qel;
    r.add<WindowActiveEvent>("WindowActiveEvent");
    r.add<WindowVisibilityEvent>("WindowVisibilityEvent");
    r.add<AccessibilityReduceTransparencyEvent>("AccessibilityReduceTransparencyEvent");
    r.add<AppearanceSystemEvent>("AppearanceSystemEvent");
    r.add<ShortcutCommandEvent>("ShortcutCommandEvent");
    // The outer name is part of the text, so this reads ShortcutCommandEvent.Target and stays
    // apart from the Target nested in a screenshot result.
    r.add<ShortcutCommandEvent::Target>("ShortcutCommandEvent.Target");
    r.add<ShortcutScreenshotEvent>("ShortcutScreenshotEvent");

    r.add<ResourcesImportedEvent>("ResourcesImportedEvent");
    r.add<ResourcesImportedEvent::Folder>("ResourcesImportedEvent.Folder");
    r.add<ResourcesImportedEvent::Failure>("ResourcesImportedEvent.Failure");
    r.add<FilesDragEvent>("FilesDragEvent");
    r.add<EditCommandEvent>("EditCommandEvent");
    r.add<SpeechStateEvent>("SpeechStateEvent");
    r.add<MiniPanelStateEvent>("MiniPanelStateEvent");
    r.add<AccessibilityTrustEvent>("AccessibilityTrustEvent");
    r.add<ScreenRecordingTrustEvent>("ScreenRecordingTrustEvent");

    r.add<UpdateStateEvent>("UpdateStateEvent");
    // Four nested types belong to UpdateStateEvent. UpdateReleaseNotesEvent after them is a
    // top-level type, so its name has no dot.
    r.add<UpdateStateEvent::Idle>("UpdateStateEvent.Idle");
    r.add<UpdateStateEvent::Downloading>("UpdateStateEvent.Downloading");
    r.add<UpdateStateEvent::Preparing>("UpdateStateEvent.Preparing");
    r.add<UpdateStateEvent::Ready>("UpdateStateEvent.Ready");
    r.add<UpdateReleaseNotesEvent>("UpdateReleaseNotesEvent");

    r.add<ComputerStateEvent>("ComputerStateEvent");
    r.add<ComputerStateEvent::Preview>("ComputerStateEvent.Preview");
    r.add<ComputerStateEvent::Engine>("ComputerStateEvent.Engine");
    r.add<ComputerStateEvent::Unsettled>("ComputerStateEvent.Unsettled");
    r.add<ComputerStateEvent::CaptureConsent>("ComputerStateEvent.CaptureConsent");

    r.add<SocketFramesEvent>("SocketFramesEvent");
    r.add<UserAppStateEvent>("UserAppStateEvent");

    r.add<UserAppPinsEvent>("UserAppPinsEvent");
    r.add<UserAppPinsEvent::Pin>("UserAppPinsEvent.Pin");
    r.add<TaskOpenEvent>("TaskOpenEvent");
    r.add<TaskQueueWithdrawnEvent>("TaskQueueWithdrawnEvent");
    r.add<TaskQueueWithdrawnEvent::Unsent>("TaskQueueWithdrawnEvent.Unsent");
    r.add<CommandProgressActionEvent>("CommandProgressActionEvent");
    // Compose and Adjust are named after the action event. CommandProgressShowParams.State.Compose
    // in the calls is another entry, as is CaptureTextActionEvent.Adjust below.
    r.add<CommandProgressActionEvent::Compose>("CommandProgressActionEvent.Compose");
    r.add<CommandProgressActionEvent::Adjust>("CommandProgressActionEvent.Adjust");

    r.add<TextWriteOfferEvent>("TextWriteOfferEvent");
    r.add<TextWriteOfferEvent::Offer>("TextWriteOfferEvent.Offer");
    r.add<CommandOptionsPickedEvent>("CommandOptionsPickedEvent");
    r.add<RecordingAskEvent>("RecordingAskEvent");
    r.add<RecordingAskStopEvent>("RecordingAskStopEvent");
    r.add<RecordingAskOpenEvent>("RecordingAskOpenEvent");

    r.add<CaptureTextRunEvent>("CaptureTextRunEvent");
    r.add<CaptureTextRunEvent::Paragraph>("CaptureTextRunEvent.Paragraph");
    r.add<CaptureTextRunEvent::Paragraph::Bounds>("CaptureTextRunEvent.Paragraph.Bounds");
    r.add<CaptureTextActionEvent>("CaptureTextActionEvent");
    r.add<CaptureTextActionEvent::Adjust>("CaptureTextActionEvent.Adjust");
    r.add<CaptureTextActionEvent::Reading>("CaptureTextActionEvent.Reading");
    r.add<CaptureTextActionEvent::Reading::Paragraph>("CaptureTextActionEvent.Reading.Paragraph");
    // Paragraph and Bounds occur under two events: directly under CaptureTextRunEvent, and one
    // level deeper here, inside Reading. This path has four parts where the other has three.
    r.add<CaptureTextActionEvent::Reading::Paragraph::Bounds>("CaptureTextActionEvent.Reading.Paragraph.Bounds");

    // The doubled EventEvent is how the type itself is spelled, so the text keeps it, and the
    // three nested names below repeat it.
    r.add<DiagnosticsLiveProbeEventEvent>("DiagnosticsLiveProbeEventEvent");
    r.add<DiagnosticsLiveProbeEventEvent::Selection>("DiagnosticsLiveProbeEventEvent.Selection");
    r.add<DiagnosticsLiveProbeEventEvent::Hotkey>("DiagnosticsLiveProbeEventEvent.Hotkey");
    r.add<DiagnosticsLiveProbeEventEvent::Capture>("DiagnosticsLiveProbeEventEvent.Capture");
}

}  // namespace qel::registry
