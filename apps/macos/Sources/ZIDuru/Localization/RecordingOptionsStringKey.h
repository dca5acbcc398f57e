/*
 * Assigns a dotted string to each enumerator, so that callers name a key by type and the spelling
 * of the string stays in one place. The table follows the enumeration it refers to, and the header
 * needs nothing beyond the raw-value support.
 */
#pragma once
// Keys of the options panel before a recording. Names leave out "recording.options".
// Does not conform to `ShellCatalogKey`: a `ShellText` cannot be called with these keys.

#include <array>

#include "platform/enums/RawValues.h"

namespace qel::localization {

// Some names look alike but are separate keys: `systemAudio` is "recording.options.systemAudio",
// while `soundSystemAudio` is "recording.options.sound.systemAudio".
enum class RecordingOptionsStringKey {
    title,
    sound,
    options,
    start,
    soundSummary,
    soundMicrophone,
    soundNoMicrophone,
    soundSystemAudio,
    soundNoSystemAudio,
    microphoneNone,
    systemAudio,
    countdown,
    countdownNone,
    countdownSeconds,
    showPointer,
    showClicks,
    showKeys,
    quality,
    qualityOriginal,
    qualitySmaller,
    qualitySharpest,
    frameRate,
    frameRateValue,
    estimate,
    estimateValue,
    after,
    afterCard,
    afterSave,
    afterAttach,
    // The two folder keys share the group "folder", which has no key of its own, unlike `sound`,
    // `quality` or `after`.
    folderMessage,
    folderPrompt,
};

}  // namespace qel::localization

// Opened after `qel::localization` is closed, since the specialization belongs to `qel`; the
// `using enum` saves repeating the long type name in the rows.
template <>
struct qel::RawValues<qel::localization::RecordingOptionsStringKey> {
    using enum qel::localization::RecordingOptionsStringKey;
    // A heading and its choices share a beginning: `quality` is "recording.options.quality" and
    // `qualitySmaller` adds ".smaller". `frameRateValue` splits only before the last word, giving
    // "frameRate.value", so the dots have to be taken from the table and not from the capitals in
    // a name.
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::localization::RecordingOptionsStringKey>>({
        {title, "recording.options.title"},
        {sound, "recording.options.sound"},
        {options, "recording.options.options"},
        {start, "recording.options.start"},
        {soundSummary, "recording.options.sound.summary"},
        {soundMicrophone, "recording.options.sound.microphone"},
        {soundNoMicrophone, "recording.options.sound.noMicrophone"},
        {soundSystemAudio, "recording.options.sound.systemAudio"},
        {soundNoSystemAudio, "recording.options.sound.noSystemAudio"},
        {microphoneNone, "recording.options.microphone.none"},
        {systemAudio, "recording.options.systemAudio"},
        {countdown, "recording.options.countdown"},
        {countdownNone, "recording.options.countdown.none"},
        {countdownSeconds, "recording.options.countdown.seconds"},
        {showPointer, "recording.options.showPointer"},
        {showClicks, "recording.options.showClicks"},
        {showKeys, "recording.options.showKeys"},
        {quality, "recording.options.quality"},
        {qualityOriginal, "recording.options.quality.original"},
        {qualitySmaller, "recording.options.quality.smaller"},
        {qualitySharpest, "recording.options.quality.sharpest"},
        {frameRate, "recording.options.frameRate"},
        {frameRateValue, "recording.options.frameRate.value"},
        {estimate, "recording.options.estimate"},
        {estimateValue, "recording.options.estimate.value"},
        {after, "recording.options.after"},
        {afterCard, "recording.options.after.card"},
        {afterSave, "recording.options.after.save"},
        {afterAttach, "recording.options.after.attach"},
        {folderMessage, "recording.options.folder.message"},
        {folderPrompt, "recording.options.folder.prompt"},
    });
};
