/*
 * Gives modifiers and keys their display texts, and keys their equality and hash. keyText() holds
 * the fixed texts of named keys, from which englishName() and symbol() each take one half;
 * character and function keys are worded from their own fields instead. Equality and hash pick the
 * same field for each kind and must change together, or equal keys could hash apart.
 */
#include "Recording/Engine/RecordingInput.h"

#include <array>

namespace qel {

// Symbols come out in table order, so a rawValue of 12 (4 + 8) gives "⇧⌘"; no bits set gives an
// empty string.
std::string RecordingModifiers::symbols() const {
    static constexpr std::array<std::pair<std::int64_t, std::string_view>, 4> kSymbols{{
        {1, "\u2303"},
        {2, "\u2325"},
        {4, "\u21E7"},
        {8, "\u2318"},
    }};
    std::string out;
    for (const auto& [bit, symbol] : kSymbols) {
        if ((rawValue & bit) != 0) out += symbol;
    }
    return out;
}

namespace {

// Both views refer to string literals, so they outlive the call that returns them.
struct KeyText {
    std::string_view name;
    std::string_view symbol;  // empty: no symbol
};

KeyText keyText(RecordingKey::Kind kind) {
    using K = RecordingKey::Kind;
    switch (kind) {
    case K::space: return {"Space", ""};
    case K::returnKey: return {"Return", "\u21A9"};
    case K::tab: return {"Tab", "\u21E5"};
    case K::delete_: return {"Delete", "\u232B"};
    case K::forwardDelete: return {"Forward Delete", "\u2326"};
    case K::escape: return {"Esc", "\u238B"};
    case K::left: return {"Left Arrow", "\u2190"};
    case K::right: return {"Right Arrow", "\u2192"};
    case K::up: return {"Up Arrow", "\u2191"};
    case K::down: return {"Down Arrow", "\u2193"};
    case K::home: return {"Home", "\u2196"};
    case K::end: return {"End", "\u2198"};
    case K::pageUp: return {"Page Up", "\u21DE"};
    case K::pageDown: return {"Page Down", "\u21DF"};
    // These kinds have no fixed text; both callers deal with them before asking.
    case K::character:
    case K::function: break;
    }
    return {"", ""};
}

}  // namespace

std::string RecordingKey::englishName() const {
    if (kind == Kind::character) return character;
    if (kind == Kind::function) return "F" + std::to_string(number);
    return std::string(keyText(kind).name);
}

std::optional<std::string> RecordingKey::symbol() const {
    if (kind == Kind::character || kind == Kind::function) return englishName();
    const std::string_view symbol = keyText(kind).symbol;
    // Only the space key gets here without a symbol.
    if (symbol.empty()) return std::nullopt;
    return std::string(symbol);
}

bool operator==(const RecordingKey& a, const RecordingKey& b) {
    // Fields the kind does not use are ignored, so a leftover number cannot make two Tab keys
    // differ.
    if (a.kind != b.kind) return false;
    if (a.kind == RecordingKey::Kind::character) return a.character == b.character;
    if (a.kind == RecordingKey::Kind::function) return a.number == b.number;
    return true;
}

}  // namespace qel

std::size_t std::hash<qel::RecordingKey>::operator()(const qel::RecordingKey& k) const noexcept {
    // Mixes in only the field that equality compares for this kind.
    std::size_t h = std::hash<int>{}(static_cast<int>(k.kind));
    if (k.kind == qel::RecordingKey::Kind::character) h ^= std::hash<std::string>{}(k.character) * 31;
    if (k.kind == qel::RecordingKey::Kind::function) h ^= std::hash<std::int64_t>{}(k.number) * 31;
    return h;
}
