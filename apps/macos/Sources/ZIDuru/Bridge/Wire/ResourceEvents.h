/*
 * Describes events that report imports, drags and small state changes as JSON records. The structs
 * carry the data, and their members() tables name the keys and set limits on counts, lengths and
 * numbers. Enumerated values travel as texts, taken from the macro lists through the RawValues
 * specializations. The records hold no logic of their own: relations between members, such as that
 * between two counts, are not checked here and fall to whoever builds or reads the event.
 */
#pragma once
// Events about imported resources, file drags, edit commands, speech, the mini panel and the system's
// trust in the application. The two trust events share a shape; only their event names differ.

#include <cstdint>
#include <string>
#include <vector>

#include "Bridge/Wire/BridgeRules.h"
#include "Bridge/Wire/FileRef.h"
#include "platform/enums/RawValues.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_IMPORTED_FAILURE_REASON_CASES(X) \
    X(unreadable, "unreadable")              \
    X(unsupported, "unsupported")            \
    X(tooLarge, "tooLarge")                  \
    X(notDirectory, "notDirectory")          \
    X(forbidden, "forbidden")                \
    X(failed, "failed")                      \
    X(tooMany, "tooMany")
#define QEL_FILES_DRAG_PHASE_CASES(X) X(over, "over") X(importing, "importing") X(none, "none")
// A case listed here becomes an enumerator and a raw text together. The text is what the JSON
// carries, so changing it changes the wire format even if the identifier stays.
#define QEL_EDIT_COMMAND_CASES(X) X(undo, "undo") X(redo, "redo")
#define QEL_MINI_PANEL_STATE_OPEN_ON_CASES(X) X(hover, "hover") X(click, "click")

namespace qel {

// One import can succeed in part, so the three lists stand side by side: files that came in,
// folders that came in, and items that did not. Entries in failures do not rule out entries in the
// other two.
struct ResourcesImportedEvent {
    struct Folder {
        std::string id;
        std::string name;
        std::string path;
        static constexpr auto members() {
            using namespace json::decl;
            // Name and path must not be empty, unlike the name in Failure, because a folder listed
            // here was imported and can be named.
            return table(field<&Folder::id>("id", bridge_rules::kIdentifier), field<&Folder::name>("name", Text{1, 255}),
                         field<&Folder::path>("path", Text{1, 4096}));
        }
    };
    struct Failure {
        // The reason belongs to a single item, so one event can report tooLarge for one file and
        // unreadable for the next.
        enum class Reason { QEL_IMPORTED_FAILURE_REASON_CASES(QEL_RAW_CASE) };
        std::string name;  // may be empty
        Reason reason{};
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Failure::name>("name", Text{0, 255}), field<&Failure::reason>("reason"));
        }
    };
    std::vector<FileRef> resources;
    std::vector<Folder> folders;
    std::vector<Failure> failures;  // unbounded
    static constexpr auto members() {
        using namespace json::decl;
        // Resources and folders are counted separately: 10 of each is valid, 11 resources with no
        // folder is not. Failures have no such limit, so 30 rejected items can still be reported
        // in one event.
        return table(field<&ResourcesImportedEvent::resources>("resources", Items{0, 10}),
                     field<&ResourcesImportedEvent::folders>("folders", Items{0, 10}),
                     field<&ResourcesImportedEvent::failures>("failures", Items{}));
    }
};

struct FilesDragEvent {
    // The case none is an ordinary value with a text of its own, not a missing phase, so the end
    // of a drag is an event like the others.
    enum class Phase { QEL_FILES_DRAG_PHASE_CASES(QEL_RAW_CASE) };
    Phase phase{};
    std::int64_t files = 0;
    std::int64_t attachable = 0;  // not compared with files
    static constexpr auto members() {
        using namespace json::decl;
        // The two counts follow different rules: attachable stops at 20, while files takes the
        // shared count rule. Nothing here rejects an attachable above files, so do not subtract
        // one from the other without a check.
        return table(field<&FilesDragEvent::phase>("phase"), field<&FilesDragEvent::files>("files", bridge_rules::kCount),
                     field<&FilesDragEvent::attachable>("attachable", Int{0, 20}));
    }
};

struct EditCommandEvent {
    enum class Command { QEL_EDIT_COMMAND_CASES(QEL_RAW_CASE) };
    Command command{};
    static constexpr auto members() { return json::decl::table(json::decl::field<&EditCommandEvent::command>("command")); }
};

struct SpeechStateEvent {
    bool speaking = false;
    static constexpr auto members() { return json::decl::table(json::decl::field<&SpeechStateEvent::speaking>("speaking")); }
};

struct MiniPanelStateEvent {
    // Sent with every event, whether the panel is shown or not, so openOn has a value even when
    // shown is false.
    enum class OpenOn { QEL_MINI_PANEL_STATE_OPEN_ON_CASES(QEL_RAW_CASE) };
    bool shown = false;
    OpenOn openOn{};
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&MiniPanelStateEvent::shown>("shown"), field<&MiniPanelStateEvent::openOn>("openOn"));
    }
};

namespace trust_events {
// Tag does not appear in the body; it turns one shape into two types, so a handler for one kind of
// trust cannot be given the event of the other by mistake.
template <class Tag>
struct Trust {
    // Starts as false, so an event that was never filled in does not claim trust.
    bool trusted = false;
    static constexpr auto members() { return json::decl::table(json::decl::field<&Trust::trusted>("trusted")); }
};
}  // namespace trust_events

using AccessibilityTrustEvent = trust_events::Trust<struct AccessibilityTrustEventTag>;
using ScreenRecordingTrustEvent = trust_events::Trust<struct ScreenRecordingTrustEventTag>;

}  // namespace qel

// These specializations stand at namespace scope after the structs because they name nested
// enumerations, which must be declared first, and before the codec declarations that depend on
// them.
template <>
struct qel::RawValues<qel::ResourcesImportedEvent::Failure::Reason> {
    QEL_RAW_MEMBERS(qel::ResourcesImportedEvent::Failure::Reason, "Reason", QEL_IMPORTED_FAILURE_REASON_CASES)
};
template <>
struct qel::RawValues<qel::FilesDragEvent::Phase> {
    QEL_RAW_MEMBERS(qel::FilesDragEvent::Phase, "Phase", QEL_FILES_DRAG_PHASE_CASES)
};
template <>
struct qel::RawValues<qel::EditCommandEvent::Command> {
    QEL_RAW_MEMBERS(qel::EditCommandEvent::Command, "Command", QEL_EDIT_COMMAND_CASES)
};
template <>
struct qel::RawValues<qel::MiniPanelStateEvent::OpenOn> {
    QEL_RAW_MEMBERS(qel::MiniPanelStateEvent::OpenOn, "OpenOn", QEL_MINI_PANEL_STATE_OPEN_ON_CASES)
};

// An extern declaration here and an instantiation in ResourceEvents.cpp belong together: without
// the second, code that uses the codec does not link.
extern template struct qel::json::Codec<qel::ResourcesImportedEvent>;
extern template struct qel::json::Codec<qel::ResourcesImportedEvent::Folder>;
extern template struct qel::json::Codec<qel::ResourcesImportedEvent::Failure>;
extern template struct qel::json::Codec<qel::FilesDragEvent>;
extern template struct qel::json::Codec<qel::EditCommandEvent>;
extern template struct qel::json::Codec<qel::SpeechStateEvent>;
extern template struct qel::json::Codec<qel::MiniPanelStateEvent>;
extern template struct qel::json::Codec<qel::AccessibilityTrustEvent>;
extern template struct qel::json::Codec<qel::ScreenRecordingTrustEvent>;
