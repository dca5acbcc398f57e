/*
 * Maps the recording choices to numbers and back, picks a microphone and estimates file sizes. The
 * reverse lookups accept exact values only, so a number outside the set yields none and the caller
 * decides what to keep. Microphone picking compares ids against the device list passed in and
 * returns a copy of the matching device. The estimates multiply a rate per quality by a factor for
 * the frame rate.
 */
#include "Recording/Settings/RecordingSettings.h"

#include "platform/numeric/Numeric.h"

namespace qel {

std::int64_t rawValue(RecordingCountdown countdown) {
    switch (countdown) {
    case RecordingCountdown::none: return 0;
    case RecordingCountdown::three: return 3;
    case RecordingCountdown::five: return 5;
    case RecordingCountdown::ten: return 10;
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // when a new case is left out.
    return 0;
}

std::optional<RecordingCountdown> countdownFromRawValue(std::int64_t seconds) {
    for (RecordingCountdown c : allCountdowns) {
        if (rawValue(c) == seconds) return c;
    }
    return std::nullopt;
}

std::optional<std::int64_t> maxPixelWidth(RecordingQuality quality) {
    switch (quality) {
    case RecordingQuality::hd720: return 1280;
    case RecordingQuality::hd1080: return 1920;
    case RecordingQuality::original: return std::nullopt;
    }
    return std::nullopt;
}

double megabytesPerMinute(RecordingQuality quality) {
    switch (quality) {
    case RecordingQuality::hd720: return 25;
    case RecordingQuality::hd1080: return 50;
    case RecordingQuality::original: return 110;
    }
    return 0;
}

std::int64_t rawValue(RecordingFrameRate rate) { return rate == RecordingFrameRate::sixty ? 60 : 30; }

double sizeFactor(RecordingFrameRate rate) { return rate == RecordingFrameRate::sixty ? 1.6 : 1.0; }

std::optional<RecordingFrameRate> frameRateFromRawValue(std::int64_t framesPerSecond) {
    if (framesPerSecond == 30) return RecordingFrameRate::thirty;
    if (framesPerSecond == 60) return RecordingFrameRate::sixty;
    return std::nullopt;
}

void RecordingSettings::chooseMicrophone(const std::optional<std::string>& id) {
    microphone = id;
    // Switching off leaves this untouched, so switchMicrophone can offer the same device again.
    if (id) lastMicrophone = id;
}

namespace {
std::optional<RecordingMicrophone> deviceWithID(const std::vector<RecordingMicrophone>& devices, const std::string& id) {
    for (const RecordingMicrophone& device : devices) {
        if (device.id == id) return device;
    }
    return std::nullopt;
}
}  // namespace

std::optional<RecordingMicrophone> RecordingSettings::microphoneAmong(const std::vector<RecordingMicrophone>& devices) const {
    if (!microphone) return std::nullopt;
    // No fallback here: a chosen device that is absent gives none, while the setting itself stays.
    return deviceWithID(devices, *microphone);
}

std::optional<RecordingMicrophone> RecordingSettings::switchMicrophone(const std::vector<RecordingMicrophone>& devices,
                                                                       const std::optional<std::string>& defaultID) const {
    // A remembered device that is unplugged falls through to the default, and a default missing
    // from the list to the first device.
    for (const std::optional<std::string>& candidate : {lastMicrophone, defaultID}) {
        if (!candidate) continue;
        if (auto device = deviceWithID(devices, *candidate)) return device;
    }
    if (devices.empty()) return std::nullopt;
    return devices.front();
}

std::int64_t RecordingSettings::estimatedMegabytesPerMinute() const { return estimatedMegabytesPerMinute(quality, frameRate); }

std::int64_t RecordingSettings::estimatedMegabytesPerMinute(RecordingQuality quality, RecordingFrameRate frameRate) {
    // For example, 1080p at 60 frames gives 50 * 1.6 = 80.
    return numeric::roundedInt64(megabytesPerMinute(quality) * sizeFactor(frameRate)).value_or(0);
}

std::vector<std::int64_t> RecordingSettings::allEstimates() {
    std::vector<std::int64_t> out;
    for (RecordingQuality quality : allCases<RecordingQuality>()) {
        // Yields 25, 40, 50, 80, 110 and 176 in turn.
        for (RecordingFrameRate rate : allFrameRates) out.push_back(estimatedMegabytesPerMinute(quality, rate));
    }
    return out;
}

}  // namespace qel
