#pragma once
// What a user-app page posts to the shell's "qelApp" handler: {"type","method","params"} and nothing
// else. "method" is read before "type"; a method of the other kind, or an unknown one, fails with
// "Unknown method <method>." at "method", a type other than "call" and "post" with "Unknown message
// type." at "type"; "params" is always required and decoded strictly by the method's record.

#include <cstdint>
#include <string_view>
#include <variant>

#include "Bridge/Wire/NativeEmpty.h"
#include "UserApps/Wire/UserAppRecords.h"
#include "platform/json/Record.h"

namespace qel {

namespace UserAppBridgeContract {

inline constexpr std::string_view messageHandler = "qelApp";
inline constexpr std::string_view scheme = "ai-userapp";
inline constexpr std::string_view appIdPattern = "^app-[a-z0-9]{10}$";
inline constexpr std::int64_t maxFileBytes = 8388608;

}  // namespace UserAppBridgeContract

struct UserAppCall {
    // clipboardWrite "clipboard.write", linkOpen "link.open", filesPick "files.pick", filesSave "files.save".
    std::variant<UserAppClipboardWriteParams, UserAppLinkOpenParams, UserAppFilesPickParams, UserAppFilesSaveParams>
        value;
    std::string_view name() const;
    friend bool operator==(const UserAppCall&, const UserAppCall&) = default;
};

struct UserAppPost {
    // appError "app.error", windowDragRegions "window.dragRegions", appReady "app.ready".
    std::variant<UserAppAppErrorPost, UserAppWindowDragRegionsPost, NativeEmpty> value;
    std::string_view name() const;
    friend bool operator==(const UserAppPost&, const UserAppPost&) = default;
};

struct UserAppMessage {
    std::variant<UserAppCall, UserAppPost> value;
    friend bool operator==(const UserAppMessage&, const UserAppMessage&) = default;

    // Hand-written: the union is chosen by two members, "method" read before "type".
    static UserAppMessage decodeJson(json::Value v, const json::Path& path);
    void encodeJson(json::Writer& w) const;
};
extern template struct json::Codec<UserAppMessage>;

}  // namespace qel
