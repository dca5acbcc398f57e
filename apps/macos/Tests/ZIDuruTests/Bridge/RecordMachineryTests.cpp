// The record machinery on test records that cover every member kind and presence, unions with text and
// boolean tags, and nested records, through the same outcome lines the conformance tool prints.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "Bridge/BridgeCoding.h"
#include "Bridge/Wire/NativeEmpty.h"
#include "Support/OutcomeLines.h"
#include "platform/json/JSONValue.h"
#include "platform/json/Outcome.h"

namespace qel {

// The text of darkBlue is "dark-blue", which differs from the enumerator, so a round trip proves
// that the entries table is used in both directions.
enum class ProbeColor { red, darkBlue };
template <>
struct RawValues<ProbeColor> {
    // Appears in the error for an unknown text, as in "Cannot initialize ProbeColor from invalid
    // String value green".
    static constexpr std::string_view name = "ProbeColor";
    static constexpr auto entries =
        std::to_array<RawEntry<ProbeColor>>({{ProbeColor::red, "red"}, {ProbeColor::darkBlue, "dark-blue"}});
};

// The element type of ProbeRecord::items. A broken name in the second element must be reported at
// the path items, 1, name, with the index counted from 0.
struct ProbeItem {
    std::string name;
    std::int64_t weight = 0;
    static constexpr auto members() {
        using namespace json::decl;
        // The bounds are inclusive: a name has 1 to 8 characters and a weight lies between 0 and
        // 10.
        return table(field<&ProbeItem::name>("name", Text{1, 8}), field<&ProbeItem::weight>("weight", Int{0, 10}));
    }
};

// One member of every kind.
struct ProbeRecord {
    std::string id;
    std::int64_t count = 0;
    double blur = 0;
    bool enabled = false;
    std::string at;
    std::vector<std::string> tags;
    std::map<std::string, std::int64_t> limits;
    ProbeColor color = ProbeColor::red;
    std::vector<ProbeItem> items;
    // Holds any JSON value without a declared shape, here an object with an array that contains
    // null, and must write it back unchanged.
    JSONValue extra;
    // May be absent, but an explicit null is refused. An empty value is left out when the record
    // is written.
    std::optional<std::string> note;
    // Must be present but may be null, the reverse of note. An empty value is therefore written as
    // null and not left out.
    std::optional<std::int64_t> parent;
    // May be absent or null, and both read as empty. An empty value is left out on writing, so a
    // record read with a null hint encodes the same as one without it.
    std::optional<std::string> hint;

    static constexpr auto members() {
        using namespace json::decl;
        // The order of this table is the order in which members are written and in which broken
        // ones are reported: with both id and count wrong, id is named. The version literal has no
        // field behind it; its text is checked on reading and written back from the table. The
        // third argument of Items for tags forbids repeated items.
        return table(field<&ProbeRecord::id>("id", Text{1, 16, "^[a-z0-9-]+$"}),
                     literal("version", "1"),
                     field<&ProbeRecord::count>("count", Int{0, json::kMaxInt}),
                     field<&ProbeRecord::blur>("blur", Number{0.5, 2}),
                     field<&ProbeRecord::enabled>("enabled"),
                     field<&ProbeRecord::at>("at", DateTime{64}),
                     field<&ProbeRecord::tags>("tags", Items{0, 4, true}),
                     field<&ProbeRecord::limits>("limits", Keys{"^[a-zA-Z][a-zA-Z0-9_]{0,63}$"}),
                     field<&ProbeRecord::color>("color"),
                     field<&ProbeRecord::items>("items", Items{0, 3}),
                     field<&ProbeRecord::extra>("extra"),
                     field<&ProbeRecord::note>("note", Text{0, 5}),
                     nullable<&ProbeRecord::parent>("parent", Int{1, 9}),
                     optionalOrNull<&ProbeRecord::hint>("hint"));
    }
};

// A text union whose tag is not the first member.
struct ProbeFrame {
    // The tag is declared second, and the encoder follows that order wherever the tag stood in the
    // input.
    struct Open {
        std::string socketId;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Open::socketId>("socketId"), literal("kind", "open"));
        }
    };
    struct Close {
        std::string socketId;
        std::int64_t code = 0;
        static constexpr auto members() {
            using namespace json::decl;
            // A close frame accepts codes from 1000 to 4999 inclusive, so 5000 is refused at the
            // path of its code member.
            return table(field<&Close::socketId>("socketId"), literal("kind", "close"),
                         field<&Close::code>("code", Int{1000, 4999}));
        }
    };
    // The alternative whose literal matches the tag is chosen first, and then only that
    // alternative's members are allowed: a code on an open frame is an unexpected member.
    std::variant<Open, Close> value;
    // The first text names the union in the error "Unknown ProbeFrame kind.", and the second is
    // the member that carries the tag.
    static constexpr json::UnionInfo unionInfo() { return {"ProbeFrame", "kind"}; }
};

// A boolean union.
struct ProbeResult {
    // Selected when registered is true. It has no reason, so a reason sent along with true is
    // refused.
    struct Registered {
        std::string id;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Registered::id>("id"), literal("registered", true));
        }
    };
    // Selected when registered is false, which makes the reason required.
    struct NotRegistered {
        std::string id;
        ProbeColor reason = ProbeColor::red;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&NotRegistered::id>("id"), literal("registered", false),
                         field<&NotRegistered::reason>("reason"));
        }
    };
    std::variant<Registered, NotRegistered> value;
    // The tag is a JSON boolean here and not a text, matched against the true and false literals
    // of the two alternatives.
    static constexpr json::UnionInfo unionInfo() { return {"ProbeResult", "registered"}; }
};

// Unions and records nested through arrays, plus a check hook and a cross-member rule.
struct ProbeBatch {
    // Places a union inside an array, so that an error in a frame must carry the member name, the
    // index and the inner member.
    std::vector<ProbeFrame> frames;
    std::vector<std::string> path;
    std::int64_t low = 0;
    std::int64_t high = 0;

    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ProbeBatch::frames>("frames"),
                     field<&ProbeBatch::path>("path", Items{1, 8})
                         .checked(+[](const std::vector<std::string>& items) -> std::optional<json::Failure> {
                             // The hook runs on the decoded list and returns only the rule text.
                             // The member's name is put in front of it and the error points at the
                             // whole list, giving "path items must have 1 to 200 characters." at
                             // the path member.
                             for (const auto& item : items) {
                                 if (item.empty()) return json::ruleFailure("items must have 1 to 200 characters");
                             }
                             return std::nullopt;
                         }),
                     field<&ProbeBatch::low>("low"), field<&ProbeBatch::high>("high"));
    }
    // Sees the record with its members already read, so it can compare two of them. The error is
    // attached to high: low 2 with high 1 is refused, while equal values pass.
    static void checkMembers(const ProbeBatch& b, const json::Keyed& c) {
        if (b.low > b.high) throw c.corrupted("high", "high must not be below low.");
    }
};

namespace {

// The accepted starting point that most cases alter by one member. The count is written as 3.0 to
// show that a whole number with a fraction part of zero is read as an integer and written back as
// 3. The hint is left out, and parent is null because it has to be present.
const std::string kFull =
    R"({"id":"a-1","version":"1","count":3.0,"blur":0.5,"enabled":true,"at":"2024-05-01T12:34:56.789Z",)"
    R"("tags":["x","y"],"limits":{"a":1},"color":"dark-blue","items":[{"name":"n","weight":2}],)"
    R"("extra":{"b":[1,null,"s"]},"note":"hi","parent":null})";

// Maps the type name in a case to the decoder for that type, so records of different types can
// share one table.
std::string run(const std::string& type, const std::string& json) {
    static const std::map<std::string, std::function<std::string(std::string_view)>> types{
        {"ProbeRecord", json::decodeOutcome<ProbeRecord>}, {"ProbeFrame", json::decodeOutcome<ProbeFrame>},
        {"ProbeResult", json::decodeOutcome<ProbeResult>}, {"ProbeBatch", json::decodeOutcome<ProbeBatch>},
        {"NativeEmpty", json::decodeOutcome<NativeEmpty>},
    };
    // at() throws std::out_of_range for a name that is not in the map, so a misspelt type fails
    // its case.
    return types.at(type)(json);
}

std::string withMember(const std::string& member, const std::string& value) {
    // Replaces (or appends) one member of the full record.
    std::string doc = kFull;
    // The quotes and the colon keep a short name such as "at" from matching inside a longer one.
    // The first match in the text is used, so a name that also occurs deeper in the document is
    // found wherever it comes first.
    const std::string key = "\"" + member + "\":";
    auto at = doc.find(key);
    if (at == std::string::npos) {
        // The last character is the closing brace of the record, so the new member goes just
        // before it.
        doc.insert(doc.size() - 1, "," + key + value);
        return doc;
    }
    std::size_t start = at + key.size();
    // Counts the brackets opened since the value began. For limits, with the value {"a":1}, the
    // depth goes to 1 and back to 0, and the comma that follows ends the value.
    std::size_t depth = 0;
    std::size_t end = start;
    bool inString = false;
    for (; end < doc.size(); ++end) {
        const char c = doc[end];
        // Commas and brackets inside a string are not structure. A backslash skips the character
        // after it, so an escaped quote does not end the string.
        if (inString) {
            if (c == '\\') ++end;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') ++depth;
        else if (c == ']' || c == '}') {
            // A closing bracket at depth 0 belongs to the enclosing object, which is how the value
            // of the last member, parent, ends.
            if (depth == 0) break;
            --depth;
        } else if (c == ',' && depth == 0) break;
    }
    // The value goes in as raw text and need not be one valid value. Passing "a","note":"b" for
    // note creates a duplicate member, which the duplicate cases depend on.
    doc.replace(start, end - start, value);
    return doc;
}

std::string without(const std::string& member) {
    // Setting the value to 0 first gives the member a known text, so it can be removed without
    // measuring the old value.
    std::string doc = withMember(member, "0");
    // The leading comma is removed along with the member, which keeps the list valid. It also
    // means that the member must not be the first one in the record.
    const std::string key = ",\"" + member + "\":0";
    auto at = doc.find(key);
    if (at != std::string::npos) doc.erase(at, key.size());
    return doc;
}

struct MachineryCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique within the list.
    const char* name;
    std::string type;
    std::string input;
    // The whole outcome line, compared character by character: the encoded value on success, or
    // the kind, path and message of the error.
    std::string expected;
};

class RecordMachinery : public ::testing::TestWithParam<MachineryCase> {};

TEST_P(RecordMachinery, DecodesAndReencodes) {
    const MachineryCase& c = GetParam();
    // The input is printed on failure because many inputs are built by withMember() and cannot be
    // read directly from the table.
    EXPECT_EQ(run(c.type, c.input), c.expected) << c.input;
}

using test_support::corrupted;

// The cases fix which error wins when several apply. An undeclared member comes before broken
// declared ones, an unknown union tag before an undeclared member, and a length error before a
// pattern error. For tags, the two items are one accented letter written as a single code point
// and as e plus a combining accent; they count as a repeat although their bytes differ.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordMachinery,
    ::testing::Values(
        MachineryCase{"full_record_reencodes_in_table_order", "ProbeRecord", kFull,
             R"({"ok":true,"value":{"id":"a-1","version":"1","count":3,"blur":0.5,"enabled":true,)"
             R"("at":"2024-05-01T12:34:56.789Z","tags":["x","y"],"limits":{"a":1},"color":"dark-blue",)"
             R"("items":[{"name":"n","weight":2}],"extra":{"b":[1,null,"s"]},"note":"hi","parent":null}})"},
        MachineryCase{"undeclared_member_reported_before_broken_ones", "ProbeRecord",
             withMember("id", "\"\"").insert(1, R"("zz":1,)"), corrupted(R"(["zz"])", "Unexpected member zz.")},
        MachineryCase{"duplicate_member_last_wins", "ProbeRecord", withMember("note", R"("a","note":"b")"),
             run("ProbeRecord", withMember("note", "\"b\""))},
        MachineryCase{"duplicate_of_undeclared_member_is_checked", "ProbeRecord", withMember("note", R"("a","nope":"b")"),
             corrupted(R"(["nope"])", "Unexpected member nope.")},
        MachineryCase{"first_broken_member_in_table_order", "ProbeRecord",
             withMember("count", "-1").replace(kFull.find("a-1"), 3, "A 1"),
             corrupted(R"(["id"])", "id must match ^[a-z0-9-]+$.")},
        MachineryCase{"length_before_pattern", "ProbeRecord", withMember("id", "\"\""),
             corrupted(R"(["id"])", "id must have 1 to 16 characters.")},
        MachineryCase{"literal_mismatch", "ProbeRecord", withMember("version", "\"2\""),
             corrupted(R"(["version"])", "version must be 1.")},
        MachineryCase{"integer_bound_open_above", "ProbeRecord", withMember("count", "-1"),
             corrupted(R"(["count"])", "count must be 0 to 9223372036854775807.")},
        MachineryCase{"integer_with_fraction", "ProbeRecord", withMember("count", "3.5"),
             corrupted(R"(["count"])", "Parsed JSON number <3.5> does not fit in Int.")},
        MachineryCase{"integer_beyond_int64", "ProbeRecord", withMember("count", "9223372036854775808"),
             corrupted(R"(["count"])", "Parsed JSON number <9223372036854775808> does not fit in Int.")},
        MachineryCase{"integer_beyond_64_bits", "ProbeRecord", withMember("count", "123456789012345678901234567890"),
             corrupted(R"(["count"])", "Parsed JSON number <1.2345678901234568e+29> does not fit in Int.")},
        MachineryCase{"number_bounds_print_with_point_zero", "ProbeRecord", withMember("blur", "2.0000001"),
             corrupted(R"(["blur"])", "blur must be 0.5 to 2.0.")},
        MachineryCase{"date_time_without_time", "ProbeRecord", withMember("at", "\"2024-05-01\""),
             corrupted(R"(["at"])", "at must be an ISO 8601 date-time.")},
        MachineryCase{"items_over_bound", "ProbeRecord", withMember("tags", R"(["a","b","c","d","e"])"),
             corrupted(R"(["tags"])", "tags must have 0 to 4 items.")},
        MachineryCase{"items_repeat_canonically", "ProbeRecord", withMember("tags", "[\"\\u00e9\",\"e\\u0301\"]"),
             corrupted(R"(["tags"])", "tags must not repeat items.")},
        MachineryCase{"dictionary_key_pattern", "ProbeRecord", withMember("limits", R"({"a":1,"9x":2})"),
             corrupted(R"(["limits"])", "limits has the key 9x, which must match ^[a-zA-Z][a-zA-Z0-9_]{0,63}$.")},
        MachineryCase{"enum_unknown_value", "ProbeRecord", withMember("color", "\"green\""),
             corrupted(R"(["color"])", "Cannot initialize ProbeColor from invalid String value green")},
        MachineryCase{"nested_path_through_array", "ProbeRecord", withMember("items", R"([{"name":"n","weight":2},{"name":"","weight":1}])"),
             corrupted(R"(["items",1,"name"])", "name must have 1 to 8 characters.")},
        MachineryCase{"optional_absent_is_omitted", "ProbeRecord", without("note"),
             R"({"ok":true,"value":{"id":"a-1","version":"1","count":3,"blur":0.5,"enabled":true,)"
             R"("at":"2024-05-01T12:34:56.789Z","tags":["x","y"],"limits":{"a":1},"color":"dark-blue",)"
             R"("items":[{"name":"n","weight":2}],"extra":{"b":[1,null,"s"]},"parent":null}})"},
        MachineryCase{"optional_null_is_refused", "ProbeRecord", withMember("note", "null"),
             R"({"ok":false,"kind":"valueNotFound","path":["note"],"message":"Expected String value but found null instead."})"},
        MachineryCase{"nullable_absent_is_required", "ProbeRecord", without("parent"),
             R"({"ok":false,"kind":"keyNotFound","path":[],"message":"parent is required."})"},
        MachineryCase{"nullable_value_checked", "ProbeRecord", withMember("parent", "10"),
             corrupted(R"(["parent"])", "parent must be 1 to 9.")},
        MachineryCase{"optional_or_null_accepts_null", "ProbeRecord", withMember("hint", "null"), run("ProbeRecord", kFull)},
        MachineryCase{"required_absent", "ProbeRecord", without("enabled"),
             R"({"ok":false,"kind":"keyNotFound","path":[],"message":"No value associated with key \"enabled\"."})"},
        MachineryCase{"wrong_type", "ProbeRecord", withMember("enabled", "1"),
             R"({"ok":false,"kind":"typeMismatch","path":["enabled"],"message":"Expected to decode Bool but found a number instead."})"},
        MachineryCase{"not_an_object", "ProbeRecord", "[1]",
             R"({"ok":false,"kind":"typeMismatch","path":[],"message":"Expected to decode Dictionary but found an array instead."})"},
        MachineryCase{"text_union_tag_not_first", "ProbeFrame", R"({"socketId":"s","code":1000,"kind":"close"})",
             R"({"ok":true,"value":{"socketId":"s","kind":"close","code":1000}})"},
        MachineryCase{"text_union_unknown_tag_beats_undeclared_member", "ProbeFrame", R"({"kind":"opened","socketId":"s","x":1})",
             corrupted(R"(["kind"])", "Unknown ProbeFrame kind.")},
        MachineryCase{"text_union_variant_is_strict", "ProbeFrame", R"({"kind":"open","socketId":"s","code":1})",
             corrupted(R"(["code"])", "Unexpected member code.")},
        MachineryCase{"text_union_missing_tag", "ProbeFrame", R"({"socketId":"s"})",
             R"({"ok":false,"kind":"keyNotFound","path":[],"message":"No value associated with key \"kind\"."})"},
        MachineryCase{"text_union_tag_wrong_type", "ProbeFrame", R"({"socketId":"s","kind":1})",
             R"({"ok":false,"kind":"typeMismatch","path":["kind"],"message":"Expected to decode String but found a number instead."})"},
        MachineryCase{"bool_union_true", "ProbeResult", R"({"registered":true,"id":"a"})",
             R"({"ok":true,"value":{"id":"a","registered":true}})"},
        MachineryCase{"bool_union_false_needs_reason", "ProbeResult", R"({"id":"a","registered":false})",
             R"({"ok":false,"kind":"keyNotFound","path":[],"message":"No value associated with key \"reason\"."})"},
        MachineryCase{"bool_union_variant_is_strict", "ProbeResult", R"({"id":"a","registered":true,"reason":"red"})",
             corrupted(R"(["reason"])", "Unexpected member reason.")},
        MachineryCase{"union_inside_array_path", "ProbeBatch",
             R"({"frames":[{"kind":"open","socketId":"a"},{"kind":"close","socketId":"b","code":5000}],"path":["x"],"low":0,"high":1})",
             corrupted(R"(["frames",1,"code"])", "code must be 1000 to 4999.")},
        MachineryCase{"check_hook_rule_text", "ProbeBatch", R"({"frames":[],"path":["x",""],"low":0,"high":1})",
             corrupted(R"(["path"])", "path items must have 1 to 200 characters.")},
        MachineryCase{"cross_member_rule", "ProbeBatch", R"({"frames":[],"path":["x"],"low":2,"high":1})",
             corrupted(R"(["high"])", "high must not be below low.")},
        MachineryCase{"empty_record_reads_empty_object", "NativeEmpty", " {} ", R"({"ok":true,"value":{}})"},
        MachineryCase{"empty_record_refuses_members", "NativeEmpty", R"({"a":1})", corrupted(R"(["a"])", "Unexpected member a.")},
        MachineryCase{"empty_record_refuses_null", "NativeEmpty", "null",
             R"({"ok":false,"kind":"valueNotFound","path":[],"message":"Expected Dictionary value but found null instead."})"}),
    [](const ::testing::TestParamInfo<MachineryCase>& info) { return std::string(info.param.name); });

// Record equality compares the declared members of two decoded values and does not look at the
// text they were read from.
TEST(RecordMachineryEquality, FollowsTheTable) {
    auto a = json::decode<ProbeRecord>(kFull);
    // Rewrites note with the value it already has, so both records come from separate decodes of
    // equal content.
    auto b = json::decode<ProbeRecord>(withMember("note", "\"hi\""));
    EXPECT_EQ(a, b);
    // Texts compare by canonical equivalence.
    auto composed = json::decode<ProbeRecord>(withMember("note", "\"\\u00e9\""));
    // The same letter as two code points, e and a combining acute accent. A comparison of bytes
    // would call the two records different.
    auto decomposed = json::decode<ProbeRecord>(withMember("note", "\"e\\u0301\""));
    EXPECT_EQ(composed, decomposed);
    EXPECT_NE(a, composed);
    // Union values: same variant and equal members.
    auto open = json::decode<ProbeFrame>(R"({"kind":"open","socketId":"s"})");
    auto close = json::decode<ProbeFrame>(R"({"kind":"close","socketId":"s","code":1000})");
    // Both frames have the socket id "s", but they hold different alternatives, and that alone
    // makes them unequal.
    EXPECT_NE(open, close);
    // The order of members in the input is not part of the value.
    EXPECT_EQ(open, json::decode<ProbeFrame>(R"({"socketId":"s","kind":"open"})"));
}

TEST(RecordMachineryReencoding, RoundTripsEveryAcceptedValue) {
    auto a = json::decode<ProbeRecord>(kFull);
    // Compares values and not texts, since the encoded text may differ from the input, as with 3.0
    // and 3.
    EXPECT_EQ(json::decode<ProbeRecord>(json::encode(a)), a);
    ProbeRecord b = a;
    // Must stay within 1 to 9, or decoding the encoded record would be refused. Together with the
    // cleared note it covers what the full record does not: a parent with a value and an optional
    // member that is absent.
    b.parent = 4;
    // An empty note is left out of the text, and its absence must read back as empty.
    b.note.reset();
    EXPECT_EQ(json::decode<ProbeRecord>(json::encode(b)), b);
}

}  // namespace
}  // namespace qel
