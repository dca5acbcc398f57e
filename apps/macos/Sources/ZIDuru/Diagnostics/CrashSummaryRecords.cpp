/*
 * Instantiates the four crash summary codecs once, matching the header's extern template
 * declarations.
 */
#include "Diagnostics/CrashSummaryRecords.h"

namespace qel {

template struct json::Codec<ServiceProcessExitRecord>;
template struct json::Codec<CrashFrameSummary>;
template struct json::Codec<IpsReportSummary>;
template struct json::Codec<CrashSummaryDocument>;

}  // namespace qel
