// Path normalization of the custom schemes: any bytes end in a refusal or a path that keeps its
// promises (no empty, "." or ".." segment; valid UTF-8; no "/", "\", "%", control character or DEL in
// a segment), and normalizing a path's encoded form gives the same path back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "FuzzSupport.h"
#include "Relay/RelayPath.h"
#include "platform/text/Text.h"

namespace {

std::optional<std::string> seed(std::string_view, std::string_view) { return std::nullopt; }

void checkSegment(const std::string& s, std::string_view input) {
    if (s.empty() || s == "." || s == "..") qel::fuzz::finding("a segment is empty or a dot segment", input);
    if (!qel::text::isValidUtf8(s)) qel::fuzz::finding("a segment is not UTF-8", input);
    for (unsigned char c : s) {
        if (c == '/' || c == '\\' || c == '%' || c < 0x20 || c == 0x7F) {
            qel::fuzz::finding("a segment holds a forbidden byte", input);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qel::fuzz::writeSeedsIfAsked(seed);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto result = qel::RelayPath::normalize(input);
    const auto* path = std::get_if<qel::NormalizedPath>(&result);
    if (path == nullptr) return 0;
    for (const auto& s : path->segments) checkSegment(s, input);
    const std::string encoded = path->encoded();
    // Re-encoding escapes what the input may have written bare ("*" becomes "%2A"), so the encoded form
    // can pass the length bound the input met; such a path is not read again.
    if (encoded.size() > qel::RelayPath::maxLength) return 0;
    const auto again = qel::RelayPath::normalize(encoded);
    const auto* same = std::get_if<qel::NormalizedPath>(&again);
    if (same == nullptr || !(*same == *path)) qel::fuzz::finding("normalizing the encoded form gives another path", encoded);
    if (path->description() != encoded) qel::fuzz::finding("description and encoded differ", encoded);
    return 0;
}
