// The rarer shapes the tables say: unions with their own unknown text, enumeration tags, presence-chosen
// unions, inlined members (records and unions), lenient records, rules per item, length units and
// reading orders, through the outcome lines the conformance tool prints.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "Support/OutcomeLines.h"
#include "platform/json/Outcome.h"
#include "platform/json/Record.h"

namespace qel {

// Declares small records and unions as member tables and checks how JSON is decoded into them and
// written back. Most of the types go through runVocabulary, which picks a decoder by type name and
// returns one line of text: the re-encoded JSON on success, or the kind, path and message of the
// failure. The parameter rows compare that whole line, so member order and dropped members show up
// as well as errors. VocabReply is encoded without decoding, and VocabIdentity is also read one
// member at a time by its name.
enum class ShapeKind { circle, square };
template <>
struct RawValues<ShapeKind> {
    // This name reaches the failure text: kind "oval" gives "Cannot initialize ShapeKind from
    // invalid String value oval".
    static constexpr std::string_view name = "ShapeKind";
    static constexpr auto entries =
        std::to_array<RawEntry<ShapeKind>>({{ShapeKind::circle, "circle"}, {ShapeKind::square, "square"}});
};

// Alternatives whose members have initializers are declared before their union, which can then be
// default-constructed.
struct VocabCircle {
    std::int64_t radius = 0;
    static constexpr auto members() {
        using namespace json::decl;
        // The literal has no field behind it: the tag is fixed by the alternative's type, so a
        // decoded value cannot hold a kind that disagrees with its shape.
        return table(literal("kind", ShapeKind::circle), field<&VocabCircle::radius>("radius", Int{1, 9}));
    }
};

// An enumeration tag: the enumeration's own failure for an unknown case.
struct VocabShape {
    using Circle = VocabCircle;
    struct Square {
        std::int64_t side = 0;
        static constexpr auto members() {
            using namespace json::decl;
            // Writing follows the table and not the input: {"side":2,"kind":"square"} comes back
            // as {"kind":"square","side":2}.
            return table(literal("kind", ShapeKind::square), field<&Square::side>("side"));
        }
    };
    std::variant<Circle, Square> value;
    // With no unknown text given here, a bad tag fails as a bad enumeration value, with the path
    // ["kind"] instead of the object's own path.
    static constexpr json::UnionInfo unionInfo() { return {"VocabShape", "kind"}; }
};

// A text tag with its own unknown text, read at the object.
struct VocabMode {
    struct Start {
        static constexpr auto members() {
            using namespace json::decl;
            // Both alternatives carry the same op, so mode alone tells them apart. The op literal
            // still has to be listed: the strict reading would otherwise refuse it as an
            // undeclared member, and it would be missing from the output.
            return table(literal("op", "share"), literal("mode", "start"));
        }
    };
    struct Stop {
        // Declared for Stop alone. Start's table has no such member, so its strict reading has no
        // place for a sourceId.
        std::optional<std::string> sourceId;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("op", "share"), literal("mode", "stop"), field<&Stop::sourceId>("sourceId"));
        }
    };
    std::variant<Start, Stop> value;
    static constexpr json::UnionInfo unionInfo() {
        // {tag} is replaced by the text that was read: mode "pause" gives "Unknown sharing mode
        // pause." with the path []. The choice is made before undeclared members are looked for,
        // so an extra "x" in the same object is not what gets reported.
        return json::UnionInfo{"VocabMode", "mode"}.unknown("Unknown sharing mode {tag}.");
    }
};

// Identity members standing flat in the parent, and a lenient record.
struct VocabIdentity {
    std::string requestId;
    std::int64_t generation = 0;
    static constexpr auto members() {
        using namespace json::decl;
        // The lower bound of 1 is stricter than the field's initializer: a default-constructed
        // identity has generation 0, a value that decoding refuses. The bounds hold in the same
        // way when the table is inlined into another record.
        return table(field<&VocabIdentity::requestId>("requestId", Text{1, 8}),
                     field<&VocabIdentity::generation>("generation", Int{1, json::kMaxInt}));
    }
};

struct VocabLenient {
    std::string id;
    // Undeclared members are skipped and not kept, so {"x":1,"id":"a"} is written back as
    // {"id":"a"}. Declared members stay required: without id the decoding fails with keyNotFound.
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&VocabLenient::id>("id"));
    }
};

// A union whose alternatives are records and a union, all inlined into the operation object.
struct VocabOpen {
    // A nested struct in C++ but no object in the JSON. A bad generation is therefore reported at
    // ["generation"], with no "identity" step in the path.
    VocabIdentity identity;
    bool persistent = false;
    static constexpr auto members() {
        using namespace json::decl;
        // The place of inlined() in the table is where the identity's members are written: op,
        // requestId, generation, persistent. Its keys also count as declared for the strict check,
        // while a stray "y" still fails.
        return table(literal("op", "open"), inlined<&VocabOpen::identity>(), field<&VocabOpen::persistent>("persistent"));
    }
};

// Two choices happen in turn: op selects Open or Share, and for Share the inlined VocabMode then
// selects by mode from the same flat object.
struct VocabOperation {
    using Open = VocabOpen;
    struct Share {
        VocabMode mode;
        static constexpr auto members() {
            using namespace json::decl;
            // Share lists no op of its own. The text "share" stands in the tables of VocabMode's
            // alternatives, and the inlining brings it here, so dropping that literal there would
            // cut the tie between op "share" and this alternative.
            return table(inlined<&Share::mode>());
        }
    };
    std::variant<Open, Share> value;
    static constexpr json::UnionInfo unionInfo() {
        // Covers a bad op, as in "Unknown operation close." A good op with a bad mode gets past
        // this union and fails with the inner one's text, as in "Unknown sharing mode go."
        return json::UnionInfo{"VocabOperation", "op"}.unknown("Unknown operation {tag}.");
    }
};

// Chosen by presence: a "ref" member (null included) makes a reference.
struct VocabLocator {
    struct Ref {
        std::string ref;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Ref::ref>("ref"));
        }
    };
    struct Described {
        std::optional<std::string> role;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Described::role>("role"));
        }
    };
    std::variant<Described, Ref> value;
    // Here "ref" is no tag with a set of values; its being there selects Ref, and its value is
    // then read as a plain field. So {"ref":null} does not fall back to Described but fails with
    // valueNotFound at ["ref"], and {"ref":"a","role":"b"} fails on role, which Ref does not
    // declare. An object without ref is read as Described.
    static constexpr json::UnionInfo unionInfo() { return json::UnionInfo{"VocabLocator", "ref"}.byPresence(); }
};

// Rules per item, length units and a reading order of its own.
struct VocabRules {
    // The item count is checked before the items: ["A","b","c","d"] fails for having four items,
    // not for the capital A. An item that breaks the text rule is reported at ["ids"], without its
    // index.
    std::vector<std::string> ids;
    // The rule's own message replaces the generated one: "abcde" is five characters where four are
    // allowed, and the answer is just "Invalid ref."
    std::vector<std::string> refs;
    // A rule failure and a type failure have different paths: [1,10] fails at ["codes"], while
    // [1,"x"] fails at ["codes",1] because the second item is not an integer at all.
    std::vector<std::int64_t> codes;
    // Counted in UTF-16 units, at most 3: an emoji takes two, so "😀a" is 3 and fits, while "a😀a"
    // is 4 and fails.
    std::string title;
    // Counted in graphemes, at most 2: "e" with a combining accent, twice over, is four scalars
    // but two graphemes and fits; "abc" is three and fails.
    std::string origin;
    // Counted in UTF-8 bytes, at most 3: "éé" is two characters but 4 bytes and fails, though the
    // message still says "characters".
    std::string blob;
    static constexpr auto members() {
        using namespace json::decl;
        using R = VocabRules;
        // readingOrder decides which failure is met first, not how the record is written: blob is
        // read first, then codes, then the rest in table order, while the output still begins with
        // ids.
        return table(field<&R::ids>("ids", Each{Text{1, 3, "^[a-z]+$"}, Items{0, 3}}),
                     field<&R::refs>("refs", Each{Text{1, 4}, Items{}, "Invalid ref."}),
                     field<&R::codes>("codes", Each{Int{0, 9}}),
                     field<&R::title>("title", Text{0, 3, {}, Unit::utf16}),
                     field<&R::origin>("origin", Text{0, 2, {}, Unit::graphemes}),
                     field<&R::blob>("blob", Text{0, 3, {}, Unit::bytes}),
                     readingOrder("blob", "codes"));
    }
};

// An inlined identity and an inlined boolean union, written only.
struct VocabReply {
    struct Outcome {
        struct Ok {
            std::int64_t value = 0;
            static constexpr auto members() {
                using namespace json::decl;
                // The tag is a JSON boolean, so it is written as a bare true and not as the text
                // "true".
                return table(literal("ok", true), field<&Ok::value>("value"));
            }
        };
        struct Failed {
            std::string error;
            static constexpr auto members() {
                using namespace json::decl;
                return table(literal("ok", false), field<&Failed::error>("error"));
            }
        };
        std::variant<Ok, Failed> value;
        static constexpr json::UnionInfo unionInfo() { return {"Outcome", "ok"}; }
    };
    VocabIdentity identity;
    Outcome outcome;
    static constexpr auto members() {
        using namespace json::decl;
        // Neither member adds a key of its own: the identity's members come first, then ok and the
        // members of whichever alternative is held, all in one object.
        return table(inlined<&VocabReply::identity>(), inlined<&VocabReply::outcome>());
    }
};

namespace {

// The map is built on the first call and kept. A type has to be listed in it before a row can name
// it: at() throws std::out_of_range for an unknown name, which fails the test instead of passing
// over the row.
std::string runVocabulary(const std::string& type, const std::string& json) {
    static const std::map<std::string, std::function<std::string(std::string_view)>> types{
        {"VocabShape", json::decodeOutcome<VocabShape>},         {"VocabMode", json::decodeOutcome<VocabMode>},
        {"VocabOperation", json::decodeOutcome<VocabOperation>}, {"VocabLocator", json::decodeOutcome<VocabLocator>},
        {"VocabLenient", json::decodeOutcome<VocabLenient>},     {"VocabRules", json::decodeOutcome<VocabRules>},
    };
    return types.at(type)(json);
}

using test_support::corrupted;
using test_support::ok;

struct VocabularyCase {
    // Becomes the test's suffix through the lambda at the end of the suite, so it must be unique
    // among the rows and hold just letters, digits and underscores, as GoogleTest asks.
    const char* name;
    std::string type;
    std::string input;
    // The complete outcome line, compared character by character, so spacing and member order
    // matter.
    std::string expected;
};

class RecordVocabulary : public ::testing::TestWithParam<VocabularyCase> {};

TEST_P(RecordVocabulary, DecodesAndReencodes) {
    const VocabularyCase& c = GetParam();
    EXPECT_EQ(runVocabulary(c.type, c.input), c.expected) << c.input;
}

// Serves as input and, wrapped in ok(), as the expected output. It must therefore stay in table
// order and without blanks, or the re-encoded text would differ from it.
const std::string kRules = R"({"ids":["a"],"refs":["r"],"codes":[1],"title":"ab","origin":"e","blob":"abc"})";

// No member of VocabRules is optional, so rows that probe one rule fill the others with empty
// lists and texts, which pass. The reading-order rows instead break several rules at once and
// expect just the failure met first: with ids "A", codes 10 and blob "abcd", the answer is about
// blob.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordVocabulary,
    ::testing::Values(
        VocabularyCase{"enum_tag_chooses", "VocabShape", R"({"side":2,"kind":"square"})", ok(R"({"kind":"square","side":2})")},
        VocabularyCase{"enum_tag_unknown_case_fails_as_the_enumeration", "VocabShape", R"({"kind":"oval"})",
             corrupted(R"(["kind"])", "Cannot initialize ShapeKind from invalid String value oval")},
        VocabularyCase{"enum_tag_variant_is_strict", "VocabShape", R"({"kind":"circle","radius":1,"side":2})",
             corrupted(R"(["side"])", "Unexpected member side.")},
        VocabularyCase{"enum_tag_wrong_type", "VocabShape", R"({"kind":1})",
             R"({"ok":false,"kind":"typeMismatch","path":["kind"],"message":"Expected to decode String but found a number instead."})"},
        VocabularyCase{"own_unknown_text_at_the_object_with_the_tag", "VocabMode", R"({"op":"share","mode":"pause","x":1})",
             corrupted("[]", "Unknown sharing mode pause.")},
        VocabularyCase{"own_unknown_text_variant_is_strict", "VocabMode", R"({"op":"share","mode":"start","x":1})",
             corrupted(R"(["x"])", "Unexpected member x.")},
        VocabularyCase{"inlined_record_members_join_the_key_set", "VocabOperation",
             R"({"op":"open","requestId":"r","generation":2,"persistent":true})",
             ok(R"({"op":"open","requestId":"r","generation":2,"persistent":true})")},
        VocabularyCase{"inlined_record_rules_hold", "VocabOperation", R"({"op":"open","requestId":"r","generation":0,"persistent":true})",
             corrupted(R"(["generation"])", "generation must be 1 to 9223372036854775807.")},
        VocabularyCase{"inlined_record_members_required", "VocabOperation", R"({"op":"open","generation":1,"persistent":true})",
             R"({"ok":false,"kind":"keyNotFound","path":[],"message":"No value associated with key \"requestId\"."})"},
        VocabularyCase{"inlined_record_strict", "VocabOperation", R"({"op":"open","requestId":"r","generation":1,"persistent":true,"y":0})",
             corrupted(R"(["y"])", "Unexpected member y.")},
        VocabularyCase{"inlined_union_carries_its_alternatives_tag", "VocabOperation", R"({"op":"share","mode":"stop","sourceId":"s"})",
             ok(R"({"op":"share","mode":"stop","sourceId":"s"})")},
        VocabularyCase{"inlined_union_reads_its_own_choice", "VocabOperation", R"({"op":"share","mode":"go"})",
             corrupted("[]", "Unknown sharing mode go.")},
        VocabularyCase{"outer_unknown_text", "VocabOperation", R"({"op":"close"})", corrupted("[]", "Unknown operation close.")},
        VocabularyCase{"presence_member_chooses", "VocabLocator", R"({"ref":"a"})", ok(R"({"ref":"a"})")},
        VocabularyCase{"presence_null_still_chooses", "VocabLocator", R"({"ref":null})",
             R"({"ok":false,"kind":"valueNotFound","path":["ref"],"message":"Expected String value but found null instead."})"},
        VocabularyCase{"presence_reference_stands_alone", "VocabLocator", R"({"ref":"a","role":"b"})",
             corrupted(R"(["role"])", "Unexpected member role.")},
        VocabularyCase{"presence_absent_takes_the_other", "VocabLocator", R"({"role":"b"})", ok(R"({"role":"b"})")},
        VocabularyCase{"lenient_ignores_undeclared", "VocabLenient", R"({"x":1,"id":"a"})", ok(R"({"id":"a"})")},
        VocabularyCase{"lenient_still_requires", "VocabLenient", R"({"x":1})",
             R"({"ok":false,"kind":"keyNotFound","path":[],"message":"No value associated with key \"id\"."})"},
        VocabularyCase{"rules_hold", "VocabRules", kRules, ok(kRules)},
        VocabularyCase{"each_item_rule", "VocabRules", R"({"ids":["a","B"],"refs":[],"codes":[],"title":"","origin":"","blob":""})",
             corrupted(R"(["ids"])", "ids must match ^[a-z]+$.")},
        VocabularyCase{"each_bounds_before_items", "VocabRules", R"({"ids":["A","b","c","d"],"refs":[],"codes":[],"title":"","origin":"","blob":""})",
             corrupted(R"(["ids"])", "ids must have 0 to 3 items.")},
        VocabularyCase{"each_own_message", "VocabRules", R"({"ids":[],"refs":["abcde"],"codes":[],"title":"","origin":"","blob":""})",
             corrupted(R"(["refs"])", "Invalid ref.")},
        VocabularyCase{"each_integer_rule", "VocabRules", R"({"ids":[],"refs":[],"codes":[1,10],"title":"","origin":"","blob":""})",
             corrupted(R"(["codes"])", "codes must be 0 to 9.")},
        VocabularyCase{"each_item_type_at_the_item", "VocabRules", R"({"ids":[],"refs":[],"codes":[1,"x"],"title":"","origin":"","blob":""})",
             R"({"ok":false,"kind":"typeMismatch","path":["codes",1],"message":"Expected to decode Int but found a string instead."})"},
        // One emoji outside the basic plane: one scalar, two UTF-16 units.
        VocabularyCase{"utf16_units", "VocabRules", R"({"ids":[],"refs":[],"codes":[],"title":"a😀a","origin":"","blob":""})",
             corrupted(R"(["title"])", "title must have 0 to 3 characters.")},
        VocabularyCase{"utf16_units_fit", "VocabRules", R"({"ids":[],"refs":[],"codes":[],"title":"😀a","origin":"","blob":""})",
             ok(R"({"ids":[],"refs":[],"codes":[],"title":"😀a","origin":"","blob":""})")},
        // e and a combining accent twice: two graphemes of four scalars.
        VocabularyCase{"graphemes", "VocabRules", "{\"ids\":[],\"refs\":[],\"codes\":[],\"title\":\"\",\"origin\":\"e\\u0301e\\u0301\",\"blob\":\"\"}",
             ok("{\"ids\":[],\"refs\":[],\"codes\":[],\"title\":\"\",\"origin\":\"e\xcc\x81" "e\xcc\x81\",\"blob\":\"\"}")},
        VocabularyCase{"graphemes_over", "VocabRules", R"({"ids":[],"refs":[],"codes":[],"title":"","origin":"abc","blob":""})",
             corrupted(R"(["origin"])", "origin must have 0 to 2 characters.")},
        VocabularyCase{"bytes", "VocabRules", R"({"ids":[],"refs":[],"codes":[],"title":"","origin":"","blob":"éé"})",
             corrupted(R"(["blob"])", "blob must have 0 to 3 characters.")},
        // The reading order puts blob and codes first: their failures come before the ids'.
        VocabularyCase{"reading_order_first", "VocabRules", R"({"ids":["A"],"refs":[],"codes":[10],"title":"","origin":"","blob":"abcd"})",
             corrupted(R"(["blob"])", "blob must have 0 to 3 characters.")},
        VocabularyCase{"reading_order_second", "VocabRules", R"({"ids":["A"],"refs":[],"codes":[10],"title":"","origin":"","blob":""})",
             corrupted(R"(["codes"])", "codes must be 0 to 9.")},
        VocabularyCase{"reading_order_rest_in_table_order", "VocabRules", R"({"ids":["A"],"refs":["abcde"],"codes":[],"title":"","origin":"","blob":""})",
             corrupted(R"(["ids"])", "ids must match ^[a-z]+$.")}),
    [](const ::testing::TestParamInfo<VocabularyCase>& info) { return std::string(info.param.name); });

TEST(RecordVocabularyWriting, InlinedUnionStandsInTheParent) {
    // This local hides the imported ok() helper for the rest of the test.
    VocabReply ok{{"r", 2}, {VocabReply::Outcome::Ok{7}}};
    VocabReply failed{{"r", 2}, {VocabReply::Outcome::Failed{"no"}}};
    EXPECT_EQ(json::encode(ok), R"({"requestId":"r","generation":2,"ok":true,"value":7})");
    EXPECT_EQ(json::encode(failed), R"({"requestId":"r","generation":2,"ok":false,"error":"no"})");
    // Both replies have the same identity and differ in the outcome alone, so the comparison has
    // to reach into the variant to tell them apart.
    EXPECT_NE(ok, failed);
    // The extra parentheses are needed: the preprocessor would otherwise split the braced value at
    // its commas into several macro arguments.
    EXPECT_EQ(ok, (VocabReply{{"r", 2}, {VocabReply::Outcome::Ok{7}}}));
}

TEST(RecordVocabularyReading, NameKnownOnlyAtRunTimeMustBeInTheTable) {
    json::Parser parser;
    const json::Value v = parser.parse(R"({"requestId":"r","generation":3})");
    const json::Path path;
    // The strict view gets its allowed keys from the same table that readMember looks names up in.
    const json::Keyed c = json::Keyed::strict(v, path, json::keysOf<VocabIdentity>());
    VocabIdentity out;
    // Fills the named member and no other; requestId is in the document but is not read into out
    // here.
    json::readMember(c, out, "generation");  // checked when built
    EXPECT_EQ(out.generation, 3);
    // Held in a variable, the name cannot be checked at build time. The lookup then fails at run
    // time with std::logic_error, which marks a wrong name in the code and not bad input.
    const std::string_view misspelt = "generaton";
    EXPECT_THROW(json::readMember(c, out, misspelt), std::logic_error);
}

}  // namespace
}  // namespace qel
