// The renderer's posts: construction and writing without a decode, equality, distinct record types of
// the same shape, and bounds too large for a fixture line.

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "Bridge/Wire/PreferencePosts.h"
#include "Bridge/Wire/SocketPosts.h"
#include "Bridge/Wire/UpdatePosts.h"
#include "Bridge/Wire/UserAppPosts.h"
#include "Bridge/Wire/WindowPosts.h"
#include "platform/json/Outcome.h"

namespace qel {
namespace {

// Posts of one shape are still records of their own: one cannot be passed where the other is meant.
static_assert(!std::is_same_v<GlowEffectsSetPost, ResultMarkdownSetPost>);
static_assert(!std::is_same_v<PanelBackgroundSetPost::Dark, PanelBackgroundSetPost::Light>);
static_assert(!std::is_same_v<OnboardingSurfacePost::Rect, OnboardingSelectionPost::Rect>);
static_assert(!std::is_same_v<UpdateReleaseNotesShownPost, UpdateDismissReleaseNotesPost>);

TEST(PostRecords, BuiltRecordsWriteEveryMemberInTableOrder) {
    EXPECT_EQ(json::encode(SocketOpenPost{"a"}), R"({"socketId":"a","path":"/v1/stream"})");
    EXPECT_EQ(json::encode(AppearanceSetPost{std::nullopt}), R"({"appearance":null})");
    EXPECT_EQ(json::encode(WindowDragRegionsPost{{}, std::nullopt}), R"({"rects":[]})");
    EXPECT_EQ(json::encode(OnboardingSurfacePost{std::nullopt, 4, 0.5}), R"({"rect":null,"radius":4,"fade":0.5})");
    EXPECT_EQ(json::encode(UserAppPinDragPost{"app-0123456789", std::nullopt}), R"({"appId":"app-0123456789","widget":null})");
    EXPECT_EQ(json::encode(LanguageSetPost{LanguageSetPost::Language::zhCN}), R"({"language":"zh-CN"})");
}

TEST(PostRecords, EqualityAndWritingOfBuiltRecords) {
    const PanelBackgroundSetPost panel{{12, 34, 56, 0.75, 1.5},
                                       {255, 250, 240, 0.5, 4},
                                       PanelBackgroundSetPost::Glass::clear,
                                       1.25,
                                       0,
                                       2};
    PanelBackgroundSetPost other = panel;
    other.light.alpha = 0.25;
    EXPECT_NE(other, panel);

    const SocketClosePost close{"s-1", 4001, "idle"};
    EXPECT_EQ(json::encode(close), R"({"socketId":"s-1","code":4001,"reason":"idle"})");
}

TEST(PostRecords, SocketDataHasNoLengthBound) {
    const std::string data(4 * 1024 * 1024, 'd');
    const auto post = json::decode<SocketSendPost>(R"({"socketId":"a","data":")" + data + "\"}");
    EXPECT_EQ(post.data.size(), data.size());
}

}  // namespace
}  // namespace qel
