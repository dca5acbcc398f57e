#pragma once
// Virtual key codes of the US (ANSI) layout by lower-case key name ("a", "5", "return", "f12"): the one
// table shared by the driver's key chords and the shell's global shortcuts.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qel::driver {

std::optional<std::uint16_t> virtualKeyCode(std::string_view name);

}  // namespace qel::driver
