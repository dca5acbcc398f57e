#include "Computer/Wire/BindingSaveRequest.h"

namespace qel {

// The codecs of the records declared in the header, built here once.
template struct json::Codec<SaveComputerBindingRequestWire>;

}  // namespace qel
