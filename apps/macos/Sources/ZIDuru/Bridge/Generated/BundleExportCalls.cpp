/*
 * Compiles the codecs of the bundle export and service restart results; nested records such as
 * Saved or NotOk need instances of their own.
 */
#include "Bridge/Generated/BundleExportCalls.h"

QEL_RECORD_CODEC_INSTANCE(qel::DiagnosticsExportBundleResult);
QEL_RECORD_CODEC_INSTANCE(qel::DiagnosticsExportBundleResult::Saved);
QEL_RECORD_CODEC_INSTANCE(qel::DiagnosticsExportBundleResult::Cancelled);
QEL_RECORD_CODEC_INSTANCE(qel::DiagnosticsRestartServiceResult);
QEL_RECORD_CODEC_INSTANCE(qel::DiagnosticsRestartServiceResult::NotOk);
QEL_RECORD_CODEC_INSTANCE(qel::DiagnosticsRestartServiceResult::Ok);
