// The codecs of the records in TaskActivityGrantWire.h, built once here.
#include "TaskActivity/Wire/TaskActivityGrantWire.h"

namespace qel {

template struct json::Codec<TaskActivityGrantWire>;

}  // namespace qel
