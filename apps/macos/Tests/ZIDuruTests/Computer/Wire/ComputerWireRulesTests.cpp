// The identifier kinds of the wire and the operation identifier rule.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "Bridge/BridgeCoding.h"
#include "Computer/Wire/ComputerWireRules.h"

namespace qel {
namespace {

// Runs a table of sample texts through `ComputerWireKind::matches`, then reads operation
// identifiers out of a parsed JSON object with `operationId`. Each row holds a kind, a text and
// the verdict expected for that pair, and its name becomes the suffix of the generated test. The
// table sees only yes or no, so the last test covers what a caller gets on refusal: the error text
// and the path.
struct KindCase {
    const char* name;
    json::decl::Text kind;
    std::string text;
    bool matches;
};

class IdentifierKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(IdentifierKinds, Match) {
    EXPECT_EQ(ComputerWireKind::matches(GetParam().text, GetParam().kind), GetParam().matches) << GetParam().text;
}

// GoogleTest builds test names from the row names, so a new row needs a unique name made of
// letters, digits and underscores. The long texts sit just past a bound: 129 letters for an
// identifier, and 8 + 2041 = 2049 characters for a web address.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdentifierKinds,
    ::testing::Values(
        KindCase{"identifier", ComputerWireKind::identifier, "a-b_C9", true},
        KindCase{"identifier_dot", ComputerWireKind::identifier, "a.b", false},
        KindCase{"identifier_129", ComputerWireKind::identifier, std::string(129, 'a'), false},
        KindCase{"reference_dot_colon", ComputerWireKind::reference, "obs:1.2", true},
        KindCase{"reference_blank", ComputerWireKind::reference, "a b", false},
        KindCase{"action_upper_case", ComputerWireKind::actionIdentifier, "0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D", true},
        KindCase{"action_no_dashes", ComputerWireKind::actionIdentifier, "0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d", false},
        KindCase{"hash_lower", ComputerWireKind::contentHash, std::string(64, 'a'), true},
        KindCase{"hash_upper", ComputerWireKind::contentHash, std::string(64, 'A'), false},
        KindCase{"web_scheme_only", ComputerWireKind::webAddress, "https://", true},
        KindCase{"web_ftp", ComputerWireKind::webAddress, "ftp://x", false},
        KindCase{"web_upper_scheme", ComputerWireKind::webAddress, "HTTPS://x", false},
        KindCase{"web_too_long", ComputerWireKind::webAddress, "https://" + std::string(2041, 'a'), false},
        KindCase{"path_single_slash", ComputerWireKind::absolutePath, "/", false},
        KindCase{"path", ComputerWireKind::absolutePath, "/a", true},
        KindCase{"operation_any_text", ComputerWireKind::operationIdentifier, "op 1/2", true},
        KindCase{"operation_empty", ComputerWireKind::operationIdentifier, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OperationIdRule, AnyTextOfOneTo128Scalars) {
    // The member `c` has exactly 128 characters, the longest length the rule accepts, and `b` is
    // empty, one below the shortest.
    json::Document doc = json::Document::parse(R"({"a":"x y/z.","b":"","c":")" + std::string(128, 'c') + R"("})");
    json::Path root;
    static constexpr std::array<std::string_view, 3> keys{"a", "b", "c"};
    KeyedDecodingContainer c = BridgeCoding::keyed(doc.root(), root, keys);
    EXPECT_EQ(operationId(c, "a"), "x y/z.");
    EXPECT_EQ(operationId(c, "c").size(), 128u);
    // A try block rather than EXPECT_THROW, because the message and the path of the error are
    // checked too.
    try {
        (void)operationId(c, "b");
        FAIL();
    } catch (const json::DecodingError& e) {
        EXPECT_EQ(e.message(), "b must have 1 to 128 characters.");
        EXPECT_EQ(e.pathText(), "b");
    }
}

}  // namespace
}  // namespace qel
