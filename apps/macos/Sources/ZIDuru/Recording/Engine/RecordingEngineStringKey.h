/*
 * Ties each enumerator to its dotted catalog key, so code names a text by a checked constant and
 * the RawValues specialization supplies the string. The enum and the table are two hand-kept lists
 * of 28 entries in the same order. Nothing in this header reports an enumerator without a row, so
 * both must be changed together.
 */
#pragma once
// Catalog keys of the recording engine's person-facing texts: notices, step descriptions, narration
// outcomes, take issues and errors. The texts live in the shell's catalogs; the markdown for the
// assistant is always English and does not use these.

#include <array>

#include "platform/enums/RawValues.h"

namespace qel {

enum class RecordingEngineStringKey {
    processing,
    countdown,
    // Space is the one kind of key for which RecordingKey::symbol() returns none, so its symbol
    // cannot stand in for a name.
    keySpace,
    // Click, double click and right click each have two forms, much as the English description
    // words a click differently with and without a label.
    stepClick,
    stepClickPlain,
    stepDoubleClick,
    stepDoubleClickPlain,
    stepRightClick,
    stepRightClickPlain,
    // From here to stepNarration the keys follow the remaining kinds of step that
    // RecordingContext::describe tells apart.
    stepKeys,
    stepTyping,
    stepAppSwitch,
    stepWindowSwitch,
    stepScreenChange,
    stepNarration,
    // These parallel the cases in which the Markdown reports no narration; a transcription that
    // has lines gets no key in this group.
    narrationNone,
    narrationMicrophoneOff,
    narrationNotAllowed,
    narrationUnavailable,
    narrationFailed,
    exportVideoTooLarge,
    issueMicrophoneNotInMovie,
    errorMicrophone,
    errorScreenRecording,
    errorDisplay,
    errorRecording,
    errorExport,
    errorSave,
};

}  // namespace qel

// Stands outside the namespace, hence the qualified names, and after the enum, whose enumerators
// it needs. Code that uses the raw values has to see this specialization first.
template <>
struct qel::RawValues<qel::RecordingEngineStringKey> {
    static constexpr std::string_view name = "RecordingEngineStringKey";
    // The group at the front of an enumerator's name becomes a segment of its own: stepClickPlain
    // is "recording.engine.step.clickPlain". These strings are what the catalogs are searched by,
    // so changing one here means changing it there. The array takes its length from the rows, so
    // no count needs updating.
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::RecordingEngineStringKey>>({
        {qel::RecordingEngineStringKey::processing, "recording.engine.processing"},
        {qel::RecordingEngineStringKey::countdown, "recording.engine.countdown"},
        {qel::RecordingEngineStringKey::keySpace, "recording.engine.key.space"},
        {qel::RecordingEngineStringKey::stepClick, "recording.engine.step.click"},
        {qel::RecordingEngineStringKey::stepClickPlain, "recording.engine.step.clickPlain"},
        {qel::RecordingEngineStringKey::stepDoubleClick, "recording.engine.step.doubleClick"},
        {qel::RecordingEngineStringKey::stepDoubleClickPlain, "recording.engine.step.doubleClickPlain"},
        {qel::RecordingEngineStringKey::stepRightClick, "recording.engine.step.rightClick"},
        {qel::RecordingEngineStringKey::stepRightClickPlain, "recording.engine.step.rightClickPlain"},
        {qel::RecordingEngineStringKey::stepKeys, "recording.engine.step.keys"},
        {qel::RecordingEngineStringKey::stepTyping, "recording.engine.step.typing"},
        {qel::RecordingEngineStringKey::stepAppSwitch, "recording.engine.step.appSwitch"},
        {qel::RecordingEngineStringKey::stepWindowSwitch, "recording.engine.step.windowSwitch"},
        {qel::RecordingEngineStringKey::stepScreenChange, "recording.engine.step.screenChange"},
        {qel::RecordingEngineStringKey::stepNarration, "recording.engine.step.narration"},
        {qel::RecordingEngineStringKey::narrationNone, "recording.engine.narration.none"},
        {qel::RecordingEngineStringKey::narrationMicrophoneOff, "recording.engine.narration.microphoneOff"},
        {qel::RecordingEngineStringKey::narrationNotAllowed, "recording.engine.narration.notAllowed"},
        {qel::RecordingEngineStringKey::narrationUnavailable, "recording.engine.narration.unavailable"},
        {qel::RecordingEngineStringKey::narrationFailed, "recording.engine.narration.failed"},
        {qel::RecordingEngineStringKey::exportVideoTooLarge, "recording.engine.export.videoTooLarge"},
        {qel::RecordingEngineStringKey::issueMicrophoneNotInMovie, "recording.engine.issue.microphoneNotInMovie"},
        {qel::RecordingEngineStringKey::errorMicrophone, "recording.engine.error.microphone"},
        {qel::RecordingEngineStringKey::errorScreenRecording, "recording.engine.error.screenRecording"},
        {qel::RecordingEngineStringKey::errorDisplay, "recording.engine.error.display"},
        {qel::RecordingEngineStringKey::errorRecording, "recording.engine.error.recording"},
        {qel::RecordingEngineStringKey::errorExport, "recording.engine.error.export"},
        {qel::RecordingEngineStringKey::errorSave, "recording.engine.error.save"},
    });
};
