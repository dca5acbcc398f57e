#pragma once
// Key chords ("cmd+shift+t"): "+"-separated pieces, each trimmed of tabs and space separators and
// lower-cased; the last piece is one of 70 key names, every earlier piece a modifier name. And the
// keyboard recipes: a chord's key-down and key-up, a text as unicode chunks of at most 64 UTF-16 units
// (a character never split). Keyboard events are posted once each: privately when the private post
// exists, otherwise publicly.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Events/EventFactory.h"
#include "Protocol/DriverFailure.h"

namespace qel::driver {

namespace KeyMapping {
inline constexpr std::uint64_t commandFlag = 0x100000;
inline constexpr std::uint64_t shiftFlag = 0x20000;
inline constexpr std::uint64_t optionFlag = 0x80000;
inline constexpr std::uint64_t controlFlag = 0x40000;

struct Chord {
    std::uint16_t keyCode = 0;
    std::uint64_t flags = 0;
    friend bool operator==(const Chord&, const Chord&) = default;
};

// Throws DriverFailure keyUnavailable: "empty key chord", "unknown modifier '<piece>'",
// "unsupported key '<chord>'".
Chord parse(std::string_view chord);
std::optional<std::uint16_t> keyCode(std::string_view name);
}  // namespace KeyMapping

namespace KeyboardRecipes {
inline constexpr std::size_t chunkUnits = 64;

std::vector<std::u16string> unicodeChunks(std::string_view text);
// A key-up follows its key-down even once the request was answered; a key-down (a chord, a chunk) does
// not start then (the gate's `cancelled`).
// Throws noRoute "could not build key events" when an event cannot be created (nothing posted).
void postChord(const DriverEnv& env, const EventFactory& factory, std::int32_t pid, const KeyMapping::Chord& chord);
// Throws noRoute "could not build text events" when a chunk's events cannot be created; mayHaveDispatched
// is true when earlier chunks were typed.
void typeText(const DriverEnv& env, const EventFactory& factory, std::int32_t pid, std::string_view text);
}  // namespace KeyboardRecipes

}  // namespace qel::driver
