#pragma once
// Where the local agent service listens: its data directory, and the two files it writes there,
// "endpoint.json" and "auth/token", checked strictly (members not listed make a file malformed). A
// parse failure names the file at fault, never its content, so the token never shows in an error.
// Lengths count characters (grapheme clusters). The caller reads files and environment; nothing here
// touches the system.
//
// The token is a header value: one holding CR, LF or NUL makes "auth/token" malformed.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/json/Record.h"
#include "platform/url/Url.h"

namespace qel {

struct ServiceEndpoint {
    std::string dataDirectory;  // the directory handed to parse, unchanged
    url::Url baseURL;           // "http://<loopback host>:<port>", no path
    std::string token;          // the bearer secret
    std::string serviceId;
    std::int64_t epoch = 0;
    std::int32_t pid = 0;
    std::string startedAt;  // as written
    std::optional<std::string> buildId;

    // The control stream: the base URL with scheme "ws" and path "/v1/stream".
    url::Url streamURL() const;
    // Same service id, epoch, pid and base URL; token, times, build and directory are not compared.
    bool isSameInstance(const ServiceEndpoint& other) const;
    friend bool operator==(const ServiceEndpoint&, const ServiceEndpoint&) = default;
};

struct ServiceEndpointError {
    enum class Case { malformed, notRunning, notLoopback, unsupportedProtocol, tokenMismatch, stale };
    Case kind = Case::malformed;
    std::string file;  // for malformed: "endpoint.json" or "auth/token"

    static ServiceEndpointError malformed(std::string_view file) { return {Case::malformed, std::string(file)}; }
    static ServiceEndpointError of(Case c) { return {c, {}}; }
    friend bool operator==(const ServiceEndpointError&, const ServiceEndpointError&) = default;
};

namespace ServiceEndpointFiles {

inline constexpr std::string_view endpointPath = "endpoint.json";
inline constexpr std::string_view tokenPath = "auth/token";
inline constexpr std::string_view supportedProtocolVersion = "1";

struct EndpointFile {
    std::int64_t version = 1;
    std::string serviceId;
    std::string protocolVersion;
    std::int64_t epoch = 0;
    std::string host;  // not used: the URL's host counts
    std::int64_t port = 0;  // not used: the URL's port counts
    std::string url;
    std::int64_t pid = 0;
    std::string startedAt;
    std::optional<std::string> buildId;

    static constexpr auto members() {
        using namespace json::decl;
        using R = EndpointFile;
        constexpr auto g = Unit::graphemes;
        return table(field<&R::version>("version", Int{1, 1}), field<&R::serviceId>("serviceId", Text{1, 128, {}, g}),
                     field<&R::protocolVersion>("protocolVersion", Text{0, 16, {}, g}),
                     field<&R::epoch>("epoch", Int{0, json::kMaxInt}), field<&R::host>("host", Text{0, 256, {}, g}),
                     field<&R::port>("port", Int{1, 65535}), field<&R::url>("url", Text{0, 2048, {}, g}),
                     field<&R::pid>("pid", Int{1, 2147483647}), field<&R::startedAt>("startedAt"),
                     optionalOrNull<&R::buildId>("buildId", Text{1, 128, {}, g}));
    }
};

struct TokenFile {
    std::int64_t version = 1;
    std::string serviceId;
    std::string token;
    std::string createdAt;

    static constexpr auto members() {
        using namespace json::decl;
        using R = TokenFile;
        constexpr auto g = Unit::graphemes;
        return table(field<&R::version>("version", Int{1, 1}), field<&R::serviceId>("serviceId", Text{1, 128, {}, g}),
                     field<&R::token>("token", Text{32, 256, {}, g}).checked(&headerSafe),
                     field<&R::createdAt>("createdAt"));
    }
    // "token must not hold CR, LF or NUL."
    static std::optional<json::Failure> headerSafe(const std::string& token);
};

std::variant<ServiceEndpoint, ServiceEndpointError> parse(std::string_view endpoint, std::string_view token,
                                                          const std::string& dataDirectory);
// "http://" + host (bracketed when it holds ":") + ":" + port, or nothing unless the text is an http
// URL on 127.0.0.1, localhost or ::1 with a port of 1 to 65535, no user information, query or
// fragment, and an empty or "/" path.
std::optional<url::Url> loopbackBaseURL(std::string_view text);

}  // namespace ServiceEndpointFiles

extern template struct json::Codec<ServiceEndpointFiles::EndpointFile>;
extern template struct json::Codec<ServiceEndpointFiles::TokenFile>;

namespace ServiceDataDirectory {

inline constexpr std::string_view overrideVariable = "AI_AGENT_DATA_DIR";
inline constexpr std::string_view productionFolder = "AgentService";
inline constexpr std::string_view developmentFolder = "AgentService Dev";

// The override (trimmed; a relative path is taken against `currentDirectory`, "." and ".." resolved)
// or <home>/Library/Application Support/AgentService[ Dev]. The result ends without "/".
std::string resolve(const std::map<std::string, std::string>& environment, const std::string& home, bool development,
                    const std::string& currentDirectory);

}  // namespace ServiceDataDirectory

}  // namespace qel
