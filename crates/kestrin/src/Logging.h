#pragma once
// Emitting diagnostic records through the facade of kestrin/Log.h.

#include <string_view>

#include "kestrin/Log.h"

namespace qel::kestrin::log {

bool enabled();
void emit(Level level, std::string_view target, std::string_view message);

inline constexpr std::string_view kStore = "kestrin";
inline constexpr std::string_view kWal = "kestrin::wal";
inline constexpr std::string_view kSegmentedIndex = "kestrin::segmented_index";

}  // namespace qel::kestrin::log
