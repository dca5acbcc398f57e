/*
 * Gives the wire its timestamp text by delegating to time::wireTimestamp.
 */
#include "Computer/Wire/ComputerWireCoding.h"

namespace qel {

std::string ComputerWireCoding::timestamp(time::Instant instant) { return time::wireTimestamp(instant); }

}  // namespace qel
