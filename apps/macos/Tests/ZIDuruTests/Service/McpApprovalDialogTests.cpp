/*
 * Tests two ways of showing a string in an approval dialog. inline_ makes one short line, where
 * breaks turn into spaces and invisible characters disappear; quoted keeps them but writes control
 * and invisible characters as escapes. Both tests are tables of UTF-8 bytes, with literals split
 * where a following hex digit would otherwise extend an escape.
 */
#include "Service/McpApprovalDialog.h"

#include <gtest/gtest.h>

#include <string>

namespace qel {
namespace {

TEST(McpApprovalDialog, Inline) {
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string accented = "e\xCC\x81";  // two scalars, one character
    struct Case {
        const char* name;
        std::string value;
        std::string expected;
    };
    // The limit is 120 characters as a reader sees them, so 120 accented letters made of 240
    // scalars pass uncut. One more cuts the text to 119 plus the ellipsis, which is 120 again.
    // Dropped characters are left out of the count.
    const Case cases[] = {
        {"tab and zero-width space", "a\tb\xE2\x80\x8B" "c", "a bc"},
        {"line feed, separators, next line", "a\nb\xE2\x80\xA8" "c\xE2\x80\xA9" "d\xC2\x85" "e", "a b c d e"},
        {"bidi override dropped", "\xE2\x80\xAE" "abc", "abc"},
        {"soft hyphen dropped", "co\xC2\xAD" "op", "coop"},
        {"empty", "", ""},
        {"exactly 120", std::string(120, 'x'), std::string(120, 'x')},
        {"121 characters", std::string(121, 'x'), std::string(119, 'x') + ellipsis},
        {"characters, not scalars", [&] { std::string s; for (int i = 0; i < 120; ++i) s += accented; return s; }(),
         [&] { std::string s; for (int i = 0; i < 120; ++i) s += accented; return s; }()},
        {"cut keeps whole characters", [&] { std::string s; for (int i = 0; i < 121; ++i) s += accented; return s; }(),
         [&] { std::string s; for (int i = 0; i < 119; ++i) s += accented; return s + "\xE2\x80\xA6"; }()},
        {"dropped characters do not count", std::string(120, 'x') + "\xE2\x80\x8B", std::string(120, 'x')},
        {"ill-formed byte", "a\xFF", "a\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_EQ(McpApprovalDialog::inline_(c.value), c.expected) << c.name;
}

TEST(McpApprovalDialog, Quoted) {
    struct Case {
        const char* name;
        std::string value;
        std::string expected;
    };
    // Numeric escapes use four uppercase hex digits, or braces above U+FFFF. Emoji, accented
    // letters and the no-break space pass unchanged. The NUL row needs its explicit length, or the
    // string would end after the first letter.
    const Case cases[] = {
        {"empty", "", R"("")"},
        {"plain and non-ASCII", "caf\xC3\xA9 \xE4\xB8\xAD", "\"caf\xC3\xA9 \xE4\xB8\xAD\""},
        {"short escapes", "a\tb\nc\rd\"e\\f", R"("a\tb\nc\rd\"e\\f")"},
        {"NUL", std::string("a\0b", 3), R"("a\u0000b")"},
        {"escape and delete", "\x1B\x7F", R"("\u001B\u007F")"},
        {"C1 control", "\xC2\x9F", R"("\u009F")"},
        {"line separator", "\xE2\x80\xA8", R"("\u2028")"},
        {"soft hyphen", "\xC2\xAD", R"("\u00AD")"},
        {"zero-width joiner", "\xE2\x80\x8D", R"("\u200D")"},
        {"tag character above U+FFFF", "\xF3\xA0\x80\x81", R"("\u{E0001}")"},
        {"emoji stays", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        {"no-break space stays", "\xC2\xA0", "\"\xC2\xA0\""},
    };
    for (const Case& c : cases) EXPECT_EQ(McpApprovalDialog::quoted(c.value), c.expected) << c.name;
}

}  // namespace
}  // namespace qel
