#pragma once
// The lower-case words never taken as a user or host name: the anchors leave them out of their pairs,
// so a machine called "dev" or a user called "admin" does not turn every such word of a log into a
// placeholder. A member of the line rules' namespace, on its own so the anchors need nothing else of it.

#include <algorithm>
#include <array>
#include <string_view>

namespace qel::DiagnosticsScrubberRules {

inline constexpr std::array<std::string_view, 27> kReservedWords = {
    "root", "daemon", "nobody", "user", "admin", "staff", "local", "localhost", "mac", "pro", "air", "max", "mini", "dev",
    "app", "main", "node", "test", "true", "false", "null", "info", "warn", "error", "host", "qel", "redacted"};

inline bool isReservedWord(std::string_view lowerCaseWord) {
    return std::find(kReservedWords.begin(), kReservedWords.end(), lowerCaseWord) != kReservedWords.end();
}

}  // namespace qel::DiagnosticsScrubberRules
