/*
 * Turns shortcut text into a trigger or a symbol label, both behind the same length check. Text
 * with the double-tap prefix has its whole remainder matched against the tap modifiers' raw names.
 * Other text goes to chord, which splits it at the plus signs, resolves the last part as the key
 * and gathers the parts before it into a modifier mask. label repeats the checks of parse before
 * it maps parts to symbols, so a text gets a label exactly when it parses.
 */
#include "Hotkeys/Accelerator.h"

#include <array>
#include <charconv>
#include <utility>
#include <vector>

#include "Protocol/KeyCodes.h"
#include "platform/text/Text.h"

namespace qel {

namespace {

// The plus belongs to the prefix, so a bare "DoubleTap" goes to chord and fails there as an
// unknown key.
constexpr std::string_view kDoubleTapPrefix = "DoubleTap+";

struct ModifierName {
    std::string_view name;
    HotKeyModifiers modifier;
};
// Three names share the command bit, which makes "Command+Super+K" a duplicate modifier. Names
// match by exact case.
constexpr std::array<ModifierName, 6> kModifierNames{{
    {"CommandOrControl", HotKeyModifiers::command()},
    {"Command", HotKeyModifiers::command()},
    {"Super", HotKeyModifiers::command()},
    {"Control", HotKeyModifiers::control()},
    {"Alt", HotKeyModifiers::option()},
    {"Shift", HotKeyModifiers::shift()},
}};

// Keys beyond the letters, digits and F1 to F12 that the driver's table shares with us.
struct KeyName {
    std::string_view name;
    std::uint32_t code;
};
// F13 to F20 stand here because keyCode asks the driver's table only up to F12.
constexpr std::array<KeyName, 32> kOtherKeys{{
    {"=", 0x18},     {"-", 0x1B},        {"]", 0x1E},      {"[", 0x21},      {"'", 0x27},        {";", 0x29},
    {"\\", 0x2A},    {",", 0x2B},        {"/", 0x2C},      {".", 0x2F},      {"`", 0x32},        {"Enter", 0x24},
    {"Tab", 0x30},   {"Space", 0x31},    {"Backspace", 0x33}, {"Delete", 0x75}, {"Home", 0x73},   {"End", 0x77},
    {"PageUp", 0x74}, {"PageDown", 0x79}, {"Left", 0x7B},   {"Right", 0x7C},  {"Down", 0x7D},     {"Up", 0x7E},
    {"F13", 0x69},   {"F14", 0x6B},      {"F15", 0x71},    {"F16", 0x6A},    {"F17", 0x40},      {"F18", 0x4F},
    {"F19", 0x50},   {"F20", 0x5A},
}};

// Names without an entry, such as "Tab" or "F5", appear in the label as written.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kLabels{{
    {"CommandOrControl", "⌘"}, {"Command", "⌘"}, {"Super", "⌘"}, {"Control", "⌃"}, {"Alt", "⌥"}, {"Shift", "⇧"},
    {"Enter", "↩"}, {"Up", "↑"}, {"Down", "↓"}, {"Left", "←"}, {"Right", "→"},
}};

AcceleratorError failure(AcceleratorError::Kind kind, std::string_view text = {}) { return {kind, std::string(text)}; }

// Empty parts are kept and the result has at least one part, so back() is valid even for an empty
// text. "Command++" gives "Command", "" and "", which means the plus sign itself cannot be named
// as a key. The parts are views into the caller's text.
std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto plus = text.find('+', start);
        if (plus == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, plus - start));
        start = plus + 1;
    }
}

// "F" and the plain decimal form of 1 to 24; "F05", "F+5" and "f5" give nothing.
std::optional<int> functionKeyNumber(std::string_view name) {
    if (name.size() < 2 || name.size() > 3 || name[0] != 'F' || name[1] == '0') return std::nullopt;
    int n = 0;
    const auto* end = name.data() + name.size();
    const auto [ptr, ec] = std::from_chars(name.data() + 1, end, n);
    // The end check rejects trailing characters as in "F5x"; the lower bound rejects "F-5", which
    // from_chars reads as -5.
    if (ec != std::errc() || ptr != end || n < 1 || n > 24) return std::nullopt;
    return n;
}

std::variant<std::uint32_t, AcceleratorError> keyCode(std::string_view name) {
    std::optional<std::uint16_t> shared;
    // Only capital letters count: "k" finds no match here or in the table and ends as an unknown
    // key.
    if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9'))) {
        const char lower = name[0] >= 'A' && name[0] <= 'Z' ? static_cast<char>(name[0] - 'A' + 'a') : name[0];
        shared = driver::virtualKeyCode(std::string_view(&lower, 1));
    } else if (const auto n = functionKeyNumber(name); n && *n <= 12) {
        shared = driver::virtualKeyCode("f" + std::to_string(*n));
    }
    if (shared) return std::uint32_t{*shared};
    for (const auto& k : kOtherKeys) {
        if (k.name == name) return k.code;
    }
    // F13 to F20 have already matched in the table, so this separates F21 to F24, real names
    // without a code here, from a name like "F25", which is unknown.
    if (const auto n = functionKeyNumber(name); n && *n >= 21) {
        return failure(AcceleratorError::Kind::unsupportedKey, name);
    }
    return failure(AcceleratorError::Kind::unknownKey, name);
}

std::variant<HotKeyCombination, AcceleratorError> chord(std::string_view text) {
    const auto parts = split(text);
    const auto key = parts.back();
    if (key.empty()) return failure(AcceleratorError::Kind::missingKey);
    // The key is resolved before any modifier is looked at, so "Foo+Bar" reports "Bar".
    const auto code = keyCode(key);
    if (const auto* e = std::get_if<AcceleratorError>(&code)) return *e;
    HotKeyModifiers set;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const ModifierName* found = nullptr;
        for (const auto& m : kModifierNames) {
            if (m.name == parts[i]) found = &m;
        }
        // An empty part also lands here: "+K" fails as an unknown modifier with empty text.
        if (found == nullptr) return failure(AcceleratorError::Kind::unknownModifier, parts[i]);
        if (set.contains(found->modifier)) return failure(AcceleratorError::Kind::duplicateModifier, parts[i]);
        set.insert(found->modifier);
    }
    // The empty set is a subset too, so this rejects a lone "F5" as well as "Shift+K"; at least
    // one of command, option or control is required.
    if (set.isSubset(HotKeyModifiers::shift())) return failure(AcceleratorError::Kind::missingModifier);
    return HotKeyCombination::carbon(std::get<std::uint32_t>(code), set);
}

bool tooLong(std::string_view text) { return text::utf16Length(text) > Accelerator::maxLength; }

}  // namespace

AcceleratorResult<HotKeyTrigger> Accelerator::parse(std::string_view text) {
    if (tooLong(text)) return {failure(AcceleratorError::Kind::tooLong)};
    if (text.starts_with(kDoubleTapPrefix)) {
        const auto rest = text.substr(kDoubleTapPrefix.size());
        // The whole remainder has to be one raw name. "DoubleTap+Alt+K" fails with "Alt+K", and
        // "DoubleTap+Super" fails although chord accepts "Super".
        if (const auto m = fromRawValue<TapModifier>(rest)) return {HotKeyTrigger{*m}};
        return {failure(AcceleratorError::Kind::unknownDoubleTap, rest)};
    }
    auto c = chord(text);
    if (auto* e = std::get_if<AcceleratorError>(&c)) return {std::move(*e)};
    return {HotKeyTrigger{std::get<HotKeyCombination>(c)}};
}

AcceleratorResult<std::string> Accelerator::label(std::string_view text) {
    if (tooLong(text)) return {failure(AcceleratorError::Kind::tooLong)};
    const bool doubleTap = text.starts_with(kDoubleTapPrefix);
    if (doubleTap) {
        const auto rest = text.substr(kDoubleTapPrefix.size());
        if (!fromRawValue<TapModifier>(rest)) return {failure(AcceleratorError::Kind::unknownDoubleTap, rest)};
    } else if (auto c = chord(text); auto* e = std::get_if<AcceleratorError>(&c)) {
        return {std::move(*e)};
    }
    std::vector<std::string> symbols;
    for (const auto part : split(text)) {
        if (part.empty()) continue;
        std::string symbol(part);
        for (const auto& [name, mark] : kLabels) {
            if (name == part) symbol = std::string(mark);
        }
        symbols.push_back(std::move(symbol));
    }
    std::string out;
    // back() is the tap modifier checked above: "DoubleTap+Alt" gives "⌥ ⌥".
    if (doubleTap) {
        // The word DoubleTap goes; the modifier's symbol stands twice.
        out = symbols.back() + " " + symbols.back();
    } else {
        // Symbols keep the order of the text, so "Shift+Command+K" reads "⇧⌘K" while
        // "Command+Shift+K" reads "⌘⇧K".
        for (const auto& s : symbols) out += s;
    }
    return {std::move(out)};
}

}  // namespace qel
