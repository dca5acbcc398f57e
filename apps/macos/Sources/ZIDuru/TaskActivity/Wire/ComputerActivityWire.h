/*
 * Each record pairs plain fields with a members() table that gives their wire names and limits,
 * and json::Codec works from these tables. ComputerActivityWire ties the others together: an
 * operation is always there, while target and problem may be absent. A target takes one of two
 * shapes, told apart by "kind". The operation's enumeration gets its wire strings from the
 * RawValues specialization at the end.
 */
#pragma once
// A run's computer-use activity: the operation it carries out, the target it works on and a problem it
// has met.

#include <optional>
#include <string>
#include <variant>

#include "Bridge/BridgeCoding.h"
#include "Computer/Wire/ComputerEnums.h"
#include "TaskActivity/Wire/TaskActivityRules.h"

namespace qel {

struct ComputerActivityOperationWire {
    enum class Op { targets, requestAccess, shareScreen, watchScreen, stopSharing, observe, act, status, release };
    // A type of its own, read from the computer wire's one list of step kinds.
    using StepKind = ComputerActivityStepKind;

    std::string toolCallId;
    // The initial value is simply the first operation, not a marker for "none"; set it explicitly.
    Op op = Op::targets;
    bool inFlight = false;
    // Nothing in this record ties the step kind to op, so read the two separately.
    std::optional<StepKind> stepKind;
    std::optional<std::string> summary;

    static constexpr auto members() {
        using namespace json::decl;
        // The lower bounds differ on purpose of meaning: toolCallId may not be empty, while
        // summary may be absent or present and empty, which are two different states.
        return table(field<&ComputerActivityOperationWire::toolCallId>("toolCallId", Text{1, 256}),
                     field<&ComputerActivityOperationWire::op>("op"),
                     field<&ComputerActivityOperationWire::inFlight>("inFlight"),
                     field<&ComputerActivityOperationWire::stepKind>("stepKind"),
                     field<&ComputerActivityOperationWire::summary>("summary", Text{0, 200}));
    }
};
// Keeps including files from instantiating the codec themselves; the matching definition is in the
// .cpp file. A new record needs both lines, or linking fails.
extern template struct json::Codec<ComputerActivityOperationWire>;

struct ComputerActivityTargetWire {
    struct Native {
        // Optional in both target shapes and held to the same shared identifier rule; the label is
        // what is required in both.
        std::optional<std::string> bindingId;
        std::string label;
        std::string appName;
        std::string bundleId;
        std::string appPath;

        static constexpr auto members() {
            using namespace json::decl;
            // The path rule asks for a leading slash and a length of at least 2, so "/" alone is
            // too short and "/A" is the shortest that fits.
            return table(literal("kind", "native"), field<&Native::bindingId>("bindingId", taskActivity::kIdentifier),
                         field<&Native::label>("label", Text{1, 120}), field<&Native::appName>("appName", Text{1, 255}),
                         field<&Native::bundleId>("bundleId", Text{1, 255}),
                         field<&Native::appPath>("appPath", Text{2, 4096, "^/"}));
        }
    };

    // Carries no application name, bundle id or path; code that needs those must first check that
    // the target is Native.
    struct Browser {
        std::optional<std::string> bindingId;
        std::string label;

        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "browser"), field<&Browser::bindingId>("bindingId", taskActivity::kIdentifier),
                         field<&Browser::label>("label", Text{1, 120}));
        }
    };

    // A default-constructed target holds an empty Native, whose empty label is below the table's
    // minimum of 1, so fill it in before use.
    std::variant<Native, Browser> value;
    // The key given here has to match the one in each alternative's literal(), since that member
    // tells the shapes apart.
    static constexpr json::UnionInfo unionInfo() { return {"ComputerActivityTargetWire", "kind"}; }
};
extern template struct json::Codec<ComputerActivityTargetWire>;

struct ComputerActivityProblemWire {
    std::string code;
    std::optional<std::string> reason;
    std::string message;

    static constexpr auto members() {
        using namespace json::decl;
        // An unknown reason is left out, not sent as an empty string: its minimum length is 1. The
        // message is the reverse, required but allowed to be empty.
        return table(field<&ComputerActivityProblemWire::code>("code", Text{1, 128}),
                     field<&ComputerActivityProblemWire::reason>("reason", Text{1, 128}),
                     field<&ComputerActivityProblemWire::message>("message", Text{0, 500}));
    }
};
extern template struct json::Codec<ComputerActivityProblemWire>;

struct ComputerActivityWire {
    ComputerActivityOperationWire operation;
    std::optional<ComputerActivityTargetWire> target;
    std::optional<ComputerActivityProblemWire> problem;

    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ComputerActivityWire::operation>("operation"),
                     field<&ComputerActivityWire::target>("target"), field<&ComputerActivityWire::problem>("problem"));
    }
};
extern template struct json::Codec<ComputerActivityWire>;

}  // namespace qel

// These strings are the wire format: an enumerator can be renamed freely, but changing its string
// changes what the other side sees.
template <>
struct qel::RawValues<qel::ComputerActivityOperationWire::Op> {
    using E = qel::ComputerActivityOperationWire::Op;
    static constexpr std::string_view name = "Op";
    // std::to_array takes the length from the list, so a new operation needs only its own pair
    // here and no count to adjust.
    static constexpr auto entries = std::to_array<qel::RawEntry<E>>({{E::targets, "targets"},
                                                                      {E::requestAccess, "requestAccess"},
                                                                      {E::shareScreen, "shareScreen"},
                                                                      {E::watchScreen, "watchScreen"},
                                                                      {E::stopSharing, "stopSharing"},
                                                                      {E::observe, "observe"},
                                                                      {E::act, "act"},
                                                                      {E::status, "status"},
                                                                      {E::release, "release"}});
};
