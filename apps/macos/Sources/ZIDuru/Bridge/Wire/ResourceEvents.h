#pragma once
// Events about imported resources, file drags, edit commands, speech, the mini panel and the system's
// trust in the application. The two trust events share a shape; only their event names differ.

#include <cstdint>
#include <string>
#include <vector>

#include "Bridge/Wire/BridgeRules.h"
#include "Bridge/Wire/FileRef.h"
#include "Bridge/Wire/RawTextTables.h"

namespace qel {

struct ResourcesImportedEvent {
    struct Folder {
        std::string id;
        std::string name;
        std::string path;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Folder::id>("id", bridge_rules::kIdentifier), field<&Folder::name>("name", Text{1, 255}),
                         field<&Folder::path>("path", Text{1, 4096}));
        }
    };
    struct Failure {
        enum class Reason { unreadable, unsupported, tooLarge, notDirectory, forbidden, failed, tooMany };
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
        return table(field<&ResourcesImportedEvent::resources>("resources", Items{0, 10}),
                     field<&ResourcesImportedEvent::folders>("folders", Items{0, 10}),
                     field<&ResourcesImportedEvent::failures>("failures", Items{}));
    }
};

struct FilesDragEvent {
    enum class Phase { over, importing, none };
    Phase phase{};
    std::int64_t files = 0;
    std::int64_t attachable = 0;  // not compared with files
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&FilesDragEvent::phase>("phase"), field<&FilesDragEvent::files>("files", bridge_rules::kCount),
                     field<&FilesDragEvent::attachable>("attachable", Int{0, 20}));
    }
};

struct EditCommandEvent {
    enum class Command { undo, redo };
    Command command{};
    static constexpr auto members() { return json::decl::table(json::decl::field<&EditCommandEvent::command>("command")); }
};

struct SpeechStateEvent {
    bool speaking = false;
    static constexpr auto members() { return json::decl::table(json::decl::field<&SpeechStateEvent::speaking>("speaking")); }
};

struct MiniPanelStateEvent {
    enum class OpenOn { hover, click };
    bool shown = false;
    OpenOn openOn{};
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&MiniPanelStateEvent::shown>("shown"), field<&MiniPanelStateEvent::openOn>("openOn"));
    }
};

namespace trust_events {
template <class Tag>
struct Trust {
    bool trusted = false;
    static constexpr auto members() { return json::decl::table(json::decl::field<&Trust::trusted>("trusted")); }
};
}  // namespace trust_events

using AccessibilityTrustEvent = trust_events::Trust<struct AccessibilityTrustEventTag>;
using ScreenRecordingTrustEvent = trust_events::Trust<struct ScreenRecordingTrustEventTag>;

inline constexpr RawTexts<7> kImportFailureReasonTexts{
    "Reason", {"unreadable", "unsupported", "tooLarge", "notDirectory", "forbidden", "failed", "tooMany"}};
inline constexpr RawTexts<3> kFilesDragPhaseTexts{"Phase", {"over", "importing", "none"}};
inline constexpr RawTexts<2> kEditCommandTexts{"Command", {"undo", "redo"}};
inline constexpr RawTexts<2> kMiniPanelStateOpenOnTexts{"OpenOn", {"hover", "click"}};

}  // namespace qel

template <>
struct qel::RawValues<qel::ResourcesImportedEvent::Failure::Reason>
    : qel::RawTable<qel::ResourcesImportedEvent::Failure::Reason, qel::kImportFailureReasonTexts> {};
template <>
struct qel::RawValues<qel::FilesDragEvent::Phase> : qel::RawTable<qel::FilesDragEvent::Phase, qel::kFilesDragPhaseTexts> {};
template <>
struct qel::RawValues<qel::EditCommandEvent::Command>
    : qel::RawTable<qel::EditCommandEvent::Command, qel::kEditCommandTexts> {};
template <>
struct qel::RawValues<qel::MiniPanelStateEvent::OpenOn>
    : qel::RawTable<qel::MiniPanelStateEvent::OpenOn, qel::kMiniPanelStateOpenOnTexts> {};

extern template struct qel::json::Codec<qel::ResourcesImportedEvent>;
extern template struct qel::json::Codec<qel::ResourcesImportedEvent::Folder>;
extern template struct qel::json::Codec<qel::ResourcesImportedEvent::Failure>;
extern template struct qel::json::Codec<qel::FilesDragEvent>;
extern template struct qel::json::Codec<qel::EditCommandEvent>;
extern template struct qel::json::Codec<qel::SpeechStateEvent>;
extern template struct qel::json::Codec<qel::MiniPanelStateEvent>;
extern template struct qel::json::Codec<qel::AccessibilityTrustEvent>;
extern template struct qel::json::Codec<qel::ScreenRecordingTrustEvent>;
