/*
 * Carries one approval request through a chain of callbacks: start connects and fetches the
 * details, withDetails decides whether to ask, answered acts on the reply, and finish reports.
 * Each reply is wrapped by onMain, so pending_ and cancelled_ change only on the executor and need
 * no lock. Once pending_ is set, each way out must go through finish, or later requests are
 * refused as busy.
 */
#include "Service/McpApprovalGate.h"

namespace qel {

namespace {

using Reason = ApprovalRequestResult::NotApproved::Reason;

ApprovalRequestResult notApproved(Reason reason) {
    return ApprovalRequestResult{ApprovalRequestResult::NotApproved{reason}};
}

ApprovalRequestResult approved() { return ApprovalRequestResult{ApprovalRequestResult::Approved{}}; }

}  // namespace

// The constructor is private, which rules out make_shared; shared ownership is required because
// the steps call shared_from_this.
std::shared_ptr<McpApprovalGate> McpApprovalGate::make(Executor& main, Operations operations) {
    return std::shared_ptr<McpApprovalGate>(new McpApprovalGate(main, std::move(operations)));
}

template <class T>
std::function<void(T)> McpApprovalGate::onMain(std::function<void(McpApprovalGate&, T)> next) {
    // The wrapper holds the gate alive until the reply arrives. The first call moves next out, so
    // a wrapper serves one reply only.
    return [self = shared_from_this(), next = std::move(next)](T value) mutable {
        self->main_.post([self, next = std::move(next), value = std::move(value)]() mutable {
            next(*self, std::move(value));
        });
    };
}

void McpApprovalGate::request(std::string serverId, Connect connect, Done done) {
    main_.post([self = shared_from_this(), serverId = std::move(serverId), connect = std::move(connect),
                done = std::move(done)]() mutable { self->start(std::move(serverId), std::move(connect), std::move(done)); });
}

void McpApprovalGate::finish(const Done& done, std::variant<ApprovalRequestResult, Failure> result) {
    // Cleared before done runs, so a caller that reads pending() from inside done sees the flow as
    // ended.
    pending_ = false;
    done(std::move(result));
}

void McpApprovalGate::start(std::string serverId, Connect connect, Done done) {
    // A request during a running flow is refused, not queued. Test and mark happen in one executor
    // step, so two requests can't both pass.
    if (pending_ || ops_.isBusy()) {
        done(notApproved(Reason::busy));  // the running flow keeps its pending mark
        return;
    }
    pending_ = true;
    connect(onMain<std::optional<Service>>(
        [serverId, done](McpApprovalGate& gate, std::optional<Service> service) {
            if (!service) return gate.finish(done, notApproved(Reason::unavailable));
            auto details = service->details;
            // The service is copied into the reply because its approve function is still needed
            // after the user has answered.
            details(serverId, gate.onMain<std::variant<McpLaunchApprovalDetails, Failure>>(
                                  [serverId, service = *service, done](McpApprovalGate& g,
                                                                       std::variant<McpLaunchApprovalDetails, Failure> r) {
                                      if (auto* f = std::get_if<Failure>(&r)) return g.finish(done, *f);
                                      g.withDetails(serverId, service,
                                                    std::get<McpLaunchApprovalDetails>(std::move(r)), done);
                                  }));
        }));
}

void McpApprovalGate::withDetails(std::string serverId, Service service, McpLaunchApprovalDetails details, Done done) {
    // Tested before the cooldown, so a configuration approved by other means is granted even just
    // after a cancel.
    if (details.state == McpLaunchApprovalDetails::State::approved) return finish(done, approved());
    const BootInstant now = ops_.now();
    // Expired entries of all servers go first, so what the search below finds is still in force. A
    // cancel at second 100 holds at 129 and is gone at 130.
    std::erase_if(cancelled_, [&](const auto& entry) { return entry.second.until <= now; });
    // The fingerprint must match too: a changed configuration is asked about at once.
    if (auto it = cancelled_.find(serverId); it != cancelled_.end() && it->second.fingerprint == details.fingerprint) {
        return finish(done, notApproved(Reason::cancelled));
    }
    // Asked again, since the shell may have become busy while the service was replying.
    if (ops_.isBusy()) return finish(done, notApproved(Reason::busy));
    // The lambda moves details away and argument order is unspecified, so confirm gets a copy of
    // its own.
    const McpLaunchApprovalDetails shown = details;
    ops_.confirm(shown, onMain<Answer>([serverId, service, details = std::move(details), done](McpApprovalGate& g,
                                                                                             Answer answer) {
        g.answered(serverId, service, details, answer, done);
    }));
}

void McpApprovalGate::answered(std::string serverId, Service service, McpLaunchApprovalDetails details, Answer answer,
                               Done done) {
    switch (answer) {
    case Answer::allow: {
        cancelled_.erase(serverId);
        // Sends the fingerprint of the details the user saw, not of a newer fetch.
        service.approve(McpLaunchApproveRequest::approving(details),
                        onMain<std::variant<McpLaunchApproveOutcome, Failure>>(
                            [done](McpApprovalGate& g, std::variant<McpLaunchApproveOutcome, Failure> r) {
                                if (auto* f = std::get_if<Failure>(&r)) return g.finish(done, *f);
                                const bool ok = std::get<McpLaunchApproveOutcome>(r) == McpLaunchApproveOutcome::approved;
                                g.finish(done, ok ? approved() : notApproved(Reason::changed));
                            }));
        return;
    }
    case Answer::cancel:
        // The clock is read anew, so the 30 seconds run from the answer and not from the opening
        // of the dialog.
        cancelled_.insert_or_assign(serverId, Cancelled{details.fingerprint, ops_.now() + cancelCooldown});
        return finish(done, notApproved(Reason::cancelled));
    // No cooldown is recorded, as the user never saw the question.
    case Answer::notShown: return finish(done, notApproved(Reason::busy));
    }
}

}  // namespace qel
