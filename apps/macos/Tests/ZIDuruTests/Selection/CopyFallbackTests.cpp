/*
 * Checks the three decisions around reading a selection through a copy: whether the fallback
 * applies, whether shortcut modifiers are still held, and whether the copied content counts as
 * text.
 */
#include <gtest/gtest.h>

#include "Selection/CopyFallback.h"

namespace qel {
namespace {

TEST(CopyFallback, Applies) {
    using F = SelectionFocus;
    struct Case {
        CopyFallbackFacts facts;
        bool expected;
    };
    // Just an unknown focus with both flags clear allows the fallback; either flag alone is enough
    // to refuse it.
    const Case cases[] = {
        {{F::unknown, false, false}, true},       {{F::unresponsive, false, false}, false},
        {{F::emptyNativeText, false, false}, false}, {{F::secureField, false, false}, false},
        {{F::unknown, true, false}, false},       {{F::unknown, false, true}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(CopyFallback::applies(c.facts), c.expected) << static_cast<int>(c.facts.focus);
}

TEST(CopyFallback, ShortcutModifiers) {
    EXPECT_FALSE(CopyFallback::shortcutModifiersHeld(0x10000)) << "caps lock";
    EXPECT_FALSE(CopyFallback::shortcutModifiersHeld(0x800000 | 0x200000)) << "function and numeric pad";
    EXPECT_TRUE(CopyFallback::shortcutModifiersHeld(0x100000));
    // Ignored bits are masked out rather than vetoing: a counted modifier still registers when
    // caps lock is on.
    EXPECT_TRUE(CopyFallback::shortcutModifiersHeld(0x20000 | 0x10000));
    EXPECT_FALSE(CopyFallback::shortcutModifiersHeld(0));
}

TEST(CopyFallback, CopiedTextNeedsContentAndNoFiles) {
    struct Case {
        std::optional<std::string> string;
        bool hasFiles;
        std::optional<std::string> expected;
    };
    // Files win over text, so "hello" is dropped when they are present. Accepted text comes back
    // unchanged.
    const Case cases[] = {
        {"hello", false, "hello"},
        {" \n\t", false, std::nullopt},
        {"\u200B\uFFFC", false, std::nullopt},  // only a default-ignorable and the object mark
        {"hello", true, std::nullopt},
        {std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CopyFallback::copiedText(c.string, c.hasFiles), c.expected) << c.string.value_or("<none>");
    }
}

}  // namespace
}  // namespace qel
