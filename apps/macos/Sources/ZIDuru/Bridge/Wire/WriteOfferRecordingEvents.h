/*
 * Describes the write offer, picked options and recording question events as structs with
 * members() tables of JSON keys and limits. The askId ties a question to the later stop and open
 * events, which carry nothing else. Those two share one template and differ by tag, so they are
 * separate types with separate codecs.
 */
#pragma once
// Events offering a text write, telling the arguments picked for a command, and asking, stopping or
// opening a question about a recording or a screenshot.

#include <optional>
#include <string>
#include <vector>

#include "Bridge/Wire/CommandOptions.h"
#include "Bridge/Wire/FileRef.h"
#include "platform/enums/RawValues.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_RECORDING_ASK_SOURCE_CASES(X) X(recording, "recording") X(screenshot, "screenshot")

namespace qel {

struct TextWriteOfferEvent {
    struct Offer {
        std::string app;
        bool replaces = false;
        static constexpr auto members() {
            using namespace json::decl;
            // The app's text must have 1 to 255 characters; having no offer is expressed by the
            // outer optional, not by an empty app.
            return table(field<&Offer::app>("app", Text{1, 255}), field<&Offer::replaces>("replaces"));
        }
    };
    std::optional<Offer> offer;  // absent: nothing is offered (written as {})
    static constexpr auto members() { return json::decl::table(json::decl::field<&TextWriteOfferEvent::offer>("offer")); }
};

struct CommandOptionsPickedEvent {
    std::string id;  // any text
    CommandArguments arguments;
    static constexpr auto members() {
        using namespace json::decl;
        // The id has the same 1 to 128 limit as the one in ShortcutCommandEvent, and no pattern
        // either.
        return table(field<&CommandOptionsPickedEvent::id>("id", Text{1, 128}),
                     field<&CommandOptionsPickedEvent::arguments>("arguments"));
    }
};

struct RecordingAskEvent {
    enum class Source { QEL_RECORDING_ASK_SOURCE_CASES(QEL_RAW_CASE) };
    std::string askId;
    // Value-initialized to recording, the first case of the list, so set it explicitly for a
    // screenshot.
    Source source{};
    std::string sourceId;
    std::string question;
    std::vector<FileRef> files;
    static constexpr auto members() {
        using namespace json::decl;
        using bridge_rules::kIdentifier;
        using E = RecordingAskEvent;
        // An empty question breaks the lower limit of 1, but an empty file list is allowed; at
        // most ten files fit.
        return table(field<&E::askId>("askId", kIdentifier), field<&E::source>("source"),
                     field<&E::sourceId>("sourceId", kIdentifier), field<&E::question>("question", Text{1, 100000}),
                     field<&E::files>("files", Items{0, 10}));
    }
};

namespace ask_events {
// Tag is not used in the body: it only makes each alias a type of its own, so stop and open can't
// be passed for one another. The tag structs are declared in the aliases and need no definition.
template <class Tag>
struct Ask {
    std::string askId;
    static constexpr auto members() { return json::decl::table(json::decl::field<&Ask::askId>("askId", bridge_rules::kIdentifier)); }
};
}  // namespace ask_events

using RecordingAskStopEvent = ask_events::Ask<struct RecordingAskStopEventTag>;
using RecordingAskOpenEvent = ask_events::Ask<struct RecordingAskOpenEventTag>;

}  // namespace qel

// Expands the same list as the enum, so a new source is added in one place.
template <>
struct qel::RawValues<qel::RecordingAskEvent::Source> {
    QEL_RAW_MEMBERS(qel::RecordingAskEvent::Source, "Source", QEL_RECORDING_ASK_SOURCE_CASES)
};

extern template struct qel::json::Codec<qel::TextWriteOfferEvent>;
extern template struct qel::json::Codec<qel::TextWriteOfferEvent::Offer>;
extern template struct qel::json::Codec<qel::CommandOptionsPickedEvent>;
extern template struct qel::json::Codec<qel::RecordingAskEvent>;
extern template struct qel::json::Codec<qel::RecordingAskStopEvent>;
extern template struct qel::json::Codec<qel::RecordingAskOpenEvent>;
