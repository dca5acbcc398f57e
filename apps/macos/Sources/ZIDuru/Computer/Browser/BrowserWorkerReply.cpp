#include "Computer/Browser/BrowserWorkerReply.h"

#include "platform/json/DecodingError.h"

namespace qel {

template struct json::Codec<BrowserWorkerReply>;

BrowserWorkerReply BrowserWorkerReply::decodeJson(json::Value v, const json::Path& path) {
    const json::Keyed c = json::Keyed::open(v, path, json::keysOf<BrowserWorkerReply>());
    BrowserWorkerReply out;
    json::readMember(c, out, "previewId");
    json::readMember(c, out, "frame");
    json::readMember(c, out, "ok");
    if (const json::Value dispatched = c.find("dispatched"); dispatched.valid() && !dispatched.isNull()) {
        json::readMember(c, out, "dispatched");
    }
    for (const std::string_view name : {"pageId", "navigationGeneration", "observationVersion", "error", "evidence",
                                        "pages", "focus", "parked", "moved", "url", "title", "elements", "baselineId",
                                        "screenshot", "verified", "satisfied"}) {
        json::readMember(c, out, name);
    }
    try {
        json::readMember(c, out, "downloads");
    } catch (const json::DecodingError&) {
        out.downloads.reset();  // an unreadable list of downloads is no list
    }
    return out;
}

}  // namespace qel
