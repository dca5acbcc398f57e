/*
 * Instantiates the codecs of the sharing and speech records once.
 */
#include "Bridge/Wire/ShareSpeechCalls.h"

template struct qel::json::Codec<qel::ShareTextParams>;
template struct qel::json::Codec<qel::ShareTextParams::Anchor>;
template struct qel::json::Codec<qel::SpeechSpeakParams>;
