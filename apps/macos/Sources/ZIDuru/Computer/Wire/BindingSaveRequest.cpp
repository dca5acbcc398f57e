#include "Computer/Wire/BindingSaveRequest.h"

namespace qel {

void SaveComputerBindingRequestWire::Content::Browser::encodeJson(json::Writer& w) const {
    w.beginObject();
    w.key("kind");
    w.string("browser");
    w.key("label");
    w.string(label);
    w.key("profileId");
    w.string(profileId);
    w.key("allowedOrigins");
    json::encodeValue(allowedOrigins, w);
    w.key("startUrl");
    w.string(startUrl);
    w.key("pageRule");
    w.beginObject();
    w.key("urlPrefix");
    w.string(urlPrefix);
    w.endObject();
    w.endObject();
}

}  // namespace qel
