#pragma once
// Keys of the outcome messages around a recording. Names leave out "recording.orch".
// Does not conform to `ShellCatalogKey`: a `ShellText` cannot be called with these keys.

#include <array>

#include "platform/enums/RawValues.h"

namespace qel::localization {

enum class RecordingOrchestrationStringKey {
    showLast,
    saved,
    attached,
    answerInterrupted,
    copied,
    clipboardBusy,
    screenBusy,
    noMicrophone,
};

}  // namespace qel::localization

template <>
struct qel::RawValues<qel::localization::RecordingOrchestrationStringKey> {
    using enum qel::localization::RecordingOrchestrationStringKey;
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::localization::RecordingOrchestrationStringKey>>({
        {showLast, "recording.orch.showLast"},
        {saved, "recording.orch.saved"},
        {attached, "recording.orch.attached"},
        {answerInterrupted, "recording.orch.answerInterrupted"},
        {copied, "recording.orch.copied"},
        {clipboardBusy, "recording.orch.clipboardBusy"},
        {screenBusy, "recording.orch.screenBusy"},
        {noMicrophone, "recording.orch.noMicrophone"},
    });
};
