/*
 * Describes the JSON form of several independent calls, each record naming its keys and bounds in
 * members(). The approval answer is a union told apart by its "approved" literal; the others are
 * plain records, some holding lists of nested ones. Every enumeration is generated from a case
 * macro, and the same macro fills its RawValues table further down, so cases and wire texts stay
 * in step. The extern declarations at the end leave the codecs to be compiled in the matching
 * .cpp.
 */
#pragma once
// The answer to an approval request, the selection toolbar's settings, the applications the person
// picked, and whether shortcut recording is active.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_APPROVAL_NOT_APPROVED_REASON_CASES(X) \
    X(cancelled, "cancelled")                     \
    X(changed, "changed")                         \
    X(unavailable, "unavailable")                 \
    X(busy, "busy")
// The quoted text is what travels on the wire: renaming a case touches only C++ code, while
// changing its text changes what the page has to send.
#define QEL_TOOLBAR_ACTIVATION_CASES(X) X(always, "always") X(hold, "hold") X(toggle, "toggle")
#define QEL_TOOLBAR_ACTIVATION_KEY_CASES(X) X(option, "option") X(command, "command") X(shift, "shift")
#define QEL_TOOLBAR_SMALL_ICON_CASES(X) X(off, "off") X(click, "click") X(hover, "hover")
#define QEL_TOOLBAR_POSITION_CASES(X) X(pointer, "pointer") X(above, "above") X(below, "below")

namespace qel {

// The page learns why a request was not approved from the reason, which the approved form does not
// carry.
struct ApprovalRequestResult {
    struct NotApproved {
        enum class Reason { QEL_APPROVAL_NOT_APPROVED_REASON_CASES(QEL_RAW_CASE) };
        Reason reason;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("approved", false), field<&NotApproved::reason>("reason"));
        }
    };
    struct Approved {
        static constexpr auto members() { return json::decl::table(json::decl::literal("approved", true)); }
    };
    // NotApproved comes first on purpose of the default: a default-constructed result holds it, so
    // an answer left unfilled does not read as an approval. Swapping the order would reverse that.
    std::variant<NotApproved, Approved> value;
    // Names the key whose literal differs between the alternatives; it must stay the same as in
    // both members() tables.
    static constexpr json::UnionInfo unionInfo() { return {"ApprovalRequestResult", "approved"}; }
};

// The shell holds the activation keys and the excluded bundle ids as sets; the wire admits repeats.
struct ToolbarSetParams {
    enum class Activation { QEL_TOOLBAR_ACTIVATION_CASES(QEL_RAW_CASE) };
    enum class ActivationKey { QEL_TOOLBAR_ACTIVATION_KEY_CASES(QEL_RAW_CASE) };
    enum class SmallIcon { QEL_TOOLBAR_SMALL_ICON_CASES(QEL_RAW_CASE) };
    enum class Position { QEL_TOOLBAR_POSITION_CASES(QEL_RAW_CASE) };
    // Has the same keys and bounds as an entry of the screenshot toolbar, but is a separate type
    // with its own codec.
    struct Command {
        std::string id;
        std::string name;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Command::id>("id", Text{1, 128}), field<&Command::name>("name", Text{1, 256}));
        }
    };
    bool enabled = false;
    // The braces set the enumeration to zero instead of leaving it indeterminate; the same holds
    // for smallIcon and position.
    Activation activation{};
    std::vector<ActivationKey> activationKeys;
    bool showHud = false;
    SmallIcon smallIcon{};
    Position position{};
    std::vector<std::string> excludedBundleIds;
    std::vector<Command> commands;
    static constexpr auto members() {
        using namespace json::decl;
        using P = ToolbarSetParams;
        // At least one activation key is required, even when the activation mode is always. The
        // upper bound of 3 equals the number of ActivationKey cases but counts entries, not
        // distinct keys: option, option, shift fills it with two keys. A fourth case would need a
        // higher bound for all of them to be sent together. The bundle ids are limited in number
        // only, with no length rule for each text.
        return table(field<&P::enabled>("enabled"), field<&P::activation>("activation"),
                     field<&P::activationKeys>("activationKeys", Items{1, 3}), field<&P::showHud>("showHud"),
                     field<&P::smallIcon>("smallIcon"), field<&P::position>("position"),
                     field<&P::excludedBundleIds>("excludedBundleIds", Items{0, 100}),
                     field<&P::commands>("commands", Items{0, 64}));
    }
};

struct AppsPickResult {
    struct App {
        std::string bundleId;
        std::string name;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&App::bundleId>("bundleId", Text{1, 255}), field<&App::name>("name", Text{1, 255}));
        }
    };
    std::vector<App> apps;
    static constexpr auto members() {
        // An empty list is a valid answer; more than 20 applications break the rule.
        return json::decl::table(json::decl::field<&AppsPickResult::apps>("apps", json::decl::Items{0, 20}));
    }
};

struct ShortcutsRecordingParams {
    // The default 0 lies below the 1 that members() requires, so a record whose session was never
    // set breaks its own rule.
    std::int64_t session = 0;
    bool active = false;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ShortcutsRecordingParams::session>("session", Int{1, json::kMaxInt}),
                     field<&ShortcutsRecordingParams::active>("active"));
    }
};

}  // namespace qel

// These tables tie each enumeration to its texts. They are specializations of a template in qel,
// so they are written with qualified names after that namespace closes, and they must precede any
// use that would instantiate the general template.
template <>
struct qel::RawValues<qel::ApprovalRequestResult::NotApproved::Reason> {
    QEL_RAW_MEMBERS(qel::ApprovalRequestResult::NotApproved::Reason, "Reason", QEL_APPROVAL_NOT_APPROVED_REASON_CASES)
};
template <>
struct qel::RawValues<qel::ToolbarSetParams::Activation> {
    QEL_RAW_MEMBERS(qel::ToolbarSetParams::Activation, "Activation", QEL_TOOLBAR_ACTIVATION_CASES)
};
template <>
struct qel::RawValues<qel::ToolbarSetParams::ActivationKey> {
    QEL_RAW_MEMBERS(qel::ToolbarSetParams::ActivationKey, "ActivationKey", QEL_TOOLBAR_ACTIVATION_KEY_CASES)
};
template <>
struct qel::RawValues<qel::ToolbarSetParams::SmallIcon> {
    QEL_RAW_MEMBERS(qel::ToolbarSetParams::SmallIcon, "SmallIcon", QEL_TOOLBAR_SMALL_ICON_CASES)
};
template <>
struct qel::RawValues<qel::ToolbarSetParams::Position> {
    QEL_RAW_MEMBERS(qel::ToolbarSetParams::Position, "Position", QEL_TOOLBAR_POSITION_CASES)
};

// Units that include this header rely on the .cpp for these codecs. A line here without its
// counterpart there can leave the linker with unresolved symbols.
extern template struct qel::json::Codec<qel::ApprovalRequestResult>;
extern template struct qel::json::Codec<qel::ApprovalRequestResult::NotApproved>;
extern template struct qel::json::Codec<qel::ApprovalRequestResult::Approved>;
extern template struct qel::json::Codec<qel::ToolbarSetParams>;
extern template struct qel::json::Codec<qel::ToolbarSetParams::Command>;
extern template struct qel::json::Codec<qel::AppsPickResult>;
extern template struct qel::json::Codec<qel::AppsPickResult::App>;
extern template struct qel::json::Codec<qel::ShortcutsRecordingParams>;
