// The codecs of the records in Breadcrumbs.h, built once here.
#include "Bridge/Wire/Breadcrumbs.h"

namespace qel {

template struct json::Codec<RendererBreadcrumbsPayload>;

}  // namespace qel
