/*
 * Checks the values a recording hands to its user interface: errors and interruptions with their
 * message keys, the finished take, and the raw strings behind the keys. Errors are compared both
 * as values and by key, since several kinds share one message. The take tests start from
 * sampleTake(), which builds equal takes on repeated calls, so a test can alter one copy and
 * compare it with a fresh one. The movie name test changes the process-wide TZ variable and puts
 * it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Recording/Engine/RecordingEngineStringKey.h"
#include "Recording/Engine/RecordingTake.h"

namespace qel {
namespace {

using E = RecordingError::Kind;
using Key = RecordingEngineStringKey;

TEST(RecordingError, MessageKeys) {
    const std::pair<RecordingError, Key> cases[] = {
        {RecordingError::failure(E::captureFailed, "x"), Key::errorRecording},
        {RecordingError::failure(E::writerFailed, "x"), Key::errorRecording},
        {RecordingError::of(E::notRecording), Key::errorRecording},
        {RecordingError::failure(E::exportFailed, "x"), Key::errorExport},
        {RecordingError::failure(E::saveFailed, "x"), Key::errorSave},
        {RecordingError::of(E::microphoneDenied), Key::errorMicrophone},
        {RecordingError::of(E::screenRecordingDenied), Key::errorScreenRecording},
        {RecordingError::of(E::displayUnavailable), Key::errorDisplay},
    };
    for (const auto& [error, key] : cases) EXPECT_EQ(error.messageKey(), key) << rawValue(key);
    // The detail text takes part in equality but not in the choice of message: these two differ as
    // errors yet show the same text to the user.
    const auto a = RecordingError::failure(E::captureFailed, "disk full");
    const auto b = RecordingError::failure(E::captureFailed, "stream lost");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.messageKey(), b.messageKey());
    EXPECT_EQ(messageKey(RecordingTake::Issue::microphoneNotInMovie), Key::issueMicrophoneNotInMovie);
    EXPECT_NE(RecordingInterruption::failed("a"), RecordingInterruption::failed("b"));
    EXPECT_EQ(RecordingInterruption::of(RecordingInterruption::Kind::displayRemoved),
              RecordingInterruption::of(RecordingInterruption::Kind::displayRemoved));
}

RecordingTake sampleTake() {
    RecordingTake take;
    take.folder = "/tmp/rec";
    take.movie = "/tmp/rec/movie.mp4";
    take.duration = 12;
    // 09:05:03 UTC is 18:05:03 in Tokyo, nine hours ahead; the movie name test relies on this
    // difference.
    take.startedAt = *time::parseDateTime("2025-03-07T09:05:03Z");
    take.events = {RecordingInputEvent{1, RecordingInputEvent::Text{"a"}}, RecordingInputEvent{2, RecordingInputEvent::Text{"b"}}};
    return take;
}

TEST(RecordingTake, MicrophoneAudioAndEquality) {
    RecordingTake take = sampleTake();
    EXPECT_FALSE(take.hasMicrophoneAudio());
    take.microphone.push_back(RecordingAudioSegment{"/tmp/rec/mic.m4a", 0, 12});
    EXPECT_TRUE(take.hasMicrophoneAudio());

    RecordingTake reordered = sampleTake();
    // Equality depends on the order of the events, not just on which events are present.
    std::swap(reordered.events[0], reordered.events[1]);
    EXPECT_NE(reordered, sampleTake());
    EXPECT_EQ(sampleTake(), sampleTake());
}

TEST(RecordingTake, MovieNameFollowsTheCurrentZone) {
    const RecordingTake take = sampleTake();
    EXPECT_EQ(take.movieName("Asia/Tokyo"), "Screen Recording 2025-03-07 at 18.05.03.mp4");
    const char* saved = std::getenv("TZ");
    // Copied before setenv runs, because the pointer from getenv may no longer be valid once the
    // environment changes.
    const std::string before = saved ? saved : "";
    ::setenv("TZ", "UTC", 1);
    // Both names come from the same take, so a zone remembered from the first call would make the
    // Tokyo expectation fail.
    const std::string inUtc = take.movieName();
    ::setenv("TZ", "Asia/Tokyo", 1);
    const std::string inTokyo = take.movieName();
    // A variable that was unset has to be removed again rather than set to an empty value, which
    // is a different state for later tests in this process.
    if (saved) {
        ::setenv("TZ", before.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    EXPECT_EQ(inUtc, "Screen Recording 2025-03-07 at 09.05.03.mp4");
    EXPECT_EQ(inTokyo, "Screen Recording 2025-03-07 at 18.05.03.mp4");
}

TEST(RecordingEngineStringKey, RawValues) {
    // Converting to the raw string and back must return the same key, which also means no two keys
    // can share a string.
    for (Key key : allCases<Key>()) EXPECT_EQ(fromRawValue<Key>(rawValue(key)), key);
    EXPECT_EQ(fromRawValue<Key>("recording.engine.error.save"), Key::errorSave);
    // Lookup is case-sensitive and takes no partial match: a bare prefix of valid keys yields
    // nothing.
    EXPECT_EQ(fromRawValue<Key>("recording.engine.error.Save"), std::nullopt);
    EXPECT_EQ(fromRawValue<Key>("recording.engine"), std::nullopt);
    EXPECT_EQ(allCases<Key>().front(), Key::processing);
    EXPECT_EQ(allCases<Key>().back(), Key::errorSave);
}

}  // namespace
}  // namespace qel
