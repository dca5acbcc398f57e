/*
 * Checks the rules that tie pages and requests to one user app: which ids are valid, how its URLs
 * and content rules are written, and whether a navigation, message sender or request belongs to
 * it. The gate tests build input with request() and wrap the expected outcome, a target or a
 * refusal, in the Answer variant, so one comparison covers both kinds of result. kApp is the app
 * on whose behalf the checks run, and request() aims at that same app by default. A refusal then
 * becomes an HTTP status and a message.
 */
#include <gtest/gtest.h>

#include "UserApps/UserAppOrigin.h"

namespace qel {
namespace {

using Gate = UserAppRequestGate::Refusal;
using C = Gate::Case;
const std::string kApp = "app-0a1b2c3d4e";

// A text that does not parse records a failure but does not stop the test. The empty Url returned
// in its place keeps callers from reading an empty optional.
url::Url u(std::string_view text) {
    auto parsed = url::Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(url::Url{});
}

TEST(UserAppOrigin, Identifiers) {
    // An id is "app-" plus ten characters, digits or lower-case letters. The second id has letters
    // beyond f, so the rule is wider than hexadecimal.
    for (const char* ok : {"app-0123456789", "app-abcdefghij"}) EXPECT_TRUE(UserAppOrigin::isValidAppId(ok)) << ok;
    // Two of these have the right byte count and fail on content alone: eight digits plus the two
    // bytes of an accented letter make ten, and so do nine digits plus a newline. The ids with
    // nine and eleven characters check the length from both sides.
    for (const char* bad : {"app-ABCDEFGHIJ", "app-012345678", "app-0123456789a", "App-0123456789", "app-01234567\xC3\xA9",
                            "app-012345678\n", "app-0123_56789", ""}) {
        EXPECT_FALSE(UserAppOrigin::isValidAppId(bad)) << bad;
    }
    EXPECT_EQ(UserAppOrigin::serialized(kApp), "ai-userapp://app-0a1b2c3d4e");
    // No route and "/" both give the bare root with no fragment. Other routes travel in the
    // fragment, so the path that is requested stays "/".
    EXPECT_EQ(UserAppOrigin::pageURL(kApp, std::nullopt)->build(), "ai-userapp://app-0a1b2c3d4e/");
    EXPECT_EQ(UserAppOrigin::pageURL(kApp, "/")->build(), "ai-userapp://app-0a1b2c3d4e/");
    EXPECT_EQ(UserAppOrigin::pageURL(kApp, "/settings")->build(), "ai-userapp://app-0a1b2c3d4e/#/settings");
    // The space and the '#' inside a route are percent-encoded, which keeps the whole route within
    // one fragment.
    EXPECT_EQ(UserAppOrigin::pageURL(kApp, "/a b#c")->build(), "ai-userapp://app-0a1b2c3d4e/#/a%20b%23c");
    // A malformed id yields no URL and no rule list. The second id carries a quote and a bracket
    // that would otherwise end up inside the JSON text.
    EXPECT_FALSE(UserAppOrigin::pageURL("app-BAD", "/"));
    EXPECT_FALSE(UserAppContentPolicy::ruleList("app-BAD\"]"));
    EXPECT_EQ(UserAppContentPolicy::ruleListIdentifier("app-0123456789"), "ai-userapp.rules.v2.app-0123456789");
    // The order of the rules matters: ignore-previous-rules cancels rules that stand before it, so
    // the block on everything must come first and the two exceptions for the app's own URLs after
    // it. The slash after the id ends the host, so a longer host starting with the same id does
    // not match.
    EXPECT_EQ(*UserAppContentPolicy::ruleList(kApp),
              R"([{"trigger":{"url-filter":".*"},"action":{"type":"block"}},)"
              R"({"trigger":{"url-filter":"^ai-userapp://app-0a1b2c3d4e/"},"action":{"type":"ignore-previous-rules"}},)"
              R"({"trigger":{"url-filter":"^blob:ai-userapp://app-0a1b2c3d4e/"},"action":{"type":"ignore-previous-rules"}}])");
}

TEST(UserAppOrigin, OwnNavigationAndSenders) {
    EXPECT_TRUE(UserAppOrigin::isOwn(u("ai-userapp://app-0a1b2c3d4e/x?y#z"), kApp));
    // The scheme matches in any letter case, but the host does not: the same id in capitals is
    // refused below. A port or a user name also makes the URL foreign, even when the id is right.
    EXPECT_TRUE(UserAppOrigin::isOwn(u("AI-USERAPP://app-0a1b2c3d4e/"), kApp));
    EXPECT_FALSE(UserAppOrigin::isOwn(u("ai-userapp://app-0a1b2c3d4e:1/"), kApp));
    EXPECT_FALSE(UserAppOrigin::isOwn(u("ai-userapp://u@app-0a1b2c3d4e/"), kApp));
    EXPECT_FALSE(UserAppOrigin::isOwn(u("ai-userapp://APP-0A1B2C3D4E/"), kApp));
    EXPECT_FALSE(UserAppOrigin::isOwn(u("ai-userapp://app-0000000000/"), kApp));
    EXPECT_FALSE(UserAppOrigin::isOwn(std::nullopt, kApp));
    // Both conditions must hold: an own URL fails with the flag false, and a foreign URL fails
    // with the flag true.
    EXPECT_TRUE(UserAppOrigin::allowsNavigation(u("ai-userapp://app-0a1b2c3d4e/b"), true, kApp));
    EXPECT_FALSE(UserAppOrigin::allowsNavigation(u("ai-userapp://app-0a1b2c3d4e/b"), false, kApp));
    EXPECT_FALSE(UserAppOrigin::allowsNavigation(u("https://example.com/"), true, kApp));
    // Each refusal below changes one argument of this accepted call. The scheme is compared
    // exactly here, so capitals fail although isOwn takes them in a URL.
    EXPECT_TRUE(UserAppOrigin::isTrustedSender("ai-userapp", kApp, 0, true, kApp));
    EXPECT_FALSE(UserAppOrigin::isTrustedSender("ai-userapp", kApp, 443, true, kApp));
    EXPECT_FALSE(UserAppOrigin::isTrustedSender("ai-userapp", kApp, 0, false, kApp));
    EXPECT_FALSE(UserAppOrigin::isTrustedSender("AI-USERAPP", kApp, 0, true, kApp));
}

UserAppRequestGate::Request request(std::string method, std::string path, HeaderMap headers = {},
                                    std::optional<std::string> body = std::nullopt, bool stream = false,
                                    std::string document = "ai-userapp://app-0a1b2c3d4e/index.html") {
    // The path is appended to the app's own origin, so a request to another origin needs its url
    // replaced afterwards. An empty document string stands for a request with no document at all;
    // the default is a page of the app itself, which lets the other rules be reached.
    return {std::move(method), u("ai-userapp://app-0a1b2c3d4e" + path), std::move(headers),
            document.empty() ? std::nullopt : std::optional<url::Url>(u(document)), std::move(body), stream};
}

using Answer = std::variant<UserAppTarget, Gate>;
// The error matters for invalidURL, where each expectation passes its own; the other refusals keep
// the default.
Answer refused(C c, RelayRequestError e = RelayRequestError::wrongOrigin) { return Gate{c, e}; }
// Built in place: GCC 12 warns falsely about moving a target holding an optional under the sanitizers.
Answer asset(std::vector<std::string> s) {
    // The variant starts out holding a UserAppTarget, so std::get cannot throw, and emplace then
    // selects the kind of target inside it.
    Answer out(std::in_place_type<UserAppTarget>);
    std::get<UserAppTarget>(out).value.emplace<UserAppTarget::Asset>().path.segments = std::move(s);
    return out;
}
Answer events(std::optional<std::string> q) {
    Answer out(std::in_place_type<UserAppTarget>);
    std::get<UserAppTarget>(out).value.emplace<UserAppTarget::Events>().query = std::move(q);
    return out;
}
// The name is the single path segment after /api/, and the query comes without its question mark:
// /api/save?x=1 gives "save" and "x=1".
Answer call(std::string name, std::optional<std::string> q = std::nullopt) {
    Answer out(std::in_place_type<UserAppTarget>);
    auto& c = std::get<UserAppTarget>(out).value.emplace<UserAppTarget::Call>();
    c.name = std::move(name);
    c.query = std::move(q);
    return out;
}

TEST(UserAppRequestGate, Answers) {
    // The capitals in the name and the blanks around the 1 are deliberate: rows that use this
    // marker and expect a call also check that names match in any case and that the value is
    // trimmed.
    const HeaderMap marker{{"X-AI-Relay", " 1\t"}};
    struct Case {
        const char* name;
        UserAppRequestGate::Request request;
        Answer expected;
    };
    // The method picks the route: GET /api/events opens the event stream, while POST to the same
    // path is a call named "events". The body limit is 4 * 1024 * 1024 = 4194304 bytes and is
    // inclusive, so one byte more is refused. A missing or empty body is an error for multipart
    // and octet-stream types, but a JSON call may come without one. An escaped slash is refused
    // rather than decoded, so it cannot change how the path splits into segments.
    const Case cases[] = {
        {"root asset", request("GET", "/"), asset({})},
        {"file", request("GET", "/assets/app.js"), asset({"assets", "app.js"})},
        {"head file", request("HEAD", "/a"), asset({"a"})},
        {"post file", request("POST", "/assets/app.js", marker), refused(C::methodNotAllowed)},
        {"api test is case-sensitive", request("GET", "/API/x"), asset({"API", "x"})},
        {"events", request("GET", "/api/events?since=5"),
         events("since=5")},
        {"head events", request("HEAD", "/api/events"), refused(C::methodNotAllowed)},
        {"get other api", request("GET", "/api/other"), refused(C::methodNotAllowed)},
        {"post events", request("POST", "/api/events", marker), call("events")},
        {"api alone", request("GET", "/api"), refused(C::notFound)},
        {"api too deep", request("POST", "/api/a/b", marker), refused(C::notFound)},
        {"no marker", request("POST", "/api/save"), refused(C::missingRelayMarker)},
        {"marker true", request("POST", "/api/save", {{"x-ai-relay", "true"}}), refused(C::missingRelayMarker)},
        {"stream", request("POST", "/api/save", marker, std::nullopt, true), refused(C::bodyStream)},
        {"largest body", request("POST", "/api/save?x=1", marker, std::string(4194304, 'b')), call("save", "x=1")},
        {"too large", request("POST", "/api/save", marker, std::string(4194305, 'b')), refused(C::tooLarge)},
        {"multipart without body",
         request("POST", "/api/save", {{"x-ai-relay", "1"}, {"content-type", "multipart/form-data; boundary=x"}}),
         refused(C::missingBody)},
        {"octet stream, empty body",
         request("POST", "/api/save", {{"x-ai-relay", "1"}, {"Content-Type", ";Application/Octet-Stream"}}, ""),
         refused(C::missingBody)},
        {"json without body",
         request("POST", "/api/save", {{"x-ai-relay", "1"}, {"Content-Type", "application/json"}}), call("save")},
        {"other app's origin", request("GET", "/", {{"origin", "ai-userapp://app-0000000000"}}), refused(C::foreignOrigin)},
        {"own origin header", request("GET", "/", {{"Origin", "ai-userapp://app-0a1b2c3d4e"}}), asset({})},
        {"renderer document", request("GET", "/", {}, std::nullopt, false, "ai-app://renderer/"),
         refused(C::foreignOrigin)},
        {"no document", request("GET", "/", {}, std::nullopt, false, ""), refused(C::foreignOrigin)},
        {"escaped slash", request("GET", "/a%2Fb"), refused(C::invalidURL, RelayRequestError::forbiddenEscape)},
    };
    for (const auto& c : cases) EXPECT_EQ(UserAppRequestGate::check(c.request, kApp), c.expected) << c.name;

    // The URL kit refuses such a query when parsing; a URL built by hand can still carry one.
    auto braces = request("POST", "/api/save", marker);
    braces.url.query = "a={";
    EXPECT_EQ(UserAppRequestGate::check(braces, kApp), refused(C::invalidURL, RelayRequestError::forbiddenQuery));

    // The document stays the app's own page, so this refusal can come from the request URL alone.
    auto foreign = request("GET", "/");
    foreign.url = u("ai-userapp://app-0000000000/");
    EXPECT_EQ(UserAppRequestGate::check(foreign, kApp), refused(C::foreignOrigin));
}

TEST(UserAppRequestGate, RefusalTexts) {
    const std::tuple<Gate, int, const char*> cases[] = {
        {Gate{C::invalidURL, RelayRequestError::dotSegment}, 403, "The request URL is not allowed."},
        {Gate{C::foreignOrigin}, 403, "Requests from other origins are refused."},
        {Gate{C::notFound}, 404, "No such API route. Call POST /api/<name> or GET /api/events."},
        {Gate{C::methodNotAllowed}, 405, "This method is not allowed for this path."},
        {Gate{C::missingRelayMarker}, 403, "API calls need the x-ai-relay: 1 header."},
        {Gate{C::bodyStream}, 400, "Send request bodies as bytes or text, not streams."},
        {Gate{C::missingBody}, 400, "The body arrived empty. Send ArrayBuffer or Uint8Array, not Blob or File."},
        {Gate{C::tooLarge}, 413, "The request body is larger than 4 MiB."},
    };
    for (const auto& [refusal, status, message] : cases) {
        EXPECT_EQ(refusal.status(), status);
        EXPECT_EQ(refusal.message(), message);
    }
    // The error takes part in equality although status and message do not reveal it, so the
    // invalidURL expectations above check the reason as well.
    EXPECT_NE((Gate{C::invalidURL, RelayRequestError::dotSegment}), (Gate{C::invalidURL, RelayRequestError::tooLong}));
}

}  // namespace
}  // namespace qel
