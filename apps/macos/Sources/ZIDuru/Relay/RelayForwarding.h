#pragma once
// What crosses the loopback relay besides the body: the request headers sent upstream (an allow-list,
// the bearer token, the epoch), the response headers handed back (an allow-list, a cache default, a
// sandboxing policy), the epoch-conflict follow-up, and the relay's own JSON error body. Pure functions
// over header maps; none fails. Header names are looked up without regard to letter case.
//
// A header value that holds CR, LF or NUL is never copied into a header map built here.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qel {

using HeaderMap = std::map<std::string, std::string>;

namespace RelayRequestGate {

// The value of the first name (in map order) equal to `name` without regard to ASCII letter case.
std::optional<std::string> value(std::string_view name, const HeaderMap& headers);
// Horizontal white space (tab and the space separators, never line breaks) trimmed from both ends.
std::string trimmedHorizontal(std::string_view text);
// The media type of a Content-Type value: its first non-empty ";"-separated piece, trimmed of
// horizontal white space and lower-cased.
std::string mediaType(std::string_view contentType);

}  // namespace RelayRequestGate

namespace RelayHeaders {

inline constexpr std::array<std::string_view, 3> request{"Content-Type", "Accept", "Range"};
inline constexpr std::array<std::string_view, 2> userAppRequest{"Content-Type", "Accept"};
inline constexpr std::array<std::string_view, 7> response{"Content-Type",  "Content-Length", "Content-Disposition",
                                                          "Content-Range", "Accept-Ranges",  "Cache-Control",
                                                          "Retry-After"};
inline constexpr std::string_view defaultCacheControl = "no-store";
HeaderMap responseDefaults();

// The page's allowed headers, "Authorization: Bearer <token>" and "x-relay-epoch: <epoch>".
HeaderMap forwardRequest(const HeaderMap& page, std::string_view token, std::int64_t epoch);
// A user app's allowed headers and the bearer token; no epoch, no Range.
HeaderMap forwardUserAppRequest(const HeaderMap& page, std::string_view token);
HeaderMap forwardResponse(const HeaderMap& upstream);

// The listed headers that are present, under the list's spelling.
template <std::size_t N>
HeaderMap copy(const HeaderMap& headers, const std::array<std::string_view, N>& allowed);

}  // namespace RelayHeaders

namespace RelayPolicy {

inline constexpr std::string_view epochHeader = "x-relay-epoch";
inline constexpr std::string_view epochCurrentHeader = "x-relay-epoch-current";
inline constexpr std::string_view manifestPath = "/v1/admin/routes";
inline constexpr int deniedStatus = 403;
inline constexpr int unavailableStatus = 503;
inline constexpr int epochConflictStatus = 409;
inline constexpr std::int64_t manifestWaitMillis = 5000;

enum class FollowUp { deliver, refetchManifestAndReplay };

// Refetch and replay only on a first 409 that names the service's current epoch.
FollowUp followUp(int status, const HeaderMap& headers, bool replayed);

}  // namespace RelayPolicy

namespace RelayErrorBody {

inline constexpr std::string_view contentType = "application/json; charset=utf-8";

std::string code(int status);
// {"error":{"code":...,"message":...}}, keys sorted, "/" written "\/"; the code defaults to code(status).
std::string json(int status, std::optional<std::string_view> code, std::string_view message);

}  // namespace RelayErrorBody

}  // namespace qel
