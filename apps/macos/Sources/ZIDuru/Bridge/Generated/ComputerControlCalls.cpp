/*
 * Compiles the codecs of the typing, pointer, unsettled-state, capture consent and preview
 * records. The consent result's three nested records are listed because instantiating the outer
 * functions does not explicitly instantiate theirs.
 */
#include "Bridge/Generated/ComputerControlCalls.h"

QEL_RECORD_CODEC_INSTANCE(qel::ComputerAcknowledgeUnsettledParams);
QEL_RECORD_CODEC_INSTANCE(qel::ComputerSetTypingParams);
QEL_RECORD_CODEC_INSTANCE(qel::ComputerSetPointerVisibleParams);
QEL_RECORD_CODEC_INSTANCE(qel::ComputerPrimeCaptureConsentResult);
QEL_RECORD_CODEC_INSTANCE(qel::ComputerPrimeCaptureConsentResult::Prepared);
QEL_RECORD_CODEC_INSTANCE(qel::ComputerPrimeCaptureConsentResult::Denied);
QEL_RECORD_CODEC_INSTANCE(qel::ComputerPrimeCaptureConsentResult::Unavailable);
QEL_RECORD_CODEC_INSTANCE(qel::ComputerPreviewShowParams);
QEL_RECORD_CODEC_INSTANCE(qel::ComputerPreviewShowResult);
