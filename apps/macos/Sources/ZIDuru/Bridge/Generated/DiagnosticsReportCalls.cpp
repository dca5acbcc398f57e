/*
 * Compiles the codecs of the shell report and the live probe's start.
 */
#include "Bridge/Generated/DiagnosticsReportCalls.h"

QEL_RECORD_CODEC_INSTANCE(qel::DiagnosticsShellReportResult);
QEL_RECORD_CODEC_INSTANCE(qel::DiagnosticsLiveProbeStartParams);
QEL_RECORD_CODEC_INSTANCE(qel::DiagnosticsLiveProbeStartResult);
