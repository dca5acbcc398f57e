#include "Computer/Wire/BindingSaveRequest.h"

#include "Computer/Wire/TargetBindings.h"

namespace qel {

void SaveComputerBindingRequestWire::Content::Browser::encodeJson(json::Writer& w) const {
    w.beginObject();
    writeBrowserContent(w, label, profileId, allowedOrigins, startUrl, urlPrefix);
    w.endObject();
}

}  // namespace qel
