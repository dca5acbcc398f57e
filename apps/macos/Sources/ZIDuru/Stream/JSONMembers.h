#pragma once
// The top-level members of one raw JSON object as an ordered list that keeps repeated names, each value
// left as its raw bytes. Values are delimited, not validated: callers check first that the text is JSON.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::JSONMembers {

struct Member {
    std::string key;    // unescaped
    std::string value;  // raw bytes as they stand in the input
};

// Nothing when the bytes are not one object (trailing bytes, a trailing comma, an unterminated token).
std::optional<std::vector<Member>> members(std::string_view bytes);

// The unescaped text of one raw JSON string token, or nothing.
std::optional<std::string> decodeString(std::string_view raw);

}  // namespace qel::JSONMembers
