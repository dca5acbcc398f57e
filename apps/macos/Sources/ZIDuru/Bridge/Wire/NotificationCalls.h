#pragma once
// Reading and changing the notification settings, with whether the system lets the assistant post
// notifications. The settings are the four notification preferences, member for member; in the
// parameters each is optional and only those present change.

#include <optional>

#include "Bridge/Wire/RawTextTables.h"
#include "platform/json/Record.h"

namespace qel {

namespace notification_calls {

inline constexpr RawTexts<3> kFinishedTexts{"Finished", {"never", "whenAway", "always"}};
inline constexpr RawTexts<3> kPermissionTexts{"Permission", {"notDetermined", "denied", "allowed"}};

template <class Tag>
struct Settings {
    struct Preferences {
        enum class Finished { never, whenAway, always };
        Finished finished{};
        bool attention = false;
        bool sound = false;
        bool previews = false;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Preferences::finished>("finished"), field<&Preferences::attention>("attention"),
                         field<&Preferences::sound>("sound"), field<&Preferences::previews>("previews"));
        }
    };
    enum class Permission { notDetermined, denied, allowed };
    Preferences preferences;
    Permission permission{};
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&Settings::preferences>("preferences"), field<&Settings::permission>("permission"));
    }
};

}  // namespace notification_calls

struct NotificationsSetParams {
    enum class Finished { never, whenAway, always };
    std::optional<Finished> finished;
    std::optional<bool> attention;
    std::optional<bool> sound;
    std::optional<bool> previews;
    static constexpr auto members() {
        using namespace json::decl;
        using P = NotificationsSetParams;
        return table(field<&P::finished>("finished"), field<&P::attention>("attention"), field<&P::sound>("sound"),
                     field<&P::previews>("previews"));
    }
};

using NotificationsStateResult = notification_calls::Settings<struct NotificationsStateResultTag>;
using NotificationsSetResult = notification_calls::Settings<struct NotificationsSetResultTag>;

}  // namespace qel

template <>
struct qel::RawValues<qel::NotificationsSetParams::Finished>
    : qel::RawTable<qel::NotificationsSetParams::Finished, qel::notification_calls::kFinishedTexts> {};
template <>
struct qel::RawValues<qel::NotificationsStateResult::Preferences::Finished>
    : qel::RawTable<qel::NotificationsStateResult::Preferences::Finished, qel::notification_calls::kFinishedTexts> {};
template <>
struct qel::RawValues<qel::NotificationsSetResult::Preferences::Finished>
    : qel::RawTable<qel::NotificationsSetResult::Preferences::Finished, qel::notification_calls::kFinishedTexts> {};
template <>
struct qel::RawValues<qel::NotificationsStateResult::Permission>
    : qel::RawTable<qel::NotificationsStateResult::Permission, qel::notification_calls::kPermissionTexts> {};
template <>
struct qel::RawValues<qel::NotificationsSetResult::Permission>
    : qel::RawTable<qel::NotificationsSetResult::Permission, qel::notification_calls::kPermissionTexts> {};

extern template struct qel::json::Codec<qel::NotificationsSetParams>;
extern template struct qel::json::Codec<qel::NotificationsStateResult>;
extern template struct qel::json::Codec<qel::NotificationsStateResult::Preferences>;
extern template struct qel::json::Codec<qel::NotificationsSetResult>;
extern template struct qel::json::Codec<qel::NotificationsSetResult::Preferences>;
