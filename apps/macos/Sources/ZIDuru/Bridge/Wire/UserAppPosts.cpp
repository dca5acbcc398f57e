// The codecs of the records in UserAppPosts.h, built once here.
#include "Bridge/Wire/UserAppPosts.h"

namespace qel {

template struct json::Codec<UserAppPinDragPost>;

}  // namespace qel
