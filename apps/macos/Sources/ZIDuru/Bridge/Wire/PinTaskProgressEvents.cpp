/*
 * Instantiates the codecs of the pin, task and command progress events once; users of a codec
 * declared extern in the header would fail to link without its line here.
 */
#include "Bridge/Wire/PinTaskProgressEvents.h"

template struct qel::json::Codec<qel::UserAppPinsEvent>;
template struct qel::json::Codec<qel::UserAppPinsEvent::Pin>;
template struct qel::json::Codec<qel::TaskOpenEvent>;
template struct qel::json::Codec<qel::TaskQueueWithdrawnEvent>;
template struct qel::json::Codec<qel::TaskQueueWithdrawnEvent::Unsent>;
template struct qel::json::Codec<qel::CommandProgressActionEvent>;
template struct qel::json::Codec<qel::CommandProgressActionEvent::Compose>;
template struct qel::json::Codec<qel::CommandProgressActionEvent::Adjust>;
