#include "Computer/Wire/HostOperations.h"

#include <array>


namespace qel {

namespace {

constexpr std::array<std::string_view, 1> kKindKey{"kind"};
constexpr std::array<std::string_view, 5> kObserveKeys{"kind", "targetRef", "surfaceRefId", "include", "region"};

template <class Alternative>
HostOperationWire choose(json::Value v, const json::Path& path) {
    return HostOperationWire{json::decodeValue<Alternative>(v, path)};
}

}  // namespace

HostOperationWire::OpenAccess HostOperationWire::OpenAccess::decodeJson(json::Value v, const json::Path& path) {
    return OpenAccess{json::decodeValue<OpenComputerAccessWire>(v, path)};
}

void HostOperationWire::OpenAccess::encodeJson(json::Writer& w) const {
    w.beginObject();
    w.key("kind");
    w.string("openAccess");
    w.key("binding");
    json::encodeValue(access.binding, w);
    w.key("persistent");
    w.boolean(access.persistent);
    w.endObject();
}

HostOperationWire::Observe HostOperationWire::Observe::decodeJson(json::Value v, const json::Path& path) {
    json::Keyed c = json::Keyed::strict(v, path, kObserveKeys);
    Observe out;
    for (std::string_view name : {"targetRef", "surfaceRefId", "include", "region"}) {
        json::readMember(c, out.observe, name);
    }
    return out;
}

void HostOperationWire::Observe::encodeJson(json::Writer& w) const {
    w.beginObject();
    w.key("kind");
    w.string("observe");
    json::writeMembers(observe, w);
    w.endObject();
}

std::optional<json::Failure> HostOperationWire::Status::checkActionIds(const std::vector<std::string>& ids) {
    return ComputerWireKind::everyItem(ids, ComputerWireKind::actionIdentifier,
                                       json::messageFailure("actionIds must be UUIDs."));
}

HostOperationWire::ScreenShare HostOperationWire::ScreenShare::decodeJson(json::Value v, const json::Path& path) {
    return ScreenShare{json::decodeValue<ScreenShareOperationWire>(v, path)};
}

void HostOperationWire::ScreenShare::encodeJson(json::Writer& w) const { json::encodeValue(operation, w); }

HostOperationWire::ScreenContext HostOperationWire::ScreenContext::decodeJson(json::Value v, const json::Path& path) {
    return ScreenContext{json::decodeValue<ScreenContextOperationWire>(v, path)};
}

void HostOperationWire::ScreenContext::encodeJson(json::Writer& w) const { json::encodeValue(operation, w); }

std::string_view HostOperationWire::kind() const {
    static constexpr std::array<std::string_view, 9> kinds{"prepareAccess", "openAccess", "targets",
                                                           "observe",       "act",        "status",
                                                           "release",       "screenShare", "screenContext"};
    return kinds[value.index()];
}

HostOperationWire HostOperationWire::decodeJson(json::Value v, const json::Path& path) {
    // The kind alone first; each kind then checks the whole object against its own members.
    json::Keyed c = json::Keyed::open(v, path, kKindKey);
    json::Path at(path, "kind");
    const std::string kind = json::readString(c.require("kind"), at);
    if (kind == "screenShare") return choose<ScreenShare>(v, path);
    if (kind == "screenContext") return choose<ScreenContext>(v, path);
    if (kind == "prepareAccess") return choose<PrepareAccess>(v, path);
    if (kind == "openAccess") return choose<OpenAccess>(v, path);
    if (kind == "targets") return choose<Targets>(v, path);
    if (kind == "observe") return choose<Observe>(v, path);
    if (kind == "act") return choose<Act>(v, path);
    if (kind == "status") return choose<Status>(v, path);
    if (kind == "release") return choose<Release>(v, path);
    json::fail(json::ErrorKind::dataCorrupted, path, "Unknown operation " + kind + ".");
}

void HostOperationWire::encodeJson(json::Writer& w) const {
    std::visit([&](const auto& alternative) { json::encodeValue(alternative, w); }, value);
}

}  // namespace qel
