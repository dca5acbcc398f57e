// The page's origin and outside links through the real URL splitter: table rows of texts and answers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bridge/ExternalLink.h"
#include "Bridge/RendererOrigin.h"

namespace qel {
namespace {

using RendererOrigin::NavigationTarget;

// Checks, from rows of texts and expected answers, how the page's address is built, which
// navigations are allowed, which senders are accepted and which outside links may be opened. The
// navigation rows are parsed by url::Url first and judged together with the target they would load
// in, while the sender check takes the scheme, host and port as separate pieces. Links are given
// as text and must come back from the parsed form unchanged.
TEST(RendererOrigin, PageUrl) {
    struct Case {
        // Absent and empty are different: nullopt gives no "#" at all, while an empty fragment
        // leaves a bare "#" at the end.
        std::optional<std::string_view> fragment;
        std::string expect;
    };
    // A fragment that is already well encoded is kept, so "%20" does not turn into "%2520". A lone
    // "%" becomes "%25", and the two bytes of "é" are escaped one by one as "%C3%A9".
    const std::vector<Case> cases = {
        {std::nullopt, "ai-app://renderer/"},
        {"settings", "ai-app://renderer/#settings"},
        {"", "ai-app://renderer/#"},
        {"task/abc?x=1%20", "ai-app://renderer/#task/abc?x=1%20"},
        // Not percent-encoded: escaped instead of giving a URL that cannot be built.
        {"a b", "ai-app://renderer/#a%20b"},
        {"100%", "ai-app://renderer/#100%25"},
        {"caf\xc3\xa9", "ai-app://renderer/#caf%C3%A9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RendererOrigin::pageURL(c.fragment).build(), c.expect) << c.expect;
    }
}

TEST(RendererOrigin, Navigation) {
    struct Case {
        std::string url;
        NavigationTarget target;
        bool allowed;
    };
    // The scheme matches in either case but the host does not. A port or user part is refused,
    // even the empty port in "renderer:". The page's address is allowed in the main frame alone
    // and the view's address in a subframe alone; a new window gets neither.
    const std::vector<Case> cases = {
        {"ai-app://renderer/", NavigationTarget::mainFrame, true},
        {"AI-APP://renderer/x?y=1", NavigationTarget::mainFrame, true},
        {"ai-app://renderer", NavigationTarget::mainFrame, true},
        {"ai-app://Renderer/", NavigationTarget::mainFrame, false},
        {"ai-app://renderer:8080/", NavigationTarget::mainFrame, false},
        {"ai-app://renderer:/", NavigationTarget::mainFrame, false},
        {"ai-app://user@renderer/", NavigationTarget::mainFrame, false},
        {"ai-app://:pw@renderer/", NavigationTarget::mainFrame, false},
        {"https://renderer/", NavigationTarget::mainFrame, false},
        {"ai-app://renderer/", NavigationTarget::subframe, false},
        {"ai-view://view/task-1/call-1", NavigationTarget::subframe, true},
        {"ai-view://view/task-1/call-1", NavigationTarget::mainFrame, false},
        {"ai-app://renderer/", NavigationTarget::newWindow, false},
        {"ai-view://view/task-1/call-1", NavigationTarget::newWindow, false},
    };
    for (const auto& c : cases) {
        const auto url = url::Url::parse(c.url);
        // A text that failed to parse would reach the next check as an absent URL and be refused,
        // so a row expecting false could pass for the wrong reason.
        ASSERT_TRUE(url.has_value()) << c.url;
        EXPECT_EQ(RendererOrigin::allowsNavigation(url, c.target), c.allowed) << c.url << " " << static_cast<int>(c.target);
    }
    EXPECT_FALSE(RendererOrigin::allowsNavigation(std::nullopt, NavigationTarget::mainFrame));
}

TEST(RendererOrigin, TrustedSender) {
    EXPECT_TRUE(RendererOrigin::isTrustedSender("ai-app", "renderer", 0, true));
    EXPECT_FALSE(RendererOrigin::isTrustedSender("ai-app", "renderer", 0, false));
    EXPECT_FALSE(RendererOrigin::isTrustedSender("ai-app", "renderer", 443, true));
    // Stricter than navigation: the scheme is compared as written, so the capitals accepted there
    // are refused here.
    EXPECT_FALSE(RendererOrigin::isTrustedSender("AI-APP", "renderer", 0, true));
    EXPECT_FALSE(RendererOrigin::isTrustedSender("ai-app", "Renderer", 0, true));
    EXPECT_FALSE(RendererOrigin::isTrustedSender("ai-view", "view", 0, true));
}

TEST(ExternalLink, Openable) {
    struct Case {
        std::string text;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"https://example.com/a?b=1#c", true},
        {"HTTPS://Example.com/", true},
        {"http://example.com:8080", true},
        {"mailto:someone@example.com", false},
        {"file:///etc/passwd", false},
        {"https:///path", false},
        {"", false},
        {"javascript:alert(1)", false},
        {"ai-app://renderer/", false},
        {"//example.com/", false},
        {" https://example.com/", false},
        {"https://exa mple.com/", false},
        {"https://example.com/%zz", false},
    };
    for (const auto& c : cases) {
        const auto link = ExternalLink::openable(c.text);
        EXPECT_EQ(link.has_value(), c.opens) << c.text;
        if (link) {
            EXPECT_EQ(link->build(), c.text) << "the link is opened unchanged";
        }
    }
}

}  // namespace
}  // namespace qel
