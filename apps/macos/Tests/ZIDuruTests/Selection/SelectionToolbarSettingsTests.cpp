/*
 * Checks the decisions behind showing a selection toolbar: converting request parameters to
 * settings, recognising a double press of a modifier, judging from the mouse whether text may have
 * been selected, and ruling on when to probe and which findings to show. Tables of rows drive most
 * of the tests. The double-press detector carries state from one update to the next, so each
 * sequence gets a fresh detector and its updates must run in the order written.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Selection/SelectionToolbarSettings.h"

namespace qel {
namespace {

using Key = ToolbarSetParams::ActivationKey;

TEST(SelectionToolbarSettings, ConversionCollapsesRepeatsAndKeepsCommandOrder) {
    ToolbarSetParams params;
    params.enabled = true;
    params.activation = ToolbarSetParams::Activation::hold;
    params.activationKeys = {Key::option, Key::shift, Key::option};
    params.smallIcon = ToolbarSetParams::SmallIcon::hover;
    params.position = ToolbarSetParams::Position::below;
    params.excludedBundleIds = {"b", "a", "b"};
    params.commands = {{"z", "Zed"}, {"a", "Ay"}};
    const auto settings = SelectionToolbarSettings::from(params);
    // Keys and excluded ids become sets, so the repeated option key and the second b vanish.
    // Commands stay a sequence, with z still ahead of a.
    EXPECT_EQ(settings.activation.keys, (std::set<Key>{Key::option, Key::shift}));
    EXPECT_EQ(settings.excludedBundleIds, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(settings.smallIcon, SelectionToolbarIconMode::hover);
    EXPECT_EQ(settings.position, SelectionToolbarPosition::below);
    ASSERT_EQ(settings.commands.size(), 2u);
    EXPECT_EQ(settings.commands[0].id, "z");
}

TEST(SelectionActivation, AdmitsByMode) {
    using M = SelectionActivation::Mode;
    struct Case {
        M mode;
        bool atPress, atRelease, listening, admits;
    };
    // Mode always ignores all three flags. Mode hold needs the key down at the press or at the
    // release, either being enough, and listening does not help it. Mode toggle looks at listening
    // alone, so a key held at both moments does not admit.
    const Case cases[] = {
        {M::always, false, false, false, true}, {M::hold, false, false, true, false}, {M::hold, true, false, false, true},
        {M::hold, false, true, false, true},    {M::toggle, true, true, false, false}, {M::toggle, false, false, true, true},
    };
    for (const auto& c : cases) {
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((SelectionActivation{c.mode, {}}.admits(c.atPress, c.atRelease, c.listening)), c.admits)
            << static_cast<int>(c.mode) << c.atPress << c.atRelease << c.listening;
    }
}

// One update: held, others, time, inputs, the answer expected.
struct Update {
    bool held;
    bool others;
    double time;
    // Running count of inputs; if it differs between a press and its release, that press is
    // broken.
    std::int64_t inputs;
    bool completes;
};

TEST(ModifierDoublePress, Sequences) {
    struct Case {
        std::string name;
        std::vector<Update> updates;
    };
    const double nan = std::nan("");
    // Two limits apply. A press of 0.35 s still counts while one of 0.36 s does not, and the
    // second release may come at most 0.5 s after the first. From 0.25 to 0.75 is exactly 0.5 and
    // completes. A release at 0.7500001 is too late, but it becomes the first of a new pair, so
    // the one at 0.9 completes with it. A press that is held too long also discards the one
    // waiting before it.
    const std::vector<Case> cases = {
        {"two presses within both limits complete on the second release",
         {{true, false, 0, 0, false}, {false, false, 0.35, 0, false}, {true, false, 0.6, 0, false}, {false, false, 0.85, 0, true}}},
        {"released exactly at the interval limit",
         {{true, false, 0, 0, false}, {false, false, 0.25, 0, false}, {true, false, 0.5, 0, false}, {false, false, 0.75, 0, true}}},
        {"just past the interval the second press waits as the new first",
         {{true, false, 0, 0, false}, {false, false, 0.25, 0, false}, {true, false, 0.5, 0, false},
          {false, false, 0.7500001, 0, false}, {true, false, 0.8, 0, false}, {false, false, 0.9, 0, true}}},
        {"a press held 0.36 s clears the waiting press",
         {{true, false, 0, 0, false}, {false, false, 0.1, 0, false}, {true, false, 0.2, 0, false}, {false, false, 0.56, 0, false},
          {true, false, 0.6, 0, false}, {false, false, 0.7, 0, false}}},
        {"an input during the press breaks it",
         {{true, false, 0, 0, false}, {false, false, 0.1, 0, false}, {true, false, 0.2, 0, false}, {false, false, 0.3, 1, false}}},
        {"another key clears everything",
         {{true, false, 0, 0, false}, {false, false, 0.1, 0, false}, {true, true, 0.2, 0, false}, {true, false, 0.25, 0, false},
          {false, false, 0.3, 0, false}}},
        {"a release with no press changes nothing, the waiting press stays",
         {{true, false, 0, 0, false}, {false, false, 0.1, 0, false}, {false, false, 0.15, 0, false}, {true, false, 0.2, 0, false},
          {false, false, 0.3, 0, true}}},
        {"a second down keeps the first press time",
         {{true, false, 0, 0, false}, {true, false, 0.3, 0, false}, {false, false, 0.4, 0, false}}},
        {"a NaN time never completes",
         {{true, false, 0, 0, false}, {false, false, 0.1, 0, false}, {true, false, 0.2, 0, false}, {false, false, nan, 0, false}}},
    };
    for (const auto& c : cases) {
        ModifierDoublePress detector;
        for (std::size_t k = 0; k < c.updates.size(); ++k) {
            const auto& u = c.updates[k];
            EXPECT_EQ(detector.update(u.held, u.others, u.time, u.inputs), u.completes) << c.name << ", update " << k;
        }
    }
}

TEST(SelectionGesture, MayHaveSelected) {
    struct Case {
        std::string name;
        std::optional<geometry::Point> down;
        geometry::Point up;
        std::int64_t clicks;
        bool shift;
        bool expected;
    };
    // Distance is a straight line and the limit of 4 points is inclusive: 2 by 2 is about 2.83 and
    // stays a click, 3 by 4 is 5 and counts. Without a down point no distance can be measured, so
    // in these rows only a second click or shift gives true; releasing at 9, 9 does not help.
    const Case cases[] = {
        {"a 3-by-4 drag is 5 points", geometry::Point{0, 0}, {3, 4}, 1, false, true},
        {"exactly 4 points counts", geometry::Point{0, 0}, {4, 0}, 1, false, true},
        {"a 2-by-2 move is a click", geometry::Point{0, 0}, {2, 2}, 1, false, false},
        {"a double click without a down point", std::nullopt, {0, 0}, 2, false, true},
        {"shift extends a selection", std::nullopt, {0, 0}, 1, true, true},
        {"one click and no down point", std::nullopt, {9, 9}, 1, false, false},
    };
    for (const auto& c : cases) EXPECT_EQ(SelectionGesture::mayHaveSelected(c.down, c.up, c.clicks, c.shift), c.expected) << c.name;
}

TEST(SelectionToolbarRules, ShouldProbeInOrder) {
    const SelectionToolbarContext base{true, true, "com.app", "com.qel", {"com.excluded"}, false};
    struct Case {
        std::string name;
        SelectionToolbarContext context;
        bool expected;
    };
    // Copies the base context and changes one fact, so a row that turns false can be blamed on
    // that fact alone.
    auto with = [&](auto change) {
        SelectionToolbarContext c = base;
        change(c);
        return c;
    };
    // An unknown frontmost application is let through, since there is no id to match against the
    // own one or the excluded ones.
    const Case cases[] = {
        {"another application", base, true},
        {"switched off", with([](auto& c) { c.enabled = false; }), false},
        {"not trusted", with([](auto& c) { c.trusted = false; }), false},
        {"secure input", with([](auto& c) { c.secureInput = true; }), false},
        {"unknown frontmost even with own id", with([](auto& c) { c.frontmostBundleId.reset(); }), true},
        {"the application itself", with([](auto& c) { c.frontmostBundleId = "com.qel"; }), false},
        {"excluded", with([](auto& c) { c.frontmostBundleId = "com.excluded"; }), false},
    };
    for (const auto& c : cases) EXPECT_EQ(SelectionToolbarRules::shouldProbe(c.context), c.expected) << c.name;
}

TEST(SelectionToolbarRules, ShowsByFinding) {
    using K = SelectionProbe::Kind;
    EXPECT_TRUE(SelectionToolbarRules::shows(SelectionProbe::selected(3, std::nullopt)));
    // A count of zero hides the toolbar even when a rectangle is known, and a negative count is
    // treated the same way.
    EXPECT_FALSE(SelectionToolbarRules::shows(SelectionProbe::selected(0, geometry::Rect(1, 2, 3, 4))));
    EXPECT_FALSE(SelectionToolbarRules::shows(SelectionProbe::selected(-1, std::nullopt)));
    EXPECT_FALSE(SelectionToolbarRules::shows(SelectionProbe::of(K::none)));
    EXPECT_FALSE(SelectionToolbarRules::shows(SelectionProbe::of(K::secureField)));
    EXPECT_TRUE(SelectionToolbarRules::shows(SelectionProbe::of(K::unmeasured)));
    EXPECT_TRUE(SelectionToolbarRules::shows(SelectionProbe::of(K::cells)));
}

}  // namespace
}  // namespace qel
