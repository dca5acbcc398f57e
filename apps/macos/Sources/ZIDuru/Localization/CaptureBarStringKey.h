#pragma once
// Keys of the capture bar's texts.
// Does not conform to `ShellCatalogKey`: a `ShellText` cannot be called with these keys.

#include <array>

#include "Localization/CatalogKey.h"

namespace qel::localization {

enum class CaptureBarStringKey {
    captureBarLabel,
    captureBarModes,
    captureBarScreenshot,
    captureBarRecord,
    captureBarPickElement,
    captureBarPickWindow,
    captureBarFinishScreenshot,
    captureBarCopyScreenshot,
    captureBarStartRecording,
};

template <>
struct KeyTable<CaptureBarStringKey> {
    using enum CaptureBarStringKey;
    static constexpr auto entries = std::to_array<KeyEntry<CaptureBarStringKey>>({
        {captureBarLabel, "capture.bar.label"},
        {captureBarModes, "capture.bar.modes"},
        {captureBarScreenshot, "capture.bar.screenshot"},
        {captureBarRecord, "capture.bar.record"},
        {captureBarPickElement, "capture.bar.pickElement"},
        {captureBarPickWindow, "capture.bar.pickWindow"},
        {captureBarFinishScreenshot, "capture.bar.finishScreenshot"},
        {captureBarCopyScreenshot, "capture.bar.copyScreenshot"},
        {captureBarStartRecording, "capture.bar.startRecording"},
    });
};

}  // namespace qel::localization
