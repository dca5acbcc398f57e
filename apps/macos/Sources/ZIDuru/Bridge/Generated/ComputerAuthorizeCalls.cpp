/*
 * Compiles the codecs for opening a profile and authorizing automation, whose result has separate
 * Approved and NotApproved records.
 */
#include "Bridge/Generated/ComputerAuthorizeCalls.h"

QEL_RECORD_CODEC_INSTANCE(qel::ComputerOpenProfileParams);
QEL_RECORD_CODEC_INSTANCE(qel::ComputerAuthorizeAutomationParams);
QEL_RECORD_CODEC_INSTANCE(qel::ComputerAuthorizeAutomationResult);
QEL_RECORD_CODEC_INSTANCE(qel::ComputerAuthorizeAutomationResult::Approved);
QEL_RECORD_CODEC_INSTANCE(qel::ComputerAuthorizeAutomationResult::NotApproved);
