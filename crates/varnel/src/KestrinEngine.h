#pragma once
// The names store on the kestrin engine.

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "Names.h"

namespace qel::varnel {

// Called with the engine's text when it finds one of its files damaged, at open or later: the store
// can no longer answer for what it holds.
using DamageHandler = std::function<void(const std::string& text)>;

// Opens the engine in `dir` with the options the index uses and waits for its recovery.
std::variant<std::unique_ptr<EntryStore>, std::string> openKestrinEngine(const std::string& dir,
                                                                         DamageHandler onDamage = nullptr);

// The engine's text for a store directory that another index holds.
std::string lockBusyText();

}  // namespace qel::varnel
