/*
 * Splits text into its pieces between white space by walking its scalars, and tells which scalars
 * break a line.
 */
#include "Computer/Native/EngineText.h"

#include "platform/text/Characters.h"

namespace qel::EngineText {

bool isLineBreak(char32_t c) {
    return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == U'\u0085' || c == U'\u2028' || c == U'\u2029';
}

std::vector<std::string> whitespacePieces(std::string_view text) {
    std::vector<std::string> pieces;
    std::u32string piece;
    for (const char32_t c : text::toScalars(text)) {
        if (!text::isWhitespaceOrNewline(c)) {
            piece += c;
        } else if (!piece.empty()) {
            pieces.push_back(text::fromScalars(piece));
            piece.clear();
        }
    }
    // The last piece has no white space after it to close it; without this line "a b" would lose
    // "b".
    if (!piece.empty()) pieces.push_back(text::fromScalars(piece));
    return pieces;
}

}  // namespace qel::EngineText
