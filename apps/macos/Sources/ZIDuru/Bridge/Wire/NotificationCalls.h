/*
 * Describes, as JSON records, the call that changes notification preferences and the state that
 * answers both reading and changing them. The members() table of a record ties a JSON key to a
 * struct member, and the record's codec works from that table. An enumeration takes its cases and
 * its raw texts from one macro list, so the two cannot drift apart. The extern declarations at the
 * end keep including files from instantiating the codecs again.
 */
#pragma once
// Reading and changing the notification settings, with whether the system lets the assistant post
// notifications. The settings are the four notification preferences, member for member; in the
// parameters each is optional and only those present change.

#include <optional>

#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_NOTIFICATION_FINISHED_CASES(X) X(never, "never") X(whenAway, "whenAway") X(always, "always")
#define QEL_NOTIFICATION_PERMISSION_CASES(X) X(notDetermined, "notDetermined") X(denied, "denied") X(allowed, "allowed")

namespace qel {

namespace notification_calls {

// Tag is not used in the body; it exists to make two distinct types out of one shape. The nested
// types differ with it too, which is why Finished and Permission need a RawValues specialization
// for both results.
template <class Tag>
struct Settings {
    struct Preferences {
        // QEL_RAW_CASE turns the list into enumerators here, while QEL_RAW_MEMBERS turns the same
        // list into texts further down. Adding a case to the list updates both.
        enum class Finished { QEL_NOTIFICATION_FINISHED_CASES(QEL_RAW_CASE) };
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
    enum class Permission { QEL_NOTIFICATION_PERMISSION_CASES(QEL_RAW_CASE) };
    Preferences preferences;
    Permission permission{};
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&Settings::preferences>("preferences"), field<&Settings::permission>("permission"));
    }
};

}  // namespace notification_calls

struct NotificationsSetParams {
    // A type of its own, apart from the one in Preferences, so applying a change means converting
    // between the two. The shared list gives them the same cases in the same order.
    enum class Finished { QEL_NOTIFICATION_FINISHED_CASES(QEL_RAW_CASE) };
    std::optional<Finished> finished;
    // Empty and false mean different things: false turns the preference off, empty leaves it as it
    // is. Test for presence before reading the value.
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

// A specialization has to be declared before the first use that would instantiate RawValues for
// this type, so these stand ahead of the codec declarations.
template <>
struct qel::RawValues<qel::NotificationsSetParams::Finished> {
    QEL_RAW_MEMBERS(qel::NotificationsSetParams::Finished, "Finished", QEL_NOTIFICATION_FINISHED_CASES)
};
template <>
struct qel::RawValues<qel::NotificationsStateResult::Preferences::Finished> {
    QEL_RAW_MEMBERS(qel::NotificationsStateResult::Preferences::Finished, "Finished", QEL_NOTIFICATION_FINISHED_CASES)
};
template <>
struct qel::RawValues<qel::NotificationsSetResult::Preferences::Finished> {
    QEL_RAW_MEMBERS(qel::NotificationsSetResult::Preferences::Finished, "Finished", QEL_NOTIFICATION_FINISHED_CASES)
};
template <>
struct qel::RawValues<qel::NotificationsStateResult::Permission> {
    QEL_RAW_MEMBERS(qel::NotificationsStateResult::Permission, "Permission", QEL_NOTIFICATION_PERMISSION_CASES)
};
template <>
struct qel::RawValues<qel::NotificationsSetResult::Permission> {
    QEL_RAW_MEMBERS(qel::NotificationsSetResult::Permission, "Permission", QEL_NOTIFICATION_PERMISSION_CASES)
};

extern template struct qel::json::Codec<qel::NotificationsSetParams>;
extern template struct qel::json::Codec<qel::NotificationsStateResult>;
extern template struct qel::json::Codec<qel::NotificationsStateResult::Preferences>;
extern template struct qel::json::Codec<qel::NotificationsSetResult>;
extern template struct qel::json::Codec<qel::NotificationsSetResult::Preferences>;
