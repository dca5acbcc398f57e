#pragma once
// Parameters of the posts about the page's window: its drag regions and the onboarding surface and
// selection.

#include <optional>
#include <string>
#include <vector>

#include "Bridge/Generated/BridgeRules.h"

namespace qel {

struct WindowDragRegionsPost {
    // Any number is a valid drag region, negative ones included.
    struct Rect {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Rect::x>("x"), field<&Rect::y>("y"), field<&Rect::width>("width"),
                         field<&Rect::height>("height"));
        }
    };
    std::vector<Rect> rects;
    std::optional<bool> chrome;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&WindowDragRegionsPost::rects>("rects", Items{0, 64}),
                     field<&WindowDragRegionsPost::chrome>("chrome"));
    }
};

// A rectangle of the onboarding overlay, never negative; the surface and the selection each have
// their own type.
template <class Post>
struct OnboardingRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    static constexpr auto members() {
        using namespace json::decl;
        using bridge_rules::kNonNegative;
        return table(field<&OnboardingRect::x>("x", kNonNegative), field<&OnboardingRect::y>("y", kNonNegative),
                     field<&OnboardingRect::width>("width", kNonNegative),
                     field<&OnboardingRect::height>("height", kNonNegative));
    }
};

struct OnboardingSurfacePost {
    using Rect = OnboardingRect<OnboardingSurfacePost>;
    std::optional<Rect> rect;
    double radius = 0;
    double fade = 0;
    static constexpr auto members() {
        using namespace json::decl;
        using bridge_rules::kNonNegative;
        return table(nullable<&OnboardingSurfacePost::rect>("rect"),
                     field<&OnboardingSurfacePost::radius>("radius", kNonNegative),
                     field<&OnboardingSurfacePost::fade>("fade", kNonNegative));
    }
};

struct OnboardingSelectionPost {
    using Rect = OnboardingRect<OnboardingSelectionPost>;
    std::optional<Rect> rect;
    std::string text;
    static constexpr auto members() {
        using namespace json::decl;
        return table(nullable<&OnboardingSelectionPost::rect>("rect"),
                     field<&OnboardingSelectionPost::text>("text", Text{0, 2000}));
    }
};

}  // namespace qel
