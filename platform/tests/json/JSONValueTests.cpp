/*
 * Checks that a JSON value of any kind survives decoding, comparison, encoding and conversion to
 * and from a reader document. Most expectations decode a second text and compare values, so the
 * equality rules tested here also carry the other tests. A small record supplies the case of
 * turning a typed object into a generic value.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/json/JSONValue.h"
#include "platform/json/Outcome.h"

namespace qel {

struct ProbeEncodable {
    std::string url;
    double ratio = 0;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ProbeEncodable::url>("url"), field<&ProbeEncodable::ratio>("ratio"));
    }
};

namespace {

TEST(JSONValue, DecodesEveryKindInTheSystemsOrder) {
    EXPECT_EQ(json::decode<JSONValue>("1"), JSONValue(1.0));
    EXPECT_EQ(json::decode<JSONValue>("true"), JSONValue(true));
    EXPECT_EQ(json::decode<JSONValue>("null"), JSONValue(nullptr));
    EXPECT_EQ(json::decode<JSONValue>(R"({"a":[1,null]})"),
              JSONValue(JSONValue::Object{{"a", JSONValue(JSONValue::Array{JSONValue(1.0), JSONValue(nullptr)})}}));
    // Integers beyond 2^53 become doubles.
    EXPECT_EQ(json::decode<JSONValue>("9007199254740993"), JSONValue(9007199254740992.0));
}

TEST(JSONValue, EqualityIsByCaseAndPayload) {
    // Whole and fractional spellings give the same number, so 1 and 1.0 are equal.
    EXPECT_EQ(JSONValue(1.0), json::decode<JSONValue>("1.0"));
    EXPECT_NE(JSONValue(true), JSONValue(1.0));
    EXPECT_NE(JSONValue(nullptr), JSONValue(false));
    EXPECT_NE(JSONValue(JSONValue::Array{}), JSONValue(JSONValue::Object{}));
    EXPECT_NE(json::decode<JSONValue>("[1,2]"), json::decode<JSONValue>("[2,1]"));
    // Member order does not affect equality, while the order of array items does.
    EXPECT_EQ(json::decode<JSONValue>(R"({"a":1,"b":2})"), json::decode<JSONValue>(R"({"b":2,"a":1.0})"));
}

TEST(JSONValue, EncodesAsTheSameKind) {
    // Members come out as a before b although the input has b first, a whole double loses its
    // fraction, and the slash is not escaped.
    EXPECT_EQ(json::encode(json::decode<JSONValue>(R"({"b":[true,1.5,"x/y",null],"a":1000000.0})")),
              R"({"a":1000000,"b":[true,1.5,"x/y",null]})");
}

TEST(JSONValue, FromReaderValueAndBack) {
    json::Document doc = json::Document::parse(R"("text")");
    EXPECT_EQ(JSONValue::fromFoundation(doc.root()), JSONValue("text"));
    // A default-constructed reader value gives no result, which differs from a JSON null.
    EXPECT_FALSE(JSONValue::fromFoundation(json::Value()));
    JSONValue v = json::decode<JSONValue>(R"({"a":[0,1,false]})");
    json::Document back = v.foundationObject();
    EXPECT_EQ(JSONValue::fromFoundation(back.root()), v);
}

TEST(JSONValue, FromEncodableRecord) {
    EXPECT_EQ(JSONValue::encoding(ProbeEncodable{"https://a/b", 0.25}),
              json::decode<JSONValue>(R"({"url":"https://a/b","ratio":0.25})"));
    // JSON has no spelling for NaN, so the conversion throws.
    EXPECT_THROW(JSONValue::encoding(ProbeEncodable{"x", NAN}), json::EncodingError);
}

}  // namespace
}  // namespace qel
