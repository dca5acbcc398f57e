// The codecs of the records in TaskActivityRequestWire.h, built once here.
#include "TaskActivity/Wire/TaskActivityRequestWire.h"

namespace qel {

template struct json::Codec<TaskActivityRequestWire>;

}  // namespace qel
