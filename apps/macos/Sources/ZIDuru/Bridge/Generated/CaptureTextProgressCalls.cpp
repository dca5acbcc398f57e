/*
 * Compiles the codecs of the text progress parameters and their nested records, down to
 * Review::Change.
 */
#include "Bridge/Generated/CaptureTextProgressCalls.h"

QEL_RECORD_CODEC_INSTANCE(qel::CaptureTextProgressParams);
QEL_RECORD_CODEC_INSTANCE(qel::CaptureTextProgressParams::Review);
QEL_RECORD_CODEC_INSTANCE(qel::CaptureTextProgressParams::Review::Change);
QEL_RECORD_CODEC_INSTANCE(qel::CaptureTextProgressParams::Draft);
