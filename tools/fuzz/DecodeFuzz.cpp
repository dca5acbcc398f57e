// Any bytes, decoded as the registered type the first byte picks: the outcome line is one valid JSON
// line, and nothing but a decoding or an encoding error may escape (the outcome catches only those).

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "platform/json/Json.h"

namespace {

std::optional<std::string> seed(std::string_view type, std::string_view input) {
    return qel::fuzz::typedInput(type, input);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qel::fuzz::writeSeedsIfAsked(seed);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto typed = qel::fuzz::pickType(data, size);
    if (!typed) return 0;
    const std::string line = typed->entry->outcome(typed->document);
    const bool shaped = line.starts_with(R"({"ok":true,"value":)") || line.starts_with(R"({"ok":false,"kind":")");
    try {
        qel::json::Document::parse(line);
    } catch (const qel::json::DecodingError& e) {
        qel::fuzz::finding("the outcome line is not JSON (" + std::string(typed->name) + ")", line);
    }
    if (!shaped) qel::fuzz::finding("not an outcome line (" + std::string(typed->name) + ")", line);
    return 0;
}
