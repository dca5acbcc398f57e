/*
 * Instantiates the three codecs; preview and export parameters are distinct types, so each needs
 * its own.
 */
#include "Bridge/Wire/BundlePreviewCalls.h"

template struct qel::json::Codec<qel::DiagnosticsPreviewBundleParams>;
template struct qel::json::Codec<qel::DiagnosticsExportBundleParams>;
template struct qel::json::Codec<qel::DiagnosticsPreviewBundleResult>;
