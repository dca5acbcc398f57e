/*
 * Compiles the codecs of the text write call and its outcomes.
 */
#include "Bridge/Generated/TextWriteCalls.h"

QEL_RECORD_CODEC_INSTANCE(qel::TextWriteParams);
QEL_RECORD_CODEC_INSTANCE(qel::TextWriteResult);
QEL_RECORD_CODEC_INSTANCE(qel::TextWriteResult::Ok);
QEL_RECORD_CODEC_INSTANCE(qel::TextWriteResult::NotOk);
