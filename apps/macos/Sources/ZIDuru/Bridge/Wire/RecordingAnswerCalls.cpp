/*
 * Instantiates once the two codecs that RecordingAnswerCalls.h declares extern.
 */
#include "Bridge/Wire/RecordingAnswerCalls.h"

template struct qel::json::Codec<qel::RecordingAnswerParams>;
template struct qel::json::Codec<qel::PanelModalSetAvailableParams>;
