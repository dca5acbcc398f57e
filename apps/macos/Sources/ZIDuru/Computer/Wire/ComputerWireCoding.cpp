#include "Computer/Wire/ComputerWireCoding.h"

#include "platform/text/Text.h"

namespace qel {

std::string ComputerWireCoding::timestamp(time::Instant instant) { return time::wireTimestamp(instant); }

std::string wireClipped(std::string_view text, std::int64_t count) {
    if (count <= 0) return {};
    return text::clipScalars(text, static_cast<std::size_t>(count));
}

namespace ComputerWireKind {

namespace {
std::optional<std::string_view> patternOf(const json::decl::Text& kind) {
    if (kind.pattern.empty()) return std::nullopt;
    return kind.pattern;
}
}  // namespace

bool matches(std::string_view text, const json::decl::Text& kind) {
    return !json::textRuleFailure(text, kind.min, kind.max, patternOf(kind)).has_value();
}

std::string read(const KeyedDecodingContainer& c, std::string_view key, const json::decl::Text& kind) {
    return c.string(key, kind.min, kind.max, patternOf(kind));
}

}  // namespace ComputerWireKind

}  // namespace qel
