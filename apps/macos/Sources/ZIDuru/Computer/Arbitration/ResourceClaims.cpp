/*
 * Decides whether a claim on device resources is granted, must wait or is refused, from the claims
 * held and queued at that moment. decide works on the arguments alone: conflicts tells which
 * resources clash, coexists which of the person's features may overlap, and the variant index of a
 * resource gives its rank. The caller must pass current lists and carry out the decision itself,
 * since no claim is recorded here. The hash functions let resources and operations serve as keys
 * in unordered containers.
 */
#include "Computer/Arbitration/ResourceClaims.h"

#include <functional>

namespace qel {

namespace {

// The result depends on the order of the values, so swapping a run id and an operation id
// generally gives another hash.
std::size_t mix(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

bool DeviceResource::conflicts(const DeviceResource& other) const {
    const auto a = value.index();
    const auto b = other.value.index();
    constexpr std::size_t kClipboard = 2;
    // The clipboard must be handled before the session-wide test, because isSessionWide is true
    // for it too and would make it conflict with everything.
    if (a == kClipboard || b == kClipboard) return a == b;
    if (isSessionWide() || other.isSessionWide()) return true;  // screen or global input against anything
    if (a != b) return false;                                     // a process never conflicts with a page
    return *this == other;
}

std::size_t DeviceResourceHash::operator()(const DeviceResource& resource) const noexcept {
    // Screen, global input and clipboard have no fields, so their index is the whole hash; a
    // process or page mixes in each field that equality compares.
    std::size_t h = std::hash<std::size_t>{}(resource.value.index());
    if (const auto* p = std::get_if<DeviceResource::Process>(&resource.value)) {
        h = mix(h, std::hash<std::int32_t>{}(p->pid));
        h = mix(h, std::hash<std::uint64_t>{}(p->start));
    } else if (const auto* g = std::get_if<DeviceResource::Page>(&resource.value)) {
        h = mix(h, std::hash<std::string>{}(g->profileId));
        h = mix(h, std::hash<std::string>{}(g->contextId));
        h = mix(h, std::hash<std::string>{}(g->pageId));
    }
    return h;
}

std::size_t ComputerOperationHash::operator()(const ComputerOperation& operation) const noexcept {
    return mix(std::hash<std::string>{}(operation.runId), std::hash<std::string>{}(operation.operationId));
}

std::optional<UserFeature> ClaimOwner::feature() const {
    if (const auto* u = std::get_if<User>(&value)) return u->feature;
    return std::nullopt;
}

namespace ResourceClaimPlan {

bool coexists(const ClaimOwner& claimant, const ClaimOwner& holder) {
    const auto a = claimant.feature();
    const auto b = holder.feature();
    // A computer owner has no feature, so a pair that includes one does not coexist.
    if (!a || !b) return false;
    // A recording may join any user holder, even another recording. Text writing may join a
    // recording, but a screenshot may not, and text writing may not join a screenshot.
    return *a == UserFeature::screenRecording ||
           (*b == UserFeature::screenRecording && *a != UserFeature::screenshot);
}

ClaimDecision decide(const std::set<DeviceResource>& resources, const ClaimOwner& owner,
                     const std::vector<ClaimEntry>& held, const std::vector<ClaimEntry>& queuedAhead,
                     BackgroundAdmission admission, bool escalation) {
    const DeviceResource globalInput = DeviceResource::globalInput();

    // Closed admission stops computer owners only; the person's own claims go on to the later
    // rules.
    if (!owner.isUser() && admission.closedFor) {
        return ClaimDecision::refuse(ClaimRefusal::admissionClosed(*admission.closedFor));
    }

    if (escalation) {
        if (owner.isUser()) return ClaimDecision::refuse(ClaimRefusal::outOfOrder(globalInput));
        // An escalation must ask for exactly global input; an empty set or an extra resource is
        // refused.
        if (resources.size() != 1 || *resources.begin() != globalInput) {
            return ClaimDecision::refuse(ClaimRefusal::outOfOrder(globalInput));
        }
        // A second escalation is refused at once instead of queueing behind another owner's, as
        // both would wait while keeping what they already hold.
        for (const ClaimEntry& q : queuedAhead) {
            if (q.escalation && q.owner != owner) return ClaimDecision::refuse(ClaimRefusal::busy(globalInput));
        }
    }

    // A std::set is already in acquisition order.
    if (resources.empty()) return ClaimDecision::grant();

    // Waiting is only noted here, because a refusal found later in the scan must win. The first
    // one noted stays, which is the lowest resource in acquisition order.
    std::optional<DeviceResource> waitFor;
    const auto waitOn = [&](const DeviceResource& r) {
        if (!waitFor) waitFor = r;
    };
    const std::optional<UserFeature> feature = owner.feature();
    for (const DeviceResource& r : resources) {
        for (const ClaimEntry& e : held) {
            const bool own = e.owner == owner;
            // Global input conflicts with any process or page the operation already holds, so
            // without this skip an escalation would be refused as reentrant.
            if (escalation && own) continue;
            for (const DeviceResource& h : e.resources) {
                if (!r.conflicts(h)) continue;
                if (own) return ClaimDecision::refuse(ClaimRefusal::reentrant(r));
                if (!owner.isUser()) {
                    // Only a clash with the screen held by the person refuses computer work; other
                    // clashes, such as global input held for text writing, make it wait. A
                    // clipboard claim does not conflict with the screen and so does not get here.
                    if (e.owner.isUser() && std::holds_alternative<DeviceResource::InteractiveScreen>(h.value)) {
                        return ClaimDecision::refuse(ClaimRefusal::interactiveScreen());
                    }
                    waitOn(r);
                } else if (!e.owner.isUser()) {
                    // The person's screen use does not wait for background work on one window.
                    const bool backgroundTarget = h.isProcess() || h.isPage();
                    if (!(std::holds_alternative<DeviceResource::InteractiveScreen>(r.value) && backgroundTarget)) {
                        waitOn(r);
                    }
                } else if (std::holds_alternative<DeviceResource::Clipboard>(r.value) &&
                           feature == UserFeature::clipboardWrite) {
                    waitOn(r);
                } else if (!coexists(owner, e.owner)) {
                    return ClaimDecision::refuse(ClaimRefusal::busy(r));
                }
            }
        }
    }

    if (!escalation) {
        std::optional<DeviceResource> greatestOwn;
        for (const ClaimEntry& e : held) {
            if (e.owner != owner || e.resources.empty()) continue;
            const DeviceResource& top = *e.resources.rbegin();
            if (!greatestOwn || *greatestOwn < top) greatestOwn = top;
        }
        // Comparing the lowest new resource with the greatest held one covers the whole set. Only
        // ranks count: holding a process (3) and claiming the clipboard (2) is refused, while a
        // second process with a lower pid is allowed. Escalation is exempt because global input
        // (1) ranks below the windows it is added to.
        const DeviceResource& first = *resources.begin();
        if (greatestOwn && first.acquisitionRank() < greatestOwn->acquisitionRank()) {
            return ClaimDecision::refuse(ClaimRefusal::outOfOrder(first));
        }
    }

    if (waitFor) return ClaimDecision::wait(*waitFor);

    // Stays empty for an ordinary claim, so the waitsForOwn exception below applies to escalations
    // only.
    std::vector<DeviceResource> own;
    if (escalation) {
        for (const ClaimEntry& e : held) {
            if (e.owner == owner) own.insert(own.end(), e.resources.begin(), e.resources.end());
        }
    }
    const auto conflictsAny = [](const DeviceResource& r, const auto& set) {
        return std::any_of(set.begin(), set.end(), [&](const DeviceResource& x) { return r.conflicts(x); });
    };
    for (const DeviceResource& r : resources) {
        for (const ClaimEntry& q : queuedAhead) {
            if (q.owner == owner) continue;
            // The person's claims pass queued computer work, but wait behind another queued user
            // claim that conflicts and may not coexist.
            if (owner.isUser() && !q.owner.isUser()) continue;
            if (owner.isUser() && q.owner.isUser() && coexists(owner, q.owner)) continue;
            if (!conflictsAny(r, q.resources)) continue;
            // A queued claim that waits for what the escalating operation holds does not hold it back.
            const bool waitsForOwn = std::any_of(q.resources.begin(), q.resources.end(),
                                                 [&](const DeviceResource& x) { return conflictsAny(x, own); });
            // Suppose the escalating operation holds process P and another claim is queued for P.
            // That claim cannot proceed until P is released, so waiting behind it would leave each
            // waiting for the other.
            if (waitsForOwn) continue;
            return ClaimDecision::wait(r);
        }
    }
    return ClaimDecision::grant();
}

}  // namespace ResourceClaimPlan

}  // namespace qel
