/*
 * Checks how a view document is fetched and served: the service path built from it, the headers
 * sent with it, and the gate that decides whether a request gets one. The gate looks at the
 * requesting page first, then the method, then the URL, and returns either the document or the
 * first refusal it meets. Each refusal has a fixed status and text.
 */
#include <gtest/gtest.h>

#include "Views/ViewOrigin.h"

namespace qel {
namespace {

using R = ViewRequestGate::Refusal;
std::optional<url::Url> u(std::string_view text) { return url::Url::parse(text); }

TEST(ViewDocument, ServicePath) {
    EXPECT_EQ(ViewOrigin::document(u("ai-view://view/t_1/call-9"))->servicePath(), "/v1/tasks/t_1/views/call-9");
    EXPECT_EQ(ViewOrigin::document(u("ai-view://view/t_1/call-9/widget"))->servicePath(),
              "/v1/tasks/t_1/views/call-9/widget");
    // The path is encoded afresh from the decoded identifier, not copied from the URL. The slash
    // becomes %2F again, so it stays within one segment, while the dot comes back plain.
    EXPECT_EQ(ViewOrigin::document(u("ai-view://view/t/a%2F%2E%20%C3%A9"))->servicePath(),
              "/v1/tasks/t/views/a%2F.%20%C3%A9");
}

TEST(ViewOrigin, HeadersAndPolicy) {
    const std::string policy = ViewOrigin::contentSecurityPolicy();
    // The text is compared as a whole, so a change in order or spacing fails too. Inline scripts
    // may run, but connect-src 'none' keeps them from fetching, and a sandbox without
    // allow-same-origin gives the document an opaque origin. frame-ancestors names the same
    // renderer that the gate asks for.
    EXPECT_EQ(policy,
              "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data: blob:; "
              "font-src data:; media-src data: blob:; connect-src 'none'; frame-src 'none'; worker-src 'none'; "
              "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors ai-app://renderer; "
              "sandbox allow-scripts allow-forms");
    EXPECT_EQ(ViewOrigin::documentHeaders(), (HeaderMap{{"Content-Type", "text/html; charset=utf-8"},
                                                        {"Cache-Control", "no-store"},
                                                        {"X-Content-Type-Options", "nosniff"},
                                                        {"Content-Security-Policy", policy}}));
}

TEST(ViewRequestGate, Refusals) {
    const auto renderer = u("ai-app://renderer/tasks#x");
    const auto view = u("ai-view://view/t/c");
    using A = std::variant<ViewDocument, R>;
    EXPECT_EQ(ViewRequestGate::check("GET", view, {}, renderer), A(ViewDocument{"t", "c", ViewSurface::window}));
    // An Origin header is optional, but when present it must name the renderer; "null" is refused
    // below even though the document is right.
    EXPECT_EQ(ViewRequestGate::check("HEAD", view, {{"origin", "ai-app://renderer"}}, renderer),
              A(ViewDocument{"t", "c", ViewSurface::window}));
    // These requests break two rules at once to fix the order: the wrong page hides the wrong
    // method here, and further down the wrong method hides the bad URL.
    EXPECT_EQ(ViewRequestGate::check("POST", view, {}, std::nullopt), A(R::foreignDocument));
    EXPECT_EQ(ViewRequestGate::check("POST", view, {}, u("ai-userapp://app-0123456789/")), A(R::foreignDocument));
    EXPECT_EQ(ViewRequestGate::check("GET", view, {{"Origin", "null"}}, renderer), A(R::foreignDocument));
    EXPECT_EQ(ViewRequestGate::check("POST", u("ai-view://view/nothing"), {}, renderer), A(R::methodNotAllowed));
    // Methods are compared with their letter case, so "get" is not GET.
    EXPECT_EQ(ViewRequestGate::check("get", view, {}, renderer), A(R::methodNotAllowed));
    EXPECT_EQ(ViewRequestGate::check("GET", u("ai-view://view/nothing"), {}, renderer), A(R::notFound));
    // A URL that could not be parsed gets the same answer as one that names no view.
    EXPECT_EQ(ViewRequestGate::check("GET", std::nullopt, {}, renderer), A(R::notFound));

    const std::tuple<R, int, const char*> texts[] = {
        {R::foreignDocument, 403, "Views are served only inside the renderer page."},
        {R::methodNotAllowed, 405, "View documents take GET and HEAD only."},
        {R::notFound, 404, "No such view."},
    };
    for (const auto& [r, status, message] : texts) {
        EXPECT_EQ(ViewRequestGate::status(r), status);
        EXPECT_EQ(ViewRequestGate::message(r), message);
    }
}

}  // namespace
}  // namespace qel
