/*
 * Instantiates the save location codecs once. The three results come from one template, but their
 * tags make them and their Folder types distinct, so each needs its own line.
 */
#include "Bridge/Wire/SaveLocationCalls.h"

template struct qel::json::Codec<qel::SaveLocationStateParams>;
template struct qel::json::Codec<qel::SaveLocationPickParams>;
template struct qel::json::Codec<qel::SaveLocationSetParams>;
template struct qel::json::Codec<qel::SaveLocationStateResult>;
template struct qel::json::Codec<qel::SaveLocationStateResult::Folder>;
template struct qel::json::Codec<qel::SaveLocationSetResult>;
template struct qel::json::Codec<qel::SaveLocationSetResult::Folder>;
template struct qel::json::Codec<qel::SaveLocationPickResult>;
template struct qel::json::Codec<qel::SaveLocationPickResult::Folder>;
