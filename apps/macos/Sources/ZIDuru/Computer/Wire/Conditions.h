#pragma once
// A state of the target to wait for (a wait step) or to check after an act (its postcondition).

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Bridge/BridgeCoding.h"
#include "Computer/Wire/Captures.h"
#include "Computer/Wire/ComputerWireLimits.h"
#include "Computer/Wire/ComputerWireRules.h"
#include "Computer/Wire/Locators.h"
#include "Computer/Wire/MenuItems.h"

namespace qel {

struct ComputerConditionWire {
    // The element at the locator is enabled.
    struct Enabled {
        ComputerLocatorWire locator;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "enabled"), field<&Enabled::locator>("locator"));
        }
    };
    // The element's value equals the text (which may be empty).
    struct ValueEquals {
        ComputerLocatorWire locator;
        std::string text;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "valueEquals"), field<&ValueEquals::locator>("locator"),
                         field<&ValueEquals::text>("text", Text{0, ComputerWireLimits::maxTextLength}));
        }
    };
    // The text is shown on the target.
    struct TextAppears {
        std::string text;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "textAppears"), field<&TextAppears::text>("text", Text{1, 500}));
        }
    };
    // The menu item at the path of titles is available.
    struct MenuItemAvailable {
        std::vector<std::string> path;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "menuItemAvailable"),
                         field<&MenuItemAvailable::path>("path", kMenuTitles));
        }
    };
    // The page address matches the pattern.
    struct UrlMatches {
        std::string pattern;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "urlMatches"), field<&UrlMatches::pattern>("pattern", ComputerWireKind::webAddress));
        }
    };
    // New text shows up, optionally at an element or inside a region of a capture (not both).
    struct NewText {
        std::optional<ComputerLocatorWire> locator;
        std::optional<std::string> pattern;
        std::optional<ComputerCaptureRegionWire> region;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "newText"), field<&NewText::locator>("locator"),
                         field<&NewText::pattern>("pattern", Text{1, 200}), field<&NewText::region>("region"));
        }
        static void checkMembers(const NewText& n, const json::Keyed& c);
    };

    std::variant<Enabled, ValueEquals, TextAppears, MenuItemAvailable, UrlMatches, NewText> value;

    // "kind" chooses the case ("Unknown condition <kind>." at the object otherwise); the case's own
    // members are then checked strictly and read in order. Written as "kind" and the case's members.
    static constexpr json::UnionInfo unionInfo() {
        return json::UnionInfo{"ComputerConditionWire", "kind"}.unknown("Unknown condition {tag}.");
    }
};
extern template struct json::Codec<ComputerConditionWire>;

}  // namespace qel
