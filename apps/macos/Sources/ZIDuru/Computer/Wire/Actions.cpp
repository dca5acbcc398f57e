#include "Computer/Wire/Actions.h"

namespace qel {

// The codecs of the records declared in the header, built here once.
template struct json::Codec<ComputerActionWire>;

}  // namespace qel
