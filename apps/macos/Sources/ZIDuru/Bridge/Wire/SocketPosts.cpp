// The codecs of the records in SocketPosts.h, built once here.
#include "Bridge/Wire/SocketPosts.h"

namespace qel {

template struct json::Codec<SocketOpenPost>;
template struct json::Codec<SocketSendPost>;
template struct json::Codec<SocketClosePost>;

}  // namespace qel
