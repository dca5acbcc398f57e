#pragma once
// What the computer host can do: one engine's capability profile (carried by the hello), and what one
// concrete target can do for one step kind (carried by target references).

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Computer/Wire/ActionResultRoute.h"
#include "Computer/Wire/ComputerEnums.h"
#include "Computer/Wire/ComputerWireLimits.h"
#include "platform/json/Record.h"

namespace qel {

enum class CapabilityProfileArch { arm64, x8664 };
enum class CapabilityProfileQualification { qualified, unqualified };
enum class TargetCapabilityLocate { element, semantic, image };

}  // namespace qel

template <>
struct qel::RawValues<qel::CapabilityProfileArch> {
    static constexpr std::string_view name = "Arch";
    using E = qel::CapabilityProfileArch;
    static constexpr auto entries = std::to_array<RawEntry<E>>({{E::arm64, "arm64"}, {E::x8664, "x86_64"}});
};

template <>
struct qel::RawValues<qel::CapabilityProfileQualification> {
    static constexpr std::string_view name = "Qualification";
    using E = qel::CapabilityProfileQualification;
    static constexpr auto entries =
        std::to_array<RawEntry<E>>({{E::qualified, "qualified"}, {E::unqualified, "unqualified"}});
};

template <>
struct qel::RawValues<qel::TargetCapabilityLocate> {
    static constexpr std::string_view name = "Locate";
    using E = qel::TargetCapabilityLocate;
    static constexpr auto entries =
        std::to_array<RawEntry<E>>({{E::element, "element"}, {E::semantic, "semantic"}, {E::image, "image"}});
};

namespace qel {

struct CapabilityProfileWire {
    using Arch = CapabilityProfileArch;
    using Qualification = CapabilityProfileQualification;

    static constexpr std::int64_t maxText = 64;
    static constexpr std::int64_t maxEvidence = 500;

    ComputerEngineID engine = ComputerEngineID::qel;
    std::string engineVersion;
    std::string os;
    Arch arch = Arch::arm64;
    std::vector<ComputerTargetKind> targetKinds;
    std::vector<ComputerStepKind> actions;
    std::vector<ComputerEffect> effects;
    std::vector<ComputerDelivery> delivery;
    bool affectsSystemInput = false;
    Qualification qualification = Qualification::unqualified;
    std::string evidence;

    // The builder. Texts keep their first 64 (engineVersion, os) and 500 (evidence) scalars; each list
    // drops repeats, keeping first places, and keeps its first 2, 16, 8 and 2 items. Nothing when what
    // is left would still be refused: an empty engine version or OS, no target kind, no delivery mode.
    static std::optional<CapabilityProfileWire> make(ComputerEngineID engine, std::string_view engineVersion,
                                                     std::string_view os, Arch arch,
                                                     std::vector<ComputerTargetKind> targetKinds,
                                                     std::vector<ComputerStepKind> actions,
                                                     std::vector<ComputerEffect> effects,
                                                     std::vector<ComputerDelivery> delivery, bool affectsSystemInput,
                                                     Qualification qualification, std::string_view evidence);

    static constexpr auto members() {
        using namespace json::decl;
        using W = CapabilityProfileWire;
        return table(field<&W::engine>("engine"), field<&W::engineVersion>("engineVersion", Text{1, maxText}),
                     field<&W::os>("os", Text{1, maxText}), field<&W::arch>("arch"),
                     field<&W::targetKinds>("targetKinds", Items{1, 2, true}),
                     field<&W::actions>("actions", Items{0, 16, true}),
                     field<&W::effects>("effects", Items{0, 8, true}),
                     field<&W::delivery>("delivery", Items{1, 2, true}),
                     field<&W::affectsSystemInput>("affectsSystemInput"), field<&W::qualification>("qualification"),
                     field<&W::evidence>("evidence", Text{0, maxEvidence}));
    }
};
extern template struct json::Codec<CapabilityProfileWire>;

struct TargetCapabilityWire {
    using Locate = TargetCapabilityLocate;
    using Route = ActionResultRoute;

    ComputerStepKind action = ComputerStepKind::click;
    std::vector<Locate> locate;
    std::vector<ComputerDelivery> delivery;
    std::optional<std::vector<Route>> routes;  // an empty list is not an absent one
    bool verified = false;

    TargetCapabilityWire() = default;
    // The builder (verified before routes). Every list drops repeats, keeping first places, then keeps
    // its first 3 (locate), 2 (delivery) and 6 (routes) items; absent routes stay absent.
    TargetCapabilityWire(ComputerStepKind action, std::vector<Locate> locate, std::vector<ComputerDelivery> delivery,
                         bool verified, std::optional<std::vector<Route>> routes = std::nullopt);

    static constexpr auto members() {
        using namespace json::decl;
        using W = TargetCapabilityWire;
        return table(field<&W::action>("action"), field<&W::locate>("locate", Items{0, 3, true}),
                     field<&W::delivery>("delivery", Items{0, 2, true}),
                     field<&W::routes>("routes", Items{0, ComputerWireLimits::maxCapabilityRoutes, true}),
                     field<&W::verified>("verified"));
    }
};
extern template struct json::Codec<TargetCapabilityWire>;

}  // namespace qel
