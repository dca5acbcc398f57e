// The codecs of the records in SocketFrame.h, built once here.
#include "Bridge/Wire/SocketFrame.h"

namespace qel {

template struct json::Codec<SocketFrame>;

}  // namespace qel
