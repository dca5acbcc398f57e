#pragma once
// Parameters of the posts about the page's window: its drag regions and the onboarding surface and
// selection.

#include <optional>
#include <string>
#include <vector>

#include "Bridge/Wire/BridgeRules.h"

namespace qel {

// A rectangle of the page's window, its four numbers within `Bounds`; each post has a type of its own.
template <class Post, json::decl::Number Bounds>
struct PostRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&PostRect::x>("x", Bounds), field<&PostRect::y>("y", Bounds),
                     field<&PostRect::width>("width", Bounds), field<&PostRect::height>("height", Bounds));
    }
};

struct WindowDragRegionsPost {
    // Any number is a valid drag region, negative ones included.
    using Rect = PostRect<WindowDragRegionsPost, bridge_rules::kAnyNumber>;
    std::vector<Rect> rects;
    std::optional<bool> chrome;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&WindowDragRegionsPost::rects>("rects", Items{0, 64}),
                     field<&WindowDragRegionsPost::chrome>("chrome"));
    }
};
extern template struct json::Codec<WindowDragRegionsPost>;

struct OnboardingSurfacePost {
    // The onboarding overlay is never at a negative position or size.
    using Rect = PostRect<OnboardingSurfacePost, bridge_rules::kNonNegative>;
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
extern template struct json::Codec<OnboardingSurfacePost>;

struct OnboardingSelectionPost {
    using Rect = PostRect<OnboardingSelectionPost, bridge_rules::kNonNegative>;
    std::optional<Rect> rect;
    std::string text;
    static constexpr auto members() {
        using namespace json::decl;
        return table(nullable<&OnboardingSelectionPost::rect>("rect"),
                     field<&OnboardingSelectionPost::text>("text", Text{0, 2000}));
    }
};
extern template struct json::Codec<OnboardingSelectionPost>;

}  // namespace qel
