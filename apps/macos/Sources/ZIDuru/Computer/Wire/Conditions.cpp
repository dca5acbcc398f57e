#include "Computer/Wire/Conditions.h"

namespace qel {

void ComputerConditionWire::NewText::checkMembers(const NewText& n, const json::Keyed& c) {
    if (n.locator && n.region) {
        json::fail(json::ErrorKind::dataCorrupted, c.path(), "newText cannot combine locator and region.");
    }
}

// The codecs of the records declared in the header, built here once.
template struct json::Codec<ComputerConditionWire>;

}  // namespace qel
