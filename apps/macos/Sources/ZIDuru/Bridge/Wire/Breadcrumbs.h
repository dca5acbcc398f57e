/*
 * Declares the payload as a capture time, a count of dropped entries and a bounded list of
 * entries. The members() tables set the wire limits, and the RawValues specializations at the end
 * map the two enumerations to their texts. The codec is declared extern here and compiled in
 * Breadcrumbs.cpp.
 */
#pragma once
// The page's trail of recent trouble, sent with a diagnostics bundle preview or export. Times are kept
// as the page wrote them, not parsed.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Bridge/Wire/BridgeRules.h"

namespace qel {

struct RendererBreadcrumbsPayload {
    // One breadcrumb (the wire's own spelling of the type).
    struct Entrie {
        enum class Category {
            errorBoundary,
            unhandledError,
            unhandledRejection,
            queryError,
            mutationError,
            streamState,
            bridgeDrop,
        };
        enum class WindowRole { panel, settings, onboarding, view };

        // The default 0 lies below the declared wire range, which starts at 1, so a real entry has
        // to set it.
        std::int64_t seq = 0;
        std::string ts;
        Category category{};
        WindowRole windowRole{};
        std::optional<std::string> code;
        std::optional<std::string> name;
        std::string message;
        static constexpr auto members() {
            using namespace json::decl;
            // Text limits are set per field: 64 for the time, code and name, and 320 for the
            // message. Code and name may also be null, which stays distinct from an empty text.
            return table(field<&Entrie::seq>("seq", Int{1, json::kMaxInt}), field<&Entrie::ts>("ts", Text{0, 64}),
                         field<&Entrie::category>("category"), field<&Entrie::windowRole>("windowRole"),
                         nullable<&Entrie::code>("code", Text{0, 64}), nullable<&Entrie::name>("name", Text{0, 64}),
                         field<&Entrie::message>("message", Text{0, 320}));
        }
    };

    std::string capturedAt;
    std::int64_t droppedCount = 0;
    std::vector<Entrie> entries;
    static constexpr auto members() {
        using namespace json::decl;
        using P = RendererBreadcrumbsPayload;
        // An empty list is within the limits, and 128 entries is the most.
        return table(field<&P::capturedAt>("capturedAt", Text{0, 64}),
                     field<&P::droppedCount>("droppedCount", bridge_rules::kCount),
                     field<&P::entries>("entries", Items{0, 128}));
    }
};
extern template struct json::Codec<RendererBreadcrumbsPayload>;

}  // namespace qel

template <>
struct qel::RawValues<qel::RendererBreadcrumbsPayload::Entrie::Category> {
    using E = qel::RendererBreadcrumbsPayload::Entrie::Category;
    static constexpr std::string_view name = "Category";
    // Wire texts use underscores where the enumerators use capitals: unhandledError is
    // "unhandled_error". The array takes its length from this list, so a new case forgotten here
    // causes no size mismatch.
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::errorBoundary, "error_boundary"},
        {E::unhandledError, "unhandled_error"},
        {E::unhandledRejection, "unhandled_rejection"},
        {E::queryError, "query_error"},
        {E::mutationError, "mutation_error"},
        {E::streamState, "stream_state"},
        {E::bridgeDrop, "bridge_drop"},
    });
};

template <>
struct qel::RawValues<qel::RendererBreadcrumbsPayload::Entrie::WindowRole> {
    using E = qel::RendererBreadcrumbsPayload::Entrie::WindowRole;
    static constexpr std::string_view name = "WindowRole";
    // Here the texts equal the enumerator names, but renaming an enumerator leaves the wire text
    // as it is.
    static constexpr auto entries = std::to_array<RawEntry<E>>(
        {{E::panel, "panel"}, {E::settings, "settings"}, {E::onboarding, "onboarding"}, {E::view, "view"}});
};
