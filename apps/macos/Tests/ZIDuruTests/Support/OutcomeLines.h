#pragma once
// The outcome lines (platform/json/Outcome.h) that the record tests expect, written out once.

#include <string>

namespace qel::test_support {

// A strict decode that failed as dataCorrupted at `path` (a JSON array text, e.g. `["a",0]`).
inline std::string corrupted(const std::string& path, const std::string& message) {
    return R"({"ok":false,"kind":"dataCorrupted","path":)" + path + R"(,"message":")" + message + "\"}";
}

// A decode that held; `value` is the re-encoded value's JSON text.
inline std::string ok(const std::string& value) { return R"({"ok":true,"value":)" + value + "}"; }

}  // namespace qel::test_support
