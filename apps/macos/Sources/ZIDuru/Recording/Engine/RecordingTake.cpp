/*
 * Names a take's movie file from its start time and a time zone, and maps issues and errors to the
 * keys of their messages. Without a given zone the name uses the host's current one.
 */
#include "Recording/Engine/RecordingTake.h"

#include <memory>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "Recording/Engine/RecordingFileNames.h"

namespace qel {

std::string currentTimeZoneIdentifier() {
    // detectHostTimeZone reads the host's setting afresh; the default zone is cached for the process.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    // A missing zone falls back to GMT, so callers get a usable identifier.
    if (!zone) return "GMT";
    icu::UnicodeString id;
    zone->getID(id);
    std::string text;
    id.toUTF8String(text);
    return text;
}

// Reads the zone on each call; pass one explicitly where the name must not follow a change of the
// host's setting.
std::string RecordingTake::movieName() const { return movieName(currentTimeZoneIdentifier()); }

std::string RecordingTake::movieName(std::string_view timeZone) const {
    return RecordingFileNames::movie(startedAt, timeZone);
}

// The argument is ignored: every issue gets this one message.
RecordingEngineStringKey messageKey(RecordingTake::Issue) { return RecordingEngineStringKey::issueMicrophoneNotInMovie; }

RecordingEngineStringKey RecordingError::messageKey() const {
    using K = RecordingEngineStringKey;
    switch (kind) {
    case Kind::captureFailed:
    case Kind::writerFailed:
    case Kind::notRecording: return K::errorRecording;
    case Kind::exportFailed: return K::errorExport;
    case Kind::saveFailed: return K::errorSave;
    case Kind::microphoneDenied: return K::errorMicrophone;
    case Kind::screenRecordingDenied: return K::errorScreenRecording;
    case Kind::displayUnavailable: return K::errorDisplay;
    }
    // Reached only by a value outside the listed kinds, which gets the general recording message.
    return K::errorRecording;
}

}  // namespace qel
