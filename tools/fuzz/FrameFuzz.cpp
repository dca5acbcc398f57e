// The control stream's frame reader: any bytes end in a frame or a failure line, and a decoded frame's
// canonical text, read again, gives the identical line.

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"

namespace {

std::optional<std::string> seed(std::string_view type, std::string_view input) {
    if (type == "frame" || type == "ComputerServiceFrames.Request" || type == "ComputerServiceFrames.Cancel") {
        return std::string(input);
    }
    return std::nullopt;
}

constexpr std::string_view kOk = R"({"ok":true,"value":)";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qel::fuzz::writeSeedsIfAsked(seed);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string line = qel::registry::frameOutcome(text);
    if (!line.starts_with(kOk)) return 0;
    const std::string_view canonical = std::string_view(line).substr(kOk.size(), line.size() - kOk.size() - 1);
    const std::string again = qel::registry::frameOutcome(canonical);
    if (again != line) qel::fuzz::finding("a frame read from its canonical text differs", line + "\n  again: " + again);
    return 0;
}
