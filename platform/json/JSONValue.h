#pragma once
// Any JSON value as a tree. Every number is a double; objects are maps (one value per name, no member
// order). The platform's generic object model is, here, the reader's own document: "from a platform
// object" takes a reader value (any kind at the top, scalars included) and `foundationObject` gives a
// document that holds the value.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/json/Json.h"
#include "platform/json/Record.h"
#include "platform/json/Writer.h"

namespace qel {

struct JSONValue {
    using Array = std::vector<JSONValue>;
    using Object = std::map<std::string, JSONValue>;
    using Null = std::nullptr_t;

    // Cases in the system's order: bool, number, string, array, object, null.
    std::variant<bool, double, std::string, Array, Object, Null> value = nullptr;

    JSONValue() = default;
    JSONValue(bool b) : value(b) {}
    JSONValue(double d) : value(d) {}
    JSONValue(std::string s) : value(std::move(s)) {}
    JSONValue(const char* s) : value(std::string(s)) {}
    JSONValue(Array a) : value(std::move(a)) {}
    JSONValue(Object o) : value(std::move(o)) {}
    JSONValue(Null) : value(nullptr) {}

    bool isNull() const { return std::holds_alternative<Null>(value); }

    // By hand: any JSON value, not a record with members a table could name.
    static JSONValue decodeJson(json::Value v, const json::Path& path);
    void encodeJson(json::Writer& w) const;

    // From a reader value; never fails for a value the reader produced.
    static std::optional<JSONValue> fromFoundation(json::Value object);
    // The value as a reader document.
    json::Document foundationObject() const;

    // The JSON form of any encodable value: written with a default writer, read back. Passes on the
    // writer's error (a non-finite number) or the reader's.
    template <class T>
    static JSONValue encoding(const T& encodable) {
        return json::decode<JSONValue>(json::encode(encodable));
    }

    friend bool operator==(const JSONValue& a, const JSONValue& b);
};
extern template struct json::Codec<JSONValue>;

}  // namespace qel
