/*
 * Runs formatShellText over tables of a format, its arguments and the exact text expected back.
 * The formatter takes printf-style conversions plus "%@", groups decimal digits in threes, and
 * copies a conversion it cannot fill or parse into the result unchanged. Most tables go through
 * one shared helper, and the last test instead cuts dense formats at every byte and checks only
 * that the output stays bounded.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Localization/ShellTextFormat.h"

namespace qel::localization {
namespace {

constexpr auto en = ShellLanguage::english;
constexpr auto zh = ShellLanguage::simplifiedChinese;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct FormatCase {
    ShellLanguage language;
    std::string format;
    // The literal in a row picks the kind of argument: a quoted text, a whole number or a
    // floating-point number. 2 and 2.0 are therefore different inputs, and several rows depend on
    // that.
    std::vector<ShellFormatArgument> arguments;
    std::string expected;
};

// Checks every row even after a failure, since EXPECT_EQ does not stop the loop; the format and
// language in the message tell which row failed.
void expectFormats(const std::vector<FormatCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(formatShellText(c.format, c.language, c.arguments), c.expected)
            << "format \"" << c.format << "\" in " << rawValue(c.language);
    }
}

// Whole numbers are read at 64 bits even without a length modifier, so -1 under "%u" prints 2^64 -
// 1. Grouping belongs to the decimal conversions, with or without the ' flag. 0xD800 is half of a
// surrogate pair and no scalar on its own, so "%c" shows U+FFFD for it.
TEST(ShellTextFormat, TextsAndWholeNumbers) {
    expectFormats({
        {en, "Allow %@?", {"Mail"}, "Allow Mail?"},
        {en, "%@ from %@", {"files", "Toolbox"}, "files from Toolbox"},
        {en, "%s and %S", {"a", "b"}, "a and b"},
        {en, "%@", {"%d %@ 100%"}, "%d %@ 100%"},  // an argument is never formatted again
        {en, "%@", {""}, ""},
        {en, "%d steps", {3}, "3 steps"},
        {en, "%ld hidden", {std::int64_t{1234567}}, "1,234,567 hidden"},
        {en, "%i|%lld|%qd|%zd|%hhd", {-5, 6, 7, 8, 9}, "-5|6|7|8|9"},
        {en, "%d", {std::numeric_limits<std::int64_t>::min()}, "-9,223,372,036,854,775,808"},
        {en, "%u", {-1}, "18,446,744,073,709,551,615"},
        {en, "%'d", {1234}, "1,234"},
        {en, "%x %X %#x %o %#o %p", {255, 255, 255, 8, 8, 255}, "ff FF 0xff 10 010 0xff"},
        {en, "%#x", {0}, "0"},
        {en, "%c%C", {65, 0x4E2D}, "A\u4E2D"},
        {en, "[%c]", {0xD800}, "[\uFFFD]"},
        {zh, "\u5171 %d \u9879", {1234}, "\u5171 1,234 \u9879"},
        {zh, "\u5141\u8BB8\u201C%@\u201D\uFF1F", {"\u90AE\u4EF6"}, "\u5141\u8BB8\u201C\u90AE\u4EF6\u201D\uFF1F"},
    });
}

// Grouping touches only the digits before the decimal point, and the exponent forms have none to
// group. The sign survives rounding to zero: -0.001 at two places is "-0.00".
TEST(ShellTextFormat, Numbers) {
    expectFormats({
        {en, "%f", {1234.5}, "1,234.500000"},
        {en, "%.2f", {3.14159}, "3.14"},
        {en, "%.0f|%.0f", {2.5, 3.5}, "2|4"},  // the printf digits: halves to even
        {en, "%.2f", {-0.001}, "-0.00"},
        {en, "%.1f", {1e20}, "100,000,000,000,000,000,000.0"},
        {en, "%e|%E", {12345.678, 0.5}, "1.234568e+04|5.000000E-01"},
        {en, "%g|%g|%G", {0.0001, 1234567.0, 1e-10}, "0.0001|1.23457e+06|1E-10"},
        {en, "%a", {1.0}, "0x1p+0"},
        {en, "%f|%F|%e", {kInfinity, -kInfinity, std::numeric_limits<double>::quiet_NaN()}, "inf|-INF|nan"},
        {en, "%.3f", {2}, "2.000"},  // a whole number under a floating-point conversion
        {zh, "%.1f", {1234.5}, "1,234.5"},
        {zh, "%e", {12345.678}, "1.234568e+04"},
    });
}

TEST(ShellTextFormat, FlagsWidthAndPrecision) {
    expectFormats({
        {en, "[%5d]", {42}, "[   42]"},
        {en, "[%-5d]", {42}, "[42   ]"},
        {en, "[%05d]", {-42}, "[-0042]"},
        {en, "[%-05d]", {42}, "[42   ]"},
        {en, "[%+d|% d|%+d]", {5, 5, -5}, "[+5| 5|-5]"},
        {en, "[%.3d]", {7}, "[007]"},
        {en, "[%8.3d]", {7}, "[     007]"},
        {en, "[%.0d]", {0}, "[]"},
        {en, "[%08.2f]", {-3.14159}, "[-0003.14]"},
        {en, "[%012d|%.6d|%-8d]", {1234567, 1234, 1234}, "[000001234567|001234|1,234   ]"},  // zeros are not grouped
        {en, "[%010.1f|%10.1f]", {1234.5, 1234.5}, "[00001234.5|   1,234.5]"},
        {en, "[%+.1f]", {2.0}, "[+2.0]"},
        {en, "[%06x|%#06x]", {255, 255}, "[0000ff|0x00ff]"},
        {en, "[%6f]", {kInfinity}, "[   inf]"},
        {en, "[%10@]", {"abc"}, "[       abc]"},
        {en, "[%-6@]", {"\u4E2D\u6587"}, "[\u4E2D\u6587    ]"},  // width counts scalars
        {en, "[%.2@]", {"\u4E2D\u6587\u5B57"}, "[\u4E2D\u6587]"},
        {en, "[%05@]", {"ab"}, "[   ab]"},  // texts are never zero-padded
        {en, "[%*d]", {5, 42}, "[   42]"},
        {en, "[%*d]", {-4, 1}, "[1   ]"},
        {en, "[%.*f]", {2, 3.14159}, "[3.14]"},
        {en, "[%.*f]", {-1, 0.5}, "[0.500000]"},
        {en, "[%2$*1$d]", {4, 7}, "[   7]"},
    });
}

// Numbered conversions do not move the counter of the unnumbered ones, so the first plain "%@"
// after "%1$@" still takes argument 1.
TEST(ShellTextFormat, PositionalArguments) {
    expectFormats({
        {en, "%1$@ before %2$@", {"a", "b"}, "a before b"},
        {en, "%2$@ before %1$@", {"a", "b"}, "b before a"},
        {en, "%2$@ %2$@ %1$ld", {7, "x"}, "x x 7"},
        {en, "%1$@, then %@ and %@", {"a", "b"}, "a, then a and b"},  // unnumbered ones count on their own
        {zh, "%2$@\u7684%1$d\u4E2A", {12000, "\u4EFB\u52A1"}, "\u4EFB\u52A1\u768412,000\u4E2A"},
    });
}

TEST(ShellTextFormat, PercentSigns) {
    expectFormats({
        {en, "100%%", {1}, "100%"},
        {en, "%d%%", {50}, "50%"},
        {en, "%%%@%%", {"x"}, "%x%"},
        {en, "%%d", {1}, "%d"},
        {en, "50%", {1}, "50%"},   // a lone percent sign at the end stays
        {en, "%", {"a"}, "%"},
        {en, "%%", {}, "%"},        // the formatter itself interprets "%%" even without arguments
        {en, "", {"a"}, ""},
    });
}

// A conversion without its argument is copied whole, flags and width included, so the gap stays
// visible in the text. The {1000, 1.0} row has both arguments, yet a precision of 1000 is refused
// from an argument just as it is when written in the format.
TEST(ShellTextFormat, MissingArgumentsKeepTheirConversion) {
    expectFormats({
        {en, "%@ and %@", {"a"}, "a and %@"},
        {en, "%d of %d", {}, "%d of %d"},
        {en, "%3$@", {"a", "b"}, "%3$@"},
        {en, "%1$@ %2$@", {"a"}, "a %2$@"},
        {en, "[%-5d]", {}, "[%-5d]"},
        {en, "[%*d]", {5}, "[%*d]"},      // the width took the only argument
        {en, "[%*d]", {"x", 1}, "[%*d]"},  // a width must be a whole number
        {en, "%.*f", {1000, 1.0}, "%.*f"},
    });
}

TEST(ShellTextFormat, SurplusArgumentsAreIgnored) {
    expectFormats({
        {en, "%@", {"a", "b", 3}, "a"},
        {en, "No conversion", {"a"}, "No conversion"},
        {en, "%2$@", {"a", "b", "c"}, "b"},
    });
}

// The kind of the argument wins over the conversion letter: -1.5 under "%x" prints as -1.5 and is
// not turned into a whole number. The width still applies, so "ab" under "%5d" gets three spaces
// in front. Under "%@" a number is padded like a text, with spaces even when the "0" flag is set.
TEST(ShellTextFormat, ArgumentsOfAnotherKindRenderInTheirOwnForm) {
    expectFormats({
        {en, "%d", {"text"}, "text"},
        {en, "%@", {1234}, "1,234"},
        {en, "%@", {2.5}, "2.5"},
        {en, "%@", {1e21}, "1e+21"},
        {en, "%d", {2.5}, "2.5"},
        {en, "%x", {-1.5}, "-1.5"},
        {en, "%f", {"n/a"}, "n/a"},
        {en, "%c", {"\u00E9"}, "\u00E9"},
        {en, "[%5d]", {"ab"}, "[   ab]"},
        {en, "[%05@]", {12}, "[   12]"},
    });
}

// A malformed conversion uses up no argument: in "%1000d %d" the single 1 goes to the second
// conversion. The twenty-digit width is larger than 64 bits can hold, so it must be rejected as
// text and not wrap round to some small width.
TEST(ShellTextFormat, MalformedConversionsStayAsWritten) {
    expectFormats({
        {en, "%y %@", {"x"}, "%y x"},
        {en, "%n|%@", {"x"}, "%n|x"},    // never writes through an argument
        {en, "%0$@ %@", {"x"}, "%0$@ x"},
        {en, "%1000d %d", {1}, "%1000d 1"},
        {en, "%.1000f", {1.0}, "%.1000f"},
        {en, "%5% %d", {1}, "%5% 1"},
        {en, "%l", {1}, "%l"},
        {en, "%1$", {1}, "%1$"},
        {en, "%99999999999999999999d", {1}, "%99999999999999999999d"},
    });
}

// Every prefix of texts full of conversions, with none to three arguments: nothing crashes or reads
// past the arguments (the sanitizer build checks the second).
TEST(ShellTextFormat, AnyPrefixOfAnyTextFormats) {
    // The cuts fall on bytes, so a prefix may end after a bare "%", inside a width or position, or
    // in the middle of a multi-byte character.
    const std::vector<std::string> formats = {
        "%1$*2$.*3$f|%-+ #0'12.5lld|%%|%*.*@|%2$c%3$C|%.999e%999$@",
        "a%\xff%\xe4\xb8%5$%-%+%@%",
        "%#.0a %G %p %o %X %hhu %qi %zd %tx %jd %Ls",
        "%3$.999f|%3$-999.999f|%1$.999d|%2$.999@",
    };
    // One argument of each kind, chosen to be awkward: the text ends in an ill-formed byte, and
    // the floating-point number has 301 digits before its decimal point.
    const std::vector<ShellFormatArgument> arguments = {3, "t\xff", -2.5e300};
    for (const auto& format : formats) {
        for (std::size_t length = 0; length <= format.size(); ++length) {
            for (std::size_t count = 0; count <= arguments.size(); ++count) {
                for (const auto language : {en, zh}) {
                    const std::string out = formatShellText(std::string_view(format).substr(0, length), language,
                                                            std::span(arguments).first(count));
                    // With 999 decimals, -2.5e300 needs a sign, 301 digits, 100 commas, a point
                    // and the decimals, 1,402 bytes in all. The last format prints it twice, so
                    // the limit leaves room for honest output and still catches runaway padding.
                    EXPECT_LE(out.size(), 8192U);
                }
            }
        }
    }
}

}  // namespace
}  // namespace qel::localization
