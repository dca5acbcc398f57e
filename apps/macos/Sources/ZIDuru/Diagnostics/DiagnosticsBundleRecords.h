/*
 * Plain value records that carry the outcome of a preview or an archive build back to the caller.
 * The JSON records describe themselves through a constexpr members() table that binds each key to
 * a member pointer, and json::Codec works from that table. The preview result nests the manifest
 * and the list of items, so its coding relies on theirs.
 */
#pragma once
// The answers of a diagnostics preview and archive. PreviewItem and PreviewResult are JSON objects keyed
// by their member names ("previewExcerpt" left out when absent, missing or null allowed when read; every
// other member required; unknown members ignored). ArchiveResult is compared only, never serialized.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Diagnostics/DiagnosticsManifest.h"
#include "platform/json/Record.h"

namespace qel {

struct DiagnosticsPreviewItem {
    std::string path;
    BundleFileStatus status = BundleFileStatus::included;
    std::int64_t byteSize = 0;
    std::int64_t redactionHits = 0;
    std::optional<std::string> previewExcerpt;
    bool excerptTruncated = false;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        using R = DiagnosticsPreviewItem;
        // The quoted keys are the wire names. A new member stays out of the JSON until it gets a
        // row here, and a plain field row makes it required, so JSON written before the change
        // would no longer be accepted.
        return table(field<&R::path>("path"), field<&R::status>("status"), field<&R::byteSize>("byteSize"),
                     field<&R::redactionHits>("redactionHits"), optionalOrNull<&R::previewExcerpt>("previewExcerpt"),
                     field<&R::excerptTruncated>("excerptTruncated"));
    }
};

struct DiagnosticsPreviewResult {
    std::string generatedAt;
    std::string suggestedFileName;
    std::int64_t totalUncompressedBytes = 0;
    std::int64_t totalRedactionHits = 0;
    std::int64_t omittedFileCount = 0;
    DiagnosticsBundleManifest manifest;
    std::vector<DiagnosticsPreviewItem> files;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        using R = DiagnosticsPreviewResult;
        return table(field<&R::generatedAt>("generatedAt"), field<&R::suggestedFileName>("suggestedFileName"),
                     field<&R::totalUncompressedBytes>("totalUncompressedBytes"),
                     field<&R::totalRedactionHits>("totalRedactionHits"),
                     field<&R::omittedFileCount>("omittedFileCount"), field<&R::manifest>("manifest"),
                     field<&R::files>("files"));
    }
};

struct DiagnosticsArchiveResult {
    std::string fileName;
    std::int64_t archiveBytes = 0;
    std::int64_t omittedFileCount = 0;
    DiagnosticsBundleManifest manifest;
    // Lists the members by hand, so a new one must be added here as well; otherwise two results
    // that differ only in it compare equal.
    friend bool operator==(const DiagnosticsArchiveResult& a, const DiagnosticsArchiveResult& b) {
        return a.fileName == b.fileName && a.archiveBytes == b.archiveBytes && a.omittedFileCount == b.omittedFileCount &&
               a.manifest == b.manifest;
    }
};

// Stops including files from instantiating the codecs themselves. Each line needs its partner in
// the .cpp, or uses of that codec fail to link.
extern template struct json::Codec<DiagnosticsPreviewItem>;
extern template struct json::Codec<DiagnosticsPreviewResult>;

}  // namespace qel
