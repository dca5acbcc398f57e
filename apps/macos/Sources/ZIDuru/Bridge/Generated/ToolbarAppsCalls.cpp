/*
 * Compiles the codecs of the toolbar, application picking and shortcut recording records, and of
 * the approval request's result, whose parameters are instantiated in ApprovalRequestParams.cpp.
 */
#include "Bridge/Generated/ToolbarAppsCalls.h"

QEL_RECORD_CODEC_INSTANCE(qel::ApprovalRequestResult);
QEL_RECORD_CODEC_INSTANCE(qel::ApprovalRequestResult::NotApproved);
QEL_RECORD_CODEC_INSTANCE(qel::ApprovalRequestResult::Approved);
QEL_RECORD_CODEC_INSTANCE(qel::ToolbarSetParams);
QEL_RECORD_CODEC_INSTANCE(qel::ToolbarSetParams::Command);
QEL_RECORD_CODEC_INSTANCE(qel::AppsPickResult);
QEL_RECORD_CODEC_INSTANCE(qel::AppsPickResult::App);
QEL_RECORD_CODEC_INSTANCE(qel::ShortcutsRecordingParams);
