/*
 * Checks the value types that describe recorded input: modifier sets, keys, clicks and the timed
 * events that carry them. Modifiers are a bit set that turns into symbols in a fixed order, while
 * a key is a kind plus a payload that counts only for kinds that use one. Equality and hashing
 * have to follow that same rule, because events are compared through their parts and keys are
 * stored in hashed sets.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "Recording/Engine/RecordingInput.h"

namespace qel {
namespace {

using KeyKind = RecordingKey::Kind;

TEST(RecordingModifiers, SymbolsAndShortcuts) {
    EXPECT_EQ(RecordingModifiers(15).symbols(), "\u2303\u2325\u21E7\u2318");
    EXPECT_EQ(RecordingModifiers(16).symbols(), "");
    // The symbols follow a fixed order of control, option, shift, command, not the order of the
    // list: command, shift, control still prints control first.
    EXPECT_EQ((RecordingModifiers{RecordingModifiers::command, RecordingModifiers::shift, RecordingModifiers::control}).symbols(),
              "\u2303\u21E7\u2318");
    EXPECT_EQ(RecordingModifiers(31).symbols(), "\u2303\u2325\u21E7\u2318");  // unknown bits ignored
    EXPECT_FALSE(RecordingModifiers(4).makesShortcut());
    // 6 is option (2) together with bit 4. Neither bit makes a shortcut, alone or combined, while
    // bit 1 is enough by itself.
    EXPECT_FALSE(RecordingModifiers(6).makesShortcut());
    EXPECT_TRUE(RecordingModifiers(9).makesShortcut());
    EXPECT_TRUE(RecordingModifiers(1).makesShortcut());
    // The list is combined as a union, so option given twice stays 2 and does not add up to 4,
    // which would be another modifier.
    EXPECT_EQ((RecordingModifiers{RecordingModifiers::option, RecordingModifiers::option}).rawValue, 2);
}

TEST(RecordingKey, NamesAndSymbols) {
    struct Case {
        RecordingKey key;
        std::string name;
        std::optional<std::string> symbol;
    };
    // Space is the one key here with a name but no symbol. Function keys and character keys use
    // the same text for both, and function key numbers are not range-checked, so 0 gives F0.
    const Case cases[] = {
        {RecordingKey::named(KeyKind::space), "Space", std::nullopt},
        {RecordingKey::named(KeyKind::returnKey), "Return", "\u21A9"},
        {RecordingKey::named(KeyKind::tab), "Tab", "\u21E5"},
        {RecordingKey::named(KeyKind::delete_), "Delete", "\u232B"},
        {RecordingKey::named(KeyKind::forwardDelete), "Forward Delete", "\u2326"},
        {RecordingKey::named(KeyKind::escape), "Esc", "\u238B"},
        {RecordingKey::named(KeyKind::left), "Left Arrow", "\u2190"},
        {RecordingKey::named(KeyKind::right), "Right Arrow", "\u2192"},
        {RecordingKey::named(KeyKind::up), "Up Arrow", "\u2191"},
        {RecordingKey::named(KeyKind::down), "Down Arrow", "\u2193"},
        {RecordingKey::named(KeyKind::home), "Home", "\u2196"},
        {RecordingKey::named(KeyKind::end), "End", "\u2198"},
        {RecordingKey::named(KeyKind::pageUp), "Page Up", "\u21DE"},
        {RecordingKey::named(KeyKind::pageDown), "Page Down", "\u21DF"},
        {RecordingKey::functionKey(12), "F12", "F12"},
        {RecordingKey::functionKey(0), "F0", "F0"},
        {RecordingKey::characters("Q"), "Q", "Q"},
        {RecordingKey::characters("é"), "é", "é"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.key.englishName(), c.name);
        EXPECT_EQ(c.key.symbol(), c.symbol) << c.name;
    }
}

TEST(RecordingKey, EqualityIsCaseAndPayload) {
    EXPECT_EQ(RecordingKey::characters("c"), RecordingKey::characters("c"));
    EXPECT_NE(RecordingKey::characters("c"), RecordingKey::characters("C"));
    EXPECT_NE(RecordingKey::functionKey(1), RecordingKey::functionKey(2));
    // A stray payload on a case without one does not take part.
    RecordingKey tab = RecordingKey::named(KeyKind::tab);
    tab.number = 7;
    EXPECT_EQ(tab, RecordingKey::named(KeyKind::tab));
    // Equal keys must hash alike. If the ignored number went into the hash, a set could hold the
    // same Tab key twice.
    EXPECT_EQ(std::hash<RecordingKey>{}(tab), std::hash<RecordingKey>{}(RecordingKey::named(KeyKind::tab)));
    std::unordered_set<RecordingKey> keys{RecordingKey::characters("a"), RecordingKey::characters("a"),
                                          RecordingKey::functionKey(3)};
    EXPECT_EQ(keys.size(), 2u);
}

TEST(RecordingClick, ButtonRawValues) {
    EXPECT_EQ(fromRawValue<RecordingClick::Button>("left"), RecordingClick::Button::left);
    EXPECT_EQ(fromRawValue<RecordingClick::Button>("right"), RecordingClick::Button::right);
    EXPECT_EQ(fromRawValue<RecordingClick::Button>("other"), RecordingClick::Button::other);
    // Raw values match exactly, including case, and an unknown text gives no value instead of
    // falling back to other.
    EXPECT_EQ(fromRawValue<RecordingClick::Button>("Left"), std::nullopt);
    EXPECT_EQ(rawValue(RecordingClick::Button::right), "right");
}

TEST(RecordingInputEvent, KeysCompareTheWholeModifierSet) {
    // Both events share the time and the key and differ only by the added shift, so the inequality
    // has to come from the modifiers.
    const RecordingInputEvent a{1, RecordingInputEvent::Keys{RecordingModifiers::command, RecordingKey::characters("c")}};
    const RecordingInputEvent b{1, RecordingInputEvent::Keys{{RecordingModifiers::command, RecordingModifiers::shift},
                                                             RecordingKey::characters("c")}};
    EXPECT_NE(a, b);
    EXPECT_EQ(a, a);
    // The app name and time are equal here; the missing identifier alone makes the events differ.
    const RecordingInputEvent app1{2, RecordingInputEvent::AppSwitch{"Mail", "com.example.mail"}};
    const RecordingInputEvent app2{2, RecordingInputEvent::AppSwitch{"Mail", std::nullopt}};
    EXPECT_NE(app1, app2);
}

}  // namespace
}  // namespace qel
