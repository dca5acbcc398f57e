// Bridge calls as the shell reads them: the parameters and the result of every call, with texts of
// varied length, and the two largest messages the calls allow.

#include <random>

#include "Bridge/Generated/AppWindowCalls.h"
#include "Bridge/Generated/ApprovalRequestParams.h"
#include "Bridge/Generated/BundleExportCalls.h"
#include "Bridge/Generated/BundlePreviewCalls.h"
#include "Bridge/Generated/CaptureCalls.h"
#include "Bridge/Generated/CaptureTextProgressCalls.h"
#include "Bridge/Generated/CommandOptionsCalls.h"
#include "Bridge/Generated/CommandProgressShow.h"
#include "Bridge/Generated/ComputerAppCalls.h"
#include "Bridge/Generated/ComputerAuthorizeCalls.h"
#include "Bridge/Generated/ComputerControlCalls.h"
#include "Bridge/Generated/ComputerPrepareCalls.h"
#include "Bridge/Generated/DiagnosticsReportCalls.h"
#include "Bridge/Generated/FileCalls.h"
#include "Bridge/Generated/FocusedWriteAboutCalls.h"
#include "Bridge/Generated/LinkArtifactCalls.h"
#include "Bridge/Generated/MiniPanelCalls.h"
#include "Bridge/Generated/NotificationCalls.h"
#include "Bridge/Generated/RecordingAnswerCalls.h"
#include "Bridge/Generated/SaveLocationCalls.h"
#include "Bridge/Generated/ScreenshotCaptureCalls.h"
#include "Bridge/Generated/ScreenshotEditCalls.h"
#include "Bridge/Generated/ShareSpeechCalls.h"
#include "Bridge/Generated/ShortcutCalls.h"
#include "Bridge/Generated/TextWriteCalls.h"
#include "Bridge/Generated/ToolbarAppsCalls.h"
#include "Bridge/Generated/UserAppCalls.h"
#include "Corpus.h"

namespace bench {

namespace {

using namespace qel;

template <class T>
void decodeAs(std::string_view text) {
    (void)json::decode<T>(text);  // the codec compiled with the record
}

const std::string kFile = R"({"id":"res_1","name":"shot.png","size":204800,"type":"image/png"})";
const std::string kOutput = R"({"value":"panel","saved":"copy","selection":true})";

std::string option(std::mt19937_64& rng, std::size_t i) {
    switch (i % 3) {
    case 0:
        return std::string(R"({"kind":"choice","key":"tone)") + std::to_string(i) + std::string(R"(","label":")") + word(rng, 3, 20) +
               R"(","value":"formal","options":[{"value":"formal","label":"Formal"},{"value":"casual","label":"Casual"},{"value":"short","label":"Short"}]})";
    case 1: return std::string(R"({"kind":"toggle","key":"short)") + std::to_string(i) + std::string(R"(","label":")") + word(rng, 3, 20) + R"(","value":true})";
    default: return std::string(R"({"kind":"input","key":"note)") + std::to_string(i) + std::string(R"(","label":")") + word(rng, 3, 20) + "\"}";
    }
}

std::string options(std::mt19937_64& rng, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out += ',';
        out += option(rng, i);
    }
    return "[" + out + "]";
}

std::string review(std::mt19937_64& rng) {
    return std::string(R"({"source":")") + word(rng, 20, 400) + std::string(R"(","changes":[{"kind":"same","text":")") + word(rng, 5, 80) +
           std::string(R"("},{"kind":"delete","text":")") + word(rng, 1, 30) + std::string(R"("},{"kind":"insert","text":")") + word(rng, 1, 30) +
           std::string(R"("}],"version":2,"count":2,"options":)") + options(rng, 3) +
           R"(,"summary":"Tightened","adjustments":["shorter","friendlier"],"pending":"adjust"})";
}

// One message per parameters or result record of every call; rng varies the texts.
std::vector<Message> oneOfEach(std::mt19937_64& rng) {
    const std::string w = word(rng, 4, 60);
    const std::string longText = word(rng, 50, 2000);
    return {
        {R"({"state":"ready"})", decodeAs<AppStartupParams>},
        {R"({"onboardingShown":false})", decodeAs<AppStartupResult>},
        {R"({"pinned":true})", decodeAs<WindowSetPinnedParams>},
        {R"({"pinned":true})", decodeAs<WindowSetPinnedResult>},
        {R"({"placement":"lastPosition"})", decodeAs<WindowSetPlacementParams>},
        {R"({"placement":"center"})", decodeAs<WindowSetPlacementResult>},
        {R"({"pinned":false,"showInDock":true,"openAtLogin":null,"widgetsAvailable":true,"panelPlacement":"bottomRight"})",
         decodeAs<AppStateResult>},
        {R"({"show":true})", decodeAs<AppSetShowInDockParams>},
        {R"({"show":true})", decodeAs<AppSetShowInDockResult>},
        {R"({"open":false})", decodeAs<AppSetOpenAtLoginParams>},
        {R"({"open":false})", decodeAs<AppSetOpenAtLoginResult>},
        {R"({"shown":true})", decodeAs<MiniPanelSetShownParams>},
        {R"({"shown":true})", decodeAs<MiniPanelSetShownResult>},
        {R"({"openOn":"hover"})", decodeAs<MiniPanelSetOpenOnParams>},
        {R"({"openOn":"click"})", decodeAs<MiniPanelSetOpenOnResult>},
        {std::string(R"({"commands":[{"id":"summarize","name":"Summarize"},{"id":"translate","name":")") + w + R"("}]})",
         decodeAs<MiniPanelSetCommandsParams>},
        {R"({"commandId":"summarize","section":null})", decodeAs<SettingsOpenParams>},
        {R"({"summon":true})", decodeAs<OnboardingCloseParams>},
        {R"({"appId":"app-0123456789"})", decodeAs<UserAppOpenParams>},
        {R"({"appId":"app-0123456789"})", decodeAs<UserAppCloseParams>},
        {R"({"appId":"app-0123456789","widgetId":"clock","family":"systemMedium"})", decodeAs<UserAppWidgetPreviewParams>},
        {std::string(R"({"pngBase64":")") + word(rng, 200, 4000) + "\"}", decodeAs<UserAppWidgetPreviewResult>},
        {R"({"appId":"app-0123456789","forget":false})", decodeAs<UserAppClearDataParams>},
        {R"({"appId":"app-0123456789","widget":{"widgetId":"clock","family":"systemSmall"}})", decodeAs<UserAppPinParams>},
        {R"({"appId":"app-0123456789"})", decodeAs<UserAppUnpinParams>},
        {std::string(R"({"taskId":"task_)") + word(rng, 4, 20) + std::string(R"(","callId":"call-1","title":")") + w + R"(","width":800,"height":null})",
         decodeAs<ViewOpenParams>},
        {R"({"registrations":[{"id":"summon","accelerator":"CommandOrControl+Shift+Space"},{"id":"capture","accelerator":"Alt+S"}],"selectionWanted":true})",
         decodeAs<ShortcutsSetParams>},
        {R"({"results":[{"id":"summon","registered":true},{"id":"capture","registered":false,"reason":"unavailable"}]})",
         decodeAs<ShortcutsSetResult>},
        {R"({"source":"selection"})", decodeAs<CaptureParams>},
        {std::string(R"({"ok":true,"text":")") + longText + R"(","capturedAt":"2026-03-04T05:06:07.089Z"})", decodeAs<CaptureResult>},
        {std::string(R"({"text":")") + longText + "\"}", decodeAs<ClipboardReadResult>},
        {std::string(R"({"text":")") + longText + "\"}", decodeAs<ClipboardWriteParams>},
        {R"({"purpose":"capture","mode":"screenshot","fromComposer":true})", decodeAs<ScreenshotCaptureParams>},
        {std::string(R"({"ok":true,"file":)") + kFile + R"(,"context":null,"capturedAt":"2026-03-04T05:06:07.089Z","launch":{"kind":"command","id":"explain","arguments":{"output":"panel","choices":{"tone":"formal"},"toggles":{"short":true}},"intent":"run"},"target":{"id":"t-1","app":"Notes","writable":true,"selectionKind":"text"}})",
         decodeAs<ScreenshotCaptureResult>},
        {std::string(R"({"resourceId":"res_)") + word(rng, 4, 30) + "\"}", decodeAs<ScreenshotEditParams>},
        {std::string(R"({"ok":true,"file":)") + kFile + std::string(R"(,"context":)") + kFile + R"(,"capturedAt":""})", decodeAs<ScreenshotEditResult>},
        {std::string(R"({"commands":[{"id":"ask","name":"Ask"},{"id":"ocr","name":"Copy text"}],"textCommands":[{"id":"explain","name":")") + w +
             R"("}]})",
         decodeAs<ScreenshotToolbarSetParams>},
        {R"({"kind":"screenshot"})", decodeAs<SaveLocationStateParams>},
        {R"({"kind":"recording","path":"/Users/me/Movies"})", decodeAs<SaveLocationSetParams>},
        {R"({"kind":"screenshot"})", decodeAs<SaveLocationPickParams>},
        {R"({"current":"/Users/me/Desktop","folders":[{"path":"/Users/me/Desktop","name":"Desktop","displayPath":"~/Desktop"},{"path":"/Users/me/Pictures","name":"Pictures","displayPath":"~/Pictures"}]})",
         decodeAs<SaveLocationStateResult>},
        {R"({"current":null,"folders":[]})", decodeAs<SaveLocationSetResult>},
        {std::string(R"({"current":"/tmp/)") + w + R"(","folders":[{"path":"/tmp/x","name":"x","displayPath":"/tmp/x"}]})",
         decodeAs<SaveLocationPickResult>},
        {std::string(R"({"text":")") + longText + R"(","anchor":{"x":12.5,"y":-3,"width":240,"height":32}})", decodeAs<ShareTextParams>},
        {std::string(R"({"text":")") + longText + "\"}", decodeAs<SpeechSpeakParams>},
        {std::string(R"({"url":"https://example.com/)") + w + "\"}", decodeAs<LinkOpenParams>},
        {std::string(R"({"artifactId":"art-)") + w + R"(","operation":"reveal"})", decodeAs<ArtifactParams>},
        {std::string(R"({"resources":[)") + kFile + "," + kFile + R"(],"failures":[{"name":"big.mov","reason":"tooLarge"}]})",
         decodeAs<FilesPickResult>},
        {R"({"folders":[{"id":"dir_1","name":"Projects","path":"/Users/me/Projects"}],"failures":[{"name":"x","reason":"forbidden"}]})",
         decodeAs<FilesPickFolderResult>},
        {std::string(R"({"name":"notes.md","content":{"type":"text","text":")") + longText + R"("}})", decodeAs<FilesSaveParams>},
        {R"({"saved":true})", decodeAs<FilesSaveResult>},
        {std::string(R"({"target":"t-1","mode":"afterSelection","text":")") + longText + R"(","typing":true,"animation":false})",
         decodeAs<TextWriteParams>},
        {R"({"ok":false,"reason":"targetChanged"})", decodeAs<TextWriteResult>},
        {std::string(R"({"target":"card-1","state":{"phase":"working","command":"Summarize","summary":")") + w + R"("}})",
         decodeAs<CommandProgressShowParams>},
        {std::string(R"({"target":"card-1","state":{"phase":"choose","command":"Rewrite","options":)") + options(rng, 4) + std::string(R"(,"output":)") +
             kOutput + "}}",
         decodeAs<CommandProgressShowParams>},
        {std::string(R"({"target":"card-1","state":{"phase":"answer","command":"Rewrite","answer":")") + longText + std::string(R"(","note":"n","review":)") +
             review(rng) + R"(,"streaming":false}})",
         decodeAs<CommandProgressShowParams>},
        {R"({"target":"card-1"})", decodeAs<CommandProgressHideParams>},
        {std::string(R"({"commands":[{"id":"rewrite","name":"Rewrite","options":)") + options(rng, 5) + std::string(R"(,"output":)") + kOutput + "}]}",
         decodeAs<CommandOptionsSetParams>},
        {std::string(R"({"mode":"cursor","text":")") + longText + R"(","typing":false,"animation":true})", decodeAs<TextWriteFocusedParams>},
        {R"({"ok":true})", decodeAs<TextWriteFocusedResult>},
        {R"({"version":"1.42.0","build":"4210","updates":true})", decodeAs<AppAboutResult>},
        {R"({"finished":"whenAway","sound":false})", decodeAs<NotificationsSetParams>},
        {R"({"preferences":{"finished":"always","attention":true,"sound":true,"previews":false},"permission":"allowed"})",
         decodeAs<NotificationsStateResult>},
        {R"({"preferences":{"finished":"never","attention":false,"sound":true,"previews":true},"permission":"denied"})",
         decodeAs<NotificationsSetResult>},
        {std::string(R"({"applications":[{"bundleId":"com.example.Notes","name":"Notes"},{"bundleId":"com.example.Mail","name":"Mail"},{"bundleId":"com.example.)") +
             w + std::string(R"(","name":")") + w + R"("}]})",
         decodeAs<ComputerListApplicationsResult>},
        {R"({"bundleId":"com.example.Notes"})", decodeAs<ComputerApplicationIconParams>},
        {std::string(R"({"pngBase64":")") + word(rng, 500, 8000) + "\"}", decodeAs<ComputerApplicationIconResult>},
        {std::string(R"({"label":"Work","startUrl":"https://example.com/)") + w + R"(","allowedOrigins":["https://example.com","https://cdn.example.com"]})",
         decodeAs<ComputerPrepareBrowserParams>},
        {R"({"label":"Notes","bundleId":"com.example.Notes"})", decodeAs<ComputerPrepareApplicationParams>},
        {R"({"ok":true,"bindingId":"b-1","revision":3,"probe":{"windows":2,"tree":true,"screenshot":true}})",
         decodeAs<ComputerPrepareBrowserResult>},
        {R"({"ok":false,"reason":"notInstalled"})", decodeAs<ComputerPrepareApplicationResult>},
        {R"({"bindingId":"b-1"})", decodeAs<ComputerOpenProfileParams>},
        {std::string(R"({"automationId":"auto-)") + word(rng, 4, 20) + R"(","expectedRevision":7})", decodeAs<ComputerAuthorizeAutomationParams>},
        {R"({"approved":true,"grantId":"g-1","version":2})", decodeAs<ComputerAuthorizeAutomationResult>},
        {std::string(R"({"actionIds":["a-1","a-2","a-3",")") + w + R"("]})", decodeAs<ComputerAcknowledgeUnsettledParams>},
        {R"({"setting":"animation","enabled":true})", decodeAs<ComputerSetTypingParams>},
        {R"({"visible":false})", decodeAs<ComputerSetPointerVisibleParams>},
        {R"({"state":"prepared","primedAt":"2026-03-04T05:06:07.089Z"})", decodeAs<ComputerPrimeCaptureConsentResult>},
        {std::string(R"({"taskId":"task_)") + word(rng, 4, 20) + "\"}", decodeAs<ComputerPreviewShowParams>},
        {R"({"shown":true})", decodeAs<ComputerPreviewShowResult>},
        {std::string(R"({"kind":"mcpServer","serverId":"my.org:n)") + word(rng, 1, 40) + "\"}", decodeAs<ApprovalRequestParams>},
        {R"({"approved":false,"reason":"cancelled"})", decodeAs<ApprovalRequestResult>},
        {R"({"enabled":true,"activation":"hold","activationKeys":["option","shift"],"showHud":true,"smallIcon":"hover","position":"below","excludedBundleIds":["com.example.Terminal"],"commands":[{"id":"explain","name":"Explain"}]})",
         decodeAs<ToolbarSetParams>},
        {R"({"apps":[{"bundleId":"com.example.Notes","name":"Notes"}]})", decodeAs<AppsPickResult>},
        {R"({"session":12,"active":true})", decodeAs<ShortcutsRecordingParams>},
        {std::string(R"({"runId":"run-1","state":"streaming","output":"annotate","text":")") + longText +
             std::string(R"(","result":{"lead":"Look here","items":[{"tool":"box","text":"this"}]},"awaitsApply":false,"review":)") + review(rng) +
             R"(,"draft":{"text":"d"}})",
         decodeAs<CaptureTextProgressParams>},
        {std::string(R"({"askId":"ask-1","source":"recording","state":"streaming","text":")") + longText + "\"}", decodeAs<RecordingAnswerParams>},
        {R"({"available":true})", decodeAs<PanelModalSetAvailableParams>},
        {R"({"capturedAt":"2026-03-04T05:06:07.089Z","appVersion":"1.42.0","buildNumber":"4210","isDevelopment":false,"serviceState":"running","serviceFailureCode":null,"serviceFailureSummary":null,"checks":[{"id":"ax.trust","layer":"permissions_and_keychain","status":"pass","reasonCode":"ok","durationMs":1.5,"metrics":[{"key":"k","value":"v"}]}],"rings":[{"ringId":"hotkeys","capacity":64,"entryCount":3,"droppedCount":0,"lastEventAt":"2026-03-04T05:06:07.089Z","recentAnomalyCount":0,"heldResources":[]}]})",
         decodeAs<DiagnosticsShellReportResult>},
        {R"({"kind":"hotkey"})", decodeAs<DiagnosticsLiveProbeStartParams>},
        {R"({"probeId":"probe-1","kind":"hotkey","durationMs":5000})", decodeAs<DiagnosticsLiveProbeStartResult>},
        {std::string(R"({"rendererBreadcrumbs":{"capturedAt":"2026-03-04T05:06:07.089Z","droppedCount":0,"entries":[{"seq":1,"ts":"2026-03-04T05:06:07.089Z","category":"query_error","windowRole":"panel","code":null,"name":")") +
             w + R"(","message":"m"}]},"includeCrashSummaries":true})",
         decodeAs<DiagnosticsPreviewBundleParams>},
        {R"({"rendererBreadcrumbs":{"capturedAt":"","droppedCount":0,"entries":[]},"includeCrashSummaries":false})",
         decodeAs<DiagnosticsExportBundleParams>},
        {std::string(R"({"generatedAt":"2026-03-04T05:06:07.089Z","suggestedFileName":"qel-diagnostics-20260304T050607Z.zip","totalUncompressedBytes":120000,"totalRedactionHits":4,"omittedFileCount":0,"files":[{"path":"logs/shell.log","status":"included","byteSize":120000,"redactionHits":4,"previewExcerpt":")") +
             w + R"(","excerptTruncated":true}]})",
         decodeAs<DiagnosticsPreviewBundleResult>},
        {R"({"outcome":"saved","fileName":"qel-diagnostics.zip","archiveBytes":48213,"omittedFileCount":1})",
         decodeAs<DiagnosticsExportBundleResult>},
        {std::string(R"({"ok":false,"reasonCode":"service.start_failed","summary":")") + w + "\"}", decodeAs<DiagnosticsRestartServiceResult>},
    };
}

}  // namespace

std::vector<Message> bridgeCallCorpus(std::size_t count) {
    std::mt19937_64 rng(15);
    std::vector<Message> out;
    out.reserve(count + 128);
    while (out.size() < count) {
        for (auto& m : oneOfEach(rng)) out.push_back(std::move(m));
    }
    return out;
}

Message largestFileSave() {
    return {std::string(R"({"name":"capture.png","content":{"type":"png","base64":")") + std::string(22369624, 'Q') + R"("}})",
            decodeAs<FilesSaveParams>};
}

Message largestCommandOptions() {
    std::mt19937_64 rng(512);
    std::string commands;
    for (std::size_t i = 0; i < 512; ++i) {
        if (i) commands += ',';
        commands += std::string(R"({"id":"cmd-)") + std::to_string(i) + std::string(R"(","name":")") + word(rng, 4, 40) +
                    std::string(R"(","options":)") + options(rng, 20) + std::string(R"(,"output":)") + kOutput + "}";
    }
    return {std::string(R"({"commands":[)") + commands + "]}", decodeAs<CommandOptionsSetParams>};
}

}  // namespace bench
