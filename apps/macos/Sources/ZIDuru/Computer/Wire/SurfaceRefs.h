#pragma once
// One on-screen part of a native target (its window, or a sheet, dialog, panel, menu or popover of
// it), tied to its target reference, its parent, the process that shows it and its window number.

#include <cstdint>
#include <optional>
#include <string>

#include "Bridge/BridgeCoding.h"
#include "Computer/Wire/ComputerWireRules.h"

namespace qel {

struct SurfaceRefWire {
    enum class Kind { window, sheet, dialog, panel, menu, popover };
    // Why the host counts the surface as part of the target.
    enum class Basis { root, attachedSheet, ownedWindow, servicePanel, openedByAction };

    static constexpr std::int64_t maxTitle = 200;
    static constexpr std::int64_t maxProcessStart = 64;

    std::string id;
    std::string targetRefId;
    std::optional<std::string> parentId;
    Kind kind = Kind::window;
    std::optional<std::string> title;
    std::int64_t pid = 1;
    std::string processStart;
    std::optional<std::int64_t> windowId;
    std::int64_t generation = 1;
    Basis basis = Basis::root;
    bool modal = false;

    // The builder: the title clipped to 200 scalars, the process start to 64, a generation below 1
    // raised to 1. Nothing when the decoder would refuse what cannot be clipped: ids that are not
    // references, a pid below 1, a window number below 0, an empty process start.
    static std::optional<SurfaceRefWire> make(std::string id, std::string targetRefId,
                                              std::optional<std::string> parentId, Kind kind,
                                              std::optional<std::string> title, std::int64_t pid,
                                              std::string_view processStart, std::optional<std::int64_t> windowId,
                                              std::int64_t generation, Basis basis, bool modal);

    static constexpr auto members() {
        using namespace json::decl;
        using W = SurfaceRefWire;
        return table(field<&W::id>("id", ComputerWireKind::reference),
                     field<&W::targetRefId>("targetRefId", ComputerWireKind::reference),
                     field<&W::parentId>("parentId", ComputerWireKind::reference), field<&W::kind>("kind"),
                     field<&W::title>("title", Text{0, maxTitle}), field<&W::pid>("pid", Int{1, json::kMaxInt}),
                     field<&W::processStart>("processStart", Text{1, maxProcessStart}),
                     field<&W::windowId>("windowId", Int{0, json::kMaxInt}),
                     field<&W::generation>("generation", Int{1, json::kMaxInt}), field<&W::basis>("basis"),
                     field<&W::modal>("modal"));
    }
};
extern template struct json::Codec<SurfaceRefWire>;

}  // namespace qel

template <>
struct qel::RawValues<qel::SurfaceRefWire::Kind> {
    static constexpr std::string_view name = "Kind";
    using E = qel::SurfaceRefWire::Kind;
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::window, "window"},
        {E::sheet, "sheet"},
        {E::dialog, "dialog"},
        {E::panel, "panel"},
        {E::menu, "menu"},
        {E::popover, "popover"},
    });
};

template <>
struct qel::RawValues<qel::SurfaceRefWire::Basis> {
    static constexpr std::string_view name = "Basis";
    using E = qel::SurfaceRefWire::Basis;
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::root, "root"},
        {E::attachedSheet, "attachedSheet"},
        {E::ownedWindow, "ownedWindow"},
        {E::servicePanel, "servicePanel"},
        {E::openedByAction, "openedByAction"},
    });
};
