#pragma once
// The person's four notification choices, kept in the preferences store, and the two questions the
// shell asks of them: is a task notice of this kind posted now, and does a change switch an
// announcement on. Only a stored truth value counts for the three switches (a text "false" reads as
// the default true); an unknown "finished" text reads as whenAway.

#include "Notifications/TaskNotice.h"
#include "platform/defaults/Preferences.h"

namespace qel {

struct NotificationPreferences {
    enum class Finished { never, whenAway, always };

    Finished finished = Finished::whenAway;
    bool attention = true;
    bool sound = true;
    bool previews = true;

    static constexpr std::string_view finishedKey = "notifications.finished";
    static constexpr std::string_view attentionKey = "notifications.attention";
    static constexpr std::string_view soundKey = "notifications.sound";
    static constexpr std::string_view previewsKey = "notifications.previews";

    static NotificationPreferences defaults() { return {}; }
    static NotificationPreferences fromDefaults(const defaults::PreferencesStore& store);
    void save(defaults::PreferencesStore& store) const;

    bool posts(TaskNotice::Kind kind, bool looking) const;
    // Called on the choices before a change, with the choices after it.
    bool turnsOn(const NotificationPreferences& after) const;

    friend bool operator==(const NotificationPreferences&, const NotificationPreferences&) = default;
};

}  // namespace qel

template <>
struct qel::RawValues<qel::NotificationPreferences::Finished> {
    using E = qel::NotificationPreferences::Finished;
    static constexpr std::string_view name = "Finished";
    static constexpr auto entries =
        std::to_array<RawEntry<E>>({{E::never, "never"}, {E::whenAway, "whenAway"}, {E::always, "always"}});
};
