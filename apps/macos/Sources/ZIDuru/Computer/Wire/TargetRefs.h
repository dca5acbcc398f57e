#pragma once
// The reference to one live target the host opened: its binding and revision, the host and engine
// generations that issued it, where it lives (a browser page, a native process window) and what it can
// do. Written in replies and read back in requests.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Computer/Wire/CapabilityProfiles.h"
#include "Computer/Wire/ComputerEnums.h"
#include "Computer/Wire/ComputerWireLimits.h"
#include "Computer/Wire/ComputerWireRules.h"
#include "platform/json/Record.h"

namespace qel {

struct TargetRefWire {
    // A page of a browser profile.
    struct Browser {
        std::string profileId;
        std::string contextId;
        std::string pageId;
        std::int64_t navigationGeneration = 0;

        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Browser::profileId>("profileId", ComputerWireKind::identifier),
                         field<&Browser::contextId>("contextId", ComputerWireKind::reference),
                         field<&Browser::pageId>("pageId", ComputerWireKind::reference),
                         field<&Browser::navigationGeneration>("navigationGeneration", Int{0, json::kMaxInt}));
        }
    };

    // A run of a native process (pid and start together) and, optionally, one of its windows.
    struct Native {
        static constexpr std::int64_t maxProcessStart = 64;

        std::int64_t pid = 1;
        std::string processStart;
        std::optional<std::int64_t> windowId;

        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Native::pid>("pid", Int{1, json::kMaxInt}),
                         field<&Native::processStart>("processStart", Text{1, maxProcessStart}),
                         field<&Native::windowId>("windowId", Int{0, json::kMaxInt}));
        }
    };

    std::string id;
    std::string bindingId;
    std::int64_t bindingRevision = 1;
    std::int64_t hostGeneration = 1;
    ComputerEngineID engine = ComputerEngineID::qel;
    std::int64_t engineGeneration = 1;
    std::optional<Browser> browser;
    std::optional<Native> native;
    std::optional<std::vector<TargetCapabilityWire>> capabilities;

    // The builder. A capability list keeps its first 16 items and a process start its first 64
    // scalars. Nothing when the reference would still be refused by its decoder (ids of the wrong form,
    // generations or revisions below 1, a pid below 1, an empty process start, a negative window).
    static std::optional<TargetRefWire> make(std::string id, std::string bindingId, std::int64_t bindingRevision,
                                             std::int64_t hostGeneration, ComputerEngineID engine,
                                             std::int64_t engineGeneration, std::optional<Browser> browser,
                                             std::optional<Native> native,
                                             std::optional<std::vector<TargetCapabilityWire>> capabilities);

    static constexpr auto members() {
        using namespace json::decl;
        using W = TargetRefWire;
        return table(field<&W::id>("id", ComputerWireKind::reference),
                     field<&W::bindingId>("bindingId", ComputerWireKind::identifier),
                     field<&W::bindingRevision>("bindingRevision", Int{1, json::kMaxInt}),
                     field<&W::hostGeneration>("hostGeneration", Int{1, json::kMaxInt}),
                     field<&W::engine>("engine"),
                     field<&W::engineGeneration>("engineGeneration", Int{1, json::kMaxInt}),
                     field<&W::browser>("browser"), field<&W::native>("native"),
                     field<&W::capabilities>("capabilities", Items{0, ComputerWireLimits::maxTargetCapabilities}));
    }
};
extern template struct json::Codec<TargetRefWire>;

}  // namespace qel
