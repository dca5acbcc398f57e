#pragma once
// The outcome of one act (whether input reached the target, what the act achieved, whether it may be
// sent again), its evidence and downloads, and the status record of one journalled action.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Computer/Wire/ActionResultRoute.h"
#include "Computer/Wire/ComputerEnums.h"
#include "Computer/Wire/ComputerErrors.h"
#include "Computer/Wire/ComputerWireLimits.h"
#include "Computer/Wire/ComputerWireRules.h"
#include "Computer/Wire/RefusalReasons.h"
#include "platform/json/Record.h"

namespace qel {

struct HostJournalEntry;

struct ComputerEvidenceWire {
    enum class Kind { value, text, url, file, screenshot };

    static constexpr std::int64_t maxSummary = 500;

    Kind kind = Kind::text;
    std::string summary;
    std::optional<std::string> resourceId;

    ComputerEvidenceWire() = default;
    // The summary keeps its first 500 scalars. A resource id that is not an identifier could name no
    // resource and would make the whole result unreadable, so it is left out.
    ComputerEvidenceWire(Kind kind, std::string_view summary, std::optional<std::string> resourceId = std::nullopt);

    static constexpr auto members() {
        using namespace json::decl;
        using W = ComputerEvidenceWire;
        return table(field<&W::kind>("kind"), field<&W::summary>("summary", Text{0, maxSummary}),
                     field<&W::resourceId>("resourceId", ComputerWireKind::identifier));
    }
};
extern template struct json::Codec<ComputerEvidenceWire>;

struct ComputerDownloadWire {
    static constexpr std::int64_t maxName = 255;

    std::string name;
    std::string path;
    std::int64_t bytes = 0;
    std::optional<std::string> mime;

    // The builder: name and type keep their first 255 scalars (an empty type is left out), a negative
    // size becomes 0. Nothing when the download would still be refused: an empty name, or a path that
    // is not absolute (2 to 4096 scalars starting with "/").
    static std::optional<ComputerDownloadWire> make(std::string_view name, std::string path, std::int64_t bytes,
                                                    std::optional<std::string_view> mime = std::nullopt);

    static constexpr auto members() {
        using namespace json::decl;
        using W = ComputerDownloadWire;
        return table(field<&W::name>("name", Text{1, maxName}), field<&W::path>("path", ComputerWireKind::absolutePath),
                     field<&W::bytes>("bytes", Int{0, json::kMaxInt}), field<&W::mime>("mime", Text{1, maxName}));
    }
};
extern template struct json::Codec<ComputerDownloadWire>;

enum class ActionResultDispatch { notDispatched, dispatched, settled };
enum class ActionResultEffect { none, partial, unknown, verified };
enum class ActionResultRetry { safe, never, afterReview };

struct ActionResultWire {
    using Dispatch = ActionResultDispatch;
    using Effect = ActionResultEffect;
    using Retry = ActionResultRetry;
    using Route = ActionResultRoute;

    static constexpr std::int64_t maxInvalidated = 500;

    std::string actionId;
    Dispatch dispatch = Dispatch::notDispatched;
    Effect effect = Effect::none;
    std::int64_t completedSteps = 0;
    std::optional<std::int64_t> stoppedAt;
    std::optional<ComputerErrorWire> error;
    std::vector<ComputerEvidenceWire> evidence;  // always written, also when empty
    Retry retry = Retry::safe;
    std::optional<std::string> invalidated;
    std::optional<ComputerDelivery> delivery;
    std::optional<Route> route;
    std::optional<std::vector<ComputerDisturbanceWire>> disturbances;  // never written empty
    std::optional<std::vector<ComputerDownloadWire>> downloads;        // never written empty

    ActionResultWire() = default;
    // The builder: counts clamped (completedSteps 0 to 12, stoppedAt 0 to 11), lists cut (20 evidence,
    // 8 disturbances, 5 downloads; empty ones left out), texts clipped (invalidated 500 scalars, and the
    // items' own texts as their builders clip them); downloads that could not be mended are left out.
    // The action id is the caller's: the id of the act answered.
    ActionResultWire(std::string actionId, Dispatch dispatch, Effect effect, std::int64_t completedSteps,
                     std::optional<std::int64_t> stoppedAt, std::optional<ComputerErrorWire> error,
                     std::vector<ComputerEvidenceWire> evidence, Retry retry,
                     std::optional<std::string> invalidated = std::nullopt,
                     std::optional<ComputerDelivery> delivery = std::nullopt, std::optional<Route> route = std::nullopt,
                     std::vector<ComputerDisturbanceWire> disturbances = {},
                     std::vector<ComputerDownloadWire> downloads = {});

    static constexpr auto members() {
        using namespace json::decl;
        using W = ActionResultWire;
        namespace L = ComputerWireLimits;
        return table(field<&W::actionId>("actionId", ComputerWireKind::actionIdentifier), field<&W::dispatch>("dispatch"),
                     field<&W::effect>("effect"), field<&W::completedSteps>("completedSteps", Int{0, L::maxSteps}),
                     field<&W::stoppedAt>("stoppedAt", Int{0, L::maxSteps - 1}), field<&W::error>("error"),
                     field<&W::evidence>("evidence", Items{0, L::maxEvidence}), field<&W::retry>("retry"),
                     field<&W::invalidated>("invalidated", Text{0, maxInvalidated}), field<&W::delivery>("delivery"),
                     field<&W::route>("route"), field<&W::disturbances>("disturbances", Items{0, L::maxDisturbances}),
                     field<&W::downloads>("downloads", Items{0, L::maxDownloads}));
    }
};
extern template struct json::Codec<ActionResultWire>;

// The three phases a status record reports.
enum class ComputerActionPhase { intent, dispatched, settled };

// The status record of one journalled action: settled exactly when it carries a result.
struct HostActionRecordWire {
    std::string actionId;
    std::string runId;
    std::string operationId;
    std::int64_t hostGeneration = 1;
    ComputerActionPhase phase = ComputerActionPhase::intent;
    std::optional<ActionResultWire> result;
    std::string at;  // any text; journal entries carry their time

    HostActionRecordWire() = default;
    // The status of a journal entry: identity, generation and time copied as they are; settled only when
    // the entry is settled and its stored result reads back strictly, else dispatched without a result
    // (unknown is reported as dispatched); intent stays intent. Never fails.
    explicit HostActionRecordWire(const HostJournalEntry& entry);

    static constexpr auto members() {
        using namespace json::decl;
        using W = HostActionRecordWire;
        return table(field<&W::actionId>("actionId", ComputerWireKind::actionIdentifier),
                     field<&W::runId>("runId", ComputerWireKind::identifier),
                     field<&W::operationId>("operationId", ComputerWireKind::operationIdentifier),
                     field<&W::hostGeneration>("hostGeneration", Int{1, json::kMaxInt}), field<&W::phase>("phase"),
                     field<&W::result>("result"), field<&W::at>("at"));
    }
};
extern template struct json::Codec<HostActionRecordWire>;

}  // namespace qel

template <>
struct qel::RawValues<qel::ComputerEvidenceWire::Kind> {
    static constexpr std::string_view name = "Kind";
    using E = qel::ComputerEvidenceWire::Kind;
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::value, "value"},
        {E::text, "text"},
        {E::url, "url"},
        {E::file, "file"},
        {E::screenshot, "screenshot"},
    });
};

template <>
struct qel::RawValues<qel::ActionResultDispatch> {
    static constexpr std::string_view name = "Dispatch";
    using E = qel::ActionResultDispatch;
    static constexpr auto entries = std::to_array<RawEntry<E>>(
        {{E::notDispatched, "not_dispatched"}, {E::dispatched, "dispatched"}, {E::settled, "settled"}});
};

template <>
struct qel::RawValues<qel::ActionResultEffect> {
    static constexpr std::string_view name = "Effect";
    using E = qel::ActionResultEffect;
    static constexpr auto entries = std::to_array<RawEntry<E>>(
        {{E::none, "none"}, {E::partial, "partial"}, {E::unknown, "unknown"}, {E::verified, "verified"}});
};

template <>
struct qel::RawValues<qel::ActionResultRetry> {
    static constexpr std::string_view name = "Retry";
    using E = qel::ActionResultRetry;
    static constexpr auto entries =
        std::to_array<RawEntry<E>>({{E::safe, "safe"}, {E::never, "never"}, {E::afterReview, "after_review"}});
};

template <>
struct qel::RawValues<qel::ComputerActionPhase> {
    static constexpr std::string_view name = "ComputerActionPhase";
    using E = qel::ComputerActionPhase;
    static constexpr auto entries =
        std::to_array<RawEntry<E>>({{E::intent, "intent"}, {E::dispatched, "dispatched"}, {E::settled, "settled"}});
};
