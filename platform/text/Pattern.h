#pragma once
// Regular expressions with ICU syntax and semantics, as every pattern rule of the system uses them:
// no options, case-sensitive; `^`/`$` anchor at the whole text only and `$` also matches before one
// line terminator that ends the text; `.` stops at line terminators. A search finds a match anywhere
// (no implied anchors). A pattern that does not compile never matches.

#include <string_view>

namespace qel::text {

// True when a search for the first match of `pattern` over `text` finds one.
// Compiled patterns are cached per thread; simple ASCII patterns take a direct matcher whose answers
// equal ICU's.
bool patternMatches(std::string_view pattern, std::string_view text);

// Same answer, always through ICU (used to check the direct matcher).
bool patternMatchesWithIcu(std::string_view pattern, std::string_view text);

// True when ICU compiles the pattern.
bool patternCompiles(std::string_view pattern);

// True when the pattern is simple enough for the direct matcher (lets tests prove the fast path is taken).
bool patternHasDirectMatcher(std::string_view pattern);

}  // namespace qel::text
