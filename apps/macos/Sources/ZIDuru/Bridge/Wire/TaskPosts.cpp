// The codecs of the records in TaskPosts.h, built once here.
#include "Bridge/Wire/TaskPosts.h"

namespace qel {

template struct json::Codec<TaskShownPost>;

}  // namespace qel
