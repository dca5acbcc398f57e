// The codecs of the records in BundlePreviewFile.h, built once here.
#include "Bridge/Wire/BundlePreviewFile.h"

namespace qel {

template struct json::Codec<BundlePreviewFile>;

}  // namespace qel
