#pragma once
// Keys of the hints shown while the person chooses what to capture.
// Does not conform to `ShellCatalogKey`: a `ShellText` cannot be called with these keys.

#include <array>

#include "platform/enums/RawValues.h"

namespace qel::localization {

enum class CaptureHintStringKey {
    captureHintScreen,
    captureHintCancel,
    captureHintRecall,
    captureHintWindowsOnly,
    captureHintElements,
    captureHintAccessibility,
    captureHintBack,
};

}  // namespace qel::localization

template <>
struct qel::RawValues<qel::localization::CaptureHintStringKey> {
    using enum qel::localization::CaptureHintStringKey;
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::localization::CaptureHintStringKey>>({
        {captureHintScreen, "capture.hint.screen"},
        {captureHintCancel, "capture.hint.cancel"},
        {captureHintRecall, "capture.hint.recall"},
        {captureHintWindowsOnly, "capture.hint.windowsOnly"},
        {captureHintElements, "capture.hint.elements"},
        {captureHintAccessibility, "capture.hint.accessibility"},
        {captureHintBack, "capture.hint.back"},
    });
};
