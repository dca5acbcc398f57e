#pragma once
// Text rules both engines' adapters share: which scalars break lines, and text cut into its pieces
// between white space (Unicode White_Space, line breaks included).

#include <string>
#include <string_view>
#include <vector>

namespace qel::EngineText {

// Line feed, vertical tab, form feed, carriage return, next line, line and paragraph separators.
bool isLineBreak(char32_t scalar);
// The non-empty pieces between white space, in order.
std::vector<std::string> whitespacePieces(std::string_view text);

}  // namespace qel::EngineText
