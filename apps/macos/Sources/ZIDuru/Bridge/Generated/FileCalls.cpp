/*
 * Compiles the codecs for picking files or a folder and for saving. The two Failure records are
 * separate types, and the save content's Text and Png records are instantiated beside their
 * parent.
 */
#include "Bridge/Generated/FileCalls.h"

QEL_RECORD_CODEC_INSTANCE(qel::FilesPickResult);
QEL_RECORD_CODEC_INSTANCE(qel::FilesPickResult::Failure);
QEL_RECORD_CODEC_INSTANCE(qel::FilesPickFolderResult);
QEL_RECORD_CODEC_INSTANCE(qel::FilesPickFolderResult::Folder);
QEL_RECORD_CODEC_INSTANCE(qel::FilesPickFolderResult::Failure);
QEL_RECORD_CODEC_INSTANCE(qel::FilesSaveParams);
QEL_RECORD_CODEC_INSTANCE(qel::FilesSaveParams::Content);
QEL_RECORD_CODEC_INSTANCE(qel::FilesSaveParams::Content::Text);
QEL_RECORD_CODEC_INSTANCE(qel::FilesSaveParams::Content::Png);
QEL_RECORD_CODEC_INSTANCE(qel::FilesSaveResult);
