/*
 * Instantiates the codecs of the user app and view calls once, for the extern declarations in the
 * header. The open, close and unpin parameters are distinct types, so each has its own line.
 */
#include "Bridge/Wire/UserAppCalls.h"

template struct qel::json::Codec<qel::UserAppOpenParams>;
template struct qel::json::Codec<qel::UserAppCloseParams>;
template struct qel::json::Codec<qel::UserAppUnpinParams>;
template struct qel::json::Codec<qel::UserAppWidgetPreviewParams>;
template struct qel::json::Codec<qel::UserAppWidgetPreviewResult>;
template struct qel::json::Codec<qel::UserAppClearDataParams>;
template struct qel::json::Codec<qel::UserAppPinParams>;
template struct qel::json::Codec<qel::UserAppPinParams::Widget>;
template struct qel::json::Codec<qel::ViewOpenParams>;
