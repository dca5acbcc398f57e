/*
 * Checks how a JSON manifest becomes a UserAppRuntime, and how a window frame is worked out from
 * its sizes. manifest() writes a valid text unless an argument spoils it, and decode() reads it on
 * behalf of kRuntimeApp. There are three outcomes: a runtime, an Invalid value when a field breaks
 * a rule, or a thrown DecodingError when the JSON does not have the expected shape.
 */
#include <gtest/gtest.h>

#include <limits>

#include "UserApps/UserAppRuntime.h"

namespace qel {
namespace {

using Invalid = UserAppRuntime::Invalid;
const std::string kRuntimeApp = "app-0123456789";

// The tail lands inside the outer object right after the window, so it must begin with a comma.
// Arguments are inserted without escaping; a quote in one of them would break the JSON.
std::string manifest(const std::string& tail = "", const std::string& window = R"({"width":800,"height":600,"minWidth":400,"minHeight":300})",
                     const std::string& appId = kRuntimeApp, int version = 1, const std::string& webRoot = "/apps/x",
                     const std::string& store = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f") {
    return R"({"appId":")" + appId + R"(","name":"X","version":)" + std::to_string(version) + R"(,"webRoot":")" +
           webRoot + R"(","dataStoreId":")" + store + R"(","window":)" + window + tail + "}";
}

std::variant<UserAppRuntime, Invalid> decode(const std::string& m) { return UserAppRuntime::decode(m, kRuntimeApp); }

TEST(UserAppRuntime, Decodes) {
    // The unknown key is ignored, and a missing surface counts as opaque, just like an explicit
    // null.
    auto plain = std::get<UserAppRuntime>(decode(manifest(R"(,"extra":{"a":1})")));
    EXPECT_EQ(plain.surface, UserAppRuntime::Surface::opaque);
    EXPECT_EQ(plain.webRootURL(), "/apps/x/");
    EXPECT_TRUE(plain.dataStore());
    EXPECT_EQ(std::get<UserAppRuntime>(decode(manifest(R"(,"surface":null)"))).surface, UserAppRuntime::Surface::opaque);
    EXPECT_EQ(std::get<UserAppRuntime>(decode(manifest(R"(,"surface":"glass")"))).surface, UserAppRuntime::Surface::glass);
    EXPECT_THROW(decode(manifest(R"(,"surface":"Glass")")), json::DecodingError);
    // The window is missing, so decoding throws before the bad dataStoreId can be reported as
    // Invalid.
    EXPECT_THROW(decode(R"({"appId":"app-0123456789","name":"X","version":1,"webRoot":"/","dataStoreId":"x"})"),
                 json::DecodingError);
}

TEST(UserAppRuntime, ValidatesInOrder) {
    // The first row breaks every rule at once and must still report wrongApp, which shows that the
    // app id is checked first. Each later row breaks a single rule.
    const std::pair<std::string, Invalid> cases[] = {
        {manifest("", R"({"width":0,"height":0,"minWidth":0,"minHeight":0})", "app-9999999999", 0, "rel", "x"), Invalid::wrongApp},
        {manifest("", R"({"width":1,"height":1,"minWidth":1,"minHeight":1})", kRuntimeApp, 0), Invalid::version},
        {manifest("", R"({"width":1,"height":1,"minWidth":1,"minHeight":1})", kRuntimeApp, 1, "apps/x"), Invalid::webRoot},
        {manifest("", R"({"width":1,"height":1,"minWidth":1,"minHeight":1})", kRuntimeApp, 1, "/", "not-a-uuid"), Invalid::dataStore},
        {manifest("", R"({"width":1,"height":1,"minWidth":0,"minHeight":1})"), Invalid::window},
        {manifest("", R"({"width":-1,"height":1,"minWidth":1,"minHeight":1})"), Invalid::window},
    };
    for (const auto& [m, invalid] : cases) EXPECT_EQ(std::get<Invalid>(decode(m)), invalid) << m;
    // Minimum sizes above the window's own size are accepted here, as are the root path and a UUID
    // in capitals.
    EXPECT_TRUE(std::holds_alternative<UserAppRuntime>(
        decode(manifest("", R"({"width":1,"height":1,"minWidth":5,"minHeight":5})", kRuntimeApp, 1, "/",
                        "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"))));
    UserAppRuntime r = std::get<UserAppRuntime>(decode(manifest()));
    // JSON has no way to write infinity, so it is set on a decoded runtime and validate is called
    // directly.
    r.window.height = std::numeric_limits<double>::infinity();
    EXPECT_EQ(r.validate(kRuntimeApp), Invalid::window);
}

TEST(UserAppGeometry, Frames) {
    const UserAppRuntime::Window w{800, 600, 400, 300};
    const ScreenRect area{0, 0, 1000, 800};
    // Without a given frame the window is centred: (1000 - 800) / 2 = 100. In the 1001 wide area
    // below, 100.5 is rounded down to 100.
    EXPECT_EQ(UserAppGeometry::frame(std::nullopt, w, area), (ScreenRect{100, 100, 800, 600}));
    EXPECT_EQ(UserAppGeometry::frame(std::nullopt, w, ScreenRect{0, 0, 1001, 800}), (ScreenRect{100, 100, 800, 600}));
    EXPECT_EQ(UserAppGeometry::frame(std::nullopt, UserAppRuntime::Window{1600, 1000, 2000, 1200}, ScreenRect{0, 25, 1440, 875}),
              (ScreenRect{0, 25, 1440, 875}));
    const UserAppRuntime::Window small{800, 600, 200, 150};
    // The frame is pushed back inside: x becomes 1000 - 400 = 600 and y becomes 800 - 300 = 500.
    EXPECT_EQ(UserAppGeometry::frame(ScreenRect{900, 700, 400, 300}, small, area), (ScreenRect{600, 500, 400, 300}));
    EXPECT_EQ(UserAppGeometry::frame(ScreenRect{-50, -50, 2000, 1000}, small, area), (ScreenRect{0, 0, 1000, 800}));
    EXPECT_EQ(UserAppGeometry::frame(ScreenRect{100, 100, 200, 100}, w, area), (ScreenRect{100, 100, 400, 300}));
    // The size is raised to the minimum before the position is limited: 50 becomes 400 wide, and
    // then x moves from 900 to 600.
    EXPECT_EQ(UserAppGeometry::frame(ScreenRect{900, 100, 50, 50}, w, area), (ScreenRect{600, 100, 400, 300}));
    EXPECT_EQ(UserAppGeometry::frame(ScreenRect{10.5, 20.25, 500, 400}, w, area), (ScreenRect{10.5, 20.25, 500, 400}));
    EXPECT_EQ(UserAppGeometry::minimumSize(w, ScreenRect{0, 0, 350, 900}), (WindowSize{350, 300}));
}

}  // namespace
}  // namespace qel
