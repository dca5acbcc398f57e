#include "Notifications/TaskNotice.h"

namespace qel {

template struct json::Codec<TaskNotice::Request>;
template struct json::Codec<TaskNotice>;
template struct json::Codec<TaskNoticesResponse>;

TaskNotice TaskNotice::decodeJson(json::Value v, const json::Path& path) {
    const auto c = json::Keyed::strict(v, path, json::keysOf<TaskNotice>());
    TaskNotice out;
    json::readMember(c, out, "id");
    json::readMember(c, out, "kind");
    json::readMember(c, out, "taskId");
    json::readMember(c, out, "taskTitle");
    json::readMember(c, out, "request");
    json::readMember(c, out, "preview");
    if (c.contains("options")) json::readMember(c, out, "options");
    json::readMember(c, out, "createdAt");
    return out;
}

void ConfirmReply::encodeJson(json::Writer& w) const {
    w.beginObject();
    w.key("requestId");
    w.string(requestId);
    w.key("revision");
    w.int64(revision);
    w.key("answer");
    w.beginObject();
    if (const auto* t = std::get_if<Text>(&answer)) {
        w.key("answer");
        w.string(t->text);
    } else if (const auto* d = std::get_if<Decision>(&answer)) {
        w.key("decision");
        w.string(rawValue(*d));
    } else {
        w.key("skipped");
        w.boolean(true);
    }
    w.endObject();
    w.endObject();
}

}  // namespace qel
