#pragma once
// The answer to an approval request, the selection toolbar's settings, the applications the person
// picked, and whether shortcut recording is active.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "Bridge/Wire/RawTextTables.h"
#include "platform/json/Record.h"

namespace qel {

struct ApprovalRequestResult {
    struct NotApproved {
        enum class Reason { cancelled, changed, unavailable, busy };
        Reason reason;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("approved", false), field<&NotApproved::reason>("reason"));
        }
    };
    struct Approved {
        static constexpr auto members() { return json::decl::table(json::decl::literal("approved", true)); }
    };
    std::variant<NotApproved, Approved> value;
    static constexpr json::UnionInfo unionInfo() { return {"ApprovalRequestResult", "approved"}; }
};

// The shell holds the activation keys and the excluded bundle ids as sets; the wire admits repeats.
struct ToolbarSetParams {
    enum class Activation { always, hold, toggle };
    enum class ActivationKey { option, command, shift };
    enum class SmallIcon { off, click, hover };
    enum class Position { pointer, above, below };
    struct Command {
        std::string id;
        std::string name;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Command::id>("id", Text{1, 128}), field<&Command::name>("name", Text{1, 256}));
        }
    };
    bool enabled = false;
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
        return json::decl::table(json::decl::field<&AppsPickResult::apps>("apps", json::decl::Items{0, 20}));
    }
};

struct ShortcutsRecordingParams {
    std::int64_t session = 0;
    bool active = false;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ShortcutsRecordingParams::session>("session", Int{1, json::kMaxInt}),
                     field<&ShortcutsRecordingParams::active>("active"));
    }
};

namespace toolbar_apps_calls {
inline constexpr RawTexts<4> kNotApprovedReasonTexts{"Reason", {"cancelled", "changed", "unavailable", "busy"}};
inline constexpr RawTexts<3> kActivationTexts{"Activation", {"always", "hold", "toggle"}};
inline constexpr RawTexts<3> kActivationKeyTexts{"ActivationKey", {"option", "command", "shift"}};
inline constexpr RawTexts<3> kSmallIconTexts{"SmallIcon", {"off", "click", "hover"}};
inline constexpr RawTexts<3> kPositionTexts{"Position", {"pointer", "above", "below"}};
}  // namespace toolbar_apps_calls

}  // namespace qel

template <>
struct qel::RawValues<qel::ApprovalRequestResult::NotApproved::Reason>
    : qel::RawTable<qel::ApprovalRequestResult::NotApproved::Reason, qel::toolbar_apps_calls::kNotApprovedReasonTexts> {};
template <>
struct qel::RawValues<qel::ToolbarSetParams::Activation>
    : qel::RawTable<qel::ToolbarSetParams::Activation, qel::toolbar_apps_calls::kActivationTexts> {};
template <>
struct qel::RawValues<qel::ToolbarSetParams::ActivationKey>
    : qel::RawTable<qel::ToolbarSetParams::ActivationKey, qel::toolbar_apps_calls::kActivationKeyTexts> {};
template <>
struct qel::RawValues<qel::ToolbarSetParams::SmallIcon>
    : qel::RawTable<qel::ToolbarSetParams::SmallIcon, qel::toolbar_apps_calls::kSmallIconTexts> {};
template <>
struct qel::RawValues<qel::ToolbarSetParams::Position>
    : qel::RawTable<qel::ToolbarSetParams::Position, qel::toolbar_apps_calls::kPositionTexts> {};

extern template struct qel::json::Codec<qel::ApprovalRequestResult>;
extern template struct qel::json::Codec<qel::ApprovalRequestResult::NotApproved>;
extern template struct qel::json::Codec<qel::ApprovalRequestResult::Approved>;
extern template struct qel::json::Codec<qel::ToolbarSetParams>;
extern template struct qel::json::Codec<qel::ToolbarSetParams::Command>;
extern template struct qel::json::Codec<qel::AppsPickResult>;
extern template struct qel::json::Codec<qel::AppsPickResult::App>;
extern template struct qel::json::Codec<qel::ShortcutsRecordingParams>;
