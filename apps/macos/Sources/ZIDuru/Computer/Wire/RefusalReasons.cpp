#include "Computer/Wire/RefusalReasons.h"

#include "Computer/Wire/WireClip.h"

namespace qel {

ComputerDisturbanceWire::ComputerDisturbanceWire(Kind kind, Attribution attribution, bool repaired,
                                                 std::optional<std::string> detail)
    : kind(kind), attribution(attribution), repaired(repaired) {
    if (detail) this->detail = wireClipped(*detail, maxDetail);
}

// The codecs of the records declared in the header, built here once.
template struct json::Codec<ComputerDisturbanceWire>;

}  // namespace qel
