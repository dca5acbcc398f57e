#pragma once
// The recording's side of the card answers: its quick asks, the ask record with the trim it is about,
// and the closed set of requests the island's recording views (capsule and card) hand to the shell.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Island/CardAnswers.h"
#include "Island/RecordingCard.h"
#include "platform/enums/RawValues.h"

namespace qel {

enum class RecordingQuickAsk { reproductionSteps, summary, automation };

}  // namespace qel

template <>
struct qel::RawValues<qel::RecordingQuickAsk> {
    static constexpr std::string_view name = "RecordingQuickAsk";
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::RecordingQuickAsk>>({
        {qel::RecordingQuickAsk::reproductionSteps, "reproductionSteps"},
        {qel::RecordingQuickAsk::summary, "summary"},
        {qel::RecordingQuickAsk::automation, "automation"},
    });
};

namespace qel {

// One question about the recording; the values are stored as given.
struct RecordingAsk {
    using Range = RecordingTrim;

    std::string id;
    std::string question;
    RecordingTrim range;
    std::optional<std::string> replacing;  // the ask whose answer this one regenerates

    friend bool operator==(const RecordingAsk&, const RecordingAsk&) = default;
};

namespace RecordingAnswerTimes {
// A time written in an answer; offset and length count user-perceived characters.
struct Mark {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    double seconds = 0;
    friend bool operator==(const Mark&, const Mark&) = default;
};

// The times m:ss and h:mm:ss in the text, in order, never overlapping: ASCII digits only, none touching
// a digit, ":", "-" or "–" on either side; a match the recording clock cannot read is skipped whole.
std::vector<Mark> marks(std::string_view text);
}  // namespace RecordingAnswerTimes

static_assert(CardAsk<RecordingAsk>);

// The answer area of the recording card.
using RecordingCardAnswers = CardAnswers<RecordingAsk, RecordingQuickAsk>;

// A request from the recording views. Equal when the same case with equal payloads.
struct IslandRecordingEvent {
    enum class Kind {
        ask,
        stopAnswer,
        regenerate,
        openAnswer,
        save,
        copy,
        attach,
        micToggle,
        pause,
        resume,
        discard,
        stop,
        confirmDiscard,
        keepRecording,
        close,
    };
    // An ask (ask, regenerate), an ask identifier (stopAnswer, openAnswer), a trim (save, copy, attach)
    // or nothing.
    using Payload = std::variant<std::monostate, RecordingAsk, std::string, RecordingTrim>;

    Kind kind = Kind::close;
    Payload payload;

    static IslandRecordingEvent ask(RecordingAsk a) { return {Kind::ask, std::move(a)}; }
    static IslandRecordingEvent stopAnswer(std::string id) { return {Kind::stopAnswer, std::move(id)}; }
    static IslandRecordingEvent regenerate(RecordingAsk a) { return {Kind::regenerate, std::move(a)}; }
    static IslandRecordingEvent openAnswer(std::string id) { return {Kind::openAnswer, std::move(id)}; }
    static IslandRecordingEvent save(RecordingTrim t) { return {Kind::save, t}; }
    static IslandRecordingEvent copy(RecordingTrim t) { return {Kind::copy, t}; }
    static IslandRecordingEvent attach(RecordingTrim t) { return {Kind::attach, t}; }
    static IslandRecordingEvent micToggle() { return {Kind::micToggle, {}}; }
    static IslandRecordingEvent pause() { return {Kind::pause, {}}; }
    static IslandRecordingEvent resume() { return {Kind::resume, {}}; }
    static IslandRecordingEvent discard() { return {Kind::discard, {}}; }
    static IslandRecordingEvent stop() { return {Kind::stop, {}}; }
    static IslandRecordingEvent confirmDiscard() { return {Kind::confirmDiscard, {}}; }
    static IslandRecordingEvent keepRecording() { return {Kind::keepRecording, {}}; }
    static IslandRecordingEvent close() { return {Kind::close, {}}; }

    friend bool operator==(const IslandRecordingEvent&, const IslandRecordingEvent&) = default;
};

}  // namespace qel
