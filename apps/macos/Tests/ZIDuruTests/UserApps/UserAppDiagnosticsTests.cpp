/*
 * Checks how errors from a user app's page are recorded and the script texts that a page is given.
 * A diagnostic is cut to size and stamped when it is made, then offered to a buffer that skips
 * immediate repeats, limits both the batch and the rolling minute, and counts what it refuses.
 * Draining hands over the batch, with a summary line if anything was dropped. The script checks
 * look for fragments and do not run the scripts.
 */
#include <gtest/gtest.h>

#include "UserApps/UserAppDiagnostics.h"
#include "UserApps/UserAppPageScripts.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using Kind = UserAppErrorKind;
const time::Instant kDiagnosticsAt{1765584000123};  // 2025-12-13T00:00:00.123Z

UserAppDiagnostic error(int n, std::int64_t version = 1) {
    return UserAppDiagnostic::make(Kind::error, "boom " + std::to_string(n), std::nullopt, version, kDiagnosticsAt);
}

TEST(UserAppDiagnostic, Construction) {
    auto d = UserAppDiagnostic::make(Kind::console, std::string(5000, 'm'), std::string(17000, 's'), 3, kDiagnosticsAt);
    EXPECT_EQ(d.message.size(), 4000u);
    EXPECT_EQ(d.stack->size(), 16000u);
    // The stamp stops at whole seconds, so the 123 ms of kDiagnosticsAt are gone.
    EXPECT_EQ(d.at, "2025-12-13T00:00:00Z");
    std::string flags;
    // A flag is two code points and eight bytes but counts as one character: 4001 flags are cut to
    // 4000, which is 32000 bytes.
    for (int i = 0; i < 4001; ++i) flags += "\U0001F1EF\U0001F1F5";
    EXPECT_EQ(UserAppDiagnostic::make(Kind::error, flags, std::nullopt, 1, kDiagnosticsAt).message.size(), 4000u * 8);
    EXPECT_EQ(json::encode(UserAppDiagnostic::make(Kind::error, "m", std::nullopt, 2, kDiagnosticsAt)),
              R"({"kind":"error","message":"m","version":2,"at":"2025-12-13T00:00:00Z"})");
    auto other = error(1);
    other.at = "later";
    // The time is ignored when looking for repeats, while a different version or stack makes a new
    // error.
    EXPECT_TRUE(error(1).repeats(other));
    EXPECT_FALSE(error(1).repeats(error(1, 2)));
    auto withStack = error(1);
    withStack.stack = "s";
    EXPECT_FALSE(error(1).repeats(withStack));
}

TEST(UserAppDiagnosticBuffer, BatchLimitAndSummary) {
    UserAppDiagnosticBuffer b;
    BootInstant t{};
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(b.append(error(i), t));
    EXPECT_FALSE(b.append(error(20), t));
    EXPECT_EQ(b.dropped(), 1);
    auto batch = b.drain(7, kDiagnosticsAt);
    // Twenty admitted errors and one summary, which takes the version passed to drain, not the
    // version 1 of the errors.
    ASSERT_EQ(batch.size(), 21u);
    EXPECT_EQ(batch.back().kind, Kind::console);
    EXPECT_EQ(batch.back().message, "1 more errors were not recorded.");
    EXPECT_EQ(batch.back().version, 7);
    EXPECT_TRUE(b.isEmpty());
    // The drain also cleared the dropped count, or a second summary would appear here.
    EXPECT_TRUE(b.drain(7, kDiagnosticsAt).empty());
}

TEST(UserAppDiagnosticBuffer, RepeatsAreNotCounted) {
    UserAppDiagnosticBuffer b;
    EXPECT_TRUE(b.append(error(1), {}));
    // Only the error just before is compared, and a repeat returns false without raising the
    // dropped count.
    EXPECT_FALSE(b.append(error(1), {}));
    EXPECT_TRUE(b.append(error(2), {}));
    EXPECT_TRUE(b.append(error(1), {}));  // alternating errors are admitted
    EXPECT_EQ(b.dropped(), 0);
    EXPECT_EQ(b.drain(1, kDiagnosticsAt).size(), 3u);
    EXPECT_TRUE(b.append(error(1), {}));  // the first after a drain is never a repeat
}

TEST(UserAppDiagnosticBuffer, RollingMinute) {
    UserAppDiagnosticBuffer b;
    const BootInstant start{};
    int n = 0;
    for (int i = 0; i < 60; ++i) {
        // The step works out to i * 1000 ms, so the 60 admissions fall on each second from 0 to
        // 59.
        EXPECT_TRUE(b.append(error(n++), start + std::chrono::milliseconds(i * 59000 / 59)));
        // Draining at ten keeps the batch below its limit of 20, so only the rolling minute can
        // refuse. Drains do not clear that window.
        if (b.pending().size() == 10) b.drain(1, kDiagnosticsAt);
    }
    EXPECT_FALSE(b.append(error(n++), start + 59s));
    EXPECT_EQ(b.dropped(), 1);
    EXPECT_TRUE(b.append(error(n++), start + 60s));  // the first admission left the window
}

TEST(UserAppScripts, Texts) {
    EXPECT_NE(UserAppErrorCapture::script("qelApp").find(R"(handlers["qelApp"])"), std::string::npos);
    // The handler name is written as an escaped string, so a quote inside it does not end the
    // script's literal.
    EXPECT_NE(UserAppErrorCapture::script("a/b\"").find(R"(handlers["a\/b\""])"), std::string::npos);
    EXPECT_NE(UserAppPageScripts::dragRegions("q/x").find(R"(handlers["q\/x"])"), std::string::npos);
    EXPECT_NE(UserAppPageScripts::dragRegions("q").find("var STRIP = 52;"), std::string::npos);
    EXPECT_NE(UserAppPageScripts::colorScheme().find(R"(handlers["qelColorScheme"])"), std::string::npos);
    const std::string state = UserAppPageScripts::windowState(true, false);
    EXPECT_NE(state.find(R"(var active = "true";)"), std::string::npos);
    EXPECT_NE(state.find(R"(var reduce = "false";)"), std::string::npos);
    EXPECT_NE(state.find(UserAppPageScripts::applyWindowState), std::string::npos);
}

}  // namespace
}  // namespace qel
