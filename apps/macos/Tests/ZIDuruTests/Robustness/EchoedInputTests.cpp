// Error texts that quote outside input (a member name, a frame type) quote at most 256 scalars of it
// and mark the cut with "…", in the message and in the path alike; ordinary texts are unchanged.

#include <gtest/gtest.h>

#include <string>

#include "Registry/Registry.h"
#include "platform/tests/support/OutcomeLines.h"

namespace qel {
namespace {

std::string repeat(std::string_view unit, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return s;
}

std::string decodeFileRef(const std::string& json) { return registry::types().find("FileRef")->outcome(json); }

TEST(EchoedInput, MemberNamesAreQuotedUpToTheBound) {
    const std::string fits = repeat("\u00e9", 256);
    const std::string over = repeat("\u00e9", 257);
    const std::string huge = repeat("k", 5'000'000);
    const struct {
        const char* name;
        std::string key;
        std::string quoted;
    } cases[] = {
        {"short", "x", "x"},
        {"at the bound", fits, fits},
        {"one past", over, fits + "\u2026"},
        {"huge", huge, repeat("k", 256) + "\u2026"},
    };
    for (const auto& c : cases) {
        const std::string input = R"({"id":"a","name":"b","size":1,"type":"c",")" + c.key + R"(":0})";
        EXPECT_EQ(decodeFileRef(input),
                  outcome::corrupted(R"([")" + c.quoted + R"("])", "Unexpected member " + c.quoted + "."))
            << c.name;
    }
}

TEST(EchoedInput, FrameTypesAreQuotedUpToTheBound) {
    const std::string line = registry::frameOutcome(R"({"type":")" + repeat("t", 100'000) + R"("})");
    EXPECT_EQ(line, outcome::corrupted(R"(["type"])", "Not a computer frame: " + repeat("t", 256) + "\u2026."));
}

}  // namespace
}  // namespace qel
