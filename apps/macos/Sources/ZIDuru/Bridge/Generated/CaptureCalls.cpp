/*
 * Compiles the codecs of the capture and clipboard records, with the capture result's Ok and NotOk
 * instantiated separately.
 */
#include "Bridge/Generated/CaptureCalls.h"

QEL_RECORD_CODEC_INSTANCE(qel::CaptureParams);
QEL_RECORD_CODEC_INSTANCE(qel::CaptureResult);
QEL_RECORD_CODEC_INSTANCE(qel::CaptureResult::Ok);
QEL_RECORD_CODEC_INSTANCE(qel::CaptureResult::NotOk);
QEL_RECORD_CODEC_INSTANCE(qel::ClipboardReadResult);
QEL_RECORD_CODEC_INSTANCE(qel::ClipboardWriteParams);
