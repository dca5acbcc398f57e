#pragma once
// The system symbols this platform can draw, by name. A name outside the catalogue is drawn as
// `kUnknownSymbol`, as the system does for names it does not know.

#include <span>
#include <string>
#include <string_view>

namespace qel::widgets {

inline constexpr std::string_view kUnknownSymbol = "questionmark.square.dashed";

std::span<const std::string_view> knownSymbols();
bool isKnownSymbol(std::string_view name);
// `name` when known, else kUnknownSymbol.
std::string drawableSymbol(std::string_view name);

}  // namespace qel::widgets
