/*
 * Holds the instantiations behind the header's extern template lines; a record added there with
 * such a line needs its counterpart here, or code using its codec may not link.
 */
#include "UserApps/Wire/UserAppRecords.h"

namespace qel {

template struct json::Codec<UserAppFile>;
template struct json::Codec<UserAppClipboardWriteParams>;
template struct json::Codec<UserAppLinkOpenParams>;
template struct json::Codec<UserAppFilesPickParams>;
template struct json::Codec<UserAppFilesPickResult>;
template struct json::Codec<UserAppFilesSaveParams>;
template struct json::Codec<UserAppFilesSaveResult>;
template struct json::Codec<UserAppAppErrorPost>;
template struct json::Codec<UserAppWindowDragRegionsPost::Rect>;
template struct json::Codec<UserAppWindowDragRegionsPost>;

}  // namespace qel
