// The codecs of the records in TaskActivitySnapshotWire.h, built once here.
#include "TaskActivity/Wire/TaskActivitySnapshotWire.h"

namespace qel {

template struct json::Codec<TaskActivityRunWire>;
template struct json::Codec<TaskActivitySnapshotWire>;

}  // namespace qel
