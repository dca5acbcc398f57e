#pragma once
// One finished recording as the shell hands it on (files, movie size and length, start, what was
// observed), the live state of a running recording, why one can be interrupted, and the recording
// errors with the catalog key of their message.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Recording/Engine/RecordingEngineStringKey.h"
#include "Recording/Engine/RecordingInput.h"
#include "platform/geometry/Geometry.h"
#include "platform/time/Time.h"

namespace qel {

struct RecordingAudioSegment {
    std::filesystem::path url;
    double start = 0;
    double duration = 0;
    friend bool operator==(const RecordingAudioSegment&, const RecordingAudioSegment&) = default;
};

struct RecordingTake {
    enum class Issue { microphoneNotInMovie };

    std::filesystem::path folder;
    std::filesystem::path movie;
    double duration = 0;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    geometry::Size pointSize;
    time::Instant startedAt;
    std::vector<RecordingInputEvent> events;
    std::vector<RecordingScreenChange> screenChanges;
    std::vector<RecordingAudioSegment> microphone;
    std::optional<std::string> appName;
    std::set<Issue> issues;

    bool hasMicrophoneAudio() const { return !microphone.empty(); }
    // The movie's file name for the start in the zone the process is in now (read on every call).
    std::string movieName() const;
    // The same in a given zone.
    std::string movieName(std::string_view timeZone) const;

    friend bool operator==(const RecordingTake&, const RecordingTake&) = default;
};

RecordingEngineStringKey messageKey(RecordingTake::Issue issue);

struct RecordingLiveState {
    double elapsed = 0;
    bool isPaused = false;
    double microphoneLevel = 0;
    bool isMicrophoneOn = false;
    friend bool operator==(const RecordingLiveState&, const RecordingLiveState&) = default;
};

struct RecordingInterruption {
    enum class Kind { failed, stoppedBySystem, displayRemoved };
    Kind kind = Kind::failed;
    std::string description;  // only for `failed`

    static RecordingInterruption failed(std::string description) { return {Kind::failed, std::move(description)}; }
    static RecordingInterruption of(Kind kind) { return {kind, {}}; }
    friend bool operator==(const RecordingInterruption& a, const RecordingInterruption& b) {
        return a.kind == b.kind && (a.kind != Kind::failed || a.description == b.description);
    }
};

struct RecordingError {
    enum class Kind {
        captureFailed,
        writerFailed,
        exportFailed,
        saveFailed,
        microphoneDenied,
        screenRecordingDenied,
        displayUnavailable,
        notRecording,
    };
    Kind kind = Kind::notRecording;
    std::string description;  // only for the four failures

    static RecordingError failure(Kind kind, std::string description) { return {kind, std::move(description)}; }
    static RecordingError of(Kind kind) { return {kind, {}}; }

    bool carriesDescription() const { return kind <= Kind::saveFailed; }
    // The description does not change the key.
    RecordingEngineStringKey messageKey() const;

    friend bool operator==(const RecordingError& a, const RecordingError& b) {
        return a.kind == b.kind && (!a.carriesDescription() || a.description == b.description);
    }
};

// The zone the process is in now, as an identifier ("Europe/Paris"), detected again on each call.
std::string currentTimeZoneIdentifier();

}  // namespace qel
