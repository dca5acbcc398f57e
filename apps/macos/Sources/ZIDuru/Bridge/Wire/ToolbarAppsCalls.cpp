/*
 * Instantiates once the codecs that the header declares extern, nested records included; a record
 * added there with an extern line needs its definition here too.
 */
#include "Bridge/Wire/ToolbarAppsCalls.h"

template struct qel::json::Codec<qel::ApprovalRequestResult>;
template struct qel::json::Codec<qel::ApprovalRequestResult::NotApproved>;
template struct qel::json::Codec<qel::ApprovalRequestResult::Approved>;
template struct qel::json::Codec<qel::ToolbarSetParams>;
template struct qel::json::Codec<qel::ToolbarSetParams::Command>;
template struct qel::json::Codec<qel::AppsPickResult>;
template struct qel::json::Codec<qel::AppsPickResult::App>;
template struct qel::json::Codec<qel::ShortcutsRecordingParams>;
