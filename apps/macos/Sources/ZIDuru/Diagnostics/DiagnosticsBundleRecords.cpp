/*
 * Instantiates the preview records' JSON codecs once for the whole program.
 */
#include "Diagnostics/DiagnosticsBundleRecords.h"

namespace qel {

template struct json::Codec<DiagnosticsPreviewItem>;
template struct json::Codec<DiagnosticsPreviewResult>;

}  // namespace qel
