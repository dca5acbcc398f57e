/*
 * Compiles the codecs for sharing text, its anchor, and speaking.
 */
#include "Bridge/Generated/ShareSpeechCalls.h"

QEL_RECORD_CODEC_INSTANCE(qel::ShareTextParams);
QEL_RECORD_CODEC_INSTANCE(qel::ShareTextParams::Anchor);
QEL_RECORD_CODEC_INSTANCE(qel::SpeechSpeakParams);
