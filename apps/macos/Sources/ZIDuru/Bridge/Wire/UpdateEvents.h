/*
 * Describes the update messages as plain structs whose members() tables give each JSON key its
 * rule. The update state is a variant of four phases, and each alternative carries its own fixed
 * "phase" text, by which one is told from another. The codecs are declared extern at the end and
 * built in the matching .cpp file.
 */
#pragma once
// Events about the application's own update: where it stands, and whose release notes to show.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "Bridge/Wire/BridgeRules.h"

namespace qel {

struct UpdateStateEvent {
    struct Idle {
        static constexpr auto members() { return json::decl::table(json::decl::literal("phase", "idle")); }
    };
    struct Downloading {
        std::string version;
        std::optional<std::int64_t> percent;  // null: progress unknown
        static constexpr auto members() {
            using namespace json::decl;
            // Unknown progress and 0 are different states: the first is an empty percent, the
            // second a known value at the low end of 0 to 100.
            return table(literal("phase", "downloading"), field<&Downloading::version>("version", bridge_rules::kVersion),
                         nullable<&Downloading::percent>("percent", Int{0, 100}));
        }
    };
    struct Preparing {
        std::string version;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("phase", "preparing"), field<&Preparing::version>("version", bridge_rules::kVersion));
        }
    };
    struct Ready {
        std::string version;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("phase", "ready"), field<&Ready::version>("version", bridge_rules::kVersion));
        }
    };
    // Idle stands first, so a default-constructed event is idle; reordering the alternatives would
    // change that.
    std::variant<Idle, Downloading, Preparing, Ready> value;
    // The key named here must stay the same as the literal's key in all four alternatives.
    static constexpr json::UnionInfo unionInfo() { return {"UpdateStateEvent", "phase"}; }
};

struct UpdateReleaseNotesEvent {
    std::optional<std::string> version;
    static constexpr auto members() {
        using namespace json::decl;
        return table(nullable<&UpdateReleaseNotesEvent::version>("version", bridge_rules::kVersion));
    }
};

}  // namespace qel

// Keeps including files from instantiating these codecs; a line here needs its counterpart in the
// .cpp file, or linking fails.
extern template struct qel::json::Codec<qel::UpdateStateEvent>;
extern template struct qel::json::Codec<qel::UpdateStateEvent::Idle>;
extern template struct qel::json::Codec<qel::UpdateStateEvent::Downloading>;
extern template struct qel::json::Codec<qel::UpdateStateEvent::Preparing>;
extern template struct qel::json::Codec<qel::UpdateStateEvent::Ready>;
extern template struct qel::json::Codec<qel::UpdateReleaseNotesEvent>;
