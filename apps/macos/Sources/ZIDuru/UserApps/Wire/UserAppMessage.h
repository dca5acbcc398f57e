#pragma once
// What a user-app page posts to the shell's "qelApp" handler: {"type","method","params"} and nothing
// else. "method" is read before "type"; a method of the other kind, or an unknown one, fails with
// "Unknown method <method>." at "method", a type other than "call" and "post" with "Unknown message
// type." at "type"; "params" is always required and decoded strictly by the method's record. The calls
// and posts are two catalogue tables (Bridge/Wire/Catalogue.h), like the bridge's own; each is a union
// chosen by "method", and the message a union of the two chosen by "type".

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "Bridge/Wire/Catalogue.h"
#include "Bridge/Wire/NativeEmpty.h"
#include "UserApps/Wire/UserAppRecords.h"
#include "platform/json/Record.h"

// clang-format off
#define QEL_USER_APP_CALLS(row) \
    row("clipboard.write", clipboardWrite, UserAppClipboardWriteParams) \
    row("link.open", linkOpen, UserAppLinkOpenParams) \
    row("files.pick", filesPick, UserAppFilesPickParams) \
    row("files.save", filesSave, UserAppFilesSaveParams)

#define QEL_USER_APP_POSTS(row) \
    row("app.error", appError, UserAppAppErrorPost) \
    row("window.dragRegions", windowDragRegions, UserAppWindowDragRegionsPost) \
    row("app.ready", appReady, NativeEmpty)
// clang-format on

namespace qel {

enum class UserAppCallCase : std::uint8_t { QEL_USER_APP_CALLS(QEL_CATALOGUE_CASE) };
enum class UserAppPostCase : std::uint8_t { QEL_USER_APP_POSTS(QEL_CATALOGUE_CASE) };

namespace bridge_catalogue {

#define QEL_USER_APP_CALL_ROW(wire, alternative, Rec) QEL_CATALOGUE_ROW(UserAppCallCase, wire, alternative, Rec)
#define QEL_USER_APP_POST_ROW(wire, alternative, Rec) QEL_CATALOGUE_ROW(UserAppPostCase, wire, alternative, Rec)
QEL_USER_APP_CALLS(QEL_USER_APP_CALL_ROW)
QEL_USER_APP_POSTS(QEL_USER_APP_POST_ROW)
#undef QEL_USER_APP_CALL_ROW
#undef QEL_USER_APP_POST_ROW

template <>
inline constexpr std::string_view kMessageType<UserAppCallCase> = "call";
template <>
inline constexpr std::string_view kMessageType<UserAppPostCase> = "post";

template <>
inline constexpr std::size_t kCountOf<UserAppCallCase> = 0 QEL_USER_APP_CALLS(QEL_CATALOGUE_COUNT);
template <>
inline constexpr std::size_t kCountOf<UserAppPostCase> = 0 QEL_USER_APP_POSTS(QEL_CATALOGUE_COUNT);

}  // namespace bridge_catalogue

namespace UserAppBridgeContract {

inline constexpr std::string_view messageHandler = "qelApp";
inline constexpr std::string_view scheme = "ai-userapp";
inline constexpr std::string_view appIdPattern = "^app-[a-z0-9]{10}$";
inline constexpr std::int64_t maxFileBytes = 8388608;

}  // namespace UserAppBridgeContract

using UserAppCall = bridge_catalogue::Union<UserAppCallCase>;
using UserAppPost = bridge_catalogue::Union<UserAppPostCase>;

struct UserAppMessage {
    std::variant<UserAppCall, UserAppPost> value;
    static constexpr json::UnionInfo unionInfo() {
        return json::UnionInfo{"message", "type"}.unknownAtMember("Unknown message type.").readingOrder("method", "type");
    }
};
extern template struct json::Codec<UserAppMessage>;
extern template struct json::Codec<UserAppCall>;
extern template struct json::Codec<UserAppPost>;

}  // namespace qel
