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

}  // namespace qel
