#include "Computer/Wire/RefusalReasons.h"

#include "Computer/Wire/WireClip.h"

namespace qel {

ComputerDisturbanceWire::ComputerDisturbanceWire(Kind kind, Attribution attribution, bool repaired,
                                                 std::optional<std::string> detail)
    : kind(kind), attribution(attribution), repaired(repaired) {
    if (detail) this->detail = wireClipped(*detail, maxDetail);
}

}  // namespace qel
