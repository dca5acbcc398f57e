/*
 * Cuts text by Unicode scalars, with or without an ellipsis.
 */
#include "Computer/Wire/WireClip.h"

#include "platform/text/Text.h"

namespace qel {

std::string wireClipped(std::string_view text, std::int64_t count) {
    return text::clipScalars(text, wire_clip_detail::countOf(count));
}

std::string wireClippedWithEllipsis(std::string_view text, std::int64_t count) {
    const std::size_t n = wire_clip_detail::countOf(count);
    if (text::scalarCount(text) <= n) return std::string(text);
    // Without this, n - 1 would wrap to the largest unsigned value when n is 0.
    if (n == 0) return {};
    return text::clipScalars(text, n - 1) + "\xE2\x80\xA6";  // …
}

}  // namespace qel
