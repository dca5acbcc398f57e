/*
 * Ties two sets of enum cases to fixed texts and describes a disturbance as a record with a member
 * table. The RawValues specializations hold the case-to-text pairs, and the member table names the
 * JSON keys and the bound on the detail. The constructor and that table share one length limit, so
 * what is built and what is read agree. The tables for the nested enums come last, because those
 * enums can be named only after the struct that holds them.
 */
#pragma once
// Why the host could not act on a target the way a step asked, and the disturbances observed around an
// act (what was disturbed, by whom, whether the host put it back).

#include <optional>
#include <string>

#include "Bridge/BridgeCoding.h"

namespace qel {

enum class ComputerRefusalReason {
    dragAndDrop,
    hover,
    opaqueSurface,
    pointerToolkit,
    secureInput,
    menuUnavailable,
    textUnavailable,
    keyUnavailable,
    minimized,
    offSpace,
    fullScreen,
    noRoute,
    openBrowser,
    screenLocked,
    covered,
    notActivated,
};

template <>
struct RawValues<ComputerRefusalReason> {
    static constexpr std::string_view name = "ComputerRefusalReason";
    using E = ComputerRefusalReason;
    // The array length is deduced from the rows, so a new enumerator also needs its own row here.
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::dragAndDrop, "dragAndDrop"},
        {E::hover, "hover"},
        {E::opaqueSurface, "opaqueSurface"},
        {E::pointerToolkit, "pointerToolkit"},
        {E::secureInput, "secureInput"},
        {E::menuUnavailable, "menuUnavailable"},
        {E::textUnavailable, "textUnavailable"},
        {E::keyUnavailable, "keyUnavailable"},
        {E::minimized, "minimized"},
        {E::offSpace, "offSpace"},
        {E::fullScreen, "fullScreen"},
        {E::noRoute, "noRoute"},
        {E::openBrowser, "openBrowser"},
        {E::screenLocked, "screenLocked"},
        {E::covered, "covered"},
        {E::notActivated, "notActivated"},
    });
};

struct ComputerDisturbanceWire {
    enum class Kind { keyFocus, raise, pointer, clipboard, space, dialog, activation, input };
    enum class Attribution { agent, person, unknown };

    // Used both by the constructor, which clips to it, and by the member table, which bounds the
    // text with it; a separate number in either place could let a built record fail to read back.
    static constexpr std::int64_t maxDetail = 200;

    Kind kind = Kind::keyFocus;
    Attribution attribution = Attribution::unknown;
    bool repaired = false;
    // Clipped only by the constructor below; a direct assignment skips that. An absent detail
    // stays absent.
    std::optional<std::string> detail;

    // Declared because the constructor below would otherwise suppress the implicit one; it leaves
    // the member defaults in place.
    ComputerDisturbanceWire() = default;
    // The detail keeps its first 200 scalars, so a built record always reads back.
    ComputerDisturbanceWire(Kind kind, Attribution attribution, bool repaired,
                            std::optional<std::string> detail = std::nullopt);

    static constexpr auto members() {
        using namespace json::decl;
        using W = ComputerDisturbanceWire;
        return table(field<&W::kind>("kind"), field<&W::attribution>("attribution"),
                     field<&W::repaired>("repaired"), field<&W::detail>("detail", Text{0, maxDetail}));
    }
};
// Keeps files that include this header from instantiating the codec themselves; they link to the
// one instantiation.
extern template struct json::Codec<ComputerDisturbanceWire>;

}  // namespace qel

template <>
struct qel::RawValues<qel::ComputerDisturbanceWire::Kind> {
    static constexpr std::string_view name = "Kind";
    using E = qel::ComputerDisturbanceWire::Kind;
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::keyFocus, "keyFocus"},
        {E::raise, "raise"},
        {E::pointer, "pointer"},
        {E::clipboard, "clipboard"},
        {E::space, "space"},
        {E::dialog, "dialog"},
        {E::activation, "activation"},
        {E::input, "input"},
    });
};

// Must be visible before any use that would instantiate RawValues for this enum, as the language
// requires of explicit specializations.
template <>
struct qel::RawValues<qel::ComputerDisturbanceWire::Attribution> {
    static constexpr std::string_view name = "Attribution";
    using E = qel::ComputerDisturbanceWire::Attribution;
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::agent, "agent"},
        {E::person, "person"},
        {E::unknown, "unknown"},
    });
};
