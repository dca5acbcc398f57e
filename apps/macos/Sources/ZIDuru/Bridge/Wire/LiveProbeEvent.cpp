/*
 * Instantiates the live probe codecs once: the union's own and one for each of its three
 * alternatives.
 */
#include "Bridge/Wire/LiveProbeEvent.h"

template struct qel::json::Codec<qel::DiagnosticsLiveProbeEventEvent>;
template struct qel::json::Codec<qel::DiagnosticsLiveProbeEventEvent::Selection>;
template struct qel::json::Codec<qel::DiagnosticsLiveProbeEventEvent::Hotkey>;
template struct qel::json::Codec<qel::DiagnosticsLiveProbeEventEvent::Capture>;
