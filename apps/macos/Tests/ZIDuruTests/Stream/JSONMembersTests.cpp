/*
 * Checks a scanner that splits the text of one JSON object into its members while keeping their
 * order and repeats. The scan helper flattens a result into plain pairs, so a refusal shows as
 * nullopt and everything else can be compared directly. Decoding a string value is a separate step
 * with its own test.
 */
#include <gtest/gtest.h>

#include "Stream/JSONMembers.h"

namespace qel {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

std::optional<Pairs> scan(std::string_view text) {
    auto members = JSONMembers::members(text);
    if (!members) return std::nullopt;
    Pairs out;
    for (auto& m : *members) out.emplace_back(m.key, m.value);
    return out;
}

TEST(JSONMembers, KeepsRepeatedNamesAndRawValues) {
    EXPECT_EQ(scan(R"({"type":"ping","type":"ping"})"), (Pairs{{"type", "\"ping\""}, {"type", "\"ping\""}}));
    // A raw value ends with its own last character: the blank after 12 is not part of it, and the
    // escaped quote in the last string does not close it.
    EXPECT_EQ(scan(R"({"a":{"b":[1,2]},"n":12 ,"s":"x\"}"})"),
              (Pairs{{"a", R"({"b":[1,2]})"}, {"n", "12"}, {"s", R"("x\"}")"}}));
    EXPECT_EQ(scan(R"({"\u0074ype":1})"), (Pairs{{"type", "1"}}));
}

TEST(JSONMembers, RefusesWhatIsNotOneObject) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {" \n\t{} \r\n", true}, {"{} x", false}, {R"({"a":1,})", false}, {"[1]", false}, {"", false},
        {R"({"a":1)", false},   {R"({"a" 1})", false}, {R"({"a":"x)", false}, {R"({"a":[1,2})", false},
        {R"({"a":})", false},   {R"({a:1})", false},   {R"({"a\q":1})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(scan(c.text).has_value(), c.ok) << c.text;
}

TEST(JSONMembers, DecodeString) {
    EXPECT_EQ(JSONMembers::decodeString(R"("a\nb\u00e9")"), "a\nb\xC3\xA9");
    EXPECT_FALSE(JSONMembers::decodeString("12"));
    EXPECT_FALSE(JSONMembers::decodeString(""));
    EXPECT_FALSE(JSONMembers::decodeString(R"("a" "b")"));
}

}  // namespace
}  // namespace qel
