#pragma once
// A key-value preferences store (the user-defaults store of the desktop): truth values, integers,
// numbers, texts and lists of these. Reads never fail: a missing key, or a value of another kind than
// the one asked for, reads as missing (no conversions between kinds), except `truthValue`, which also
// reads a stored number as true when it is not 0, for the settings that were once stored as numbers.
// Two forms: in memory (tests and previews) and a JSON file that is rewritten atomically on each change.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qel::defaults {

struct PreferenceValue {
    using List = std::vector<PreferenceValue>;
    std::variant<bool, std::int64_t, double, std::string, List> value;

    PreferenceValue() = default;
    PreferenceValue(bool b) : value(b) {}
    PreferenceValue(std::int64_t i) : value(i) {}
    PreferenceValue(double d) : value(d) {}
    PreferenceValue(std::string s) : value(std::move(s)) {}
    PreferenceValue(const char* s) : value(std::string(s)) {}
    PreferenceValue(List l) : value(std::move(l)) {}

    // A number: an integer or a double (a truth value is not a number).
    std::optional<double> number() const;
    const std::string* text() const { return std::get_if<std::string>(&value); }
    const List* list() const { return std::get_if<List>(&value); }
    // Numbers compare by value, integer or not: a file keeps 1.0 as 1, which reads back as an integer.
    friend bool operator==(const PreferenceValue& a, const PreferenceValue& b);
};

class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;
    virtual std::optional<PreferenceValue> value(std::string_view key) const = 0;
    virtual void set(std::string_view key, PreferenceValue value) = 0;
    virtual void remove(std::string_view key) = 0;

    std::optional<std::string> text(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;
    // A truth value, or a number read as "not 0".
    std::optional<bool> truthValue(std::string_view key) const;
    std::optional<PreferenceValue::List> list(std::string_view key) const;
    // A list whose every element is a text; none otherwise.
    std::optional<std::vector<std::string>> texts(std::string_view key) const;
};

class MemoryPreferences final : public PreferencesStore {
public:
    std::optional<PreferenceValue> value(std::string_view key) const override;
    void set(std::string_view key, PreferenceValue value) override;
    void remove(std::string_view key) override;
    const std::map<std::string, PreferenceValue, std::less<>>& all() const { return values_; }

private:
    std::map<std::string, PreferenceValue, std::less<>> values_;
};

// One JSON object in a file. An unreadable or malformed file starts empty (and is replaced by the next
// change); members holding objects or null are not values and read as missing.
class JsonFilePreferences final : public PreferencesStore {
public:
    explicit JsonFilePreferences(std::string path);
    std::optional<PreferenceValue> value(std::string_view key) const override;
    void set(std::string_view key, PreferenceValue value) override;
    void remove(std::string_view key) override;
    // The last write's failure text, empty when it succeeded.
    const std::string& lastError() const { return lastError_; }

private:
    void write();
    std::string path_;
    MemoryPreferences memory_;
    std::string lastError_;
};

}  // namespace qel::defaults
