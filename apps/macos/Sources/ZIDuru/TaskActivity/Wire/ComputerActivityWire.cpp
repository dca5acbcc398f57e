// The codecs of the records in ComputerActivityWire.h, built once here.
#include "TaskActivity/Wire/ComputerActivityWire.h"

namespace qel {

template struct json::Codec<ComputerActivityOperationWire>;
template struct json::Codec<ComputerActivityTargetWire>;
template struct json::Codec<ComputerActivityProblemWire>;
template struct json::Codec<ComputerActivityWire>;

}  // namespace qel
