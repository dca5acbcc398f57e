/*
 * Keeps typed preference values in a map and mirrors them to a JSON file. The typed readers in
 * PreferencesStore all rest on the virtual value(), so a store supplies only lookup, set and
 * remove. JsonFilePreferences answers reads from its MemoryPreferences, filled once in the
 * constructor through fromJson(); set() and remove() change that map first and then rewrite the
 * whole file through toJson(). Nothing here locks, so calls from several threads need ordering by
 * the caller.
 */
#include "platform/defaults/Preferences.h"

#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/files/Files.h"
#include "platform/json/Json.h"
#include "platform/json/Writer.h"

namespace qel::defaults {

std::optional<double> PreferenceValue::number() const {
    if (auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&value)) return *d;
    return std::nullopt;
}

bool operator==(const PreferenceValue& a, const PreferenceValue& b) {
    const auto x = a.number();
    const auto y = b.number();
    // When either side is a number, both must be: 1 equals 1.0, but 1 does not equal true. Lists
    // come back to this operator for their elements, so [1] equals [1.0].
    if (x || y) return x && y && *x == *y;
    return a.value == b.value;
}

std::optional<std::string> PreferencesStore::text(std::string_view key) const {
    auto v = value(key);
    if (!v || !v->text()) return std::nullopt;
    // Copied out, because text() points into the local v.
    return *v->text();
}

std::optional<double> PreferencesStore::number(std::string_view key) const {
    auto v = value(key);
    if (!v) return std::nullopt;
    return v->number();
}

std::optional<bool> PreferencesStore::boolean(std::string_view key) const {
    auto v = value(key);
    if (!v) return std::nullopt;
    if (auto* b = std::get_if<bool>(&v->value)) return *b;
    return std::nullopt;
}

std::optional<bool> PreferencesStore::truthValue(std::string_view key) const {
    if (auto b = boolean(key)) return b;
    // A stored -0.5 or 2 reads as true and 0 as false; a text such as "1" still reads as missing.
    if (auto n = number(key)) return *n != 0;
    return std::nullopt;
}

std::optional<PreferenceValue::List> PreferencesStore::list(std::string_view key) const {
    auto v = value(key);
    if (!v || !v->list()) return std::nullopt;
    return *v->list();
}

std::optional<std::vector<std::string>> PreferencesStore::texts(std::string_view key) const {
    auto l = list(key);
    if (!l) return std::nullopt;
    // An empty list gives an empty vector, which is not the same answer as nothing.
    std::vector<std::string> out;
    for (const PreferenceValue& e : *l) {
        if (!e.text()) return std::nullopt;
        out.push_back(*e.text());
    }
    return out;
}

std::optional<PreferenceValue> MemoryPreferences::value(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void MemoryPreferences::set(std::string_view key, PreferenceValue value) { values_.insert_or_assign(std::string(key), std::move(value)); }

void MemoryPreferences::remove(std::string_view key) {
    auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
}

namespace {

// GCC 12 with the sanitizers at -O2 sees the variant's inactive members through the optional's move
// and warns about them; they are never read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
std::optional<PreferenceValue> fromJson(json::Value v) {
    switch (v.type()) {
    case json::Type::boolean: return PreferenceValue(v.getBool());
    case json::Type::int64: return PreferenceValue(v.getInt64());
    // The variant has no unsigned alternative, so these become doubles, and whole numbers above
    // 2^53 may be rounded.
    case json::Type::uint64:
    case json::Type::number: return PreferenceValue(v.getDouble());
    case json::Type::string: return PreferenceValue(std::string(v.getString()));
    case json::Type::array: {
        PreferenceValue::List list;
        for (json::Value e : v.elements()) {
            auto item = fromJson(e);
            if (!item) return std::nullopt;  // a list holding something else is not a value of ours
            list.push_back(std::move(*item));
        }
        return PreferenceValue(std::move(list));
    }
    default: return std::nullopt;
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void toJson(const PreferenceValue& v, json::Writer& w) {
    std::visit(
        [&](const auto& x) {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, bool>) {
                w.boolean(x);
            } else if constexpr (std::is_same_v<X, std::int64_t>) {
                w.int64(x);
            } else if constexpr (std::is_same_v<X, double>) {
                // JSON holds no NaN or infinity: such a number is kept as null, which reads as missing.
                if (std::isfinite(x)) {
                    w.number(x);
                } else {
                    // Inside a list this null costs the whole list at the next load, since
                    // fromJson() turns down a list with a null element.
                    w.null();
                }
            } else if constexpr (std::is_same_v<X, std::string>) {
                w.string(x);
            } else {
                // Only List is left for this branch; its elements go through toJson() again, so
                // lists may nest.
                w.beginArray();
                for (const PreferenceValue& e : x) toJson(e, w);
                w.endArray();
            }
        },
        v.value);
}

}  // namespace

JsonFilePreferences::JsonFilePreferences(std::string path) : path_(std::move(path)) {
    std::ifstream in(path_, std::ios::binary);
    // With no file yet the store starts empty, and none is created until the first set() or
    // remove().
    if (!in) return;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        json::Document doc = json::Document::parse(bytes);
        if (doc.root().type() != json::Type::object) return;
        for (const json::Member m : doc.root().members()) {
            // Fills memory_ directly, as the public set() would rewrite the file for each member.
            // Members that fromJson() refuses are left out, and so vanish from the file at the
            // next successful write.
            if (auto v = fromJson(m.value)) memory_.set(m.key, std::move(*v));
        }
    } catch (const json::DecodingError&) {
        // A damaged file starts over empty.
    }
}

std::optional<PreferenceValue> JsonFilePreferences::value(std::string_view key) const { return memory_.value(key); }

void JsonFilePreferences::set(std::string_view key, PreferenceValue value) {
    // Changed before writing, so the value is readable even if the write fails; the next
    // successful write carries it too.
    memory_.set(key, std::move(value));
    write();
}

void JsonFilePreferences::remove(std::string_view key) {
    memory_.remove(key);
    // Runs even when the key was absent, so lastError_ is renewed as well.
    write();
}

void JsonFilePreferences::write() {
    json::Writer w;
    w.beginObject();
    // The map iterates in key order, so the member order does not depend on the order of the set()
    // calls.
    for (const auto& [key, value] : memory_.all()) {
        w.key(key);
        toJson(value, w);
    }
    w.endObject();
    const files::Status status = files::atomicWrite(path_, w.take(), 0600);
    // A status that holds something is a failure; success clears an earlier error text.
    lastError_ = status ? status->text() : std::string();
}

}  // namespace qel::defaults
