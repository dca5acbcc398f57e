/*
 * Checks how a shortcut written as text becomes either a key chord or a double-tap of one
 * modifier, and what comes back when the text is refused. In the two parsing tests a row's text
 * goes through parse, describe flattens the result into a string, and that string is compared with
 * the row's expected one. The two sides meet only as strings, so the helpers have to format alike.
 * A third table runs label and parse on the same text, and the last test covers reserved
 * combinations that carry extra modifier bits.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Hotkeys/Accelerator.h"

namespace qel {
namespace {

using Kind = AcceleratorError::Kind;

// A value is read only once ok() has ruled out an error. get_if gives null when the trigger is not
// a chord, and only then is the TapModifier taken out. Control+A, for example, becomes "chord 0x00
// 0x1000".
std::string describe(const AcceleratorResult<HotKeyTrigger>& r) {
    if (!r.ok()) return "error " + std::to_string(static_cast<int>(r.error().kind)) + " '" + r.error().text + "'";
    if (const auto* c = std::get_if<HotKeyCombination>(&r.get())) {
        // The longest text is 27 characters, with both numbers at eight hex digits, so 40 bytes
        // leave room for it and the terminator.
        char buf[40];
        std::snprintf(buf, sizeof buf, "chord 0x%02X 0x%04X", c->keyCode, c->modifiers.rawValue);
        return buf;
    }
    return "doubleTap " + std::string(rawValue(std::get<TapModifier>(r.get())));
}

// The format string has to stay identical to the one in describe, padding included, or the chord
// rows fail although parsing is right.
std::string chordOf(std::uint32_t key, std::uint32_t mods) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "chord 0x%02X 0x%04X", key, mods);
    return buf;
}
// The quotes make an empty text visible: a kind that carries no text ends in '' and so differs
// from one that names the offending part.
std::string errorOf(Kind kind, std::string text = {}) {
    return "error " + std::to_string(static_cast<int>(kind)) + " '" + text + "'";
}

// The modifier values are bits joined by OR: 0x100 for Command, Super and CommandOrControl, 0x200
// for Shift, 0x800 for Alt and 0x1000 for Control. Alt+Command and Command+Alt therefore both give
// 0x900. Key codes follow no numeric order (1 is 0x12, 5 is 0x17, 0 is 0x1D), so they have to be
// looked up, not calculated. A has code 0x00, which means zero cannot stand for "no key".
TEST(Accelerator, ParsesChordsAndDoubleTaps) {
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"CommandOrControl+Shift+K", chordOf(0x28, 0x300)},
        {"Alt+Command+Space", chordOf(0x31, 0x900)},
        {"Command+Alt+Space", chordOf(0x31, 0x900)},
        {"Shift+Alt+K", chordOf(0x28, 0xA00)},
        {"Control+A", chordOf(0x00, 0x1000)},
        {"Super+Q", chordOf(0x0C, 0x100)},
        {"Command+M", chordOf(0x2E, 0x100)},
        {"Command+S", chordOf(0x01, 0x100)},
        {"Command+1", chordOf(0x12, 0x100)},
        {"Command+5", chordOf(0x17, 0x100)},
        {"Command+0", chordOf(0x1D, 0x100)},
        {"Command+F1", chordOf(0x7A, 0x100)},
        {"Command+F2", chordOf(0x78, 0x100)},
        {"Command+F5", chordOf(0x60, 0x100)},
        {"Command+F12", chordOf(0x6F, 0x100)},
        {"Command+F13", chordOf(0x69, 0x100)},
        {"Command+F14", chordOf(0x6B, 0x100)},
        {"Command+F15", chordOf(0x71, 0x100)},
        {"Command+F16", chordOf(0x6A, 0x100)},
        {"Command+F17", chordOf(0x40, 0x100)},
        {"Command+F18", chordOf(0x4F, 0x100)},
        {"Command+F19", chordOf(0x50, 0x100)},
        {"Command+F20", chordOf(0x5A, 0x100)},
        {"Command+=", chordOf(0x18, 0x100)},
        {"Command+-", chordOf(0x1B, 0x100)},
        {"Command+]", chordOf(0x1E, 0x100)},
        {"Command+[", chordOf(0x21, 0x100)},
        {"Command+'", chordOf(0x27, 0x100)},
        {"Command+;", chordOf(0x29, 0x100)},
        {"Command+\\", chordOf(0x2A, 0x100)},
        {"Command+,", chordOf(0x2B, 0x100)},
        {"Command+/", chordOf(0x2C, 0x100)},
        {"Command+.", chordOf(0x2F, 0x100)},
        {"Command+`", chordOf(0x32, 0x100)},
        {"Command+Enter", chordOf(0x24, 0x100)},
        {"Command+Tab", chordOf(0x30, 0x100)},
        {"Command+Backspace", chordOf(0x33, 0x100)},
        {"Command+Delete", chordOf(0x75, 0x100)},
        {"Command+Home", chordOf(0x73, 0x100)},
        {"Command+End", chordOf(0x77, 0x100)},
        {"Command+PageUp", chordOf(0x74, 0x100)},
        {"Command+PageDown", chordOf(0x79, 0x100)},
        {"Command+Left", chordOf(0x7B, 0x100)},
        {"Command+Right", chordOf(0x7C, 0x100)},
        {"Command+Down", chordOf(0x7D, 0x100)},
        {"Command+Up", chordOf(0x7E, 0x100)},
        {"DoubleTap+Command", "doubleTap Command"},
        {"DoubleTap+Alt", "doubleTap Alt"},
        {"DoubleTap+Control", "doubleTap Control"},
        {"DoubleTap+Shift", "doubleTap Shift"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(Accelerator::parse(c.text)), c.expected) << c.text;
}

// Many rows hold two mistakes at once and fix which is reported. Length comes first, then the key,
// then the modifiers from left to right. Foo+k names k and not Foo, while Foo+Command+Command+K
// names Foo because it stands before the repeated Command. The text doubletap+Command is not taken
// as a double-tap, so Command is judged as a key and fails as one.
TEST(Accelerator, ErrorsComeInTheirPrecedence) {
    // The prefix has 10 units and the filler 91. The tooLong result shows that length is tested
    // before the double-tap name, which would otherwise be reported as unknown.
    const std::string long101 = "DoubleTap+" + std::string(91, 'x');       // 101 units
    const std::string exact100 = "Command+" + std::string(92, 'x');        // 100 units: examined further
    // The emoji takes two UTF-16 units, so 8 + 45 + 2 + 46 makes 101. Counted as code points the
    // text would be 100 long and would pass the limit.
    const std::string astral = "Command+" + std::string(45, 'x') + "😀" + std::string(46, 'x');  // 101 units
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {long101, errorOf(Kind::tooLong)},
        {astral, errorOf(Kind::tooLong)},
        {exact100, errorOf(Kind::unknownKey, std::string(92, 'x'))},
        {"", errorOf(Kind::missingKey)},
        {"Command+", errorOf(Kind::missingKey)},
        {"+", errorOf(Kind::missingKey)},
        {"Command++K", errorOf(Kind::unknownModifier, "")},
        {"+K", errorOf(Kind::unknownModifier, "")},
        {"K", errorOf(Kind::missingModifier)},
        {"Shift+K", errorOf(Kind::missingModifier)},
        {"command+K", errorOf(Kind::unknownModifier, "command")},
        {"Command+k", errorOf(Kind::unknownKey, "k")},
        {"Foo+k", errorOf(Kind::unknownKey, "k")},
        {"Command+Escape", errorOf(Kind::unknownKey, "Escape")},
        {"Command+F21", errorOf(Kind::unsupportedKey, "F21")},
        {"Command+F24", errorOf(Kind::unsupportedKey, "F24")},
        {"Foo+F22", errorOf(Kind::unsupportedKey, "F22")},
        {"Command+F25", errorOf(Kind::unknownKey, "F25")},
        {"Command+F0", errorOf(Kind::unknownKey, "F0")},
        {"Command+F05", errorOf(Kind::unknownKey, "F05")},
        {"Command+f5", errorOf(Kind::unknownKey, "f5")},
        {"Command+Command+K", errorOf(Kind::duplicateModifier, "Command")},
        {"Command+Super+K", errorOf(Kind::duplicateModifier, "Super")},
        {"CommandOrControl+Command+K", errorOf(Kind::duplicateModifier, "Command")},
        {"Foo+Command+Command+K", errorOf(Kind::unknownModifier, "Foo")},
        {"Command+Command+Foo+K", errorOf(Kind::duplicateModifier, "Command")},
        {"DoubleTap+Option", errorOf(Kind::unknownDoubleTap, "Option")},
        {"DoubleTap+", errorOf(Kind::unknownDoubleTap, "")},
        {"DoubleTap+command", errorOf(Kind::unknownDoubleTap, "command")},
        {"doubletap+Command", errorOf(Kind::unknownKey, "Command")},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(Accelerator::parse(c.text)), c.expected) << c.text;
}

// A label keeps the modifiers in the order they were written: Alt+Command+Space gives ⌥⌘ and
// Command+Alt+Space gives ⌘⌥, although both parse to the same chord. It therefore cannot be
// rebuilt from the parsed combination alone.
TEST(Accelerator, LabelsAcceptWhatParsingAccepts) {
    struct Case {
        std::string text;
        std::string label;  // empty: an error, the same one parsing gives
    } cases[] = {
        {"CommandOrControl+Shift+K", "⌘⇧K"},
        {"Control+Alt+Space", "⌃⌥Space"},
        {"Command+Enter", "⌘↩"},
        {"Alt+Command+Space", "⌥⌘Space"},
        {"Command+Alt+Space", "⌘⌥Space"},
        {"Super+Up", "⌘↑"},
        {"Control+Down", "⌃↓"},
        {"Control+Left", "⌃←"},
        {"Control+Right", "⌃→"},
        {"Command+F5", "⌘F5"},
        {"Command+Tab", "⌘Tab"},
        {"DoubleTap+Command", "⌘ ⌘"},
        {"DoubleTap+Alt", "⌥ ⌥"},
        {"DoubleTap+Shift", "⇧ ⇧"},
        {"DoubleTap+Control", "⌃ ⌃"},
        {"DoubleTap+Option", ""},
        {"Shift+K", ""},
        {"Command++K", ""},
        {"Command+F21", ""},
        {"DoubleTap+" + std::string(91, 'x'), ""},
    };
    for (const auto& c : cases) {
        const auto label = Accelerator::label(c.text);
        const auto parsed = Accelerator::parse(c.text);
        if (c.label.empty()) {
            // Both results must have failed before their errors are read. A failed ASSERT leaves
            // the whole test, so the rows after it do not run.
            ASSERT_FALSE(label.ok()) << c.text;
            ASSERT_FALSE(parsed.ok()) << c.text;
            EXPECT_EQ(label.error(), parsed.error()) << c.text;
        } else {
            ASSERT_TRUE(label.ok()) << c.text;
            EXPECT_EQ(label.get(), c.label) << c.text;
        }
    }
}

TEST(Accelerator, ReservedCombinationKeepsOnlyTheModifierBits) {
    // 0x0380 keeps 0x0300 and loses 0x80. With all bits set, what remains is 0x1B00, the sum of
    // 0x100, 0x200, 0x800 and 0x1000. The extra parentheses stop the macro from splitting its
    // arguments at the commas inside the braces.
    EXPECT_EQ((ReservedHotKey{0x28, 0x0380}.combination()), (HotKeyCombination{0x28, HotKeyModifiers{0x0300}}));
    EXPECT_EQ((ReservedHotKey{0x31, 0xFFFFFFFF}.combination().modifiers.rawValue), 0x1B00u);
}

}  // namespace
}  // namespace qel
