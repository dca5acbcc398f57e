#pragma once
// The outcome lines of platform/json/Outcome.h, for the expected column of table tests and for tests
// that only need to know how a decode ended. Header only; any test binary linking qel_platform can
// include it ("platform/tests/support/OutcomeLines.h").
//
// Paths are written as the JSON text of the line (`["a",0]`, `[]`); messages as they stand between the
// quotes of the line (already escaped: `No value associated with key \"a\".`), so a case reads like the
// line it expects.

#include <string>
#include <string_view>

#include "platform/json/DecodingError.h"
#include "platform/json/Json.h"

namespace qel::outcome {

// {"ok":true,"value":<value>}
inline std::string ok(std::string_view value) {
    return std::string(R"({"ok":true,"value":)").append(value).append("}");
}

// {"ok":false,"kind":"<kind>","path":<path>,"message":"<message>"}
inline std::string failure(std::string_view kind, std::string_view path, std::string_view message) {
    return std::string(R"({"ok":false,"kind":")")
        .append(kind)
        .append(R"(","path":)")
        .append(path)
        .append(R"(,"message":")")
        .append(message)
        .append("\"}");
}

inline std::string corrupted(std::string_view path, std::string_view message) {
    return failure("dataCorrupted", path, message);
}
inline std::string keyNotFound(std::string_view path, std::string_view key) {
    return failure("keyNotFound", path, std::string(R"(No value associated with key \")").append(key).append(R"(\".)"));
}
inline std::string typeMismatch(std::string_view path, std::string_view message) {
    return failure("typeMismatch", path, message);
}
inline std::string valueNotFound(std::string_view path, std::string_view message) {
    return failure("valueNotFound", path, message);
}

inline bool isSuccess(std::string_view line) { return line.starts_with(R"({"ok":true,"value":)"); }
inline bool isFailure(std::string_view line) { return line.starts_with(R"({"ok":false,"kind":")"); }

// The value of a success line as JSON text; empty for any other line.
inline std::string_view valueOf(std::string_view line) {
    constexpr std::string_view head = R"({"ok":true,"value":)";
    if (!line.starts_with(head) || !line.ends_with("}")) return {};
    return line.substr(head.size(), line.size() - head.size() - 1);
}

// True for a success line around one valid JSON value (read alone: the line itself nests one level
// deeper than the value, which may be at the reader's depth limit) or a failure line that is valid JSON.
inline bool isOutcomeLine(std::string_view line) {
    std::string_view json = line;
    if (isSuccess(line)) {
        json = valueOf(line);
        if (json.empty()) return false;
    } else if (!isFailure(line)) {
        return false;
    }
    try {
        json::Document::parse(json);
        return true;
    } catch (const json::DecodingError&) {
        return false;
    }
}

}  // namespace qel::outcome
