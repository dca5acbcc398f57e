#pragma once
// The texts of an approval alert, and the two renderings every approval dialog applies to names and
// configuration values: `inline_` (fit one line of a sentence) and `quoted` (shown exactly, escaped).
// Neither fails on any input; ill-formed UTF-8 reads as U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace qel {

struct McpLaunchApprovalDetails;
namespace localization {
class ShellText;
}

struct McpApprovalDialog {
    std::string title;
    std::string message;
    std::string detail;  // lines joined by "\n"

    // The alert for one server awaiting approval: every part of its launch configuration that the user is
    // asked to trust, values rendered by `quoted` (never raw), variable values shown only by length.
    static McpApprovalDialog make(const McpLaunchApprovalDetails& details, const localization::ShellText& text);

    static constexpr std::size_t inlineLimit = 120;  // characters (grapheme clusters)

    // inline(_:): format characters (Cf) dropped; control characters (Cc) and line or paragraph
    // separators become a blank; over 120 characters, the first 119 and "…".
    static std::string inline_(std::string_view value);

    // quoted(_:): in double quotes; tab, line feed, carriage return, quote and backslash as \t \n \r \" \\;
    // other control, format and separator scalars as \uXXXX (upper-case hex), or \u{XXXXX} above U+FFFF.
    static std::string quoted(std::string_view value);
};

}  // namespace qel
