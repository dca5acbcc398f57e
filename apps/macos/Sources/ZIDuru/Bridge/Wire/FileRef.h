#pragma once
// A file the shell hands to the page (imported resources, picked files, screenshots).

#include <cstdint>
#include <string>

#include "Bridge/Wire/BridgeRules.h"

namespace qel {

struct FileRef {
    std::string id;
    std::string name;
    std::int64_t size = 0;
    std::string type;  // media type
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&FileRef::id>("id", bridge_rules::kIdentifier), field<&FileRef::name>("name", Text{0, 255}),
                     field<&FileRef::size>("size", bridge_rules::kCount), field<&FileRef::type>("type", Text{0, 100}));
    }
};
extern template struct json::Codec<FileRef>;

}  // namespace qel
