/*
 * Checks two stages of route matching: building a matcher from a manifest, which yields either a
 * matcher or an error, and asking that matcher to decide on a method and a list of path segments.
 * The helpers assemble manifests and paths so that each test states just the routes and the
 * request. A decision is allow, or a denial that tells a path nobody registered from one reserved
 * for the shell.
 */
#include <gtest/gtest.h>

#include "Relay/RouteManifest.h"

namespace qel {
namespace {

using X = RouteManifest::Exposure;

RouteManifest manifest(std::int64_t epoch, std::vector<RouteManifest::Route> routes) {
    return RouteManifest{epoch, std::move(routes)};
}

// Unwraps with std::get, so a manifest that is refused throws std::bad_variant_access and fails
// the test.
RouteMatcher build(std::vector<RouteManifest::Route> routes) {
    auto m = RouteMatcher::make(manifest(1, std::move(routes)));
    return std::get<RouteMatcher>(m);
}

NormalizedPath path(std::vector<std::string> s) { return NormalizedPath{std::move(s)}; }

TEST(RouteMatcher, RefusesBadManifests) {
    EXPECT_EQ(std::get<RouteManifestError>(RouteMatcher::make(manifest(-1, {{"GET", "/v1/a", X::renderer}}))),
              RouteManifestError{RouteManifestError::NegativeEpoch{}});
    for (const char* p : {"v1/x", "/v1/*", "/v1/(a)", "/v1/x?y", "/v1/:", "/v1/:a-b", "/v1/a:b", ""}) {
        auto m = RouteMatcher::make(manifest(0, {{"GET", "/v1/ok", X::renderer}, {"GET", p, X::renderer},
                                                 {"GET", "/*", X::renderer}}));
        ASSERT_TRUE(std::holds_alternative<RouteManifestError>(m)) << p;
        EXPECT_EQ(std::get<RouteManifestError>(m), RouteManifestError{RouteManifestError::UnsupportedPattern{p}});
    }
    // Parameter names may hold underscores and start with a digit, and empty segments are
    // accepted.
    for (const char* p : {"/v1/:task_1", "/v1/:1st", "/", "/v1//x", "/v1/"}) {
        EXPECT_TRUE(std::holds_alternative<RouteMatcher>(RouteMatcher::make(manifest(0, {{"GET", p, X::renderer}}))))
            << p;
    }
}

TEST(RouteMatcher, Decides) {
    const auto allow = RouteDecision::allow();
    const auto unmatched = RouteDecision::deny(RouteDenial::unmatched);
    const auto shellOnly = RouteDecision::deny(RouteDenial::shellOnly);

    auto empty = std::get<RouteMatcher>(RouteMatcher::make(manifest(0, {})));
    EXPECT_EQ(empty.decide("GET", path({"v1"})), unmatched);

    auto tasks = build({{"GET", "/v1/tasks/:id", X::renderer}, {"GET", "/v1/tasks/active", X::shell}});
    // "active" fits both routes; the literal one beats ":id" although it is listed second.
    EXPECT_EQ(tasks.decide("GET", path({"v1", "tasks", "active"})), shellOnly);
    EXPECT_EQ(tasks.decide("GET", path({"v1", "tasks", "42"})), allow);
    // Methods compare case-sensitively, and HEAD does not fall back to GET.
    EXPECT_EQ(tasks.decide("get", path({"v1", "tasks", "42"})), unmatched);
    EXPECT_EQ(tasks.decide("HEAD", path({"v1", "tasks", "42"})), unmatched);
    EXPECT_EQ(tasks.decide("GET", path({"v1", "tasks"})), unmatched);
    EXPECT_EQ(tasks.decide("GET", path({"v1", "tasks", "42", "x"})), unmatched);

    // The literal at the leftmost difference wins, whatever the manifest order.
    auto crossed = build({{"GET", "/v1/:a/x", X::shell}, {"GET", "/v1/y/:b", X::renderer}});
    // Both routes fit v1/y/x. They first differ at the second segment, where "y" is literal and
    // ":a" is not, so the renderer route decides.
    EXPECT_EQ(crossed.decide("GET", path({"v1", "y", "x"})), allow);
    auto crossedBack = build({{"GET", "/v1/y/:b", X::renderer}, {"GET", "/v1/:a/x", X::shell}});
    EXPECT_EQ(crossedBack.decide("GET", path({"v1", "y", "x"})), allow);

    // Ties of the best shape: any shell route denies.
    auto tie = build({{"GET", "/v1/t/:id", X::renderer}, {"GET", "/v1/t/:other", X::shell}});
    EXPECT_EQ(tie.decide("GET", path({"v1", "t", "1"})), shellOnly);
    // A less specific shell route does not.
    auto looser = build({{"GET", "/v1/:a/:b", X::shell}, {"GET", "/v1/t/:id", X::renderer}});
    EXPECT_EQ(looser.decide("GET", path({"v1", "t", "1"})), allow);

    auto root = build({{"GET", "/", X::renderer}, {"GET", "/v1//x", X::renderer}});
    // "/" stands for the empty segment list, while "/v1//x" is not collapsed into "/v1/x".
    EXPECT_EQ(root.decide("GET", path({})), allow);
    EXPECT_EQ(root.decide("GET", path({"v1", "x"})), unmatched);
}

}  // namespace
}  // namespace qel
