/*
 * Turns scenarios and log entries to and from JSON text through the generic codec; a single entry
 * that does not decode throws, and the log reader drops just that line.
 */
#include "Desktop/Scenario.h"
#include "Desktop/SimLog.h"

#include <exception>
#include <fstream>

namespace qel {

SimScenario decodeScenario(std::string_view text) { return json::decode<SimScenario>(text); }

std::string encodeLogEntry(const SimLogEntry& entry) { return json::encode(entry, json::WriterOptions{}); }

SimLogEntry decodeLogEntry(std::string_view line) { return json::decode<SimLogEntry>(line); }

// An unopenable path yields an empty list, because the first getline fails.
std::vector<SimLogEntry> readLogEntries(const std::string& path) {
    std::vector<SimLogEntry> out;
    std::ifstream lines(path);
    for (std::string line; std::getline(lines, line);) {
        try {
            out.push_back(decodeLogEntry(line));
        } catch (const std::exception&) {
        }
    }
    return out;
}

}  // namespace qel
