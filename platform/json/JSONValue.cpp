/*
 * Converts between the reader's views and an owned tree, and compares trees. Decoding recurses
 * through a document and copies its strings, so the tree does not depend on the parser's buffers;
 * encoding visits the variant and streams into a writer. A document is made from a tree by joining
 * the two halves: encode to text, then parse that text.
 */
#include "platform/json/JSONValue.h"

#include "platform/json/Keyed.h"

namespace qel {

// Matches the extern template declaration in the header, so including files link to this
// instantiation.
template struct json::Codec<JSONValue>;

JSONValue JSONValue::decodeJson(json::Value v, const json::Path& path) {
    switch (v.type()) {
    case json::Type::null: return JSONValue(nullptr);
    case json::Type::boolean: return JSONValue(v.getBool());
    case json::Type::int64:
    case json::Type::uint64:
    // The three number kinds meet in a double, so integers beyond 2^53 can be rounded:
    // 9007199254740993 becomes 9007199254740992.
    case json::Type::number: return JSONValue(v.getDouble());
    case json::Type::string: return JSONValue(std::string(v.getString()));
    case json::Type::array: {
        Array items;
        items.reserve(v.count());
        std::int64_t i = 0;
        for (json::Value e : v.elements()) {
            json::Path at(path, i++);
            items.push_back(decodeJson(e, at));
        }
        return JSONValue(std::move(items));
    }
    case json::Type::object: {
        Object members;
        for (const json::Member m : v.members()) {
            json::Path at(path, m.key);
            // A repeated name overwrites the earlier value, as in Value::find: {"a":1,"a":2} keeps
            // 2. The earlier one is still decoded first.
            members.insert_or_assign(std::string(m.key), decodeJson(m.value, at));
        }
        return JSONValue(std::move(members));
    }
    }
    json::failTypeMismatch(path, "JSONValue", v);
}

void JSONValue::encodeJson(json::Writer& w) const {
    std::visit(
        [&](const auto& x) {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, bool>) {
                w.boolean(x);
            } else if constexpr (std::is_same_v<X, double>) {
                w.number(x);
            } else if constexpr (std::is_same_v<X, std::string>) {
                w.string(x);
            } else if constexpr (std::is_same_v<X, Array>) {
                w.beginArray();
                for (const auto& e : x) e.encodeJson(w);
                w.endArray();
            } else if constexpr (std::is_same_v<X, Object>) {
                w.beginObject();
                // Map order, so names come out sorted by bytes and not in source order.
                for (const auto& [k, e] : x) {
                    w.key(k);
                    e.encodeJson(w);
                }
                w.endObject();
            } else {
                w.null();
            }
        },
        value);
}

std::optional<JSONValue> JSONValue::fromFoundation(json::Value object) {
    // A find() that missed yields such a value; there is nothing to decode.
    if (!object.valid()) return std::nullopt;
    json::Path root;
    return decodeJson(object, root);
}

json::Document JSONValue::foundationObject() const {
    // Going through text means a NaN or infinity in the tree throws from the writer.
    return json::Document::parse(json::encode(*this));
}

bool operator==(const JSONValue& a, const JSONValue& b) {
    if (a.value.index() != b.value.index()) return false;
    return std::visit(
        [&](const auto& x) -> bool {
            using X = std::decay_t<decltype(x)>;
            // The index check above guarantees that this get cannot throw.
            const X& y = std::get<X>(b.value);
            if constexpr (std::is_same_v<X, JSONValue::Null>) {
                return true;
            } else if constexpr (std::is_same_v<X, JSONValue::Object>) {
                // With equal sizes, one end test below bounds both iterators.
                if (x.size() != y.size()) return false;
                for (auto ix = x.begin(), iy = y.begin(); ix != x.end(); ++ix, ++iy) {
                    if (!json::equalText(ix->first, iy->first) || !(ix->second == iy->second)) return false;
                }
                return true;
            } else {
                return json::equalValue(x, y);
            }
        },
        a.value);
}

}  // namespace qel
