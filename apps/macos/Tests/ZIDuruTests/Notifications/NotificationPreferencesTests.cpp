/*
 * Checks how notification settings are read and saved, when they let a notice be posted, and when
 * a change of settings switches something on. The tables build settings positionally, with the
 * finished choice first and the attention switch second, and {} stands for the default settings.
 * Reading and saving go through an in-memory store, so nothing is left behind between tests.
 */
#include <gtest/gtest.h>

#include "Notifications/NotificationPreferences.h"

namespace qel {
namespace {

using Finished = NotificationPreferences::Finished;
using K = TaskNotice::Kind;

// A value of the wrong type or spelling is ignored, not converted: the text "false" leaves sound
// at its default, and "Always" does not match "always".
TEST(NotificationPreferences, ReadsOnlyWhatWasStoredAsItsKind) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, defaults::PreferenceValue>> stored;
        NotificationPreferences expected;
    } cases[] = {
        {"empty store", {}, NotificationPreferences::defaults()},
        {"stored values", {{"notifications.finished", "never"}, {"notifications.attention", false},
                           {"notifications.sound", false}, {"notifications.previews", false}},
         {Finished::never, false, false, false}},
        {"a capital first letter", {{"notifications.finished", "Always"}}, {}},
        {"a number for finished", {{"notifications.finished", std::int64_t{2}}}, {}},
        {"the text false is not a truth value", {{"notifications.sound", "false"}}, {}},
        {"a number is not a truth value", {{"notifications.previews", std::int64_t{0}}}, {}},
    };
    for (const auto& c : cases) {
        defaults::MemoryPreferences store;
        for (const auto& [k, v] : c.stored) store.set(k, v);
        EXPECT_EQ(NotificationPreferences::fromDefaults(store), c.expected) << c.name;
    }
    defaults::MemoryPreferences store;
    const NotificationPreferences saved{Finished::always, false, true, false};
    saved.save(store);
    EXPECT_EQ(NotificationPreferences::fromDefaults(store), saved);
    // Saving writes each of the four settings, including those that equal their default.
    EXPECT_EQ(store.all().size(), 4u);
    EXPECT_EQ(store.text("notifications.finished"), "always");
}

// Questions and confirmations depend on the attention switch, completed and failed on the finished
// choice. With the defaults both groups stay silent while the user is looking; Finished::always
// posts a completed task even then. A resolved notice is not posted with everything switched on.
TEST(NotificationPreferences, PostsByKindAndPresence) {
    struct Case {
        NotificationPreferences prefs;
        K kind;
        bool looking;
        bool expected;
    } cases[] = {
        {{}, K::needsInput, true, false},
        {{}, K::needsInput, false, true},
        {{Finished::whenAway, false, true, true}, K::needsConfirmation, false, false},
        {{}, K::completed, true, false},
        {{}, K::failed, false, true},
        {{Finished::always, true, true, true}, K::completed, true, true},
        {{Finished::never, true, true, true}, K::failed, false, false},
        {{Finished::always, true, true, true}, K::resolved, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.prefs.posts(c.kind, c.looking), c.expected) << rawValue(c.kind) << " looking " << c.looking;
    }
}

// True when the finished choice leaves never or attention goes from off to on. Going from whenAway
// to always gives false, because finished notices were already on.
TEST(NotificationPreferences, TurnsOn) {
    // Both groups of notices are off while the last two settings are on, so a true result below
    // comes from one group being switched on.
    const NotificationPreferences quiet{Finished::never, false, true, true};
    struct Case {
        NotificationPreferences before, after;
        bool expected;
    } cases[] = {
        {{}, {}, false},
        {quiet, {Finished::whenAway, false, true, true}, true},
        {quiet, {Finished::always, false, true, true}, true},
        {quiet, {Finished::never, true, true, true}, true},
        {quiet, {Finished::never, false, false, false}, false},
        {{Finished::whenAway, true, true, true}, {Finished::always, true, true, true}, false},
        {{Finished::always, true, true, true}, {Finished::never, false, true, true}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.before.turnsOn(c.after), c.expected);
}

}  // namespace
}  // namespace qel
