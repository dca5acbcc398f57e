/*
 * Compiles the codecs for listing applications and for requesting an application's icon by
 * parameters.
 */
#include "Bridge/Generated/ComputerAppCalls.h"

QEL_RECORD_CODEC_INSTANCE(qel::ComputerListApplicationsResult);
QEL_RECORD_CODEC_INSTANCE(qel::ComputerListApplicationsResult::Application);
QEL_RECORD_CODEC_INSTANCE(qel::ComputerApplicationIconParams);
QEL_RECORD_CODEC_INSTANCE(qel::ComputerApplicationIconResult);
