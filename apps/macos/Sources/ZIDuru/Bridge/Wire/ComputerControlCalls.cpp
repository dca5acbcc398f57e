/*
 * Instantiates the codecs for the control records, with each alternative of the capture consent
 * union named separately. The header's RawValues specialization for Setting arrives with the
 * include, so it is declared before any instantiation here.
 */
#include "Bridge/Wire/ComputerControlCalls.h"

template struct qel::json::Codec<qel::ComputerAcknowledgeUnsettledParams>;
template struct qel::json::Codec<qel::ComputerSetTypingParams>;
template struct qel::json::Codec<qel::ComputerSetPointerVisibleParams>;
template struct qel::json::Codec<qel::ComputerPrimeCaptureConsentResult>;
template struct qel::json::Codec<qel::ComputerPrimeCaptureConsentResult::Prepared>;
template struct qel::json::Codec<qel::ComputerPrimeCaptureConsentResult::Denied>;
template struct qel::json::Codec<qel::ComputerPrimeCaptureConsentResult::Unavailable>;
template struct qel::json::Codec<qel::ComputerPreviewShowParams>;
template struct qel::json::Codec<qel::ComputerPreviewShowResult>;
