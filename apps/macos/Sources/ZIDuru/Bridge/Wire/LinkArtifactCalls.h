#pragma once
// Opening a web link outside the web view, and opening, revealing or copying the path of an artifact.
// The link record checks only the scheme's prefix; the stricter rule for external links is the
// bridge's own.

#include <string>

#include "Bridge/Wire/RawTextTables.h"
#include "platform/json/Record.h"

namespace qel {

struct LinkOpenParams {
    std::string url;
    static constexpr auto members() {
        return json::decl::table(json::decl::field<&LinkOpenParams::url>("url", json::decl::Text{0, 8192, "^https?://"}));
    }
};

struct ArtifactParams {
    enum class Operation { open, reveal, copyPath };
    std::string artifactId;  // any text: no pattern
    Operation operation{};
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ArtifactParams::artifactId>("artifactId", Text{1, 128}),
                     field<&ArtifactParams::operation>("operation"));
    }
};

inline constexpr RawTexts<3> kArtifactOperationTexts{"Operation", {"open", "reveal", "copyPath"}};

}  // namespace qel

template <>
struct qel::RawValues<qel::ArtifactParams::Operation>
    : qel::RawTable<qel::ArtifactParams::Operation, qel::kArtifactOperationTexts> {};

extern template struct qel::json::Codec<qel::LinkOpenParams>;
extern template struct qel::json::Codec<qel::ArtifactParams>;
