// Error texts that quote outside input (a member name, a frame type, an enumeration value, a map key) quote at most 256 scalars of it
// and mark the cut with "…", in the message and in the path alike; ordinary texts are unchanged.

#include <gtest/gtest.h>

#include <string>
#include <utility>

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

// Values quoted by the enumeration, key-rule and error-code texts; `{}` stands for the value.
TEST(EchoedInput, ValuesAreQuotedUpToTheBound) {
    const struct {
        const char* type;
        std::string input;  // `{}` is the value
        const char* path;
        std::string message;  // `{}` is the quoted value
    } cases[] = {
        {"TargetBindingWire", R"({"kind":"{}"})", R"(["kind"])",
         "Cannot initialize ComputerTargetKind from invalid String value {}"},
        {"CommandArguments", R"({"choices":{"{}":"x"},"toggles":{}})", R"(["choices"])",
         "choices has the key {}, which must match ^[a-zA-Z][a-zA-Z0-9_]{0,63}$."},
        {"ComputerErrorWire", R"({"code":"{}","message":"m"})", R"(["code"])", "Unknown computer error code {}."},
    };
    const auto fill = [](std::string text, const std::string& value) {
        text.replace(text.find("{}"), 2, value);
        return text;
    };
    const std::string fits = "-" + repeat("\u00e9", 255);
    for (const auto& c : cases) {
        for (const auto& [value, quoted] : {std::pair{std::string("-x"), std::string("-x")}, std::pair{fits, fits},
                                            std::pair{fits + "z", fits + "\u2026"},
                                            std::pair{"-" + repeat("v", 3'000'000), "-" + repeat("v", 255) + "\u2026"}}) {
            EXPECT_EQ(registry::types().find(c.type)->outcome(fill(c.input, value)),
                      outcome::corrupted(c.path, fill(c.message, quoted)))
                << c.type << " " << value.size();
        }
    }
}

TEST(EchoedInput, FrameTypesAreQuotedUpToTheBound) {
    const std::string line = registry::frameOutcome(R"({"type":")" + repeat("t", 100'000) + R"("})");
    EXPECT_EQ(line, outcome::corrupted(R"(["type"])", "Not a computer frame: " + repeat("t", 256) + "\u2026."));
}

}  // namespace
}  // namespace qel
