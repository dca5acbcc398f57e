#pragma once
// One file of a diagnostics bundle preview: where it sits in the bundle, whether (and why not) it is
// included, its size, how many redactions it needed and an optional excerpt.

#include <cstdint>
#include <optional>
#include <string>

#include "Bridge/Wire/BridgeRules.h"

namespace qel {

struct BundlePreviewFile {
    enum class Status { included, omittedRedactionError, omittedNotOptedIn, omittedUnavailable, omittedSizeCap };

    std::string path;
    Status status{};
    std::int64_t byteSize = 0;
    std::int64_t redactionHits = 0;
    std::optional<std::string> previewExcerpt;
    bool excerptTruncated = false;
    static constexpr auto members() {
        using namespace json::decl;
        using F = BundlePreviewFile;
        return table(field<&F::path>("path", Text{1, 256}), field<&F::status>("status"),
                     field<&F::byteSize>("byteSize", Int{0, 8 * 1024 * 1024}),
                     field<&F::redactionHits>("redactionHits", bridge_rules::kCount),
                     nullable<&F::previewExcerpt>("previewExcerpt", Text{0, 16384}),
                     field<&F::excerptTruncated>("excerptTruncated"));
    }
};
extern template struct json::Codec<BundlePreviewFile>;

}  // namespace qel

template <>
struct qel::RawValues<qel::BundlePreviewFile::Status> {
    using E = qel::BundlePreviewFile::Status;
    static constexpr std::string_view name = "Status";
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::included, "included"},
        {E::omittedRedactionError, "omitted_redaction_error"},
        {E::omittedNotOptedIn, "omitted_not_opted_in"},
        {E::omittedUnavailable, "omitted_unavailable"},
        {E::omittedSizeCap, "omitted_size_cap"},
    });
};
