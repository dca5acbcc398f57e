/*
 * Compiles the codecs for preparing a browser or an application. The two results have the same
 * nesting, yet their Ok, Probe and NotOk records are distinct C++ types, so each branch needs its
 * own instances.
 */
#include "Bridge/Generated/ComputerPrepareCalls.h"

QEL_RECORD_CODEC_INSTANCE(qel::ComputerPrepareBrowserParams);
QEL_RECORD_CODEC_INSTANCE(qel::ComputerPrepareApplicationParams);
QEL_RECORD_CODEC_INSTANCE(qel::ComputerPrepareBrowserResult);
QEL_RECORD_CODEC_INSTANCE(qel::ComputerPrepareBrowserResult::Ok);
QEL_RECORD_CODEC_INSTANCE(qel::ComputerPrepareBrowserResult::Ok::Probe);
QEL_RECORD_CODEC_INSTANCE(qel::ComputerPrepareBrowserResult::NotOk);
QEL_RECORD_CODEC_INSTANCE(qel::ComputerPrepareApplicationResult);
QEL_RECORD_CODEC_INSTANCE(qel::ComputerPrepareApplicationResult::Ok);
QEL_RECORD_CODEC_INSTANCE(qel::ComputerPrepareApplicationResult::Ok::Probe);
QEL_RECORD_CODEC_INSTANCE(qel::ComputerPrepareApplicationResult::NotOk);
