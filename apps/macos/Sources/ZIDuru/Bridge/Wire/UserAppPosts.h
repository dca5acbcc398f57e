#pragma once
// Parameters of the post that reports a user app (or one of its widgets) being dragged to pin it.

#include <optional>
#include <string>

#include "Bridge/BridgeCoding.h"

namespace qel {

struct UserAppPinDragPost {
    struct Widget {
        enum class Family { systemSmall, systemMedium, systemLarge };
        std::string widgetId;
        Family family{};
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Widget::widgetId>("widgetId", Text{.pattern = "^[a-z][a-z0-9-]{0,31}$"}),
                         field<&Widget::family>("family"));
        }
    };
    std::string appId;
    std::optional<Widget> widget;  // none: the whole app
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&UserAppPinDragPost::appId>("appId", Text{.pattern = "^app-[a-z0-9]{10}$"}),
                     nullable<&UserAppPinDragPost::widget>("widget"));
    }
};
extern template struct json::Codec<UserAppPinDragPost>;

}  // namespace qel

template <>
struct qel::RawValues<qel::UserAppPinDragPost::Widget::Family> {
    using E = qel::UserAppPinDragPost::Widget::Family;
    static constexpr std::string_view name = "Family";
    static constexpr auto entries = std::to_array<RawEntry<E>>(
        {{E::systemSmall, "systemSmall"}, {E::systemMedium, "systemMedium"}, {E::systemLarge, "systemLarge"}});
};
