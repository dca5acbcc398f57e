/*
 * Checks how wanted shortcuts are compared with those already registered, and how a double press
 * of one modifier is recognised from timed changes. The planner rows pass their whole input to one
 * call and compare the whole plan, so an entry too many fails as surely as a missing one. The
 * recogniser keeps state between calls: its rows feed changes in time order into a fresh object,
 * and the answer may come only with the last change. A small test between them maps failures to
 * the reason a caller is given.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Hotkeys/HotKeyPlanner.h"

namespace qel {
namespace {

// Returns the general trigger type, so that a chord can stand in the same maps as a TapModifier.
HotKeyTrigger chord(std::uint32_t key, std::uint32_t mods) { return HotKeyCombination{key, HotKeyModifiers{mods}}; }
constexpr std::uint32_t kK = 0x28, kJ = 0x26, kSpace = 0x31;

// For a repeated id the first entry wins, and later ones are ignored even when they are malformed.
// An id that fails a check does not claim its trigger, so the next id with the same trigger gets
// that failure too, not SameCombination.
TEST(HotKeyPlanner, Plans) {
    using F = HotKeyFailure;
    struct Case {
        const char* name;
        std::vector<ShortcutRegistration> desired;
        // Being a std::map, it is walked in ascending id order however a row lists it: z, m, c, b
        // comes out as b, c, z among the ids to unregister.
        std::map<std::string, HotKeyTrigger> registered;
        // Compared after the extra modifier bits are dropped, so 0x0380 still blocks a chord with
        // 0x0300.
        std::vector<ReservedHotKey> reserved;
        bool doubleTapAvailable;
        // The parts are, in order, ids to unregister, triggers to register, ids left as they are,
        // and failures. An id whose trigger changed is in the first two, as c is when it moves
        // from K with 0x1000 to J with 0x100.
        HotKeyPlan expected;
    } cases[] = {
        {"a repeated id counts once and fails nothing",
         {{"a", "Command+K"}, {"a", "Command+J"}, {"a", "bad"}},
         {},
         {},
         true,
         {{}, {{"a", chord(kK, 0x100)}}, {}, {}}},
        {"the second id with the same trigger names the first",
         {{"a", "Command+K"}, {"b", "Super+K"}},
         {{"a", chord(kK, 0x100)}},
         {},
         true,
         {{}, {}, {"a"}, {{"b", {F::SameCombination{"a"}}}}}},
        {"an invalid new accelerator fails and the old registration goes",
         {{"a", "Shift+K"}},
         {{"a", chord(kK, 0x100)}},
         {},
         true,
         {{"a"}, {}, {}, {{"a", {F::InvalidAccelerator{{AcceleratorError::Kind::missingModifier, ""}}}}}}},
        {"kept, changed and undesired ids; unregistered in ascending id order",
         {{"m", "Command+K"}, {"c", "Command+J"}},
         {{"z", chord(kSpace, 0x100)}, {"m", chord(kK, 0x100)}, {"c", chord(kK, 0x1000)}, {"b", chord(kJ, 0x900)}},
         {},
         true,
         {{"b", "c", "z"}, {{"c", chord(kJ, 0x100)}}, {"m"}, {}}},
        {"double-taps without watching both fail; the first never took the trigger",
         {{"a", "DoubleTap+Command"}, {"b", "DoubleTap+Command"}},
         {},
         {},
         false,
         {{}, {}, {}, {{"a", {F::NeedsAccessibility{}}}, {"b", {F::NeedsAccessibility{}}}}}},
        {"a double-tap while watching is registered",
         {{"a", "DoubleTap+Alt"}},
         {},
         {},
         true,
         {{}, {{"a", TapModifier::option}}, {}, {}}},
        {"a reserved combination with extra bits is still reserved; the next id meets the checks afresh",
         {{"a", "Command+Shift+K"}, {"b", "Shift+Command+K"}},
         {},
         {{kK, 0x0380}},
         true,
         {{}, {}, {}, {{"a", {F::ReservedBySystem{}}}, {"b", {F::ReservedBySystem{}}}}}},
        {"reserved is checked before the same trigger",
         {{"a", "Command+K"}, {"b", "Command+K"}},
         {},
         {{kK, 0x100}},
         true,
         {{}, {}, {}, {{"a", {F::ReservedBySystem{}}}, {"b", {F::ReservedBySystem{}}}}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HotKeyPlanner::plan(c.desired, c.registered, c.reserved, c.doubleTapAvailable), c.expected) << c.name;
    }
}

// Of these failures only a malformed accelerator counts as invalid; the others are reported as
// unavailable.
TEST(HotKeyPlanner, FailureReasons) {
    using R = ShortcutResult::NotRegistered::Reason;
    EXPECT_EQ((HotKeyFailure{HotKeyFailure::InvalidAccelerator{{AcceleratorError::Kind::tooLong, ""}}}.reason()), R::invalid);
    EXPECT_EQ((HotKeyFailure{HotKeyFailure::SameCombination{"a"}}.reason()), R::unavailable);
    EXPECT_EQ((HotKeyFailure{HotKeyFailure::ReservedBySystem{}}.reason()), R::unavailable);
    EXPECT_EQ((HotKeyFailure{HotKeyFailure::RegistrationFailed{-9868}}.reason()), R::unavailable);
    EXPECT_EQ((HotKeyFailure{HotKeyFailure::NeedsAccessibility{}}.reason()), R::unavailable);
}

// One modifier change: held tap modifiers, another key taking part, time, input counter.
struct Change {
    std::set<TapModifier> down;
    double time;
    // A counter, not a flag: a rise from 0 to 1 between two changes means other input came in
    // between and breaks the double-tap. Rows that leave it out report none.
    std::int64_t inputs = 0;
    bool others = false;
};

TEST(ModifierDoubleTap, RecognisesAtInclusiveLimits) {
    constexpr auto cmd = TapModifier::command;
    // Every ordered comparison with NaN is false, so a limit has to be tested as "within", not as
    // "not beyond", for a NaN time to be refused.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<Change> changes;
        std::optional<TapModifier> expected;  // the answer of the last change
    } cases[] = {
        {"quick double-tap", {{{cmd}, 0.00}, {{}, 0.10}, {{cmd}, 0.35}, {{}, 0.60}}, cmd},
        {"release and second press exactly 0.4 s after the first press, held exactly 0.35 s",
         {{{cmd}, 0.0}, {{}, 0.4}, {{cmd}, 0.4}, {{}, 0.75}},
         cmd},
        {"second press after 0.4 s", {{{cmd}, 0.00}, {{}, 0.10}, {{cmd}, 0.45}, {{}, 0.50}}, std::nullopt},
        {"second press after 0.4 s starts a new down", {{{cmd}, 0.00}, {{}, 0.10}, {{cmd}, 0.45}, {{}, 0.50}, {{cmd}, 0.60}, {{}, 0.70}}, cmd},
        {"second press held 0.36 s", {{{cmd}, 0.00}, {{}, 0.10}, {{cmd}, 0.20}, {{}, 0.56}}, std::nullopt},
        {"first press held too long", {{{cmd}, 0.00}, {{}, 0.41}, {{cmd}, 0.42}, {{}, 0.43}}, std::nullopt},
        {"other input between the taps", {{{cmd}, 0.00}, {{}, 0.10, 0}, {{cmd}, 0.20, 1}, {{}, 0.30, 1}}, std::nullopt},
        {"other input before the final release", {{{cmd}, 0.00}, {{}, 0.10}, {{cmd}, 0.20}, {{}, 0.30, 1}}, std::nullopt},
        {"two tap modifiers held reset", {{{cmd}, 0.00}, {{}, 0.10}, {{cmd, TapModifier::shift}, 0.15}, {{cmd}, 0.20}, {{}, 0.30}}, std::nullopt},
        {"another key reset", {{{cmd}, 0.00}, {{}, 0.10}, {{cmd}, 0.20, 0, true}, {{}, 0.30}}, std::nullopt},
        {"another modifier's tap does not count", {{{cmd}, 0.00}, {{}, 0.10}, {{TapModifier::option}, 0.20}, {{}, 0.30}}, std::nullopt},
        {"a repeated report of the same press keeps its time", {{{cmd}, 0.00}, {{cmd}, 0.30}, {{}, 0.41}, {{cmd}, 0.42}, {{}, 0.43}}, std::nullopt},
        {"a NaN time never completes", {{{cmd}, 0.00}, {{}, 0.10}, {{cmd}, 0.20}, {{}, nan}}, std::nullopt},
        {"a NaN first release never taps", {{{cmd}, 0.00}, {{}, nan}, {{cmd}, 0.20}, {{}, 0.30}}, std::nullopt},
    };
    for (const auto& c : cases) {
        ModifierDoubleTap tap;
        std::optional<TapModifier> last;
        for (std::size_t i = 0; i < c.changes.size(); ++i) {
            const auto& ch = c.changes[i];
            last = tap.update(ch.down, ch.others, ch.time, ch.inputs);
            // Written as i + 1 < size because size() - 1 would wrap around for an empty list. An
            // answer before the last change is an error even if the last one is right.
            if (i + 1 < c.changes.size()) {
                EXPECT_EQ(last, std::nullopt) << c.name << " step " << i;
            }
        }
        EXPECT_EQ(last, c.expected) << c.name;
    }
}

TEST(ModifierDoubleTap, ResetForgetsTheFirstTap) {
    ModifierDoubleTap tap;
    tap.update({TapModifier::shift}, false, 0.0, 0);
    tap.update({}, false, 0.1, 0);
    // Without this call the press at 0.2 and the release at 0.3 would lie within both limits and
    // complete the double-tap. After it they count as a first tap only.
    tap.reset();
    tap.update({TapModifier::shift}, false, 0.2, 0);
    EXPECT_EQ(tap.update({}, false, 0.3, 0), std::nullopt);
}

}  // namespace
}  // namespace qel
