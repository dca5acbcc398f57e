#include "Desktop/Scenario.h"
#include "Desktop/SimLog.h"

namespace qel {

SimScenario decodeScenario(std::string_view text) { return json::decode<SimScenario>(text); }

std::string encodeLogEntry(const SimLogEntry& entry) { return json::encode(entry, json::WriterOptions{}); }

SimLogEntry decodeLogEntry(std::string_view line) { return json::decode<SimLogEntry>(line); }

}  // namespace qel
