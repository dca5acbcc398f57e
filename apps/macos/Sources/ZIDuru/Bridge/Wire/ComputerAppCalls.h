/*
 * Describes the JSON records for listing applications and fetching one icon. Each record pairs
 * plain fields with a members() table that binds them to their keys and limits, and its Codec is
 * built from that. A bundleId taken from the list meets the same limit when it is sent back in the
 * icon request, since both tables use one constant.
 */
#pragma once
// The applications computer use can offer, and one application's icon.

#include <optional>
#include <string>
#include <vector>

#include "platform/json/Record.h"

namespace qel {

namespace computer_app_calls {
inline constexpr json::decl::Text kBundleId{1, 255};
}

struct ComputerListApplicationsResult {
    struct Application {
        std::string bundleId;
        std::string name;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Application::bundleId>("bundleId", computer_app_calls::kBundleId),
                         field<&Application::name>("name", Text{1, 255}));
        }
    };
    std::vector<Application> applications;  // bundle ids may repeat
    static constexpr auto members() {
        using namespace json::decl;
        // An empty list is accepted, and 2048 entries is the most.
        return table(field<&ComputerListApplicationsResult::applications>("applications", Items{0, 2048}));
    }
};

struct ComputerApplicationIconParams {
    std::string bundleId;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ComputerApplicationIconParams::bundleId>("bundleId", computer_app_calls::kBundleId));
    }
};

struct ComputerApplicationIconResult {
    std::optional<std::string> pngBase64;  // none: no icon; the text is not checked as Base64
    static constexpr auto members() {
        using namespace json::decl;
        // 65536 characters of Base64 carry at most 65536 / 4 * 3 = 49152 bytes. An empty text is
        // within the limit and is not the same as none.
        return table(nullable<&ComputerApplicationIconResult::pngBase64>("pngBase64", Text{0, 65536}));
    }
};

}  // namespace qel

extern template struct qel::json::Codec<qel::ComputerListApplicationsResult>;
extern template struct qel::json::Codec<qel::ComputerListApplicationsResult::Application>;
extern template struct qel::json::Codec<qel::ComputerApplicationIconParams>;
extern template struct qel::json::Codec<qel::ComputerApplicationIconResult>;
