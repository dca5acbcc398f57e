#pragma once
// The agent service's route manifest ("/v1/admin/routes") and the matcher built from it. The relay
// forwards a service call of the page only when the most specific matching route is open to the
// renderer; a route of the same shape reserved for the shell denies it. A built matcher is immutable.
//
// Patterns: "/" or "/" followed by "/"-separated pieces; a piece is a literal (no ":") or ":" and a
// name of ASCII letters, digits and "_". "*", "(" and "?" are refused anywhere in a piece.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Relay/RelayPath.h"
#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

namespace qel {

struct RouteManifest {
    enum class Exposure { renderer, shell };

    struct Route {
        std::string method;
        std::string pathPattern;
        Exposure exposure = Exposure::renderer;

        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Route::method>("method"), field<&Route::pathPattern>("pathPattern"),
                         field<&Route::exposure>("exposure"));
        }
    };

    std::int64_t epoch = 0;
    std::vector<Route> routes;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&RouteManifest::epoch>("epoch"), field<&RouteManifest::routes>("routes"));
    }

    // A whole document; throws the reader's json::DecodingError.
    static RouteManifest decode(std::string_view bytes);
};
template <>
struct RawValues<RouteManifest::Exposure> {
    static constexpr std::string_view name = "Exposure";
    using E = RouteManifest::Exposure;
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::renderer, "renderer"},
        {E::shell, "shell"},
    });
};

extern template struct json::Codec<RouteManifest::Route>;
extern template struct json::Codec<RouteManifest>;

struct RouteManifestError {
    struct UnsupportedPattern {
        std::string pattern;
        friend bool operator==(const UnsupportedPattern&, const UnsupportedPattern&) = default;
    };


    struct NegativeEpoch {
        friend bool operator==(const NegativeEpoch&, const NegativeEpoch&) = default;
    };
    std::variant<UnsupportedPattern, NegativeEpoch> value;
    friend bool operator==(const RouteManifestError&, const RouteManifestError&) = default;
};

enum class RouteDenial { unmatched, shellOnly };

struct RouteDecision {
    bool allowed = false;
    RouteDenial denial = RouteDenial::unmatched;  // meaningful when not allowed

    static RouteDecision allow() { return {true, RouteDenial::unmatched}; }
    static RouteDecision deny(RouteDenial why) { return {false, why}; }
    friend bool operator==(const RouteDecision& a, const RouteDecision& b) {
        return a.allowed == b.allowed && (a.allowed || a.denial == b.denial);
    }
};

class RouteMatcher {
public:
    struct Segment {
        bool parameter = false;
        std::string literal;  // empty for a parameter
    };
    struct CompiledRoute {
        std::string method;
        std::vector<Segment> segments;
        RouteManifest::Exposure exposure;
    };

    // The first pattern that does not compile, in manifest order, or a negative epoch.
    static std::variant<RouteMatcher, RouteManifestError> make(const RouteManifest& manifest);

    std::int64_t epoch() const { return epoch_; }
    const std::vector<CompiledRoute>& routes() const { return routes_; }

    RouteDecision decide(std::string_view method, const NormalizedPath& path) const;

private:
    std::int64_t epoch_ = 0;
    std::vector<CompiledRoute> routes_;
};

}  // namespace qel
