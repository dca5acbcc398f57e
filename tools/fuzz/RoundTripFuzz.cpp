// Decode, encode, decode again: the two values are equal and the second encoding is byte for byte the
// first, in the record's own writing and in the computer wire's canonical one (keys sorted, "/" bare).

#include <cstddef>
#include <cstdint>

#include "Computer/Wire/ComputerWireCoding.h"
#include "FuzzSupport.h"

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
    if (!typed || typed->entry->roundTrip == nullptr) return 0;
    for (const qel::json::WriterOptions options : {qel::json::WriterOptions{}, qel::ComputerWireCoding::kWriterOptions}) {
        const auto trip = typed->entry->roundTrip(typed->document, options);
        if (!trip.problem.empty()) {
            qel::fuzz::finding(std::string(typed->name) + ": a round trip did not hold",
                               trip.problem + "\n  input: " + std::string(typed->document));
        }
        if (!trip.decoded) break;
    }
    return 0;
}
