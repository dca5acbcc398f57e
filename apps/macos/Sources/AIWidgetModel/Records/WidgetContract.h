#pragma once
// The limits and patterns both sides of the widgets folder obey: the desktop application writes by
// them, the widgets extension reads by them. Record tables take their rules from here.

#include <cstdint>
#include <string_view>

#include "platform/json/Rules.h"

namespace qel {

struct WidgetContract {
    // A snapshot's key in the sync record: app id, widget id and family joined by "/".
    static constexpr std::string_view snapshotKeyPattern =
        "^app-[a-z0-9]{10}/[a-z][a-z0-9-]{0,31}/(systemSmall|systemMedium|systemLarge)$";
    static constexpr std::int64_t maxDepth = 8;
    static constexpr std::int64_t snapshotMaxBytes = 65536;
    static constexpr std::int64_t imageMaxBytes = 262144;
    static constexpr std::int64_t launcherMaxApps = 16;
    static constexpr std::int64_t launcherIconMaxBytes = 262144;
};

namespace widget_rules {

using json::decl::Text;

// Searched over the whole text; ICU's "$" also matches before one final line feed, as on the
// desktop application's side.
inline constexpr std::string_view kAppIdPattern = "^app-[a-z0-9]{10}$";
inline constexpr std::string_view kWidgetIdPattern = "^[a-z][a-z0-9-]{0,31}$";
inline constexpr std::string_view kAccentPattern = "^#[0-9A-Fa-f]{6}$";
inline constexpr std::string_view kRoutePattern = "^/\\S*$";
inline constexpr std::string_view kSymbolPattern = "^[a-z0-9.]+$";
inline constexpr std::string_view kImagePathPattern =
    "^[A-Za-z0-9_-][A-Za-z0-9_.-]*(/[A-Za-z0-9_-][A-Za-z0-9_.-]*)*\\.(png|jpe?g)$";

inline constexpr Text kAppId{0, json::kMaxInt, kAppIdPattern};
inline constexpr Text kWidgetId{0, json::kMaxInt, kWidgetIdPattern};
inline constexpr Text kAccentColor{0, json::kMaxInt, kAccentPattern};
inline constexpr Text kRoute{1, 512, kRoutePattern};
inline constexpr Text kSymbolName{1, 100, kSymbolPattern};
inline constexpr std::int64_t kDateMaxLength = 64;

}  // namespace widget_rules
}  // namespace qel
