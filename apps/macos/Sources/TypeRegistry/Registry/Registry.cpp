#include "Registry/Registry.h"

#include <array>
#include <stdexcept>

#include "Computer/Wire/ComputerFrames.h"
#include "Computer/Wire/ComputerWireCoding.h"

namespace qel::registry {

void Registry::add(std::string name, Entry entry) {
    if (!entries_.emplace(name, std::move(entry)).second) throw std::logic_error("registered twice: " + name);
}

const Entry* Registry::find(std::string_view name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string_view> Registry::names() const {
    std::vector<std::string_view> out;
    out.reserve(entries_.size());
    for (const auto& [name, entry] : entries_) out.push_back(name);
    return out;
}

const Registry& types() {
    static const Registry all = [] {
        Registry r;
        registerBridge(r);
        registerBridgeShared(r);
        registerBridgeCalls(r);
        registerBridgeEvents(r);
        registerTaskActivity(r);
        registerComputerRequests(r);
        registerComputerTargets(r);
        registerComputerHost(r);
        registerComputerPolicies(r);
        registerDriver(r);
        registerComputerBrowser(r);
        registerServiceLink(r);
        registerCapture(r);
        registerSelection(r);
        registerNotices(r);
        registerDiagnostics(r);
        registerWidgets(r);
        registerWindows(r);
        return r;
    }();
    return all;
}

namespace {

template <class Frame>
std::string canonicalOutcome(json::Value root, const json::Path& path) {
    return json::successLine(ComputerWireCoding::encode(json::decodeValue<Frame>(root, path)));
}

}  // namespace

std::string frameOutcome(std::string_view text) {
    static constexpr std::array<std::string_view, 1> kTypeKey{"type"};
    try {
        json::PooledParser parser;
        const json::Value root = parser->parse(text);
        const json::Path path;
        const json::Keyed frame = json::Keyed::open(root, path, kTypeKey);
        const json::Path at(path, "type");
        const std::string type = json::readString(frame.require("type"), at);
        if (type == "computer.request") return canonicalOutcome<ComputerServiceFrames::Request>(root, path);
        if (type == "computer.cancel") return canonicalOutcome<ComputerServiceFrames::Cancel>(root, path);
        throw frame.corrupted("type", "Not a computer frame: " + json::echoed(type) + ".");
    } catch (const json::DecodingError& e) {
        return json::failureLine(e);
    } catch (const json::EncodingError& e) {
        return json::encodingFailureLine(e);
    }
}

}  // namespace qel::registry
