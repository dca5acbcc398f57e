/*
 * Instantiates the codecs of the three records that the header declares extern.
 */
#include "Bridge/Wire/DiagnosticsReportCalls.h"

template struct qel::json::Codec<qel::DiagnosticsShellReportResult>;
template struct qel::json::Codec<qel::DiagnosticsLiveProbeStartParams>;
template struct qel::json::Codec<qel::DiagnosticsLiveProbeStartResult>;
