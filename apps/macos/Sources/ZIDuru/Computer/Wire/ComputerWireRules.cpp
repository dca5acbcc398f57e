/*
 * Applies the text rules of the wire kinds: matches tests a text already in hand, while read takes
 * a member from a container and leaves its failures to the string helper.
 */
#include "Computer/Wire/ComputerWireRules.h"

#include <algorithm>
#include <optional>

#include "platform/text/Text.h"

namespace qel {

namespace ComputerWireKind {

namespace {
std::optional<std::string_view> patternOf(const json::decl::Text& rule) {
    // operationIdentifier has no pattern, so for it the string helper checks the length alone.
    if (rule.pattern.empty()) return std::nullopt;
    return rule.pattern;
}
}  // namespace

bool matches(std::string_view text, const json::decl::Text& rule) {
    return !json::brokenRule(text, rule).has_value();
}

std::string read(const json::Keyed& c, std::string_view key, const json::decl::Text& kind) {
    return c.string(key, kind.min, kind.max, patternOf(kind));
}

}  // namespace ComputerWireKind

std::string canonicalIdentifier(std::string_view text) {
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // ASCII text is already NFC; one byte of 0x80 or above sends the whole text through
    // normalization.
    return ascii ? std::string(text) : text::nfc(text);
}

std::string operationId(const json::Keyed& container, std::string_view key) {
    return ComputerWireKind::read(container, key, ComputerWireKind::operationIdentifier);
}

}  // namespace qel
