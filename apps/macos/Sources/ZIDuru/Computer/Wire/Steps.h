/*
 * Describes the work a computer action can ask for, as one C++ record per kind of step. Each
 * record carries a compile-time table that ties its fields to JSON names and limits, and the
 * shared codec works from that table. When reading, "kind" picks the variant alternative, and that
 * alternative's table then checks the remaining members. Afterwards the kind is no longer stored
 * as a field: it is worked out from the variant's index. The text forms of the nested enumerations
 * stand at the end, outside the namespace block.
 */
#pragma once
// One step of a computer action: the smallest unit of work on a target. "kind" chooses one of the
// fourteen step records; each is then held strictly against its own members.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Bridge/BridgeCoding.h"
#include "Computer/Wire/ComputerEnums.h"
#include "Computer/Wire/ComputerWireLimits.h"
#include "Computer/Wire/ComputerWireRules.h"
#include "Computer/Wire/Conditions.h"
#include "Computer/Wire/KeyNames.h"
#include "Computer/Wire/Locators.h"

namespace qel {

// The upload's resource ids: exact repeats (byte for byte) are refused before the identifier form.
std::optional<json::Failure> uploadResourceIdsFailure(const std::vector<std::string>& ids);

struct ComputerStepWire {
    enum class PressEffect { click, submit };
    enum class ScrollDirection { up, down, left, right };
    enum class ClickButton { left, right };

    // The literal entry fixes "kind" for this record and has no struct field behind it, so a
    // Navigate cannot hold a kind that disagrees with its type. The other records follow the same
    // pattern.
    struct Navigate {
        std::string url;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", ComputerStepKind::navigate), field<&Navigate::url>("url", ComputerWireKind::webAddress));
        }
    };
    struct Fill {
        ComputerLocatorWire locator;
        // An empty text is refused, because the table's lower limit is 1. Emptying a field
        // therefore needs the separate Clear record, which carries no text.
        std::string text;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", ComputerStepKind::fill), field<&Fill::locator>("locator"),
                         field<&Fill::text>("text", Text{1, ComputerWireLimits::maxTextLength}));
        }
    };
    struct Press {
        ComputerLocatorWire locator;
        PressEffect effect = PressEffect::click;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", ComputerStepKind::press), field<&Press::locator>("locator"), field<&Press::effect>("effect"));
        }
    };
    struct Scroll {
        // May be left out, unlike the locator of a Click.
        std::optional<ComputerPointLocatorWire> locator;
        ScrollDirection direction = ScrollDirection::down;
        // Starts at 1 rather than 0 because the table accepts 1 to 20. A default of 0 would
        // produce a record that its own decoder refuses.
        std::int64_t amount = 1;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", ComputerStepKind::scroll), field<&Scroll::locator>("locator"),
                         field<&Scroll::direction>("direction"), field<&Scroll::amount>("amount", Int{1, 20}));
        }
    };
    struct Wait {
        ComputerConditionWire condition;
        // The lower limit is 1, so a timeout of 0 cannot be used to ask for an immediate check.
        // The upper limit is shared through ComputerWireLimits.
        std::int64_t timeoutMs = 1;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", ComputerStepKind::wait), field<&Wait::condition>("condition"),
                         field<&Wait::timeoutMs>("timeoutMs", Int{1, ComputerWireLimits::maxWaitMs}));
        }
    };
    struct SetValue {
        ComputerLocatorWire locator;
        std::string text;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", ComputerStepKind::setValue), field<&SetValue::locator>("locator"),
                         field<&SetValue::text>("text", Text{1, ComputerWireLimits::maxTextLength}));
        }
    };
    struct Click {
        ComputerPointLocatorWire locator;
        // No default is filled in here, so an absent button stays distinct from an explicit left.
        // Code that handles the step has to choose what absence means, and the same holds for the
        // count.
        std::optional<ClickButton> button;
        std::optional<std::int64_t> count;
        static constexpr auto members() {
            using namespace json::decl;
            // A count, when given, is 1 or 2; both 0 and 3 are refused.
            return table(literal("kind", ComputerStepKind::click), field<&Click::locator>("locator"), field<&Click::button>("button"),
                         field<&Click::count>("count", Int{1, 2}));
        }
    };
    struct Key {
        // The trailing underscore is there because return is a C++ keyword.
        ComputerKeyName key = ComputerKeyName::return_;
        // An absent list and an empty one both decode, since the lower limit is 0, so readers must
        // treat the two alike or tell them apart on purpose. A fifth modifier is refused.
        std::optional<std::vector<ComputerModifier>> modifiers;
        std::optional<ComputerLocatorWire> locator;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", ComputerStepKind::key), field<&Key::key>("key"),
                         field<&Key::modifiers>("modifiers", Items{0, 4, true}), field<&Key::locator>("locator"));
        }
    };
    struct Type {
        std::string text;
        // Optional here, while Fill and SetValue require a locator. It is also a point locator,
        // the type that Click and Scroll use.
        std::optional<ComputerPointLocatorWire> locator;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", ComputerStepKind::type), field<&Type::text>("text", Text{1, ComputerWireLimits::maxTextLength}),
                         field<&Type::locator>("locator"));
        }
    };
    struct Clear {
        ComputerLocatorWire locator;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", ComputerStepKind::clear), field<&Clear::locator>("locator"));
        }
    };
    struct Menu {
        std::vector<std::string> path;
        static constexpr auto members() {
            using namespace json::decl;
            // Two limits apply: Items bounds the number of path entries and Text bounds each
            // entry. A path of one entry is accepted, but an empty path or an empty entry is not.
            return table(literal("kind", ComputerStepKind::menu),
                         field<&Menu::path>("path", Each{Text{1, 200}, Items{1, ComputerWireLimits::maxMenuPath},
                                                         "path items must have 1 to 200 characters."}));
        }
    };
    struct Drag {
        // Both ends are required, and each is decoded as a locator of its own.
        ComputerPointLocatorWire from;
        ComputerPointLocatorWire to;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", ComputerStepKind::drag), field<&Drag::from>("from"), field<&Drag::to>("to"));
        }
    };
    struct Select {
        ComputerLocatorWire locator;
        std::string option;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", ComputerStepKind::select), field<&Select::locator>("locator"),
                         field<&Select::option>("option", Text{1, 200}));
        }
    };
    // The lists decide before the locator is looked at; written in the order of its table.
    struct Upload {
        ComputerLocatorWire locator;
        // At least one id is required even when paths are given, because only paths is optional.
        // The table limits both lists to the same maximum but does not compare their lengths.
        std::vector<std::string> resourceIds;
        std::optional<std::vector<std::string>> paths;
        static constexpr auto members() {
            using namespace json::decl;
            // The table order and the reading order differ on purpose. A step with a repeated
            // resource id and a malformed locator is reported for the id, because resourceIds is
            // read first. Changing readingOrder changes which failure the caller sees.
            return table(literal("kind", ComputerStepKind::upload), field<&Upload::locator>("locator"),
                         field<&Upload::resourceIds>("resourceIds", Items{1, ComputerWireLimits::maxUploadFiles})
                             .checked(&uploadResourceIdsFailure),
                         field<&Upload::paths>("paths", Each{ComputerWireKind::absolutePath,
                                                             Items{1, ComputerWireLimits::maxUploadFiles},
                                                             "paths must be absolute file paths."}),
                         readingOrder("resourceIds", "paths", "locator"));
        }
    };

    // Alternatives in the order of ComputerStepKind.
    std::variant<Navigate, Fill, Press, Scroll, Wait, SetValue, Click, Key, Type, Clear, Menu, Drag, Select, Upload> value;

    // The cast works only while the variant and ComputerStepKind share one order, counted from 0
    // without gaps. Scroll is the fourth alternative, index 3, so ComputerStepKind::scroll must
    // have the value 3. Inserting an alternative in one place only would mislabel every step after
    // it.
    ComputerStepKind kind() const { return static_cast<ComputerStepKind>(value.index()); }
    // The kind of change the step makes.
    ComputerEffect effect() const;
    // True when the step aims at a point in a captured image.
    bool isVisual() const;

    // "kind" is read as a ComputerStepKind (the enumeration's own failure otherwise); the object is then
    // held strictly against that kind's members.
    static constexpr json::UnionInfo unionInfo() { return {"ComputerStepWire", "kind"}; }
};
// Keeps including files from instantiating the codec themselves. They link against a single
// explicit instantiation, which must exist in exactly one source file.
extern template struct json::Codec<ComputerStepWire>;

// The effect of a key step: plain navigation and typing keys, or shift with one character, only enter
// input; everything else invokes.
ComputerEffect keyStepEffect(ComputerKeyName key, const std::vector<ComputerModifier>& modifiers);

}  // namespace qel

// The wire text is separate from the enumerator's name: renaming an enumerator leaves the JSON as
// it was, while editing a string changes what the other side must send.
template <>
struct qel::RawValues<qel::ComputerStepWire::PressEffect> {
    static constexpr std::string_view name = "PressEffect";
    using E = qel::ComputerStepWire::PressEffect;
    // The array takes its size from the list, so a new enumerator without an entry still compiles.
    // Add both together.
    static constexpr auto entries = std::to_array<RawEntry<E>>({{E::click, "click"}, {E::submit, "submit"}});
};

template <>
struct qel::RawValues<qel::ComputerStepWire::ScrollDirection> {
    static constexpr std::string_view name = "ScrollDirection";
    using E = qel::ComputerStepWire::ScrollDirection;
    // All four directions need an entry here to have a wire text.
    static constexpr auto entries =
        std::to_array<RawEntry<E>>({{E::up, "up"}, {E::down, "down"}, {E::left, "left"}, {E::right, "right"}});
};

template <>
struct qel::RawValues<qel::ComputerStepWire::ClickButton> {
    static constexpr std::string_view name = "ClickButton";
    using E = qel::ComputerStepWire::ClickButton;
    static constexpr auto entries = std::to_array<RawEntry<E>>({{E::left, "left"}, {E::right, "right"}});
};
