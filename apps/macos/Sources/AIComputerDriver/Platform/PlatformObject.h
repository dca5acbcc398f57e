#pragma once
// The loosely typed values the window server hands out (window-list entries, Space descriptions,
// captured images): null, booleans, numbers, texts, arrays, dictionaries and images. Readers test the
// type of every value they take, so a value of the wrong shape reads as absent, never as a crash.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qel::driver {

// Pixels in rows from the top, 4 bytes each: red, green, blue, alpha, premultiplied.
struct Image {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint8_t> rgba;
};

struct PlatformObject;
using PlatformObjectPtr = std::shared_ptr<const PlatformObject>;

struct PlatformNumber {
    bool integral = true;
    std::int64_t integer = 0;  // when integral
    double real = 0;           // when not integral

    double asDouble() const { return integral ? static_cast<double>(integer) : real; }
};

struct PlatformObject {
    using Array = std::vector<PlatformObjectPtr>;
    using Dictionary = std::map<std::string, PlatformObjectPtr>;

    std::variant<std::monostate, bool, PlatformNumber, std::string, Array, Dictionary, std::shared_ptr<const Image>>
        value;

    static PlatformObjectPtr integer(std::int64_t v) { return make(PlatformNumber{true, v, 0}); }
    static PlatformObjectPtr real(double v) { return make(PlatformNumber{false, 0, v}); }
    static PlatformObjectPtr boolean(bool v) { return make(v); }
    static PlatformObjectPtr text(std::string v) { return make(std::move(v)); }
    static PlatformObjectPtr array(Array v) { return make(std::move(v)); }
    static PlatformObjectPtr dictionary(Dictionary v) { return make(std::move(v)); }
    static PlatformObjectPtr image(std::shared_ptr<const Image> v) { return make(std::move(v)); }

    const Array* asArray() const { return std::get_if<Array>(&value); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&value); }
    const PlatformNumber* asNumber() const { return std::get_if<PlatformNumber>(&value); }
    const std::shared_ptr<const Image>* asImage() const { return std::get_if<std::shared_ptr<const Image>>(&value); }
    // A member of a dictionary; nothing for another type or a missing key.
    const PlatformObject* member(const std::string& key) const {
        const auto* dict = asDictionary();
        if (!dict) return nullptr;
        auto it = dict->find(key);
        return it == dict->end() ? nullptr : it->second.get();
    }

private:
    template <class T>
    static PlatformObjectPtr make(T v) {
        auto object = std::make_shared<PlatformObject>();
        object->value = std::move(v);
        return object;
    }
};

// A number as a whole value: its integer, or a real that holds one exactly (guarded conversion).
std::optional<std::int64_t> wholeNumber(const PlatformObject* object);

}  // namespace qel::driver
