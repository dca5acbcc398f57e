/*
 * Instantiates the codecs of the state event and its four nested records, matching the header's
 * extern list.
 */
#include "Bridge/Wire/ComputerStateEvent.h"

template struct qel::json::Codec<qel::ComputerStateEvent>;
template struct qel::json::Codec<qel::ComputerStateEvent::Preview>;
template struct qel::json::Codec<qel::ComputerStateEvent::Engine>;
template struct qel::json::Codec<qel::ComputerStateEvent::Unsettled>;
template struct qel::json::Codec<qel::ComputerStateEvent::CaptureConsent>;
