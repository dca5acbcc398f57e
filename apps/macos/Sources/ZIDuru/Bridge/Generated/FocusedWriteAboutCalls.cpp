/*
 * Compiles the codecs for writing into focused text, together with the result of the about call.
 */
#include "Bridge/Generated/FocusedWriteAboutCalls.h"

QEL_RECORD_CODEC_INSTANCE(qel::TextWriteFocusedParams);
QEL_RECORD_CODEC_INSTANCE(qel::TextWriteFocusedResult);
QEL_RECORD_CODEC_INSTANCE(qel::TextWriteFocusedResult::Ok);
QEL_RECORD_CODEC_INSTANCE(qel::TextWriteFocusedResult::NotOk);
QEL_RECORD_CODEC_INSTANCE(qel::AppAboutResult);
