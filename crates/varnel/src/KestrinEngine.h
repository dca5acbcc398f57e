#pragma once
// The names store on the kestrin engine.

#include <memory>
#include <string>
#include <variant>

#include "Names.h"

namespace qel::varnel {

// Opens the engine in `dir` with the options the index uses and waits for its recovery.
std::variant<std::unique_ptr<EntryStore>, std::string> openKestrinEngine(const std::string& dir);

// The engine's text for a store directory that another index holds.
std::string lockBusyText();

}  // namespace qel::varnel
