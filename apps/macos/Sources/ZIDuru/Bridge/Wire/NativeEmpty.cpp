// The codecs of the records in NativeEmpty.h, built once here.
#include "Bridge/Wire/NativeEmpty.h"

namespace qel {

template struct json::Codec<NativeEmpty>;

}  // namespace qel
