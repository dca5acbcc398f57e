#pragma once
// A user app's runtime manifest, read leniently (members not listed are ignored) and validated against
// the app the shell meant to open; and the window frame: a remembered frame pulled back onto the
// visible area and kept at least the app's minimum, a first window centred on whole points.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Windows/ScreenGeometry.h"
#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"
#include "platform/uuid/Uuid.h"

namespace qel {

struct UserAppRuntime {
    struct Window {
        double width = 0;
        double height = 0;
        double minWidth = 0;
        double minHeight = 0;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Window::width>("width"), field<&Window::height>("height"),
                         field<&Window::minWidth>("minWidth"), field<&Window::minHeight>("minHeight"));
        }
    };
    enum class Surface { glass, opaque };
    enum class Invalid { wrongApp, version, webRoot, dataStore, window };

    std::string appId;
    std::string name;
    std::int64_t version = 0;
    std::string webRoot;
    std::string dataStoreId;
    Window window;
    Surface surface = Surface::opaque;  // absent or null in the manifest

    static constexpr bool lenient = true;
    static constexpr auto members();

    // Throws the reader's json::DecodingError; otherwise the manifest or the first broken rule.
    static std::variant<UserAppRuntime, Invalid> decode(std::string_view bytes, std::string_view appId);
    std::optional<Invalid> validate(std::string_view appId) const;
    std::optional<uuid::Uuid> dataStore() const { return uuid::Uuid::parse(dataStoreId); }
    // webRoot as a directory path (ending in "/").
    std::string webRootURL() const;
};

template <>
struct RawValues<UserAppRuntime::Surface> {
    static constexpr std::string_view name = "Surface";
    using E = UserAppRuntime::Surface;
    static constexpr auto entries = std::to_array<RawEntry<E>>({{E::glass, "glass"}, {E::opaque, "opaque"}});
};

constexpr auto UserAppRuntime::members() {
    using namespace json::decl;
    using R = UserAppRuntime;
    return table(field<&R::appId>("appId"), field<&R::name>("name"), field<&R::version>("version"),
                 field<&R::webRoot>("webRoot"), field<&R::dataStoreId>("dataStoreId"), field<&R::window>("window"),
                 defaulted<&R::surface>("surface"));
}

extern template struct json::Codec<UserAppRuntime::Window>;
extern template struct json::Codec<UserAppRuntime>;

namespace UserAppGeometry {

// The window's minimum, never more than the visible area.
WindowSize minimumSize(const UserAppRuntime::Window& window, const ScreenRect& visible);
ScreenRect frame(const std::optional<ScreenRect>& remembered, const UserAppRuntime::Window& window,
                 const ScreenRect& visible);

}  // namespace UserAppGeometry

}  // namespace qel
