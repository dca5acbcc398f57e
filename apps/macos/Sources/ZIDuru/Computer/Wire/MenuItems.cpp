/*
 * Checks menu titles in UTF-16 units, so a character outside the basic plane counts as two; the
 * path's length is not checked.
 */
#include "Computer/Wire/MenuItems.h"

#include "platform/text/Text.h"

namespace qel {

std::optional<json::Failure> menuTitlesFailure(const std::vector<std::string>& path) {
    for (const auto& title : path) {
        const std::size_t units = text::utf16Length(title);
        if (units < 1 || units > 200) return json::messageFailure("Menu titles must have 1\u2013200 characters.");
    }
    return std::nullopt;
}

}  // namespace qel
