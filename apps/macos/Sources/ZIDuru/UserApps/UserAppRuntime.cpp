/*
 * Turns manifest bytes into a checked runtime and works out where the app's window goes. decode
 * reads the record and then runs validate, so a runtime it returns has passed the rules there. The
 * geometry half takes sizes from such a manifest and treats each axis on its own.
 */
#include "UserApps/UserAppRuntime.h"

#include <algorithm>
#include <cmath>

namespace qel {

template struct json::Codec<UserAppRuntime::Window>;
template struct json::Codec<UserAppRuntime>;

std::variant<UserAppRuntime, UserAppRuntime::Invalid> UserAppRuntime::decode(std::string_view bytes,
                                                                             std::string_view appId) {
    UserAppRuntime runtime = json::decode<UserAppRuntime>(bytes);
    if (auto invalid = runtime.validate(appId)) return *invalid;
    return runtime;
}

// The first broken rule is reported, so a manifest for another app answers wrongApp whatever else
// is wrong with it.
std::optional<UserAppRuntime::Invalid> UserAppRuntime::validate(std::string_view expected) const {
    if (appId != expected) return Invalid::wrongApp;
    if (version < 1) return Invalid::version;
    if (!webRoot.starts_with('/')) return Invalid::webRoot;
    if (!dataStore()) return Invalid::dataStore;
    for (double n : {window.width, window.height, window.minWidth, window.minHeight}) {
        if (!std::isfinite(n) || !(n > 0)) return Invalid::window;
    }
    return std::nullopt;
}

std::string UserAppRuntime::webRootURL() const { return webRoot.ends_with('/') ? webRoot : webRoot + "/"; }

namespace UserAppGeometry {

WindowSize minimumSize(const UserAppRuntime::Window& window, const ScreenRect& visible) {
    return {std::min(window.minWidth, visible.width), std::min(window.minHeight, visible.height)};
}

namespace {

struct Axis {
    double origin;
    double size;
};

// The size never exceeds the visible one, so the offset is not negative. Wanted 800, minimum 600,
// visible 0 to 1001: size 800, origin floor(100.5) = 100.
Axis centred(double wanted, double minimum, double visibleOrigin, double visibleSize) {
    const double size = std::min(std::max(wanted, minimum), visibleSize);
    return {visibleOrigin + std::floor((visibleSize - size) * 0.5), size};
}

// Moves the frame inside first and only then grows it to the minimum, moving it again if the
// growth passes the end. Origin 900, size 300, minimum 500, visible 0 to 1000: it moves to 700,
// grows to 500 and ends at origin 500. The minimum must fit in the visible size, which frame
// ensures through minimumSize.
Axis kept(double origin, double size, double minimum, double visibleOrigin, double visibleSize) {
    const double end = visibleOrigin + visibleSize;
    const double s1 = std::min(size, visibleSize);
    const double o1 = std::max(std::min(origin, end - s1), visibleOrigin);
    const double s = std::max(s1, minimum);
    return {std::max(std::min(o1, end - s), visibleOrigin), s};
}

}  // namespace

ScreenRect frame(const std::optional<ScreenRect>& remembered, const UserAppRuntime::Window& window,
                 const ScreenRect& visible) {
    const WindowSize min = minimumSize(window, visible);
    Axis x, y;
    if (remembered) {
        x = kept(remembered->x, remembered->width, min.width, visible.x, visible.width);
        y = kept(remembered->y, remembered->height, min.height, visible.y, visible.height);
    } else {
        x = centred(window.width, min.width, visible.x, visible.width);
        y = centred(window.height, min.height, visible.y, visible.height);
    }
    return {x.origin, y.origin, x.size, y.size};
}

}  // namespace UserAppGeometry

}  // namespace qel
