#pragma once
// Previewing and exporting a diagnostics bundle: both carry the page's breadcrumbs and whether crash
// summaries may go in (the same object reads as either type); the preview answers what the bundle
// would hold, at most 8 MiB in at most 32 listed files.

#include <cstdint>
#include <string>
#include <vector>

#include "Bridge/Wire/Breadcrumbs.h"
#include "Bridge/Wire/BridgeRules.h"
#include "Bridge/Wire/BundlePreviewFile.h"
#include "platform/json/Record.h"

namespace qel {

namespace bundle_preview_calls {

template <class Tag>
struct BundleRequest {
    RendererBreadcrumbsPayload rendererBreadcrumbs;
    bool includeCrashSummaries = false;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&BundleRequest::rendererBreadcrumbs>("rendererBreadcrumbs"),
                     field<&BundleRequest::includeCrashSummaries>("includeCrashSummaries"));
    }
};

}  // namespace bundle_preview_calls

using DiagnosticsPreviewBundleParams = bundle_preview_calls::BundleRequest<struct DiagnosticsPreviewBundleParamsTag>;
using DiagnosticsExportBundleParams = bundle_preview_calls::BundleRequest<struct DiagnosticsExportBundleParamsTag>;

struct DiagnosticsPreviewBundleResult {
    std::string generatedAt;  // as text: only its length is checked
    std::string suggestedFileName;
    std::int64_t totalUncompressedBytes = 0;
    std::int64_t totalRedactionHits = 0;
    std::int64_t omittedFileCount = 0;
    std::vector<BundlePreviewFile> files;
    static constexpr auto members() {
        using namespace json::decl;
        using bridge_rules::kCount;
        using R = DiagnosticsPreviewBundleResult;
        return table(field<&R::generatedAt>("generatedAt", Text{0, 64}),
                     field<&R::suggestedFileName>("suggestedFileName", Text{1, 128}),
                     field<&R::totalUncompressedBytes>("totalUncompressedBytes", Int{0, 8388608}),
                     field<&R::totalRedactionHits>("totalRedactionHits", kCount),
                     field<&R::omittedFileCount>("omittedFileCount", kCount), field<&R::files>("files", Items{0, 32}));
    }
};

}  // namespace qel

extern template struct qel::json::Codec<qel::DiagnosticsPreviewBundleParams>;
extern template struct qel::json::Codec<qel::DiagnosticsExportBundleParams>;
extern template struct qel::json::Codec<qel::DiagnosticsPreviewBundleResult>;
