// The codecs of the records in UpdatePosts.h, built once here.
#include "Bridge/Wire/UpdatePosts.h"

namespace qel {

template struct json::Codec<UpdateReleaseNotesShownPost>;
template struct json::Codec<UpdateDismissReleaseNotesPost>;

}  // namespace qel
