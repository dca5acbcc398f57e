/*
 * Checks the values from which the service is started: file locations, arguments, environment, the
 * build id that decides on reuse, and the renames of old logs. These are compared as plain values;
 * no process is started and no file is touched here.
 */
#include <gtest/gtest.h>

#include "Service/ServiceLaunchPlan.h"

namespace qel {
namespace {

using Env = std::map<std::string, std::string>;

TEST(ServiceLaunchPlan, LocationsAndArguments) {
    // Slashes at the end are removed and spaces stay as they are. Each argument is its own list
    // entry, so none needs quoting.
    ServiceLaunchPlan plan("/Apps/Qel App/Resources/", "/data dir/");
    EXPECT_EQ(plan.node, "/Apps/Qel App/Resources/node/bin/node");
    EXPECT_EQ(plan.buildInfo, "/Apps/Qel App/Resources/agent-service/build-info.json");
    EXPECT_EQ(plan.arguments(), (std::vector<std::string>{"/Apps/Qel App/Resources/agent-service/dist/cli.js", "serve",
                                                          "--dataDir", "/data dir", "--login-shell-path"}));
    // The root is the exception, since removing its slash would leave an empty path.
    EXPECT_EQ(ServiceLaunchPlan::path("/"), "/");
}

TEST(ServiceLaunchPlan, Environment) {
    ServiceLaunchPlan plan("/R", "/d");
    const std::string runtime = "/R/node/bin";
    EXPECT_EQ(plan.environment({{"HOME", "/h"}}), (Env{{"HOME", "/h"}, {"PATH", runtime}}));
    // Empty PATH entries are dropped and the bundled runtime, listed third here, moves to the
    // front without a second copy. The data directory variable is removed; the directory is passed
    // with --dataDir instead.
    EXPECT_EQ(plan.environment({{"PATH", ":/usr/bin::" + runtime + ":/bin:"}, {"AI_AGENT_DATA_DIR", "/x"}}),
              (Env{{"PATH", runtime + ":/usr/bin:/bin"}}));
    EXPECT_EQ(plan.environment({{"PATH", ""}}), (Env{{"PATH", runtime}}));
}

TEST(ServiceLaunchPlan, BuildInfoAndReuse) {
    EXPECT_EQ(ServiceLaunchPlan::parseBuildInfo(R"({"version":1,"buildId":"abc","x":[]})"), "abc");
    // 128 characters is the longest accepted id; 129 is among the refused texts below.
    EXPECT_EQ(ServiceLaunchPlan::parseBuildInfo(R"({"version":1,"buildId":")" + std::string(128, 'b') + "\"}"),
              std::string(128, 'b'));
    for (const std::string& bad : std::vector<std::string>{R"({"version":2,"buildId":"abc"})", R"({"version":1,"buildId":""})",
                            R"({"version":"1","buildId":"abc"})", R"({"buildId":"abc"})", "nope",
                            R"({"version":1,"buildId":")" + std::string(129, 'b') + "\"}"}) {
        EXPECT_FALSE(ServiceLaunchPlan::parseBuildInfo(bad)) << bad;
    }
    // Two unknown ids do not count as a match, so reuse needs both ids present and equal.
    EXPECT_FALSE(ServiceLaunchPlan::canReuse(std::nullopt, std::nullopt));
    EXPECT_FALSE(ServiceLaunchPlan::canReuse("a", std::nullopt));
    EXPECT_FALSE(ServiceLaunchPlan::canReuse("a", "b"));
    EXPECT_TRUE(ServiceLaunchPlan::canReuse("a", "a"));
}

TEST(ServiceLogRotation, Renames) {
    using P = std::pair<std::string, std::string>;
    // The highest number has to move first. Starting with service.log would overwrite
    // service.1.log before that had been moved on.
    EXPECT_EQ(ServiceLogRotation::renames(), (std::vector<P>{{"service.3.log", "service.4.log"},
                                                             {"service.2.log", "service.3.log"},
                                                             {"service.1.log", "service.2.log"},
                                                             {"service.log", "service.1.log"}}));
}

}  // namespace
}  // namespace qel
