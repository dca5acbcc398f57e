#pragma once
// Moves pending notices from the agent service to the person: a pass reads the pending list, hands
// each notice not handed over before to `post` (one after another), then acknowledges the whole list.
// Pulls asked for while a pass runs are served by exactly one more pass. A notice stays posted once
// while it is pending and unacknowledged; once acknowledged its id is forgotten. Failures of reading
// and of acknowledging are reported once each and never stop the feed; nothing is retried.
//
// Every step runs on the executor handed in (the shell's main thread); the service's callbacks may
// come from any thread and are brought back to it. A running pull task keeps the feed alive.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/concurrency/SerialExecutor.h"

namespace qel {

struct NoticeFeedFailure {
    enum class Kind { read, acknowledge };
    Kind kind{};
    std::string error;
    friend bool operator==(const NoticeFeedFailure&, const NoticeFeedFailure&) = default;
};

template <class T>
class NoticeFeed : public std::enable_shared_from_this<NoticeFeed<T>> {
public:
    using Failure = NoticeFeedFailure;
    using Pending = std::variant<std::vector<T>, std::string>;  // the list, or the error of reading it
    struct Service {
        std::function<void(std::function<void(Pending)>)> pending;
        // Answers the error of acknowledging, or none.
        std::function<void(std::vector<std::string>, std::function<void(std::optional<std::string>)>)> acknowledge;
    };
    using Connect = std::function<void(std::function<void(std::optional<Service>)>)>;
    using Post = std::function<void(const T&, std::function<void()> posted)>;
    using Report = std::function<void(const Failure&)>;

    static std::shared_ptr<NoticeFeed> make(concurrency::Executor& main, Connect connect, Post post, Report report) {
        return std::shared_ptr<NoticeFeed>(new NoticeFeed(main, std::move(connect), std::move(post), std::move(report)));
    }

    // Call on the main executor's thread. Answers the task that serves this pull.
    concurrency::TaskHandle pull() {
        if (running_) {
            pullAgain_ = true;
            return running_;
        }
        running_ = concurrency::Task::make();
        main_.post([self = this->shared_from_this()] {
            self->pullAgain_ = false;  // pulls asked for before this point are served by the first pass
            self->pass();
        });
        return running_;
    }

    const std::set<std::string>& unacknowledged() const { return unacknowledged_; }

private:
    NoticeFeed(concurrency::Executor& main, Connect connect, Post post, Report report)
        : main_(main), connect_(std::move(connect)), post_(std::move(post)), report_(std::move(report)) {}

    // Brings a callback's result back to the main executor and continues there.
    template <class F>
    auto onMain(F next) {
        return [self = this->shared_from_this(), next = std::move(next)](auto... result) mutable {
            self->main_.post([self, next = std::move(next), result...]() mutable { next(*self, result...); });
        };
    }

    void pass() {
        connect_(onMain([](NoticeFeed& f, std::optional<Service>& service) {
            if (!service) return f.passEnded();
            auto s = std::make_shared<Service>(std::move(*service));
            s->pending(f.onMain([s](NoticeFeed& g, Pending& pending) { g.afterPending(s, pending); }));
        }));
    }

    void afterPending(const std::shared_ptr<Service>& service, Pending& pending) {
        if (auto* error = std::get_if<std::string>(&pending)) {
            report_(Failure{Failure::Kind::read, std::move(*error)});
            return passEnded();
        }
        auto notices = std::make_shared<std::vector<T>>();
        notices->swap(std::get<std::vector<T>>(pending));
        auto ids = std::make_shared<std::vector<std::string>>();
        for (const auto& n : *notices) ids->push_back(n.id);
        // Ids the service no longer lists are forgotten.
        const std::set<std::string> listed(ids->begin(), ids->end());
        std::erase_if(unacknowledged_, [&](const std::string& id) { return !listed.contains(id); });
        postFrom(service, notices, ids, 0);
    }

    void postFrom(const std::shared_ptr<Service>& service, const std::shared_ptr<std::vector<T>>& notices,
                  const std::shared_ptr<std::vector<std::string>>& ids, std::size_t index) {
        while (index < notices->size() && unacknowledged_.contains((*notices)[index].id)) ++index;
        if (index == notices->size()) return acknowledge(service, ids);
        post_((*notices)[index], onMain([service, notices, ids, index](NoticeFeed& f) {
                  f.unacknowledged_.insert((*notices)[index].id);
                  f.postFrom(service, notices, ids, index + 1);
              }));
    }

    void acknowledge(const std::shared_ptr<Service>& service, const std::shared_ptr<std::vector<std::string>>& ids) {
        if (ids->empty()) return passEnded();
        service->acknowledge(*ids, onMain([ids](NoticeFeed& f, std::optional<std::string>& error) {
                                 if (error) {
                                     f.report_(Failure{Failure::Kind::acknowledge, std::move(*error)});
                                 } else {
                                     for (const auto& id : *ids) f.unacknowledged_.erase(id);
                                 }
                                 f.passEnded();
                             }));
    }

    void passEnded() {
        if (pullAgain_) {
            pullAgain_ = false;
            return pass();
        }
        auto task = std::move(running_);
        running_.reset();
        task->finish();
    }

    concurrency::Executor& main_;
    Connect connect_;
    Post post_;
    Report report_;
    concurrency::TaskHandle running_;
    bool pullAgain_ = false;
    std::set<std::string> unacknowledged_;
};

}  // namespace qel
