#pragma once
// Calls about user apps and task views: open, close, clear, pin and unpin a user app, render one of
// its widgets as a preview, and open the view a task's call produced in a window.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_USER_APP_FAMILY_CASES(X) \
    X(systemSmall, "systemSmall")    \
    X(systemMedium, "systemMedium")  \
    X(systemLarge, "systemLarge")

namespace qel {

namespace user_app_calls {

// A user app's identifier: "app-" and ten lowercase letters or digits; only the pattern bounds it.
inline constexpr json::decl::Text kAppId{.pattern = "^app-[a-z0-9]{10}$"};

template <class Tag>
struct AppOnly {
    std::string appId;
    static constexpr auto members() { return json::decl::table(json::decl::field<&AppOnly::appId>("appId", kAppId)); }
};

}  // namespace user_app_calls

using UserAppOpenParams = user_app_calls::AppOnly<struct UserAppOpenParamsTag>;
using UserAppCloseParams = user_app_calls::AppOnly<struct UserAppCloseParamsTag>;
using UserAppUnpinParams = user_app_calls::AppOnly<struct UserAppUnpinParamsTag>;

struct UserAppWidgetPreviewParams {
    enum class Family { QEL_USER_APP_FAMILY_CASES(QEL_RAW_CASE) };
    std::string appId;
    std::string widgetId;  // any 1 to 64 characters, unlike a pinned widget's identifier
    Family family{};
    static constexpr auto members() {
        using namespace json::decl;
        using P = UserAppWidgetPreviewParams;
        return table(field<&P::appId>("appId", user_app_calls::kAppId), field<&P::widgetId>("widgetId", Text{1, 64}),
                     field<&P::family>("family"));
    }
};

struct UserAppWidgetPreviewResult {
    std::string pngBase64;
    static constexpr auto members() {
        return json::decl::table(json::decl::field<&UserAppWidgetPreviewResult::pngBase64>("pngBase64"));
    }
};

struct UserAppClearDataParams {
    std::string appId;
    bool forget = false;  // forget the user app as well as its data
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&UserAppClearDataParams::appId>("appId", user_app_calls::kAppId),
                     field<&UserAppClearDataParams::forget>("forget"));
    }
};

struct UserAppPinParams {
    struct Widget {
        enum class Family { QEL_USER_APP_FAMILY_CASES(QEL_RAW_CASE) };
        std::string widgetId;
        Family family{};
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Widget::widgetId>("widgetId", Text{.pattern = "^[a-z][a-z0-9-]{0,31}$"}),
                         field<&Widget::family>("family"));
        }
    };
    std::string appId;
    std::optional<Widget> widget;  // none: pin the user app itself
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&UserAppPinParams::appId>("appId", user_app_calls::kAppId),
                     nullable<&UserAppPinParams::widget>("widget"));
    }
};

struct ViewOpenParams {
    std::string taskId;
    std::string callId;
    std::string title;
    std::optional<std::int64_t> width;  // none: the shell's own size
    std::optional<std::int64_t> height;
    static constexpr auto members() {
        using namespace json::decl;
        using P = ViewOpenParams;
        return table(field<&P::taskId>("taskId", Text{.pattern = "^[a-zA-Z0-9_-]{1,128}$"}),
                     field<&P::callId>("callId", Text{1, 256}), field<&P::title>("title", Text{1, 120}),
                     nullable<&P::width>("width", Int{320, 1600}), nullable<&P::height>("height", Int{240, 1200}));
    }
};

}  // namespace qel

template <>
struct qel::RawValues<qel::UserAppWidgetPreviewParams::Family> {
    QEL_RAW_MEMBERS(qel::UserAppWidgetPreviewParams::Family, "Family", QEL_USER_APP_FAMILY_CASES)
};
template <>
struct qel::RawValues<qel::UserAppPinParams::Widget::Family> {
    QEL_RAW_MEMBERS(qel::UserAppPinParams::Widget::Family, "Family", QEL_USER_APP_FAMILY_CASES)
};

extern template struct qel::json::Codec<qel::UserAppOpenParams>;
extern template struct qel::json::Codec<qel::UserAppCloseParams>;
extern template struct qel::json::Codec<qel::UserAppUnpinParams>;
extern template struct qel::json::Codec<qel::UserAppWidgetPreviewParams>;
extern template struct qel::json::Codec<qel::UserAppWidgetPreviewResult>;
extern template struct qel::json::Codec<qel::UserAppClearDataParams>;
extern template struct qel::json::Codec<qel::UserAppPinParams>;
extern template struct qel::json::Codec<qel::UserAppPinParams::Widget>;
extern template struct qel::json::Codec<qel::ViewOpenParams>;
