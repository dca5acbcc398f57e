// The member helpers of the keyed container, called the way hand-written decoders call them.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "Bridge/BridgeCoding.h"
#include "platform/json/Outcome.h"

namespace qel {
namespace {

using json::Keyed;

// Calls the member readers of the keyed view one at a time on tiny documents and compares the
// value or the failure as text. Each row pairs a document with a lambda; helper() parses the
// document, opens a strict view that allows the two keys here, runs the lambda and turns a
// DecodingError into its printed line. The last test opens the view directly, with an empty key
// set.
constexpr std::array<std::string_view, 2> kXY{"x", "y"};

// Runs `read` on a strict view of `doc` with the keys x and y; answers "ok:<result>" or the failure line.
std::string helper(const std::string& doc, const std::function<std::string(const Keyed&)>& read) {
    // Parsing and opening the view are inside the try as well, so an undeclared member is reported
    // in the same form as a failed read, and the lambda does not run. Exceptions other than
    // DecodingError go on to the test.
    try {
        json::Document d = json::Document::parse(doc);
        json::Path root;
        Keyed c = BridgeCoding::keyed(d.root(), root, kXY);
        return "ok:" + read(c);
    } catch (const json::DecodingError& e) {
        return json::failureLine(e);
    }
}

// The path is fixed to ["x"] and the message goes in unescaped, so it must hold no quotes or
// backslashes. Rows with another kind or path write out the whole line.
std::string corrupted(const std::string& message) {
    return R"({"ok":false,"kind":"dataCorrupted","path":["x"],"message":")" + message + "\"}";
}

struct HelperCase {
    const char* name;
    std::string doc;
    // Must answer text, so rows convert numbers themselves; this lets one fixture cover readers
    // with different result types.
    std::function<std::string(const Keyed&)> read;
    std::string expected;
};

class Helpers : public ::testing::TestWithParam<HelperCase> {};

TEST_P(Helpers, ReadOrFailWithTheRuleText) {
    const auto& c = GetParam();
    EXPECT_EQ(helper(c.doc, c.read), c.expected);
}

// Length is checked before the pattern: an empty text breaks both rules and is reported for its
// length.
const auto kId = [](const Keyed& c) { return c.string("x", 1, 128, "^[a-zA-Z0-9_-]+$"); };
// Each emoji is one scalar in four UTF-8 bytes. 128 of them just fit a limit of 128 characters
// although size() then gives 512; one more fails.
std::string emoji(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "\xF0\x9F\x98\x80";
    return s;
}

// Patterns are searched for, not matched whole, so "b" is found in "--abc--", and "$" also matches
// before a final newline. A pattern that is itself malformed counts as no match. Number bounds are
// inclusive and printed as doubles, so 2 reads "2.0" and an open end reads "inf", while an open
// integer bound prints the largest Int. A whole double such as 3.0 is accepted as an integer.
// dateTime returns the text as written and checks its length before its form.
INSTANTIATE_TEST_SUITE_P(
    Cases, Helpers,
    ::testing::Values(
        HelperCase{"string_empty_fails_length", R"({"x":""})", kId, corrupted("x must have 1 to 128 characters.")},
        HelperCase{"string_counts_scalars", "{\"x\":\"" + emoji(128) + "\"}",
                   [](const Keyed& c) { return std::to_string(c.string("x", 1, 128).size()); }, "ok:512"},
        HelperCase{"string_129_scalars_fail", "{\"x\":\"" + emoji(129) + "\"}",
                   [](const Keyed& c) { return c.string("x", 1, 128); }, corrupted("x must have 1 to 128 characters.")},
        HelperCase{"string_pattern_passes", R"({"x":"a-b_C9"})", kId, "ok:a-b_C9"},
        HelperCase{"string_pattern_blank_fails", R"({"x":"a b"})", kId, corrupted("x must match ^[a-zA-Z0-9_-]+$.")},
        HelperCase{"string_pattern_dollar_before_final_newline", R"({"x":"abc\n"})", kId, "ok:abc\n"},
        HelperCase{"string_unanchored_pattern", R"({"x":"--abc--"})",
                   [](const Keyed& c) { return c.string("x", 0, 10, "b"); }, "ok:--abc--"},
        HelperCase{"string_bad_pattern_is_no_match", R"({"x":"a"})",
                   [](const Keyed& c) { return c.string("x", 0, 10, "["); }, corrupted("x must match [.")},
        HelperCase{"integer_negative_fails_open_bound", R"({"x":-1})",
                   [](const Keyed& c) { return std::to_string(c.integer("x", 0, json::kMaxInt)); },
                   corrupted("x must be 0 to 9223372036854775807.")},
        HelperCase{"integer_accepts_whole_double", R"({"x":3.0})",
                   [](const Keyed& c) { return std::to_string(c.integer("x", 0, 5)); }, "ok:3"},
        HelperCase{"number_bounds_inclusive", R"({"x":2})",
                   [](const Keyed& c) { return json::formatNumber(c.number("x", 0.5, 2)); }, "ok:2"},
        HelperCase{"number_above", R"({"x":2.0000001})",
                   [](const Keyed& c) { return json::formatNumber(c.number("x", 0.5, 2)); },
                   corrupted("x must be 0.5 to 2.0.")},
        HelperCase{"number_open_bound_reads_inf", R"({"x":-0.5})",
                   [](const Keyed& c) { return json::formatNumber(c.number("x", 0, INFINITY)); },
                   corrupted("x must be 0.0 to inf.")},
        HelperCase{"number_whole_bounds", R"({"x":100})",
                   [](const Keyed& c) { return json::formatNumber(c.number("x", 8, 96)); },
                   corrupted("x must be 8.0 to 96.0.")},
        HelperCase{"date_time_with_fraction", R"({"x":"2024-05-01T12:34:56.789Z"})",
                   [](const Keyed& c) { return c.dateTime("x", 64); }, "ok:2024-05-01T12:34:56.789Z"},
        HelperCase{"date_time_without_fraction", R"({"x":"2024-05-01T12:34:56Z"})",
                   [](const Keyed& c) { return c.dateTime("x", 64); }, "ok:2024-05-01T12:34:56Z"},
        HelperCase{"date_time_blank_for_T", R"({"x":"2024-05-01 12:34:56Z"})",
                   [](const Keyed& c) { return c.dateTime("x", 64); }, corrupted("x must be an ISO 8601 date-time.")},
        HelperCase{"date_time_too_long", R"({"x":"2024-05-01T12:34:56Z"})",
                   [](const Keyed& c) { return c.dateTime("x", 10); }, corrupted("x must have 0 to 10 characters.")},
        HelperCase{"literal_bool", R"({"x":false})",
                   [](const Keyed& c) {
                       // The call gives no value to compare; it throws on a mismatch. The empty
                       // string after it is there for the lambda's result type and is not reached
                       // in this row.
                       c.literal("x", true);
                       return std::string();
                   },
                   corrupted("x must be true.")},
        HelperCase{"literal_text", R"({"x":"b"})",
                   [](const Keyed& c) {
                       c.literal("x", "a");
                       return std::string();
                   },
                   corrupted("x must be a.")},
        HelperCase{"nullable_null", R"({"x":null})",
                   [](const Keyed& c) {
                       // With nullable the member must be there but may be null. Null gives an
                       // empty result without calling the inner reader, which would refuse it.
                       auto v = c.nullable("x", [&](std::string_view k) { return c.integer(k); });
                       return v ? std::to_string(*v) : std::string("none");
                   },
                   "ok:none"},
        HelperCase{"nullable_absent", R"({})",
                   [](const Keyed& c) {
                       // Absence is the failure here, reported at the object, so the path is [],
                       // and with the text "x is required."
                       auto v = c.nullable("x", [&](std::string_view k) { return c.integer(k); });
                       return v ? std::to_string(*v) : std::string("none");
                   },
                   R"({"ok":false,"kind":"keyNotFound","path":[],"message":"x is required."})"},
        HelperCase{"nullable_value", R"({"x":5})",
                   [](const Keyed& c) {
                       auto v = c.nullable("x", [&](std::string_view k) { return c.integer(k); });
                       return v ? std::to_string(*v) : std::string("none");
                   },
                   "ok:5"},
        HelperCase{"optional_absent", R"({})",
                   [](const Keyed& c) {
                       // With optional it is the other way round: the member may be missing, and
                       // the inner reader is then not called.
                       auto v = c.optional("x", [&](std::string_view k) { return c.integer(k); });
                       return v ? std::to_string(*v) : std::string("none");
                   },
                   "ok:none"},
        HelperCase{"optional_null_fails_in_reader", R"({"x":null})",
                   [](const Keyed& c) {
                       // A null that is present is handed to the inner reader, which fails with
                       // valueNotFound at ["x"]. Swapping optional and nullable would thus change
                       // which documents are accepted.
                       auto v = c.optional("x", [&](std::string_view k) { return c.integer(k); });
                       return v ? std::to_string(*v) : std::string("none");
                   },
                   R"({"ok":false,"kind":"valueNotFound","path":["x"],"message":"Expected Int value but found null instead."})"},
        HelperCase{"keyed_lacking_member_is_fine_until_read", R"({"y":1})",
                   [](const Keyed& c) { return std::to_string(c.contains("x")); }, "ok:0"},
        HelperCase{"keyed_refuses_undeclared", R"({"x":1,"z":2})",
                   [](const Keyed&) { return std::string(); },
                   R"({"ok":false,"kind":"dataCorrupted","path":["z"],"message":"Unexpected member z."})"}),
    [](const ::testing::TestParamInfo<HelperCase>& info) { return std::string(info.param.name); });

TEST(StrictView, AnEmptyKeySetAcceptsOnlyTheEmptyObject) {
    // An empty key set means that no member is allowed, not that the check is switched off.
    const json::KeySet none;
    json::Path root;
    json::Document empty = json::Document::parse("{}");
    EXPECT_NO_THROW(BridgeCoding::keyed(empty.root(), root, none));
    json::Document one = json::Document::parse(R"({"a":1})");
    try {
        BridgeCoding::keyed(one.root(), root, none);
        // Reached if the view opens without throwing. FAIL() records the failure and returns from
        // the test; it is no DecodingError, so the catch below cannot swallow it.
        FAIL();
    } catch (const json::DecodingError& e) {
        // The path names the offending member itself, although no reader asked for it.
        EXPECT_EQ(json::failureLine(e), R"({"ok":false,"kind":"dataCorrupted","path":["a"],"message":"Unexpected member a."})");
    }
}

}  // namespace
}  // namespace qel
