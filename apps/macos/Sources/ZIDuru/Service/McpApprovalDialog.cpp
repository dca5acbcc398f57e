/*
 * Makes text fit for a single line in two ways: inline_ drops or blanks what cannot be seen and
 * shortens the result, while quoted keeps the full length and spells such characters out as
 * escapes.
 */
#include "Service/McpApprovalDialog.h"

#include <cstdio>
#include <vector>

#include "platform/text/Characters.h"

namespace qel {

std::string McpApprovalDialog::inline_(std::string_view value) {
    std::u32string kept;
    for (const char32_t c : text::toScalars(value)) {
        // Tested first so that a format character vanishes instead of leaving a space.
        if (text::isFormat(c)) continue;
        kept.push_back(text::isControl(c) || text::isLineOrParagraphSeparator(c) ? U' ' : c);
    }
    const std::string line = text::fromScalars(kept);
    const std::vector<std::string> characters = text::graphemes(line);
    if (characters.size() <= inlineLimit) return line;
    std::string out;
    // Takes one character less than the limit, leaving room for the ellipsis.
    for (std::size_t i = 0; i + 1 < inlineLimit; ++i) out += characters[i];
    return out + "\xE2\x80\xA6";  // …
}

std::string McpApprovalDialog::quoted(std::string_view value) {
    std::u32string out = U"\"";
    for (const char32_t c : text::toScalars(value)) {
        switch (c) {
        case U'\t': out += U"\\t"; continue;
        case U'\n': out += U"\\n"; continue;
        case U'\r': out += U"\\r"; continue;
        case U'"': out += U"\\\""; continue;
        // Escaping the backslash keeps a literal backslash followed by n distinct from a line
        // feed.
        case U'\\': out += U"\\\\"; continue;
        default: break;
        }
        if (text::isControl(c) || text::isFormat(c) || text::isLineOrParagraphSeparator(c)) {
            char hex[16];
            if (c < 0x10000) {
                std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
            } else {
                std::snprintf(hex, sizeof hex, "\\u{%X}", static_cast<unsigned>(c));
            }
            for (const char* p = hex; *p != '\0'; ++p) out.push_back(static_cast<char32_t>(*p));
            continue;
        }
        out.push_back(c);
    }
    out.push_back(U'"');
    return text::fromScalars(out);
}

}  // namespace qel
