// The codecs of the records in FileRef.h, built once here.
#include "Bridge/Wire/FileRef.h"

namespace qel {

template struct json::Codec<FileRef>;

}  // namespace qel
