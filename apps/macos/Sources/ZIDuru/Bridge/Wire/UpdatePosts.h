#pragma once
// Parameters of the posts that report release notes shown or dismissed.

#include <string>

#include "Bridge/Wire/BridgeRules.h"

namespace qel {

// The version whose release notes the page handled; shown and dismissed are distinct posts.
template <int Which>
struct ReleaseNotesPost {
    std::string version;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ReleaseNotesPost::version>("version", bridge_rules::kVersion));
    }
};
using UpdateReleaseNotesShownPost = ReleaseNotesPost<0>;
using UpdateDismissReleaseNotesPost = ReleaseNotesPost<1>;
extern template struct json::Codec<UpdateReleaseNotesShownPost>;
extern template struct json::Codec<UpdateDismissReleaseNotesPost>;

}  // namespace qel
