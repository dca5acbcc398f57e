/*
 * Holds the single instantiation of each manifest codec, matching the extern declarations in the
 * header that suppress it elsewhere.
 */
#include "Diagnostics/DiagnosticsManifest.h"

namespace qel {

template struct json::Codec<DiagnosticsBundleManifest::Consent>;
template struct json::Codec<DiagnosticsBundleManifest::Budgets>;
template struct json::Codec<DiagnosticsBundleManifest::Totals>;
template struct json::Codec<DiagnosticsBundleManifest::FileEntry>;
template struct json::Codec<DiagnosticsBundleManifest>;

}  // namespace qel
