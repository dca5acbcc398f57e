#pragma once
// Device-resource arbitration between the agent's computer operations and the person's own features.
// Every device access is claimed first; `ResourceClaimPlan::decide` says whether a new claim is granted,
// waits for one resource, or is refused. The host keeps the held and queued claims, the waiting, the
// time-outs and cancellation; nothing here keeps state, and nothing fails.

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/enums/RawValues.h"
#include "platform/uuid/Uuid.h"

namespace qel {

// A device resource, ordered by acquisition rank: claims are taken lowest rank first.
struct DeviceResource {
    struct InteractiveScreen {
        friend auto operator<=>(const InteractiveScreen&, const InteractiveScreen&) = default;
    };
    struct GlobalInput {
        friend auto operator<=>(const GlobalInput&, const GlobalInput&) = default;
    };
    struct Clipboard {
        friend auto operator<=>(const Clipboard&, const Clipboard&) = default;
    };
    // One process instance: a pid is reused, so the start time goes with it.
    struct Process {
        std::int32_t pid = 0;
        std::uint64_t start = 0;
        friend auto operator<=>(const Process&, const Process&) = default;
    };
    // One page of one browsing context of one profile.
    struct Page {
        std::string profileId;
        std::string contextId;
        std::string pageId;
        friend auto operator<=>(const Page&, const Page&) = default;
    };

    // Alternatives in acquisition rank order (the index is the rank).
    std::variant<InteractiveScreen, GlobalInput, Clipboard, Process, Page> value;

    static DeviceResource interactiveScreen() { return {InteractiveScreen{}}; }
    static DeviceResource globalInput() { return {GlobalInput{}}; }
    static DeviceResource clipboard() { return {Clipboard{}}; }
    static DeviceResource process(std::int32_t pid, std::uint64_t start) { return {Process{pid, start}}; }
    static DeviceResource page(std::string profileId, std::string contextId, std::string pageId) {
        return {Page{std::move(profileId), std::move(contextId), std::move(pageId)}};
    }

    std::int64_t acquisitionRank() const { return static_cast<std::int64_t>(value.index()); }
    bool isSessionWide() const { return value.index() <= 2; }
    bool isProcess() const { return std::holds_alternative<Process>(value); }
    bool isPage() const { return std::holds_alternative<Page>(value); }
    // Symmetric: screen and global input conflict with everything but the clipboard; the clipboard only
    // with itself; a process or a page with the same process or page and with the screen and input.
    bool conflicts(const DeviceResource& other) const;

    // Rank first; processes by pid then start, pages by profile, context, then page id.
    friend auto operator<=>(const DeviceResource&, const DeviceResource&) = default;
    friend bool operator==(const DeviceResource&, const DeviceResource&) = default;

    // The resources in ascending order (duplicates kept).
    template <class Range>
    static std::vector<DeviceResource> acquisitionOrder(const Range& resources) {
        std::vector<DeviceResource> out(std::begin(resources), std::end(resources));
        std::sort(out.begin(), out.end());
        return out;
    }
};

struct DeviceResourceHash {
    std::size_t operator()(const DeviceResource& resource) const noexcept;
};

enum class UserFeature { textWrite, copySelection, clipboardWrite, screenshot, systemPanel, screenRecording };

// One operation of one agent run.
struct ComputerOperation {
    std::string runId;
    std::string operationId;
    friend auto operator<=>(const ComputerOperation&, const ComputerOperation&) = default;
};

struct ComputerOperationHash {
    std::size_t operator()(const ComputerOperation& operation) const noexcept;
};

struct ClaimOwner {
    struct User {
        UserFeature feature = UserFeature::textWrite;
        std::optional<uuid::Uuid> requestId;  // two absent ids are equal
        friend bool operator==(const User&, const User&) = default;
    };
    std::variant<User, ComputerOperation> value;

    static ClaimOwner user(UserFeature feature, std::optional<uuid::Uuid> requestId = std::nullopt) {
        return {User{feature, requestId}};
    }
    static ClaimOwner computer(ComputerOperation operation) { return {std::move(operation)}; }

    bool isUser() const { return std::holds_alternative<User>(value); }
    // The feature of a user owner; none for a computer owner.
    std::optional<UserFeature> feature() const;
    friend bool operator==(const ClaimOwner&, const ClaimOwner&) = default;
};

// A granted or queued claim. `escalation`: a computer operation's claim of global input on top of what
// it already holds.
struct ClaimEntry {
    ClaimOwner owner;
    std::set<DeviceResource> resources;
    bool escalation = false;
    friend bool operator==(const ClaimEntry&, const ClaimEntry&) = default;
};

struct BackgroundAdmission {
    enum class Reason { hostNotHeld, unsettled, stopping };
    // None: open; a reason: closed for it.
    std::optional<Reason> closedFor;

    static BackgroundAdmission open() { return {}; }
    static BackgroundAdmission closed(Reason reason) { return {reason}; }
    bool isOpen() const { return !closedFor.has_value(); }
    friend bool operator==(const BackgroundAdmission&, const BackgroundAdmission&) = default;
};

struct ClaimRefusal {
    enum class Kind { busy, reentrant, outOfOrder, admissionClosed, interactiveScreen, timeout, cancelled };
    Kind kind = Kind::busy;
    std::optional<DeviceResource> resource;                 // busy, reentrant, outOfOrder
    std::optional<BackgroundAdmission::Reason> admission;   // admissionClosed

    static ClaimRefusal busy(DeviceResource r) { return {Kind::busy, std::move(r), std::nullopt}; }
    static ClaimRefusal reentrant(DeviceResource r) { return {Kind::reentrant, std::move(r), std::nullopt}; }
    static ClaimRefusal outOfOrder(DeviceResource r) { return {Kind::outOfOrder, std::move(r), std::nullopt}; }
    static ClaimRefusal admissionClosed(BackgroundAdmission::Reason reason) {
        return {Kind::admissionClosed, std::nullopt, reason};
    }
    // The person is using the screen: computer work on any window waits for nothing and is refused.
    static ClaimRefusal interactiveScreen() { return {Kind::interactiveScreen, std::nullopt, std::nullopt}; }
    // For the host: a wait that ran out of time, a claim that was withdrawn.
    static ClaimRefusal timeout() { return {Kind::timeout, std::nullopt, std::nullopt}; }
    static ClaimRefusal cancelled() { return {Kind::cancelled, std::nullopt, std::nullopt}; }
    friend bool operator==(const ClaimRefusal&, const ClaimRefusal&) = default;
};

struct ClaimDecision {
    enum class Kind { wait, refuse, grant };
    Kind kind = Kind::grant;
    std::optional<DeviceResource> waitFor;  // wait
    std::optional<ClaimRefusal> refusal;    // refuse

    static ClaimDecision wait(DeviceResource r) { return {Kind::wait, std::move(r), std::nullopt}; }
    static ClaimDecision refuse(ClaimRefusal refusal) { return {Kind::refuse, std::nullopt, std::move(refusal)}; }
    static ClaimDecision grant() { return {Kind::grant, std::nullopt, std::nullopt}; }
    friend bool operator==(const ClaimDecision&, const ClaimDecision&) = default;
};

namespace ResourceClaimPlan {

// Whether `claimant` may hold a resource alongside `holder`. Not symmetric: a screen recording may start
// while a screenshot holds a resource, not the other way round. Only user owners ever coexist.
bool coexists(const ClaimOwner& claimant, const ClaimOwner& holder);

// What to do with a new claim of `resources` by `owner`, given the claims granted now (`held`) and the
// claims queued before it (`queuedAhead`, in queue order). Rules in order: admission, the escalation
// guard, the scan of held claims (a refusal anywhere wins over a wait), the acquisition order, the wait,
// then the scan of the queue.
ClaimDecision decide(const std::set<DeviceResource>& resources, const ClaimOwner& owner,
                     const std::vector<ClaimEntry>& held, const std::vector<ClaimEntry>& queuedAhead,
                     BackgroundAdmission admission, bool escalation);

}  // namespace ResourceClaimPlan

}  // namespace qel

template <>
struct std::hash<qel::DeviceResource> : qel::DeviceResourceHash {};
template <>
struct std::hash<qel::ComputerOperation> : qel::ComputerOperationHash {};

template <>
struct qel::RawValues<qel::UserFeature> {
    using enum qel::UserFeature;
    static constexpr std::string_view name = "UserFeature";
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::UserFeature>>({
        {textWrite, "textWrite"},
        {copySelection, "copySelection"},
        {clipboardWrite, "clipboardWrite"},
        {screenshot, "screenshot"},
        {systemPanel, "systemPanel"},
        {screenRecording, "screenRecording"},
    });
};
