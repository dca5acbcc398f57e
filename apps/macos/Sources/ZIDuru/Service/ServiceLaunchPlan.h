#pragma once
// How the shell starts the local agent service: the bundled runtime, the script, its arguments and
// environment, and whether a running service of the same build may be reused; and the fixed renames
// that rotate the service's log. Locations are file-system paths. Nothing here starts a process or
// touches the file system.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qel {

struct ServiceLaunchPlan {
    std::string node;           // <resources>/node/bin/node
    std::string script;         // <resources>/agent-service/dist/cli.js
    std::string buildInfo;      // <resources>/agent-service/build-info.json
    std::string dataDirectory;  // as handed in

    ServiceLaunchPlan(const std::string& resources, std::string dataDirectory);

    // <script> serve --dataDir <data directory> --login-shell-path (the last flag bare).
    std::vector<std::string> arguments() const;
    // The inherited environment without AI_AGENT_DATA_DIR, and PATH led by the runtime's folder (once,
    // empty pieces dropped).
    std::map<std::string, std::string> environment(const std::map<std::string, std::string>& inheriting) const;

    // The path without a final "/" ("/" itself stays).
    static std::string path(std::string_view of);
    // Both present and equal.
    static bool canReuse(const std::optional<std::string>& running, const std::optional<std::string>& bundled);
    // {"version":1,"buildId":<1 to 128 characters>} (other members ignored); nothing otherwise.
    static std::optional<std::string> parseBuildInfo(std::string_view data);

    friend bool operator==(const ServiceLaunchPlan&, const ServiceLaunchPlan&) = default;
};

namespace ServiceLogRotation {

inline constexpr std::string_view current = "service.log";
inline constexpr std::size_t keptPrevious = 4;

// service.3.log -> service.4.log, ..., service.log -> service.1.log, in the order to apply them.
std::vector<std::pair<std::string, std::string>> renames();

}  // namespace ServiceLogRotation

}  // namespace qel
