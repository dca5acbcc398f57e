#include "Computer/Wire/AccessTargets.h"

namespace qel {

namespace {

constexpr std::array<std::string_view, 1> kKindKey{"kind"};

}  // namespace

ComputerAccessTargetWire ComputerAccessTargetWire::decodeJson(json::Value v, const json::Path& path) {
    std::string kind;
    {
        json::Keyed c = json::Keyed::open(v, path, kKindKey);
        json::Path at(path, "kind");
        kind = json::readString(c.require("kind"), at);
    }
    ComputerAccessTargetWire out;
    if (kind == "application") {
        out.value = json::decodeValue<Application>(v, path);
    } else if (kind == "website") {
        out.value = json::decodeValue<Website>(v, path);
    } else {
        json::fail(json::ErrorKind::dataCorrupted, path, "Unknown access target.");
    }
    return out;
}

OpenComputerAccessWire OpenComputerAccessWire::decodeJson(json::Value v, const json::Path& path) {
    json::Keyed c = json::Keyed::strict(v, path, keys);
    OpenComputerAccessWire out;
    // By name: the key set holds "kind" besides the table's members.
    json::readMember(c, out, "binding");
    json::readMember(c, out, "persistent");
    return out;
}

}  // namespace qel
