/*
 * Checks how the endpoint file and the token file of the service are read into one
 * ServiceEndpoint, how two endpoints are compared, and how the data directory is chosen. The
 * helpers build valid file texts, and a case replaces just the piece it is about. Reading stops at
 * the first fault, so the table of refusals also fixes the order of the checks: endpoint file,
 * URL, protocol version, then token file.
 */
#include <gtest/gtest.h>

#include "Service/ServiceEndpoint.h"

namespace qel {
namespace {

using E = ServiceEndpointError;
using C = ServiceEndpointError::Case;

// A length inside the accepted range. Below, 31 and 257 characters are refused and 256 are
// accepted.
const std::string kToken(40, 't');

// The extra text is placed just before the closing brace, so it has to begin with a comma. The
// host and port members stay fixed while the URL varies; the cases that parse with another port
// show that the two need not agree.
std::string endpoint(const std::string& url = "http://127.0.0.1:4100", const std::string& extra = "",
                     const std::string& protocol = "1") {
    return R"({"version":1,"serviceId":"svc","protocolVersion":")" + protocol +
           R"(","epoch":3,"host":"127.0.0.1","port":4100,"url":")" + url +
           R"(","pid":77,"startedAt":"2026-12-13T00:00:00Z")" + extra + "}";
}

// The token is inserted as raw JSON text, so an escape such as a backslash and n in the argument
// becomes a real control character once the file is parsed.
std::string tokenFile(const std::string& token = kToken, const std::string& serviceId = "svc") {
    return R"({"version":1,"serviceId":")" + serviceId + R"(","token":")" + token + R"(","createdAt":"x"})";
}

std::variant<ServiceEndpoint, E> parse(const std::string& e, const std::string& t = tokenFile()) {
    return ServiceEndpointFiles::parse(e, t, "/data");
}

// An unexpected success is recorded as a test failure and answered with a default error, so the
// remaining cases of a table still run instead of ending in an exception.
E errorOf(const std::variant<ServiceEndpoint, E>& r) {
    EXPECT_TRUE(std::holds_alternative<E>(r));
    return std::holds_alternative<E>(r) ? std::get<E>(r) : E{};
}

TEST(ServiceEndpointFiles, ParsesBothFiles) {
    // The trailing slash of the URL is dropped, which keeps the stream address free of a double
    // slash. A null buildId counts as absent, whereas an empty one is refused in the table below.
    auto r = parse(endpoint("http://localhost:4100/", R"(,"buildId":null)"));
    ASSERT_TRUE(std::holds_alternative<ServiceEndpoint>(r));
    const auto& ep = std::get<ServiceEndpoint>(r);
    EXPECT_EQ(ep.baseURL.build(), "http://localhost:4100");
    EXPECT_EQ(ep.streamURL().build(), "ws://localhost:4100/v1/stream");
    EXPECT_EQ(ep.token, kToken);
    EXPECT_EQ(ep.epoch, 3);
    EXPECT_EQ(ep.pid, 77);
    EXPECT_EQ(ep.dataDirectory, "/data");
    EXPECT_FALSE(ep.buildId);

    // Covers the longest accepted token and a bracketed IPv6 address, whose brackets must survive
    // in both URLs.
    auto v6 = std::get<ServiceEndpoint>(parse(endpoint("http://[::1]:9"), tokenFile(std::string(256, 'k'))));
    EXPECT_EQ(v6.baseURL.build(), "http://[::1]:9");
    EXPECT_EQ(v6.streamURL().build(), "ws://[::1]:9/v1/stream");
}

TEST(ServiceEndpointFiles, RefusesInCheckOrder) {
    const std::string endpointMalformed = "endpoint.json";
    struct Case {
        std::string endpoint;
        std::string token;
        E expected;
    };
    // Several values sit just past a limit: port 65536 is one above the largest port, and pid
    // 2147483648 is one above the largest signed 32-bit number. A protocol of 17 digits is
    // malformed, while a plain 2 is well formed but unsupported. Rows with two faults prove the
    // order: a wrong URL together with protocol 2 and a garbage token file reports only the URL.
    const Case cases[] = {
        {endpoint("http://127.0.0.1:1", R"(,"extra":1)"), tokenFile(), E::malformed("endpoint.json")},
        {endpoint("http://127.0.0.1:1", R"(,"buildId":"")"), tokenFile(), E::malformed("endpoint.json")},
        {"not json", "not json", E::malformed("endpoint.json")},
        {"[]", tokenFile(), E::malformed("endpoint.json")},
        {endpoint("http://127.0.0.1:1", "", std::string(17, '1')), tokenFile(), E::malformed("endpoint.json")},
        {R"({"version":1,"serviceId":"svc","protocolVersion":"1","epoch":-1,"host":"h","port":1,"url":"http://127.0.0.1:1","pid":1,"startedAt":""})",
         tokenFile(), E::malformed("endpoint.json")},
        {R"({"version":1,"serviceId":"svc","protocolVersion":"1","epoch":0,"host":"h","port":65536,"url":"http://127.0.0.1:1","pid":1,"startedAt":""})",
         tokenFile(), E::malformed("endpoint.json")},
        {R"({"version":1,"serviceId":"svc","protocolVersion":"1","epoch":0,"host":"h","port":1,"url":"http://127.0.0.1:1","pid":2147483648,"startedAt":""})",
         tokenFile(), E::malformed("endpoint.json")},
        {R"({"version":2,"serviceId":"svc","protocolVersion":"1","epoch":0,"host":"h","port":1,"url":"http://127.0.0.1:1","pid":1,"startedAt":""})",
         tokenFile(), E::malformed("endpoint.json")},
        // The URL comes before the protocol version, and both before the token file.
        {endpoint("http://192.168.1.2:80", "", "2"), "garbage", E::of(C::notLoopback)},
        {endpoint("http://LOCALHOST:80"), tokenFile(), E::of(C::notLoopback)},
        {endpoint("http://127.0.0.2:80"), tokenFile(), E::of(C::notLoopback)},
        {endpoint("http://127.0.0.1"), tokenFile(), E::of(C::notLoopback)},
        {endpoint("http://127.0.0.1:0"), tokenFile(), E::of(C::notLoopback)},
        {endpoint("http://127.0.0.1:1/x"), tokenFile(), E::of(C::notLoopback)},
        {endpoint("http://127.0.0.1:1/?a"), tokenFile(), E::of(C::notLoopback)},
        {endpoint("http://127.0.0.1:1/#a"), tokenFile(), E::of(C::notLoopback)},
        {endpoint("http://u@127.0.0.1:1"), tokenFile(), E::of(C::notLoopback)},
        {endpoint("https://127.0.0.1:1"), tokenFile(), E::of(C::notLoopback)},
        {endpoint("http://127.0.0.1:1", "", "2"), "garbage", E::of(C::unsupportedProtocol)},
        {endpoint(), "garbage", E::malformed("auth/token")},
        {endpoint(), tokenFile(std::string(31, 'k')), E::malformed("auth/token")},
        {endpoint(), tokenFile(std::string(257, 'k')), E::malformed("auth/token")},
        {endpoint(), tokenFile(kToken + "\\r\\nX-Injected: 1"), E::malformed("auth/token")},
        {endpoint(), tokenFile(kToken + "\\n"), E::malformed("auth/token")},
        {endpoint(), tokenFile(kToken + "\\u0000"), E::malformed("auth/token")},
        {endpoint(), R"({"version":1,"serviceId":"svc","token":")" + kToken + R"(","createdAt":"x","more":1})",
         E::malformed("auth/token")},
        {endpoint(), tokenFile(kToken, "SVC"), E::of(C::tokenMismatch)},
    };
    // Both file texts are printed with a mismatch because the rows have no names.
    for (const auto& c : cases) EXPECT_EQ(errorOf(parse(c.endpoint, c.token)), c.expected) << c.endpoint << "\n" << c.token;
}

TEST(ServiceEndpoint, SameInstanceIgnoresTokenAndTimes) {
    auto a = std::get<ServiceEndpoint>(parse(endpoint()));
    auto b = a;
    // Only the token and the start time differ now: still the same instance, though no longer an
    // equal value.
    b.token = std::string(50, 'z');
    b.startedAt = "later";
    EXPECT_TRUE(a.isSameInstance(b));
    EXPECT_FALSE(a == b);
    // The epoch goes from 3 to 4, and that alone makes it another instance.
    b.epoch = 4;
    EXPECT_FALSE(a.isSameInstance(b));
}

TEST(ServiceDataDirectory, Resolves) {
    using M = std::map<std::string, std::string>;
    // The arguments are the environment, the home directory, the switch for the Dev folder, and
    // the current directory.
    EXPECT_EQ(ServiceDataDirectory::resolve({}, "/home/u", false, "/cwd"),
              "/home/u/Library/Application Support/AgentService");
    // A slash at the end of the home directory does not get doubled.
    EXPECT_EQ(ServiceDataDirectory::resolve({}, "/home/u/", true, "/cwd"),
              "/home/u/Library/Application Support/AgentService Dev");
    // A variable holding only white space is treated as not set and falls back to the default
    // folder.
    EXPECT_EQ(ServiceDataDirectory::resolve(M{{"AI_AGENT_DATA_DIR", " \n"}}, "/home/u", false, "/cwd"),
              "/home/u/Library/Application Support/AgentService");
    // The line break is trimmed first and the slash at the end goes too.
    EXPECT_EQ(ServiceDataDirectory::resolve(M{{"AI_AGENT_DATA_DIR", "/srv/data/\n"}}, "/home/u", false, "/cwd"),
              "/srv/data");
    // A relative path is joined to the current directory and then tidied: /cwd/rel/./x/../d
    // becomes /cwd/rel/d.
    EXPECT_EQ(ServiceDataDirectory::resolve(M{{"AI_AGENT_DATA_DIR", "rel/./x/../d"}}, "/home/u", false, "/cwd"),
              "/cwd/rel/d");
}

}  // namespace
}  // namespace qel
