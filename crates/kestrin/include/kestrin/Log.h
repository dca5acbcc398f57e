#pragma once
// The engine's diagnostic records: a level, a target ("kestrin", "kestrin::wal", ...) and a message.
// Nothing is attached by default, so records are discarded; a program or a test may attach a sink.

#include <functional>
#include <memory>
#include <string_view>

namespace qel::kestrin::log {

enum class Level { Error, Warn, Info, Debug, Trace };

using Sink = std::function<void(Level, std::string_view target, std::string_view message)>;

// Attaches a sink for the whole process (nullptr detaches it).
void setSink(std::shared_ptr<const Sink> sink);

}  // namespace qel::kestrin::log
