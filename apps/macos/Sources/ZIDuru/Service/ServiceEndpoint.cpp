/*
 * Turns the texts of the two service files into one checked endpoint and works out the data
 * directory from values handed in. parse decodes the endpoint file first, then checks address and
 * protocol, and only then decodes the token, so the first fault in that order is the one reported.
 * Nothing is kept between calls, and a result is returned only when both files agree.
 */
#include "Service/ServiceEndpoint.h"

#include <vector>

#include "platform/text/Characters.h"

namespace qel {

template struct json::Codec<ServiceEndpointFiles::EndpointFile>;
template struct json::Codec<ServiceEndpointFiles::TokenFile>;

url::Url ServiceEndpoint::streamURL() const {
    url::Url u = baseURL;
    u.scheme = "ws";
    u.path = "/v1/stream";
    return u;
}

bool ServiceEndpoint::isSameInstance(const ServiceEndpoint& other) const {
    // A different pid alone makes another instance; a different token alone does not.
    return serviceId == other.serviceId && epoch == other.epoch && pid == other.pid && baseURL == other.baseURL;
}

namespace ServiceEndpointFiles {

std::optional<json::Failure> TokenFile::headerSafe(const std::string& token) {
    // The length 3 is needed, since a view built from the plain literal would stop before the NUL.
    // CR or LF would end the header line early.
    if (token.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos) return std::nullopt;
    return json::ruleFailure("must not hold CR, LF or NUL");
}

std::optional<url::Url> loopbackBaseURL(std::string_view text) {
    auto u = url::Url::parse(text);
    if (!u || u->scheme != "http") return std::nullopt;
    const auto host = u->decodedHost();
    if (!host || (*host != "127.0.0.1" && *host != "localhost" && *host != "::1")) return std::nullopt;
    // "::1" only in brackets: a decoded host with ":" came from an IP literal.
    const auto port = u->portNumber();
    if (!port || *port < 1 || *port > 65535) return std::nullopt;
    if (u->user || u->password || u->query || u->fragment) return std::nullopt;
    if (!u->path.empty() && u->path != "/") return std::nullopt;
    url::Url out;
    out.scheme = "http";
    // An IPv6 host needs its brackets back, or its colons would run into the port: ::1 becomes
    // [::1].
    out.host = host->find(':') != std::string::npos ? "[" + *host + "]" : *host;
    out.port = std::to_string(*port);
    return out;
}

std::variant<ServiceEndpoint, ServiceEndpointError> parse(std::string_view endpoint, std::string_view token,
                                                          const std::string& dataDirectory) {
    EndpointFile e;
    try {
        e = json::decode<EndpointFile>(endpoint);
    } catch (const json::DecodingError&) {
        return ServiceEndpointError::malformed(endpointPath);
    }
    auto base = loopbackBaseURL(e.url);
    if (!base) return ServiceEndpointError::of(ServiceEndpointError::Case::notLoopback);
    // Compared as text, so "1.0" is unsupported too.
    if (e.protocolVersion != supportedProtocolVersion) {
        return ServiceEndpointError::of(ServiceEndpointError::Case::unsupportedProtocol);
    }
    TokenFile t;
    try {
        t = json::decode<TokenFile>(token);
    } catch (const json::DecodingError&) {
        return ServiceEndpointError::malformed(tokenPath);
    }
    // A token file written for another service id is refused even if it is well formed.
    if (t.serviceId != e.serviceId) return ServiceEndpointError::of(ServiceEndpointError::Case::tokenMismatch);
    // The values follow the declaration order of the struct's fields; reordering the fields means
    // reordering them here.
    return ServiceEndpoint{dataDirectory,
                           std::move(*base),
                           std::move(t.token),
                           std::move(e.serviceId),
                           e.epoch,
                           static_cast<std::int32_t>(e.pid),  // 1 to 2^31 - 1 by the record's rule
                           std::move(e.startedAt),
                           std::move(e.buildId)};
}

}  // namespace ServiceEndpointFiles

namespace ServiceDataDirectory {

namespace {

// "." and ".." resolved lexically over an absolute path; no trailing "/" (except "/" itself).
std::string standardized(const std::string& absolute) {
    // Works on the text alone and doesn't follow symbolic links. "/a/./b//../c/" collects a and b,
    // drops b at "..", adds c and gives "/a/c".
    std::vector<std::string> parts;
    std::size_t at = 0;
    // The bound includes the end, so a path with a trailing slash makes one last pass with an
    // empty piece, which is skipped.
    while (at <= absolute.size()) {
        const auto slash = absolute.find('/', at);
        const std::string piece = absolute.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (piece == "..") {
            // At the root ".." has nothing to remove, so "/../x" gives "/x".
            if (!parts.empty()) parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

}  // namespace

std::string resolve(const std::map<std::string, std::string>& environment, const std::string& home, bool development,
                    const std::string& currentDirectory) {
    // The override wins in development too, and a blank one counts as unset. "~" is not expanded:
    // "~/x" is taken as relative to the current directory.
    if (auto it = environment.find(std::string(overrideVariable)); it != environment.end()) {
        const std::string path = text::trimmingWhitespaceAndNewlines(it->second);
        if (!path.empty()) return standardized(path.front() == '/' ? path : currentDirectory + "/" + path);
    }
    // Trailing slashes are cut so that exactly one joins the parts: "/Users/a//" gives
    // "/Users/a/Library/…". An empty home ends up at the root, like "/".
    std::string base = home;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base != "/") base += "/";
    return base + "Library/Application Support/" +
           std::string(development ? developmentFolder : productionFolder);
}

}  // namespace ServiceDataDirectory

}  // namespace qel
