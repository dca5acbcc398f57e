#pragma once
// One line of the simulated desktop's event log: every post (events with all their fields, focus
// records), every accessibility write and action, each with the desktop's time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/Record.h"

namespace qel {

struct SimLogField {
    std::int64_t number = 0;
    std::int64_t value = 0;

    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&SimLogField::number>("field"), field<&SimLogField::value>("value"));
    }
};

struct SimLogEntry {
    double time = 0;                 // seconds on the desktop's clock
    std::string kind;                // "event", "record", "axAction", "axWrite", "click", "typed", "occlusion", "log"
    std::optional<std::string> via;  // "private" or "public" for events
    std::optional<std::int64_t> pid;
    std::optional<std::string> type;  // event type, or "focus" / "makeKey" for records
    std::optional<double> x;
    std::optional<double> y;
    std::optional<std::int64_t> flags;
    std::optional<std::vector<SimLogField>> fields;
    std::optional<double> windowX;
    std::optional<double> windowY;
    std::optional<std::int64_t> keyCode;
    std::optional<std::string> text;
    std::optional<std::string> units;
    std::optional<std::vector<std::int64_t>> wheels;
    std::optional<std::int64_t> windowId;
    std::optional<bool> focused;
    std::optional<std::int64_t> eventKind;
    std::optional<std::string> name;     // action or attribute
    std::optional<std::string> element;  // the element's identifier, else its role

    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&SimLogEntry::time>("time"), field<&SimLogEntry::kind>("kind"),
                     field<&SimLogEntry::via>("via"), field<&SimLogEntry::pid>("pid"),
                     field<&SimLogEntry::type>("type"), field<&SimLogEntry::x>("x"), field<&SimLogEntry::y>("y"),
                     field<&SimLogEntry::flags>("flags"), field<&SimLogEntry::fields>("fields"),
                     field<&SimLogEntry::windowX>("windowX"), field<&SimLogEntry::windowY>("windowY"),
                     field<&SimLogEntry::keyCode>("keyCode"), field<&SimLogEntry::text>("text"),
                     field<&SimLogEntry::units>("units"), field<&SimLogEntry::wheels>("wheels"),
                     field<&SimLogEntry::windowId>("windowId"), field<&SimLogEntry::focused>("focused"),
                     field<&SimLogEntry::eventKind>("eventKind"), field<&SimLogEntry::name>("name"),
                     field<&SimLogEntry::element>("element"));
    }
};

std::string encodeLogEntry(const SimLogEntry& entry);
SimLogEntry decodeLogEntry(std::string_view line);
// The entries of a log file that may still be written: a line that does not decode (the one being
// written while it is read) is left out.
std::vector<SimLogEntry> readLogEntries(const std::string& path);

}  // namespace qel
