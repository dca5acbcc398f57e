/*
 * Loads and saves the notification choices as one stored value per key, and answers from them
 * whether a notice is posted and whether a change switches announcements on.
 */
#include "Notifications/NotificationPreferences.h"

namespace qel {

NotificationPreferences NotificationPreferences::fromDefaults(const defaults::PreferencesStore& store) {
    NotificationPreferences p;
    if (const auto text = store.text(finishedKey)) {
        // Text that matches no raw value leaves the member default in place.
        if (const auto f = fromRawValue<Finished>(*text)) p.finished = *f;
    }
    p.attention = store.boolean(attentionKey).value_or(true);
    p.sound = store.boolean(soundKey).value_or(true);
    p.previews = store.boolean(previewsKey).value_or(true);
    return p;
}

void NotificationPreferences::save(defaults::PreferencesStore& store) const {
    store.set(finishedKey, std::string(rawValue(finished)));
    store.set(attentionKey, attention);
    store.set(soundKey, sound);
    store.set(previewsKey, previews);
}

bool NotificationPreferences::posts(TaskNotice::Kind kind, bool looking) const {
    switch (kind) {
        case TaskNotice::Kind::needsInput:
        case TaskNotice::Kind::needsConfirmation: return attention && !looking;
        case TaskNotice::Kind::completed:
        case TaskNotice::Kind::failed:
            switch (finished) {
                case Finished::never: return false;
                case Finished::whenAway: return !looking;
                case Finished::always: return true;
            }
            // Reached only if finished holds a value outside its enumerators.
            return false;
        case TaskNotice::Kind::resolved: return false;
    }
    return false;
}

bool NotificationPreferences::turnsOn(const NotificationPreferences& after) const {
    // Only leaving never counts for finished: whenAway to always gives false here, since finished
    // tasks were already announced. Sound and previews are not compared, as they don't decide
    // whether a notice is posted.
    if (finished == Finished::never && after.finished != Finished::never) return true;
    return after.attention && !attention;
}

}  // namespace qel
