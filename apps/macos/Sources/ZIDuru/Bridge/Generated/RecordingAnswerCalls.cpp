/*
 * Compiles the codecs of the recording answer and panel modal parameters.
 */
#include "Bridge/Generated/RecordingAnswerCalls.h"

QEL_RECORD_CODEC_INSTANCE(qel::RecordingAnswerParams);
QEL_RECORD_CODEC_INSTANCE(qel::PanelModalSetAvailableParams);
