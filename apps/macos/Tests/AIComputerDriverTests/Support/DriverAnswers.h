#pragma once
// Reading what a driver program answered, for the tests that drive it over pipes. A missing or
// unexpected answer fails the test and yields nothing, so callers ASSERT on it before using it.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "Protocol/DriverEnvelopes.h"

namespace qel::test {

// The payload of the response's result of this case; nothing when there is no response, it failed or
// it carries another case.
template <class Case>
std::optional<std::decay_t<decltype(Case::payload)>> payloadOf(const std::optional<DriverResponseFrame>& response) {
    if (!response) {
        ADD_FAILURE() << "no response";
        return std::nullopt;
    }
    if (!response->result) {
        const auto& failure = response->failure;
        ADD_FAILURE() << "response " << response->id << " failed: "
                      << (failure && failure->message ? *failure->message : std::string("no message"));
        return std::nullopt;
    }
    const auto* found = std::get_if<Case>(&response->result->value);
    if (!found) {
        ADD_FAILURE() << "response " << response->id << " carries another result";
        return std::nullopt;
    }
    return found->payload;
}

inline bool hasResult(const std::optional<DriverResponseFrame>& response) { return response && response->result; }

inline bool isReady(const std::optional<DriverOutgoing>& out) {
    const auto* event = out ? std::get_if<DriverOutgoing::Event>(&out->value) : nullptr;
    return event != nullptr;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qel::test
