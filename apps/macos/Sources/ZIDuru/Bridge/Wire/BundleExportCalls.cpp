/*
 * Instantiates the codecs that the header declares extern. The two lists must match, nested
 * alternatives included, or the linker may find no definition.
 */
#include "Bridge/Wire/BundleExportCalls.h"

template struct qel::json::Codec<qel::DiagnosticsExportBundleResult>;
template struct qel::json::Codec<qel::DiagnosticsExportBundleResult::Saved>;
template struct qel::json::Codec<qel::DiagnosticsExportBundleResult::Cancelled>;
template struct qel::json::Codec<qel::DiagnosticsRestartServiceResult>;
template struct qel::json::Codec<qel::DiagnosticsRestartServiceResult::NotOk>;
template struct qel::json::Codec<qel::DiagnosticsRestartServiceResult::Ok>;
