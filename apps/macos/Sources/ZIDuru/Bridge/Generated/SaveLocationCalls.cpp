/*
 * Compiles the codecs for reading, picking and setting the save location. Each result nests its
 * own Folder; were these aliases of one type, instantiating it three times would break C++'s
 * single-definition rule.
 */
#include "Bridge/Generated/SaveLocationCalls.h"

QEL_RECORD_CODEC_INSTANCE(qel::SaveLocationStateParams);
QEL_RECORD_CODEC_INSTANCE(qel::SaveLocationPickParams);
QEL_RECORD_CODEC_INSTANCE(qel::SaveLocationSetParams);
QEL_RECORD_CODEC_INSTANCE(qel::SaveLocationStateResult);
QEL_RECORD_CODEC_INSTANCE(qel::SaveLocationStateResult::Folder);
QEL_RECORD_CODEC_INSTANCE(qel::SaveLocationSetResult);
QEL_RECORD_CODEC_INSTANCE(qel::SaveLocationSetResult::Folder);
QEL_RECORD_CODEC_INSTANCE(qel::SaveLocationPickResult);
QEL_RECORD_CODEC_INSTANCE(qel::SaveLocationPickResult::Folder);
