// The codecs of the records in CaptureTextResult.h, built once here.
#include "Bridge/Wire/CaptureTextResult.h"

namespace qel {

template struct json::Codec<CaptureTextResult>;

}  // namespace qel
