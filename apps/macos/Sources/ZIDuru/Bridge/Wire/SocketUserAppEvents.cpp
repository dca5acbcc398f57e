/*
 * Instantiates the codecs of the two event records once.
 */
#include "Bridge/Wire/SocketUserAppEvents.h"

template struct qel::json::Codec<qel::SocketFramesEvent>;
template struct qel::json::Codec<qel::UserAppStateEvent>;
