/*
 * Instantiates the codecs of the write offer, picked options and recording question events once,
 * matching the header's extern declarations.
 */
#include "Bridge/Wire/WriteOfferRecordingEvents.h"

template struct qel::json::Codec<qel::TextWriteOfferEvent>;
template struct qel::json::Codec<qel::TextWriteOfferEvent::Offer>;
template struct qel::json::Codec<qel::CommandOptionsPickedEvent>;
template struct qel::json::Codec<qel::RecordingAskEvent>;
template struct qel::json::Codec<qel::RecordingAskStopEvent>;
template struct qel::json::Codec<qel::RecordingAskOpenEvent>;
