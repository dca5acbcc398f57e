#pragma once
// The user's standing choice for screen recordings: microphone (and the last one chosen, kept while the
// microphone is off), system audio, what the video shows, the countdown, quality, frame rate, what
// happens afterwards and the save folders; with the size estimate shown beside the quality and the
// rules that pick a microphone among the devices present (passed in as a plain list).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Capture/SaveLocationFolders.h"
#include "platform/enums/RawValues.h"

namespace qel {

enum class RecordingCountdown { none, three, five, ten };
// Seconds: 0, 3, 5 or 10.
std::int64_t rawValue(RecordingCountdown countdown);
inline std::int64_t seconds(RecordingCountdown countdown) { return rawValue(countdown); }
// Only 0, 3, 5 and 10.
std::optional<RecordingCountdown> countdownFromRawValue(std::int64_t seconds);
inline constexpr std::array<RecordingCountdown, 4> allCountdowns{RecordingCountdown::none, RecordingCountdown::three,
                                                                 RecordingCountdown::five, RecordingCountdown::ten};

enum class RecordingQuality { hd720, hd1080, original };
// 1280, 1920, none (the display's own size).
std::optional<std::int64_t> maxPixelWidth(RecordingQuality quality);
double megabytesPerMinute(RecordingQuality quality);

enum class RecordingFrameRate { thirty, sixty };
// 30 or 60.
std::int64_t rawValue(RecordingFrameRate rate);
inline std::int64_t framesPerSecond(RecordingFrameRate rate) { return rawValue(rate); }
// 1.0 at 30 frames, 1.6 at 60.
double sizeFactor(RecordingFrameRate rate);
std::optional<RecordingFrameRate> frameRateFromRawValue(std::int64_t framesPerSecond);
inline constexpr std::array<RecordingFrameRate, 2> allFrameRates{RecordingFrameRate::thirty, RecordingFrameRate::sixty};

enum class RecordingAfterAction { card, save, attach };

struct RecordingMicrophone {
    std::string id;
    std::string name;
    friend bool operator==(const RecordingMicrophone&, const RecordingMicrophone&) = default;
};

struct RecordingSettings {
    std::optional<std::string> microphone;      // none: the microphone is off
    std::optional<std::string> lastMicrophone;  // survives switching it off
    bool systemAudio = false;
    bool showPointer = true;
    bool showClicks = true;
    bool showKeys = true;
    RecordingCountdown countdown = RecordingCountdown::none;
    RecordingQuality quality = RecordingQuality::hd1080;
    RecordingFrameRate frameRate = RecordingFrameRate::thirty;
    RecordingAfterAction after = RecordingAfterAction::card;
    SaveLocationFolders folders;

    static RecordingSettings defaults() { return RecordingSettings{}; }

    // None switches the microphone off and keeps the last choice.
    void chooseMicrophone(const std::optional<std::string>& id);
    // The chosen device when it is present (ids compare exactly).
    std::optional<RecordingMicrophone> microphoneAmong(const std::vector<RecordingMicrophone>& devices) const;
    // The device to use when the microphone is turned on: the last choice, else the system default, else
    // the first device present.
    std::optional<RecordingMicrophone> switchMicrophone(const std::vector<RecordingMicrophone>& devices,
                                                        const std::optional<std::string>& defaultID) const;

    // Megabytes per minute, rounded half away from zero.
    std::int64_t estimatedMegabytesPerMinute() const;
    static std::int64_t estimatedMegabytesPerMinute(RecordingQuality quality, RecordingFrameRate frameRate);
    // Every estimate, qualities in order and 30 before 60 frames within each.
    static std::vector<std::int64_t> allEstimates();

    friend bool operator==(const RecordingSettings&, const RecordingSettings&) = default;
};

}  // namespace qel

template <>
struct qel::RawValues<qel::RecordingQuality> {
    static constexpr std::string_view name = "RecordingQuality";
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::RecordingQuality>>({
        {qel::RecordingQuality::hd720, "720p"},
        {qel::RecordingQuality::hd1080, "1080p"},
        {qel::RecordingQuality::original, "original"},
    });
};

template <>
struct qel::RawValues<qel::RecordingAfterAction> {
    static constexpr std::string_view name = "RecordingAfterAction";
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::RecordingAfterAction>>({
        {qel::RecordingAfterAction::card, "card"},
        {qel::RecordingAfterAction::save, "save"},
        {qel::RecordingAfterAction::attach, "attach"},
    });
};
