#include "Computer/Wire/AccessTargets.h"

namespace qel {

OpenComputerAccessWire OpenComputerAccessWire::decodeJson(json::Value v, const json::Path& path) {
    static constexpr std::array<std::string_view, 3> kKeys{"binding", "persistent", "kind"};
    json::Keyed c = json::Keyed::strict(v, path, kKeys);
    OpenComputerAccessWire out;
    json::readMember(c, out, "binding");
    json::readMember(c, out, "persistent");
    return out;
}

// The codecs of the records declared in the header, built here once.
template struct json::Codec<ComputerAccessTargetWire>;
template struct json::Codec<OpenComputerAccessWire>;

}  // namespace qel
