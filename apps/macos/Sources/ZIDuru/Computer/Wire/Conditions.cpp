#include "Computer/Wire/Conditions.h"

namespace qel {

void ComputerConditionWire::NewText::checkMembers(const NewText& n, const json::Keyed& c) {
    if (n.locator && n.region) {
        json::fail(json::ErrorKind::dataCorrupted, c.path(), "newText cannot combine locator and region.");
    }
}

}  // namespace qel
