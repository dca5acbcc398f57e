/*
 * Declares one record that carries a full snapshot rather than a change, so a receiver can replace
 * what it held before. The outer members() table reaches the nested records through its fields,
 * and each nested record brings a table with limits of its own. The four enumerations are made
 * from macro lists that are expanded twice, once for the cases and once for the raw texts in
 * RawValues. Those specializations stand after the struct, because the nested types must exist
 * first, and before the extern codec lines.
 */
#pragma once
// The whole state of computer control, as the page shows it: host, pointer and typing flags, live
// previews, engines, unsettled actions, the primed capture consent and post-event access.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Bridge/Wire/BridgeRules.h"
#include "platform/enums/RawValues.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_COMPUTER_STATE_HOST_CASES(X) \
    X(starting, "starting")              \
    X(ready, "ready")                    \
    X(locked, "locked")                  \
    X(unavailable, "unavailable")
// A new case is added in this list alone: the enumeration and its raw texts both follow from it.
#define QEL_COMPUTER_PREVIEW_KIND_CASES(X) X(native, "native") X(browser, "browser")
#define QEL_COMPUTER_ENGINE_NAME_CASES(X) X(playwright, "playwright") X(qel, "qel")
#define QEL_COMPUTER_ENGINE_STATE_CASES(X) \
    X(starting, "starting")                \
    X(ready, "ready")                      \
    X(unqualified, "unqualified")          \
    X(unavailable, "unavailable")          \
    X(notInstalled, "notInstalled")

namespace qel {

struct ComputerStateEvent {
    enum class Host { QEL_COMPUTER_STATE_HOST_CASES(QEL_RAW_CASE) };
    struct Preview {
        enum class Kind { QEL_COMPUTER_PREVIEW_KIND_CASES(QEL_RAW_CASE) };
        std::string sourceId;
        std::string taskId;
        std::string runId;
        std::string label;
        Kind kind{};
        static constexpr auto members() {
            using namespace json::decl;
            using bridge_rules::kIdentifier;
            // The three ids share one limit. The label takes 1 to 120 characters, the same range
            // as the labels in the prepare requests, though the numbers are written separately in
            // each header.
            return table(field<&Preview::sourceId>("sourceId", kIdentifier), field<&Preview::taskId>("taskId", kIdentifier),
                         field<&Preview::runId>("runId", kIdentifier), field<&Preview::label>("label", Text{1, 120}),
                         field<&Preview::kind>("kind"));
        }
    };
    struct Engine {
        // The engine's own name: a nested type cannot share its enclosing struct's name.
        enum class Name { QEL_COMPUTER_ENGINE_NAME_CASES(QEL_RAW_CASE) };
        // Close to Host but not the same set: an engine can be unqualified or notInstalled and has
        // no locked state.
        enum class State { QEL_COMPUTER_ENGINE_STATE_CASES(QEL_RAW_CASE) };
        Name engine{};
        State state{};
        std::string detail;
        static constexpr auto members() {
            using namespace json::decl;
            // An empty detail is valid, so a reader cannot count on having a text to show beside
            // the state.
            return table(field<&Engine::engine>("engine"), field<&Engine::state>("state"),
                         field<&Engine::detail>("detail", Text{0, 500}));
        }
    };
    struct Unsettled {
        std::int64_t count = 0;  // not compared with actionIds
        std::vector<std::string> actionIds;
        static constexpr auto members() {
            using namespace json::decl;
            // The two members are limited independently, so take the total from count and not from
            // the size of actionIds, which stops at 50. The ids may repeat here, while
            // ComputerAcknowledgeUnsettledParams insists on distinct ones.
            return table(field<&Unsettled::count>("count", bridge_rules::kCount),
                         field<&Unsettled::actionIds>("actionIds", Items{0, 50}));
        }
    };
    struct CaptureConsent {
        std::string bundleId;
        std::string primedAt;  // kept as read
        static constexpr auto members() {
            using namespace json::decl;
            // Both texts are required once a consent is present; having no consent is expressed by
            // the outer optional, not by empty fields.
            return table(field<&CaptureConsent::bundleId>("bundleId", Text{1, 255}),
                         field<&CaptureConsent::primedAt>("primedAt", DateTime{64}));
        }
    };
    Host host{};
    bool pointerVisible = false;
    bool typing = false;
    // A flag separate from typing, so the two can differ; ComputerSetTypingParams names them
    // "animation" and "typing".
    bool typingAnimation = false;
    std::vector<Preview> previews;
    std::vector<Engine> engines;
    Unsettled unsettled;
    std::optional<CaptureConsent> captureConsent;
    bool postEventAccess = false;
    static constexpr auto members() {
        using namespace json::decl;
        using S = ComputerStateEvent;
        // Both lists may be empty and stop at 4 entries. There are two engine names, but Items is
        // not asked for distinct entries, so the table itself does not rule out two entries for
        // one engine. Of all the members, captureConsent is the one that may have no value.
        return table(field<&S::host>("host"), field<&S::pointerVisible>("pointerVisible"), field<&S::typing>("typing"),
                     field<&S::typingAnimation>("typingAnimation"), field<&S::previews>("previews", Items{0, 4}),
                     field<&S::engines>("engines", Items{0, 4}), field<&S::unsettled>("unsettled"),
                     nullable<&S::captureConsent>("captureConsent"), field<&S::postEventAccess>("postEventAccess"));
    }
};

}  // namespace qel

template <>
struct qel::RawValues<qel::ComputerStateEvent::Host> {
    QEL_RAW_MEMBERS(qel::ComputerStateEvent::Host, "Host", QEL_COMPUTER_STATE_HOST_CASES)
};
template <>
struct qel::RawValues<qel::ComputerStateEvent::Preview::Kind> {
    QEL_RAW_MEMBERS(qel::ComputerStateEvent::Preview::Kind, "Kind", QEL_COMPUTER_PREVIEW_KIND_CASES)
};
template <>
struct qel::RawValues<qel::ComputerStateEvent::Engine::Name> {
    // The name given is "Engine", after the field and not after the C++ type Name.
    QEL_RAW_MEMBERS(qel::ComputerStateEvent::Engine::Name, "Engine", QEL_COMPUTER_ENGINE_NAME_CASES)
};
template <>
struct qel::RawValues<qel::ComputerStateEvent::Engine::State> {
    QEL_RAW_MEMBERS(qel::ComputerStateEvent::Engine::State, "State", QEL_COMPUTER_ENGINE_STATE_CASES)
};

extern template struct qel::json::Codec<qel::ComputerStateEvent>;
extern template struct qel::json::Codec<qel::ComputerStateEvent::Preview>;
extern template struct qel::json::Codec<qel::ComputerStateEvent::Engine>;
extern template struct qel::json::Codec<qel::ComputerStateEvent::Unsettled>;
extern template struct qel::json::Codec<qel::ComputerStateEvent::CaptureConsent>;
