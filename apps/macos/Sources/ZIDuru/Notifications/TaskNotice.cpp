/*
 * Instantiates once the JSON codecs that the header declares extern for its records.
 */
#include "Notifications/TaskNotice.h"

namespace qel {

template struct json::Codec<TaskNotice::Request>;
template struct json::Codec<TaskNotice>;
template struct json::Codec<TaskNoticesResponse>;
template struct json::Codec<ConfirmReply>;

}  // namespace qel
