// A union whose alternatives are unions chosen by a member of their own ("kind", then "item"), with the
// discriminators read in a stated order: the object's members are checked first, then each
// discriminator in that order, and only then is an alternative chosen.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>

#include "platform/json/Outcome.h"
#include "platform/json/Record.h"
#include "platform/tests/support/OutcomeLines.h"

namespace qel {

struct MenuSoup {
    std::int64_t bowls = 0;
    static constexpr auto members() {
        using namespace json::decl;
        return table(literal("kind", "food"), literal("item", "soup"), field<&MenuSoup::bowls>("size", Int{1, 3}));
    }
};

struct MenuBread {
    static constexpr auto members() {
        using namespace json::decl;
        return table(literal("kind", "food"), literal("item", "bread"));
    }
};

struct MenuTea {
    std::string leaf;
    static constexpr auto members() {
        using namespace json::decl;
        return table(literal("kind", "drink"), literal("item", "tea"), field<&MenuTea::leaf>("size"));
    }
};

struct MenuFood {
    std::variant<MenuSoup, MenuBread> value;
    static constexpr json::UnionInfo unionInfo() { return json::UnionInfo{"food", "item"}.unknownAtMember("No {tag} today."); }
};

struct MenuDrink {
    std::variant<MenuTea> value;
    static constexpr json::UnionInfo unionInfo() { return json::UnionInfo{"drink", "item"}.unknownAtMember("No {tag} today."); }
};

struct MenuOrder {
    std::variant<MenuFood, MenuDrink> value;
    static constexpr json::UnionInfo unionInfo() {
        return json::UnionInfo{"order", "kind"}.unknownAtMember("Unknown order kind.").readingOrder("item", "kind");
    }
};

namespace {

TEST(RecordNestedUnion, DiscriminatorsAreReadInOrderBeforeTheChoice) {
    const struct {
        const char* input;
        std::string expected;
    } cases[] = {
        {R"({"kind":"food","item":"soup","size":2})", outcome::ok(R"({"kind":"food","item":"soup","size":2})")},
        {R"({"size":"green","item":"tea","kind":"drink"})", outcome::ok(R"({"kind":"drink","item":"tea","size":"green"})")},
        {R"({"kind":"food","item":"bread"})", outcome::ok(R"({"kind":"food","item":"bread"})")},
        // The first discriminator listed is read first: with both missing or both wrong, it is the one named.
        {R"({"size":1})", outcome::keyNotFound("[]", "item")},
        {R"({"kind":7,"item":7})",
         outcome::failure("typeMismatch", R"(["item"])", "Expected to decode String but found a number instead.")},
        {R"({"item":"soup"})", outcome::keyNotFound("[]", "kind")},
        {R"({"kind":null,"item":"soup"})",
         outcome::failure("valueNotFound", R"(["kind"])", "Expected String value but found null instead.")},
        // An unknown outer tag fails whatever the inner one holds; an inner tag of another alternative
        // fails at its own member, before the rest of the alternative is looked at.
        {R"({"kind":"meal","item":"nothing"})", outcome::corrupted(R"(["kind"])", "Unknown order kind.")},
        {R"({"kind":"drink","item":"soup","size":1})", outcome::corrupted(R"(["item"])", "No soup today.")},
        {R"({"kind":"food","item":""})", outcome::corrupted(R"(["item"])", "No  today.")},
        // Members are checked against every alternative's names first, then by the chosen one.
        {R"({"kind":"meal","item":"soup","extra":1})", outcome::corrupted(R"(["extra"])", "Unexpected member extra.")},
        {R"({"kind":"food","item":"bread","size":1})", outcome::corrupted(R"(["size"])", "Unexpected member size.")},
        {R"({"kind":"food","item":"soup"})", outcome::keyNotFound("[]", "size")},
        {R"({"kind":"food","item":"soup","size":9})", outcome::corrupted(R"(["size"])", "size must be 1 to 3.")},
        {"[]", outcome::failure("typeMismatch", "[]", "Expected to decode Dictionary but found an array instead.")},
    };
    for (const auto& c : cases) EXPECT_EQ(json::decodeOutcome<MenuOrder>(c.input), c.expected) << c.input;
}

TEST(RecordNestedUnion, AlternativesCompareByCaseAndMembers) {
    const auto soup = json::decode<MenuOrder>(R"({"kind":"food","item":"soup","size":2})");
    EXPECT_EQ(soup, json::decode<MenuOrder>(R"({"item":"soup","size":2,"kind":"food"})"));
    EXPECT_FALSE(soup == json::decode<MenuOrder>(R"({"kind":"food","item":"soup","size":3})"));
    EXPECT_FALSE(soup == json::decode<MenuOrder>(R"({"kind":"food","item":"bread"})"));
}

}  // namespace
}  // namespace qel
