// Bridge calls as the shell reads them: the parameters and the result of every call, with texts of
// varied length, and the two largest messages the calls allow.

#include <random>

#include "Corpus.h"

namespace bench {

namespace {

// A complete JSON object with no comma at either end, because it is spliced unquoted wherever a
// record holds a file: after "file" and "context" in the screenshot results, and twice, joined by
// a comma, inside the "resources" list of FilesPickResult. A change here must keep it one whole
// object, or those messages stop being valid JSON.
const std::string kFile = R"({"id":"res_1","name":"shot.png","size":204800,"type":"image/png"})";
// Spliced unquoted after "output" in the progress and command option messages, here and in
// largestCommandOptions, so it must stay one complete JSON object. It holds no random text, so
// these parts are the same bytes in every message.
const std::string kOutput = R"({"value":"panel","saved":"copy","selection":true})";

// Returns one option record as a JSON object, its kind chosen by the position i and only its label
// by rng. The position also goes into the key, so no two options of one list share a key: i = 4
// gives 4 % 3 = 1, a toggle with the key "short4".
std::string option(std::mt19937_64& rng, std::size_t i) {
    switch (i % 3) {
    case 0:
        // The longest of the three kinds, since it nests a list of three further objects. Its
        // "value" must stay one of the values in that list for the record to agree with itself;
        // "formal" is the first of them. With i = 3 the key is "tone3".
        return std::string(R"({"kind":"choice","key":"tone)") + std::to_string(i) + std::string(R"(","label":")") + word(rng, 3, 20) +
               R"(","value":"formal","options":[{"value":"formal","label":"Formal"},{"value":"casual","label":"Casual"},{"value":"short","label":"Short"}]})";
    // The value here is a bare JSON true, where the choice above has a quoted string, so a mixed
    // list makes the decoder handle both types under the same field name.
    case 1: return std::string(R"({"kind":"toggle","key":"short)") + std::to_string(i) + std::string(R"(","label":")") + word(rng, 3, 20) + R"(","value":true})";
    // Covers every i with remainder 2, such as 2, 5 and 8. This kind has no "value" field at all,
    // so the record ends right after the label.
    default: return std::string(R"({"kind":"input","key":"note)") + std::to_string(i) + std::string(R"(","label":")") + word(rng, 3, 20) + "\"}";
    }
}

// Joins n options into a JSON array. The kinds rotate with the index, so n = 3 gives one of each,
// n = 5 gives choice, toggle, input, choice, toggle, and n = 20 gives seven choices, seven toggles
// and six inputs. With n = 0 the loop doesn't run and the result is "[]", still a valid array.
std::string options(std::mt19937_64& rng, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        // The comma goes before each option but the first, which leaves none after the last one;
        // JSON allows no trailing comma.
        if (i) out += ',';
        out += option(rng, i);
    }
    return "[" + out + "]";
}

// Builds the review object that the "answer" phase of the progress message and
// CaptureTextProgressParams embed. It returns a whole object without a trailing comma, so the
// callers can go on with further fields after it.
std::string review(std::mt19937_64& rng) {
    // The source and the three change texts are drawn separately, so the changes do not add up to
    // the source: the record has the right shape, not a consistent edit. The options(rng, 3) call
    // adds one choice, one toggle and one input with the keys tone0, short1 and note2.
    return std::string(R"({"source":")") + word(rng, 20, 400) + std::string(R"(","changes":[{"kind":"same","text":")") + word(rng, 5, 80) +
           std::string(R"("},{"kind":"delete","text":")") + word(rng, 1, 30) + std::string(R"("},{"kind":"insert","text":")") + word(rng, 1, 30) +
           std::string(R"("}],"version":2,"count":2,"options":)") + options(rng, 3) +
           R"(,"summary":"Tightened","adjustments":["shorter","friendlier"],"pending":"adjust"})";
}

// One message per parameters or result record of every call; rng varies the texts.
std::vector<Message> oneOfEach(std::mt19937_64& rng) {
    // Drawn once per pass and reused in many records, among them names, a link, a folder path and
    // a bundle id. It is pasted between JSON quotes without escaping, so its alphabet must stay
    // free of quotes, backslashes and control characters; letters, digits, underscore and hyphen
    // also fit the link and the path.
    const std::string w = word(rng, 4, 60);
    // Shared by the records that carry free text, such as the clipboard, capture, speech and file
    // save ones, so within one pass these hold the same 50 to 2000 characters. The length changes
    // from pass to pass. It is pasted unescaped like w.
    const std::string longText = word(rng, 50, 2000);
    // Entries of a braced list are evaluated in order, so an entry that draws from rng, put in the
    // middle, shifts the texts of all later entries and passes. Each decoderOf call ends the
    // program for an unregistered name, so a misspelt type shows on the first pass.
    // CommandProgressShowParams stands here three times, once for each of the phases "working",
    // "choose" and "answer", because their state objects have different fields. The vector copies
    // the entries out of the list, since list elements are const.
    return {
        {R"({"state":"ready"})", decoderOf("AppStartupParams")},
        {R"({"onboardingShown":false})", decoderOf("AppStartupResult")},
        {R"({"pinned":true})", decoderOf("WindowSetPinnedParams")},
        {R"({"pinned":true})", decoderOf("WindowSetPinnedResult")},
        {R"({"placement":"lastPosition"})", decoderOf("WindowSetPlacementParams")},
        {R"({"placement":"center"})", decoderOf("WindowSetPlacementResult")},
        {R"({"pinned":false,"showInDock":true,"openAtLogin":null,"widgetsAvailable":true,"panelPlacement":"bottomRight"})",
         decoderOf("AppStateResult")},
        {R"({"show":true})", decoderOf("AppSetShowInDockParams")},
        {R"({"show":true})", decoderOf("AppSetShowInDockResult")},
        {R"({"open":false})", decoderOf("AppSetOpenAtLoginParams")},
        {R"({"open":false})", decoderOf("AppSetOpenAtLoginResult")},
        {R"({"shown":true})", decoderOf("MiniPanelSetShownParams")},
        {R"({"shown":true})", decoderOf("MiniPanelSetShownResult")},
        {R"({"openOn":"hover"})", decoderOf("MiniPanelSetOpenOnParams")},
        {R"({"openOn":"click"})", decoderOf("MiniPanelSetOpenOnResult")},
        {std::string(R"({"commands":[{"id":"summarize","name":"Summarize"},{"id":"translate","name":")") + w + R"("}]})",
         decoderOf("MiniPanelSetCommandsParams")},
        {R"({"commandId":"summarize","section":null})", decoderOf("SettingsOpenParams")},
        {R"({"summon":true})", decoderOf("OnboardingCloseParams")},
        {R"({"appId":"app-0123456789"})", decoderOf("UserAppOpenParams")},
        {R"({"appId":"app-0123456789"})", decoderOf("UserAppCloseParams")},
        {R"({"appId":"app-0123456789","widgetId":"clock","family":"systemMedium"})", decoderOf("UserAppWidgetPreviewParams")},
        {std::string(R"({"pngBase64":")") + word(rng, 200, 4000) + "\"}", decoderOf("UserAppWidgetPreviewResult")},
        {R"({"appId":"app-0123456789","forget":false})", decoderOf("UserAppClearDataParams")},
        {R"({"appId":"app-0123456789","widget":{"widgetId":"clock","family":"systemSmall"}})", decoderOf("UserAppPinParams")},
        {R"({"appId":"app-0123456789"})", decoderOf("UserAppUnpinParams")},
        {std::string(R"({"taskId":"task_)") + word(rng, 4, 20) + std::string(R"(","callId":"call-1","title":")") + w + R"(","width":800,"height":null})",
         decoderOf("ViewOpenParams")},
        {R"({"registrations":[{"id":"summon","accelerator":"CommandOrControl+Shift+Space"},{"id":"capture","accelerator":"Alt+S"}],"selectionWanted":true})",
         decoderOf("ShortcutsSetParams")},
        {R"({"results":[{"id":"summon","registered":true},{"id":"capture","registered":false,"reason":"unavailable"}]})",
         decoderOf("ShortcutsSetResult")},
        {R"({"source":"selection"})", decoderOf("CaptureParams")},
        {std::string(R"({"ok":true,"text":")") + longText + R"(","capturedAt":"2026-03-04T05:06:07.089Z"})", decoderOf("CaptureResult")},
        {std::string(R"({"text":")") + longText + "\"}", decoderOf("ClipboardReadResult")},
        {std::string(R"({"text":")") + longText + "\"}", decoderOf("ClipboardWriteParams")},
        {R"({"purpose":"capture","mode":"screenshot","fromComposer":true})", decoderOf("ScreenshotCaptureParams")},
        {std::string(R"({"ok":true,"file":)") + kFile + R"(,"context":null,"capturedAt":"2026-03-04T05:06:07.089Z","launch":{"kind":"command","id":"explain","arguments":{"output":"panel","choices":{"tone":"formal"},"toggles":{"short":true}},"intent":"run"},"target":{"id":"t-1","app":"Notes","writable":true,"selectionKind":"text"}})",
         decoderOf("ScreenshotCaptureResult")},
        {std::string(R"({"resourceId":"res_)") + word(rng, 4, 30) + "\"}", decoderOf("ScreenshotEditParams")},
        {std::string(R"({"ok":true,"file":)") + kFile + std::string(R"(,"context":)") + kFile + R"(,"capturedAt":""})", decoderOf("ScreenshotEditResult")},
        {std::string(R"({"commands":[{"id":"ask","name":"Ask"},{"id":"ocr","name":"Copy text"}],"textCommands":[{"id":"explain","name":")") + w +
             R"("}]})",
         decoderOf("ScreenshotToolbarSetParams")},
        {R"({"kind":"screenshot"})", decoderOf("SaveLocationStateParams")},
        {R"({"kind":"recording","path":"/Users/me/Movies"})", decoderOf("SaveLocationSetParams")},
        {R"({"kind":"screenshot"})", decoderOf("SaveLocationPickParams")},
        {R"({"current":"/Users/me/Desktop","folders":[{"path":"/Users/me/Desktop","name":"Desktop","displayPath":"~/Desktop"},{"path":"/Users/me/Pictures","name":"Pictures","displayPath":"~/Pictures"}]})",
         decoderOf("SaveLocationStateResult")},
        {R"({"current":null,"folders":[]})", decoderOf("SaveLocationSetResult")},
        {std::string(R"({"current":"/tmp/)") + w + R"(","folders":[{"path":"/tmp/x","name":"x","displayPath":"/tmp/x"}]})",
         decoderOf("SaveLocationPickResult")},
        {std::string(R"({"text":")") + longText + R"(","anchor":{"x":12.5,"y":-3,"width":240,"height":32}})", decoderOf("ShareTextParams")},
        {std::string(R"({"text":")") + longText + "\"}", decoderOf("SpeechSpeakParams")},
        {std::string(R"({"url":"https://example.com/)") + w + "\"}", decoderOf("LinkOpenParams")},
        {std::string(R"({"artifactId":"art-)") + w + R"(","operation":"reveal"})", decoderOf("ArtifactParams")},
        {std::string(R"({"resources":[)") + kFile + "," + kFile + R"(],"failures":[{"name":"big.mov","reason":"tooLarge"}]})",
         decoderOf("FilesPickResult")},
        {R"({"folders":[{"id":"dir_1","name":"Projects","path":"/Users/me/Projects"}],"failures":[{"name":"x","reason":"forbidden"}]})",
         decoderOf("FilesPickFolderResult")},
        {std::string(R"({"name":"notes.md","content":{"type":"text","text":")") + longText + R"("}})", decoderOf("FilesSaveParams")},
        {R"({"saved":true})", decoderOf("FilesSaveResult")},
        {std::string(R"({"target":"t-1","mode":"afterSelection","text":")") + longText + R"(","typing":true,"animation":false})",
         decoderOf("TextWriteParams")},
        {R"({"ok":false,"reason":"targetChanged"})", decoderOf("TextWriteResult")},
        {std::string(R"({"target":"card-1","state":{"phase":"working","command":"Summarize","summary":")") + w + R"("}})",
         decoderOf("CommandProgressShowParams")},
        {std::string(R"({"target":"card-1","state":{"phase":"choose","command":"Rewrite","options":)") + options(rng, 4) + std::string(R"(,"output":)") +
             kOutput + "}}",
         decoderOf("CommandProgressShowParams")},
        {std::string(R"({"target":"card-1","state":{"phase":"answer","command":"Rewrite","answer":")") + longText + std::string(R"(","note":"n","review":)") +
             review(rng) + R"(,"streaming":false}})",
         decoderOf("CommandProgressShowParams")},
        {R"({"target":"card-1"})", decoderOf("CommandProgressHideParams")},
        {std::string(R"({"commands":[{"id":"rewrite","name":"Rewrite","options":)") + options(rng, 5) + std::string(R"(,"output":)") + kOutput + "}]}",
         decoderOf("CommandOptionsSetParams")},
        {std::string(R"({"mode":"cursor","text":")") + longText + R"(","typing":false,"animation":true})", decoderOf("TextWriteFocusedParams")},
        {R"({"ok":true})", decoderOf("TextWriteFocusedResult")},
        {R"({"version":"1.42.0","build":"4210","updates":true})", decoderOf("AppAboutResult")},
        {R"({"finished":"whenAway","sound":false})", decoderOf("NotificationsSetParams")},
        {R"({"preferences":{"finished":"always","attention":true,"sound":true,"previews":false},"permission":"allowed"})",
         decoderOf("NotificationsStateResult")},
        {R"({"preferences":{"finished":"never","attention":false,"sound":true,"previews":true},"permission":"denied"})",
         decoderOf("NotificationsSetResult")},
        {std::string(R"({"applications":[{"bundleId":"com.example.Notes","name":"Notes"},{"bundleId":"com.example.Mail","name":"Mail"},{"bundleId":"com.example.)") +
             w + std::string(R"(","name":")") + w + R"("}]})",
         decoderOf("ComputerListApplicationsResult")},
        {R"({"bundleId":"com.example.Notes"})", decoderOf("ComputerApplicationIconParams")},
        {std::string(R"({"pngBase64":")") + word(rng, 500, 8000) + "\"}", decoderOf("ComputerApplicationIconResult")},
        {std::string(R"({"label":"Work","startUrl":"https://example.com/)") + w + R"(","allowedOrigins":["https://example.com","https://cdn.example.com"]})",
         decoderOf("ComputerPrepareBrowserParams")},
        {R"({"label":"Notes","bundleId":"com.example.Notes"})", decoderOf("ComputerPrepareApplicationParams")},
        {R"({"ok":true,"bindingId":"b-1","revision":3,"probe":{"windows":2,"tree":true,"screenshot":true}})",
         decoderOf("ComputerPrepareBrowserResult")},
        {R"({"ok":false,"reason":"notInstalled"})", decoderOf("ComputerPrepareApplicationResult")},
        {R"({"bindingId":"b-1"})", decoderOf("ComputerOpenProfileParams")},
        {std::string(R"({"automationId":"auto-)") + word(rng, 4, 20) + R"(","expectedRevision":7})", decoderOf("ComputerAuthorizeAutomationParams")},
        {R"({"approved":true,"grantId":"g-1","version":2})", decoderOf("ComputerAuthorizeAutomationResult")},
        {std::string(R"({"actionIds":["a-1","a-2","a-3",")") + w + R"("]})", decoderOf("ComputerAcknowledgeUnsettledParams")},
        {R"({"setting":"animation","enabled":true})", decoderOf("ComputerSetTypingParams")},
        {R"({"visible":false})", decoderOf("ComputerSetPointerVisibleParams")},
        {R"({"state":"prepared","primedAt":"2026-03-04T05:06:07.089Z"})", decoderOf("ComputerPrimeCaptureConsentResult")},
        {std::string(R"({"taskId":"task_)") + word(rng, 4, 20) + "\"}", decoderOf("ComputerPreviewShowParams")},
        {R"({"shown":true})", decoderOf("ComputerPreviewShowResult")},
        {std::string(R"({"kind":"mcpServer","serverId":"my.org:n)") + word(rng, 1, 40) + "\"}", decoderOf("ApprovalRequestParams")},
        {R"({"approved":false,"reason":"cancelled"})", decoderOf("ApprovalRequestResult")},
        {R"({"enabled":true,"activation":"hold","activationKeys":["option","shift"],"showHud":true,"smallIcon":"hover","position":"below","excludedBundleIds":["com.example.Terminal"],"commands":[{"id":"explain","name":"Explain"}]})",
         decoderOf("ToolbarSetParams")},
        {R"({"apps":[{"bundleId":"com.example.Notes","name":"Notes"}]})", decoderOf("AppsPickResult")},
        {R"({"session":12,"active":true})", decoderOf("ShortcutsRecordingParams")},
        {std::string(R"({"runId":"run-1","state":"streaming","output":"annotate","text":")") + longText +
             std::string(R"(","result":{"lead":"Look here","items":[{"tool":"box","text":"this"}]},"awaitsApply":false,"review":)") + review(rng) +
             R"(,"draft":{"text":"d"}})",
         decoderOf("CaptureTextProgressParams")},
        {std::string(R"({"askId":"ask-1","source":"recording","state":"streaming","text":")") + longText + "\"}", decoderOf("RecordingAnswerParams")},
        {R"({"available":true})", decoderOf("PanelModalSetAvailableParams")},
        {R"({"capturedAt":"2026-03-04T05:06:07.089Z","appVersion":"1.42.0","buildNumber":"4210","isDevelopment":false,"serviceState":"running","serviceFailureCode":null,"serviceFailureSummary":null,"checks":[{"id":"ax.trust","layer":"permissions_and_keychain","status":"pass","reasonCode":"ok","durationMs":1.5,"metrics":[{"key":"k","value":"v"}]}],"rings":[{"ringId":"hotkeys","capacity":64,"entryCount":3,"droppedCount":0,"lastEventAt":"2026-03-04T05:06:07.089Z","recentAnomalyCount":0,"heldResources":[]}]})",
         decoderOf("DiagnosticsShellReportResult")},
        {R"({"kind":"hotkey"})", decoderOf("DiagnosticsLiveProbeStartParams")},
        {R"({"probeId":"probe-1","kind":"hotkey","durationMs":5000})", decoderOf("DiagnosticsLiveProbeStartResult")},
        {std::string(R"({"rendererBreadcrumbs":{"capturedAt":"2026-03-04T05:06:07.089Z","droppedCount":0,"entries":[{"seq":1,"ts":"2026-03-04T05:06:07.089Z","category":"query_error","windowRole":"panel","code":null,"name":")") +
             w + R"(","message":"m"}]},"includeCrashSummaries":true})",
         decoderOf("DiagnosticsPreviewBundleParams")},
        {R"({"rendererBreadcrumbs":{"capturedAt":"","droppedCount":0,"entries":[]},"includeCrashSummaries":false})",
         decoderOf("DiagnosticsExportBundleParams")},
        {std::string(R"({"generatedAt":"2026-03-04T05:06:07.089Z","suggestedFileName":"qel-diagnostics-20260304T050607Z.zip","totalUncompressedBytes":120000,"totalRedactionHits":4,"omittedFileCount":0,"files":[{"path":"logs/shell.log","status":"included","byteSize":120000,"redactionHits":4,"previewExcerpt":")") +
             w + R"(","excerptTruncated":true}]})",
         decoderOf("DiagnosticsPreviewBundleResult")},
        {R"({"outcome":"saved","fileName":"qel-diagnostics.zip","archiveBytes":48213,"omittedFileCount":1})",
         decoderOf("DiagnosticsExportBundleResult")},
        {std::string(R"({"ok":false,"reasonCode":"service.start_failed","summary":")") + w + "\"}", decoderOf("DiagnosticsRestartServiceResult")},
    };
}

}  // namespace

// Adds whole passes of oneOfEach until there are at least count messages, so each record type
// keeps the same share whatever the count. The result is usually longer than asked: with 96
// records in a pass, count = 100 takes two passes and returns 192. A count of 0 returns an empty
// vector.
std::vector<Message> bridgeCallCorpus(std::size_t count) {
    // The fixed seed makes repeated runs of one build time the same messages. The generator lives
    // outside the loop so that each pass continues the sequence and gets new texts; created
    // inside, it would make every pass identical.
    std::mt19937_64 rng(15);
    std::vector<Message> out;
    // The last pass starts with at most count - 1 messages and can therefore overshoot by up to
    // 95. The extra 128 covers that, so the vector does not reallocate while it fills. If a pass
    // grows past 128 records, this number should grow with it.
    out.reserve(count + 128);
    while (out.size() < count) {
        // The temporary vector lives until the loop ends, and the non-const reference allows its
        // messages to be moved, so the long texts are not copied a second time.
        for (auto& m : oneOfEach(rng)) out.push_back(std::move(m));
    }
    return out;
}

// One save request whose size lies almost wholly in a single string. It uses the "png" form of the
// content, while the FilesSaveParams record in oneOfEach uses the "text" form.
Message largestFileSave() {
    // Q is a letter of the Base64 alphabet and 22369624 is a multiple of four, giving 5592406 full
    // groups, so the text is valid Base64 without any padding. Another length would need "=" at
    // the end to match. The parentheses matter too: with braces, std::string would take the two
    // values as a list of characters.
    return {std::string(R"({"name":"capture.png","content":{"type":"png","base64":")") + std::string(22369624, 'Q') + R"("}})",
            decoderOf("FilesSaveParams")};
}

// The opposite load to largestFileSave: very many small objects in place of one long string. It
// has 512 commands with 20 options each, 10240 options in all, and the choices among them nest
// three more objects each. The size comes from these counts, as names and labels stay short.
Message largestCommandOptions() {
    // A generator of its own keeps this message the same whether or not bridgeCallCorpus ran
    // before, and however many messages that built.
    std::mt19937_64 rng(512);
    std::string commands;
    for (std::size_t i = 0; i < 512; ++i) {
        if (i) commands += ',';
        // The index makes the ids distinct, from cmd-0 to cmd-511. The option keys start again at
        // tone0 in every command, so they are distinct within one command only. The closing brace
        // ends the command, after the output object has closed itself.
        commands += std::string(R"({"id":"cmd-)") + std::to_string(i) + std::string(R"(","name":")") + word(rng, 4, 40) +
                    std::string(R"(","options":)") + options(rng, 20) + std::string(R"(,"output":)") + kOutput + "}";
    }
    // The joined commands hold no outer brackets, so the array and the message are closed here.
    // The type is the one that the small CommandOptionsSetParams record of oneOfEach uses, so both
    // sizes run through the same decoder.
    return {std::string(R"({"commands":[)") + commands + "]}", decoderOf("CommandOptionsSetParams")};
}

}  // namespace bench
