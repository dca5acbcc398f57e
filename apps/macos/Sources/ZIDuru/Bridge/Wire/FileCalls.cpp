/*
 * Builds the codecs of the file pick, folder pick and save records once, in this unit. The header
 * declares the same instantiations extern, so a record added there needs a matching line here or
 * its users may fail to link.
 */
#include "Bridge/Wire/FileCalls.h"

template struct qel::json::Codec<qel::FilesPickResult>;
template struct qel::json::Codec<qel::FilesPickResult::Failure>;
template struct qel::json::Codec<qel::FilesPickFolderResult>;
template struct qel::json::Codec<qel::FilesPickFolderResult::Folder>;
template struct qel::json::Codec<qel::FilesPickFolderResult::Failure>;
template struct qel::json::Codec<qel::FilesSaveParams>;
template struct qel::json::Codec<qel::FilesSaveParams::Content>;
template struct qel::json::Codec<qel::FilesSaveParams::Content::Text>;
template struct qel::json::Codec<qel::FilesSaveParams::Content::Png>;
template struct qel::json::Codec<qel::FilesSaveResult>;
