/*
 * Names the capture bar's texts as enum cases and ties each case to its dotted raw key through a
 * RawValues specialization. A new case needs a row in that table as well.
 */
#pragma once
// Keys of the capture bar's texts.
// Does not conform to `ShellCatalogKey`: a `ShellText` cannot be called with these keys.

#include <array>

#include "platform/enums/RawValues.h"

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

}  // namespace qel::localization

// Written outside qel::localization because a specialization must stand in a namespace that
// encloses its template, and RawValues belongs to qel.
template <>
struct qel::RawValues<qel::localization::CaptureBarStringKey> {
    using enum qel::localization::CaptureBarStringKey;
    // to_array takes the length from the rows, so no count has to be kept.
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::localization::CaptureBarStringKey>>({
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
