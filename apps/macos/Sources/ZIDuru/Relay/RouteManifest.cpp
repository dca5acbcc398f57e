/*
 * Compiles a route manifest into segment lists and decides from them whether a method and path may
 * pass. Compiling comes first and is all or nothing: one unsupported pattern yields an error and
 * no matcher. A decision gathers the matching routes, finds the most specific shape among them,
 * and then lets a shell route of that shape refuse the request. Deciding only reads the compiled
 * routes.
 */
#include "Relay/RouteManifest.h"

#include <optional>

namespace qel {

template struct json::Codec<RouteManifest::Route>;
template struct json::Codec<RouteManifest>;

RouteManifest RouteManifest::decode(std::string_view bytes) { return json::decode<RouteManifest>(bytes); }

namespace {

bool isNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// "/v1/tasks/:id" becomes two literals and a parameter, while "/" becomes an empty list that
// matches the path "/". No value means an unsupported pattern.
std::optional<std::vector<RouteMatcher::Segment>> compile(std::string_view pattern) {
    if (pattern.empty() || pattern.front() != '/') return std::nullopt;
    std::vector<RouteMatcher::Segment> out;
    if (pattern.size() == 1) return out;
    std::string_view rest = pattern.substr(1);
    while (true) {
        const auto slash = rest.find('/');
        const std::string_view piece = rest.substr(0, slash);
        // Wildcards, groups and optional parts are refused, since taking them as literal text
        // would give the route a different meaning.
        if (piece.find_first_of("*(?") != std::string_view::npos) return std::nullopt;
        if (!piece.empty() && piece.front() == ':') {
            const std::string_view name = piece.substr(1);
            if (name.empty()) return std::nullopt;
            for (char c : name) {
                if (!isNameByte(c)) return std::nullopt;
            }
            // The name is checked but not kept, because matching needs only the position.
            out.push_back({true, {}});
        } else {
            if (piece.find(':') != std::string_view::npos) return std::nullopt;
            out.push_back({false, std::string(piece)});
        }
        if (slash == std::string_view::npos) break;
        rest = rest.substr(slash + 1);
    }
    return out;
}

bool matches(const RouteMatcher::CompiledRoute& r, std::string_view method, const NormalizedPath& path) {
    // Equal lengths are required before indexing. A parameter takes exactly one segment, and
    // literals compare with decoded text, case included.
    if (r.method != method || r.segments.size() != path.segments.size()) return false;
    for (std::size_t i = 0; i < r.segments.size(); ++i) {
        if (!r.segments[i].parameter && r.segments[i].literal != path.segments[i]) return false;
    }
    return true;
}

// True when `later` has a literal at the leftmost position where the two differ in kind.
bool moreSpecific(const RouteMatcher::CompiledRoute& later, const RouteMatcher::CompiledRoute& best) {
    // Both routes must match the same path, which makes their lengths equal. For "/a/b", "/a/:x"
    // beats "/:x/b" because they differ at position 0, where the first has a literal.
    for (std::size_t i = 0; i < later.segments.size(); ++i) {
        if (later.segments[i].parameter != best.segments[i].parameter) return !later.segments[i].parameter;
    }
    return false;
}

// Comparing kinds is enough for two routes that match one path, since their literals at the same
// position must be equal.
bool sameShape(const RouteMatcher::CompiledRoute& a, const RouteMatcher::CompiledRoute& b) {
    for (std::size_t i = 0; i < a.segments.size(); ++i) {
        if (a.segments[i].parameter != b.segments[i].parameter) return false;
    }
    return true;
}

}  // namespace

std::variant<RouteMatcher, RouteManifestError> RouteMatcher::make(const RouteManifest& manifest) {
    if (manifest.epoch < 0) return RouteManifestError{RouteManifestError::NegativeEpoch{}};
    RouteMatcher m;
    m.epoch_ = manifest.epoch;
    m.routes_.reserve(manifest.routes.size());
    for (const auto& route : manifest.routes) {
        auto segments = compile(route.pathPattern);
        if (!segments) return RouteManifestError{RouteManifestError::UnsupportedPattern{route.pathPattern}};
        m.routes_.push_back({route.method, std::move(*segments), route.exposure});
    }
    return m;
}

RouteDecision RouteMatcher::decide(std::string_view method, const NormalizedPath& path) const {
    std::vector<const CompiledRoute*> candidates;
    for (const auto& r : routes_) {
        if (matches(r, method, path)) candidates.push_back(&r);
    }
    if (candidates.empty()) return RouteDecision::deny(RouteDenial::unmatched);
    const CompiledRoute* best = candidates.front();
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        // On a tie the earlier route stays; the loop below makes that choice harmless.
        if (moreSpecific(*candidates[i], *best)) best = candidates[i];
    }
    for (const CompiledRoute* c : candidates) {
        // Among routes of the winning shape a shell one decides, whatever the manifest's order.
        // Broader ones do not count: a shell "/v1/:x" does not block a non-shell "/v1/a".
        if (sameShape(*c, *best) && c->exposure == RouteManifest::Exposure::shell) {
            return RouteDecision::deny(RouteDenial::shellOnly);
        }
    }
    return RouteDecision::allow();
}

}  // namespace qel
