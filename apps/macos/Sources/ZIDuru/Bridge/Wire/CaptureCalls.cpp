/*
 * Instantiates the codecs of the selection capture and clipboard records, including one for each
 * alternative of CaptureResult.
 */
#include "Bridge/Wire/CaptureCalls.h"

template struct qel::json::Codec<qel::CaptureParams>;
template struct qel::json::Codec<qel::CaptureResult>;
template struct qel::json::Codec<qel::CaptureResult::Ok>;
template struct qel::json::Codec<qel::CaptureResult::NotOk>;
template struct qel::json::Codec<qel::ClipboardReadResult>;
template struct qel::json::Codec<qel::ClipboardWriteParams>;
