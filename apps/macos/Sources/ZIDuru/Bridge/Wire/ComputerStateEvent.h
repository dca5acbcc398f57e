#pragma once
// The whole state of computer control, as the page shows it: host, pointer and typing flags, live
// previews, engines, unsettled actions, the primed capture consent and post-event access.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Bridge/Wire/BridgeRules.h"
#include "Bridge/Wire/RawTextTables.h"

namespace qel {

struct ComputerStateEvent {
    enum class Host { starting, ready, locked, unavailable };
    struct Preview {
        enum class Kind { native, browser };
        std::string sourceId;
        std::string taskId;
        std::string runId;
        std::string label;
        Kind kind{};
        static constexpr auto members() {
            using namespace json::decl;
            using bridge_rules::kIdentifier;
            return table(field<&Preview::sourceId>("sourceId", kIdentifier), field<&Preview::taskId>("taskId", kIdentifier),
                         field<&Preview::runId>("runId", kIdentifier), field<&Preview::label>("label", Text{1, 120}),
                         field<&Preview::kind>("kind"));
        }
    };
    struct Engine {
        // The engine's own name: a nested type cannot share its enclosing struct's name.
        enum class Name { playwright, qel };
        enum class State { starting, ready, unqualified, unavailable, notInstalled };
        Name engine{};
        State state{};
        std::string detail;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Engine::engine>("engine"), field<&Engine::state>("state"),
                         field<&Engine::detail>("detail", Text{0, 500}));
        }
    };
    struct Unsettled {
        std::int64_t count = 0;  // not compared with actionIds
        std::vector<std::string> actionIds;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Unsettled::count>("count", bridge_rules::kCount),
                         field<&Unsettled::actionIds>("actionIds", Items{0, 50}));
        }
    };
    struct CaptureConsent {
        std::string bundleId;
        std::string primedAt;  // kept as read
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&CaptureConsent::bundleId>("bundleId", Text{1, 255}),
                         field<&CaptureConsent::primedAt>("primedAt", DateTime{64}));
        }
    };
    Host host{};
    bool pointerVisible = false;
    bool typing = false;
    bool typingAnimation = false;
    std::vector<Preview> previews;
    std::vector<Engine> engines;
    Unsettled unsettled;
    std::optional<CaptureConsent> captureConsent;
    bool postEventAccess = false;
    static constexpr auto members() {
        using namespace json::decl;
        using S = ComputerStateEvent;
        return table(field<&S::host>("host"), field<&S::pointerVisible>("pointerVisible"), field<&S::typing>("typing"),
                     field<&S::typingAnimation>("typingAnimation"), field<&S::previews>("previews", Items{0, 4}),
                     field<&S::engines>("engines", Items{0, 4}), field<&S::unsettled>("unsettled"),
                     nullable<&S::captureConsent>("captureConsent"), field<&S::postEventAccess>("postEventAccess"));
    }
};

inline constexpr RawTexts<4> kComputerStateHostTexts{"Host", {"starting", "ready", "locked", "unavailable"}};
inline constexpr RawTexts<2> kComputerPreviewKindTexts{"Kind", {"native", "browser"}};
inline constexpr RawTexts<2> kComputerEngineNameTexts{"Engine", {"playwright", "qel"}};
inline constexpr RawTexts<5> kComputerEngineStateTexts{
    "State", {"starting", "ready", "unqualified", "unavailable", "notInstalled"}};

}  // namespace qel

template <>
struct qel::RawValues<qel::ComputerStateEvent::Host>
    : qel::RawTable<qel::ComputerStateEvent::Host, qel::kComputerStateHostTexts> {};
template <>
struct qel::RawValues<qel::ComputerStateEvent::Preview::Kind>
    : qel::RawTable<qel::ComputerStateEvent::Preview::Kind, qel::kComputerPreviewKindTexts> {};
template <>
struct qel::RawValues<qel::ComputerStateEvent::Engine::Name>
    : qel::RawTable<qel::ComputerStateEvent::Engine::Name, qel::kComputerEngineNameTexts> {};
template <>
struct qel::RawValues<qel::ComputerStateEvent::Engine::State>
    : qel::RawTable<qel::ComputerStateEvent::Engine::State, qel::kComputerEngineStateTexts> {};

extern template struct qel::json::Codec<qel::ComputerStateEvent>;
extern template struct qel::json::Codec<qel::ComputerStateEvent::Preview>;
extern template struct qel::json::Codec<qel::ComputerStateEvent::Engine>;
extern template struct qel::json::Codec<qel::ComputerStateEvent::Unsettled>;
extern template struct qel::json::Codec<qel::ComputerStateEvent::CaptureConsent>;
