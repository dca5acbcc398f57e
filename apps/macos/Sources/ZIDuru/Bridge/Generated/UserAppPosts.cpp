// The codecs of the records in UserAppPosts.h, built once here.
#include "Bridge/Generated/UserAppPosts.h"

namespace qel {

template struct json::Codec<UserAppPinDragPost>;

}  // namespace qel
