/*
 * Derives from a resources folder and a data folder all that is needed to launch the bundled agent
 * service, and compares build ids to tell whether a running one can be kept. The constructor fixes
 * the paths once, and arguments() and environment() read them without changing the plan.
 * parseBuildInfo() yields the id that canReuse() can take as its bundled side. The log renames use
 * none of the plan's state.
 */
#include "Service/ServiceLaunchPlan.h"

#include "Service/ServiceEndpoint.h"
#include "platform/json/Record.h"

namespace qel {

namespace {

// Adds the separator only when it is missing, so "/R" and "/R/" both give "/R/node/bin/node".
std::string joined(const std::string& directory, std::string_view relative) {
    std::string out = directory;
    if (out.empty() || out.back() != '/') out += '/';
    return out + std::string(relative);
}

struct BuildInfo {
    std::int64_t version = 0;
    std::string buildId;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&BuildInfo::version>("version"), field<&BuildInfo::buildId>("buildId"));
    }
};

}  // namespace

ServiceLaunchPlan::ServiceLaunchPlan(const std::string& resources, std::string dataDirectory)
    : node(joined(resources, "node/bin/node")),
      script(joined(resources, "agent-service/dist/cli.js")),
      buildInfo(joined(resources, "agent-service/build-info.json")),
      dataDirectory(std::move(dataDirectory)) {}

std::vector<std::string> ServiceLaunchPlan::arguments() const {
    return {path(script), "serve", "--dataDir", path(dataDirectory), "--login-shell-path"};
}

std::map<std::string, std::string> ServiceLaunchPlan::environment(
    const std::map<std::string, std::string>& inheriting) const {
    std::map<std::string, std::string> out = inheriting;
    out.erase(std::string(ServiceDataDirectory::overrideVariable));
    std::string runtime = path(node);
    const auto slash = runtime.rfind('/');
    // Takes the folder of the runtime: "/R/node/bin/node" gives "/R/node/bin", "/node" gives "/",
    // and a bare name gives an empty string.
    runtime = slash == 0 ? "/" : runtime.substr(0, slash == std::string::npos ? 0 : slash);
    std::string value = runtime;
    const auto it = inheriting.find("PATH");
    const std::string inherited = it == inheriting.end() ? std::string() : it->second;
    std::size_t at = 0;
    while (at <= inherited.size()) {
        const auto colon = inherited.find(':', at);
        const std::string piece = inherited.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        // With runtime "/R/bin", an inherited "/usr/bin::/R/bin:/bin" becomes
        // "/R/bin:/usr/bin:/bin". Repeats of other folders stay.
        if (!piece.empty() && piece != runtime) value += ":" + piece;
        if (colon == std::string::npos) break;
        at = colon + 1;
    }
    out.insert_or_assign("PATH", value);
    return out;
}

std::string ServiceLaunchPlan::path(std::string_view of) {
    std::string p(of);
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

bool ServiceLaunchPlan::canReuse(const std::optional<std::string>& running, const std::optional<std::string>& bundled) {
    // Two absent ids do not count as equal, which a plain comparison of the optionals would allow.
    return running && bundled && *running == *bundled;
}

std::optional<std::string> ServiceLaunchPlan::parseBuildInfo(std::string_view data) {
    BuildInfo info;
    try {
        info = json::decode<BuildInfo>(data);
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
    const auto length = json::lengthIn(info.buildId, json::Unit::graphemes);
    if (info.version != 1 || length < 1 || length > 128) return std::nullopt;
    return info.buildId;
}

std::vector<std::pair<std::string, std::string>> ServiceLogRotation::renames() {
    std::vector<std::pair<std::string, std::string>> out;
    // Counts down from the oldest so that each target name below the highest has been vacated by
    // the rename before it. Stopping at 1 also keeps the unsigned counter from wrapping.
    for (std::size_t n = keptPrevious; n >= 1; --n) {
        std::string from = n == 1 ? std::string(current) : "service." + std::to_string(n - 1) + ".log";
        out.emplace_back(std::move(from), "service." + std::to_string(n) + ".log");
    }
    return out;
}

}  // namespace qel
