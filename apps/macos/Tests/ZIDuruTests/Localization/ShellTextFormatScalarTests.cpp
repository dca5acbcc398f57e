// Widths and precisions of texts count scalars the way the text kit does, ill-formed bytes included:
// each maximal ill-formed part is one scalar (it shows as one U+FFFD), a lone continuation byte too.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Localization/ShellTextFormat.h"

namespace qel::localization {
namespace {

TEST(ShellTextFormatScalars, IllFormedBytesCountAsTheTextKitCountsThem) {
    const struct {
        std::string format;
        std::string argument;
        std::string expected;
    } cases[] = {
        {"[%3@]", "\x80", "[  \x80]"},                // a lone continuation byte is one scalar
        {"[%-4@]", "a\x80\x80", "[a\x80\x80 ]"},      // two of them are two
        {"[%3@]", "\xe2\x82", "[  \xe2\x82]"},        // a cut sequence is one
        {"[%.1@]", "\x80\x80" "a", "[\x80]"},          // a precision never takes more scalars than it says
        {"[%.2@]", "\xff" "ab", "[\xff" "a]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatShellText(c.format, ShellLanguage::english, std::vector<ShellFormatArgument>{c.argument}),
                  c.expected)
            << c.format;
    }
}

}  // namespace
}  // namespace qel::localization
