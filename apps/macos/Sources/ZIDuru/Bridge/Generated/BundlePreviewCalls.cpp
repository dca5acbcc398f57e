/*
 * Compiles the codecs for previewing a bundle and the export call's parameters.
 */
#include "Bridge/Generated/BundlePreviewCalls.h"

QEL_RECORD_CODEC_INSTANCE(qel::DiagnosticsPreviewBundleParams);
QEL_RECORD_CODEC_INSTANCE(qel::DiagnosticsExportBundleParams);
QEL_RECORD_CODEC_INSTANCE(qel::DiagnosticsPreviewBundleResult);
