/*
 * Checks the rules for starting a managed Chrome and finding its debugging endpoint, without
 * running a browser. One group covers what is decided around the launch: the arguments, profile
 * ids, the owner read from a lock text and the delay before a restart. The other covers the port
 * file, which is parsed into a port and path that then build the version URL and judge a reported
 * debugger address. All of it works on plain values, so tables of inputs suffice.
 */
#include "Computer/Browser/ManagedChromeLaunch.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

namespace L = ManagedChromeLaunch;

TEST(ManagedChromeLaunch, Arguments) {
    const auto args = L::arguments("/Users/a b/Profiles/chrome-1", std::string_view("https://example.com/"));
    // The space in the path stays unquoted, since each string is passed to the process as one
    // whole argument. The URL comes last and is simply left out when there is none, which leaves
    // 5.
    EXPECT_EQ(args, (std::vector<std::string>{"--user-data-dir=/Users/a b/Profiles/chrome-1", "--remote-debugging-port=0",
                                              "--remote-debugging-address=127.0.0.1", "--no-first-run",
                                              "--no-default-browser-check", "https://example.com/"}));
    EXPECT_EQ(L::arguments("/p", std::nullopt).size(), 5u);
    const auto background = L::backgroundArguments("/p");
    ASSERT_EQ(background.size(), 7u);
    EXPECT_EQ(background[5], "--no-startup-window");
    EXPECT_EQ(background[6], "--disable-backgrounding-occluded-windows");
}

TEST(ManagedChromeLaunch, ProfileIds) {
    for (int i = 0; i < 20; ++i) {
        const std::string id = L::newProfileId();
        // 7 characters of "chrome-" and 32 hexadecimal digits make 39.
        EXPECT_EQ(id.size(), 39u);
        EXPECT_TRUE(id.starts_with("chrome-"));
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 7), std::string::npos) << id;
        EXPECT_TRUE(L::isProfileId(id));
    }
    EXPECT_NE(L::newProfileId(), L::newProfileId());
    EXPECT_TRUE(L::isProfileId(std::string(128, 'a')));
    // The length must be 1 to 128, and dots, slashes and non-ASCII letters are refused, which
    // keeps an id a single plain path component.
    for (const std::string& bad : {std::string(), std::string(129, 'a'), std::string("a.b"), std::string("a/b"),
                                  std::string("\u00E9")}) {
        EXPECT_FALSE(L::isProfileId(bad)) << bad;
    }
}

TEST(ManagedChromeLaunch, LockOwner) {
    // The pid is whatever follows the last "-", so host names may contain dashes. It must be a
    // whole number from 1 to 2147483647; a leading "+" is accepted, but blanks and trailing
    // letters are not.
    const std::pair<std::string, std::optional<std::int32_t>> cases[] = {
        {"host-4242", 4242},
        {"my-mac-book.local-17", 17},
        {"host-+17", 17},
        {"host4242", std::nullopt},
        {"host-", std::nullopt},
        {"host-0", std::nullopt},
        {"host--5", 5},  // only the part after the last "-" counts
        {"host-+", std::nullopt},
        {"host-2147483647", 2147483647},
        {"host-2147483648", std::nullopt},
        {"host-12a", std::nullopt},
        {"host- 12", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(L::lockOwner(text), expected) << text;
}

TEST(ManagedChromeLaunch, RestartDelay) {
    using std::chrono::milliseconds;
    // The delay doubles from 500 ms: crash 3 gives 500 * 2 * 2 = 2000, and from crash 5 on it
    // stays at 8000. The largest count shows that the doubling must not overflow, and zero or
    // negative counts mean no wait.
    const std::pair<std::int64_t, milliseconds> cases[] = {
        {-3, milliseconds(0)},   {0, milliseconds(0)},    {1, milliseconds(500)},  {2, milliseconds(1000)},
        {3, milliseconds(2000)}, {4, milliseconds(4000)}, {5, milliseconds(8000)}, {6, milliseconds(8000)},
        {40, milliseconds(8000)}, {std::numeric_limits<std::int64_t>::max(), milliseconds(8000)},
    };
    for (const auto& [crashes, delay] : cases) EXPECT_EQ(L::restartDelay(crashes), delay) << crashes;
}

TEST(DevToolsActivePort, PortFiles) {
    const std::string path = "/devtools/browser/6f1c1f7e-0a6e-4d8b-9c56-2b0d2e0f2a11";
    const DevToolsActivePort expected{9222, path};
    // Blank lines and a third line are ignored and both line endings work, but a blank beside the
    // port or path is an error. The prefix has 18 characters, so 182 more reach the longest
    // accepted path of 200, and 183 exceed it.
    const std::pair<std::string, std::optional<DevToolsActivePort>> cases[] = {
        {"9222\n" + path + "\n", expected},
        {"9222\r\n" + path + "\r\n", expected},
        {"9222\n\n" + path, expected},
        {"+9222\n" + path + "\nextra\n", expected},
        {"0\n" + path, std::nullopt},
        {"65536\n" + path, std::nullopt},
        {"65535\n" + path, DevToolsActivePort{65535, path}},
        {"9222 \n" + path, std::nullopt},
        {"9222\n", std::nullopt},
        {"9222\n/devtools/page/1", std::nullopt},
        {"9222\n/devtools/browser/" + std::string(182, 'x'), DevToolsActivePort{9222, "/devtools/browser/" + std::string(182, 'x')}},
        {"9222\n/devtools/browser/" + std::string(183, 'x'), std::nullopt},
        {"9222\n " + path, std::nullopt},
    };
    for (const auto& [contents, port] : cases) {
        EXPECT_EQ(DevToolsActivePort::fromContents(contents), port) << contents;
    }
}

TEST(DevToolsActivePort, Addresses) {
    const DevToolsActivePort port{9222, "/devtools/browser/abc"};
    const auto version = port.versionURL();
    ASSERT_TRUE(version);
    EXPECT_EQ(version->build(), std::optional<std::string>("http://127.0.0.1:9222/json/version"));
    const std::pair<std::string, bool> cases[] = {
        {"ws://127.0.0.1:9222/devtools/browser/abc", true},
        {"ws://localhost:9222/devtools/browser/abc?x#y", true},
        {"wss://127.0.0.1:9222/devtools/browser/abc", false},
        {"WS://127.0.0.1:9222/devtools/browser/abc", false},
        {"ws://127.0.0.1:9223/devtools/browser/abc", false},
        {"ws://127.0.0.1/devtools/browser/abc", false},
        {"ws://127.0.0.2:9222/devtools/browser/abc", false},
        {"ws://[::1]:9222/devtools/browser/abc", false},
        {"ws://127.0.0.1:9222/devtools/browser/abc/", false},
        {"not a url", false},
    };
    for (const auto& [address, matches] : cases) EXPECT_EQ(port.matches(address), matches) << address;
}

}  // namespace
}  // namespace qel
