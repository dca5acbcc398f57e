#pragma once
// Rules that several task activity records share.

#include "Bridge/BridgeCoding.h"

namespace qel::taskActivity {

// Identifiers that the agent service hands out: its own instance, tasks, runs, requests, bindings.
inline constexpr json::decl::Text kIdentifier{1, 128, "^[a-zA-Z0-9_-]+$"};

}  // namespace qel::taskActivity
