#pragma once
// Opening a web link outside the web view, and opening, revealing or copying the path of an artifact.
// The link record checks only the scheme's prefix; the stricter rule for external links is the
// bridge's own.

#include <string>

#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_ARTIFACT_OPERATION_CASES(X) X(open, "open") X(reveal, "reveal") X(copyPath, "copyPath")

namespace qel {

struct LinkOpenParams {
    std::string url;
    static constexpr auto members() {
        return json::decl::table(json::decl::field<&LinkOpenParams::url>("url", json::decl::Text{0, 8192, "^https?://"}));
    }
};

struct ArtifactParams {
    enum class Operation { QEL_ARTIFACT_OPERATION_CASES(QEL_RAW_CASE) };
    std::string artifactId;  // any text: no pattern
    Operation operation{};
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ArtifactParams::artifactId>("artifactId", Text{1, 128}),
                     field<&ArtifactParams::operation>("operation"));
    }
};

}  // namespace qel

template <>
struct qel::RawValues<qel::ArtifactParams::Operation> {
    QEL_RAW_MEMBERS(qel::ArtifactParams::Operation, "Operation", QEL_ARTIFACT_OPERATION_CASES)
};

extern template struct qel::json::Codec<qel::LinkOpenParams>;
extern template struct qel::json::Codec<qel::ArtifactParams>;
