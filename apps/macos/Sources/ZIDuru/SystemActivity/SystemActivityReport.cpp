/*
 * Clamps the idle time and runs the reporting loop as a chain of callbacks: pass() asks for a
 * connection, afterConnect() sends a report, and wait() sleeps and leads back to pass(). Each
 * start() makes a new task handle that travels along the whole chain, so cancelling the handle
 * ends that loop alone. The reporter's state is touched on the main executor, to which callbacks
 * post back before going on.
 */
#include "SystemActivity/SystemActivityReport.h"

#include <cmath>

namespace qel {

SystemActivityReport::SystemActivityReport(double idleSeconds) {
    // NaN needs its own test: it fails both comparisons and would otherwise be stored as is.
    // Positive infinity ends up as maxIdleSeconds.
    if (std::isnan(idleSeconds) || idleSeconds <= 0) {
        idleSeconds_ = 0;
    } else if (idleSeconds > maxIdleSeconds) {
        idleSeconds_ = maxIdleSeconds;
    } else {
        idleSeconds_ = idleSeconds;
    }
}

template struct json::Codec<SystemActivityReport>;

std::shared_ptr<SystemActivityReporter> SystemActivityReporter::make(concurrency::Executor& main, Connect connect,
                                                                     IdleSeconds idleSeconds, Sleep sleep,
                                                                     Report report) {
    // The constructor is private, which rules out std::make_shared. Shared ownership is required
    // because the loop uses weak_from_this() and shared_from_this().
    return std::shared_ptr<SystemActivityReporter>(new SystemActivityReporter(
        main, std::move(connect), std::move(idleSeconds), std::move(sleep), std::move(report)));
}

SystemActivityReporter::SystemActivityReporter(concurrency::Executor& main, Connect connect, IdleSeconds idleSeconds,
                                               Sleep sleep, Report report)
    : main_(main), connect_(std::move(connect)), idleSeconds_(std::move(idleSeconds)), sleep_(std::move(sleep)),
      report_(std::move(report)) {}

void SystemActivityReporter::start() {
    // Cancelling the old handle first keeps two loops from reporting side by side.
    if (loop_) loop_->cancel();
    loop_ = concurrency::Task::make();
    auto task = loop_;
    // The executor is captured by itself because the reporter may be gone when the posted work
    // runs; the executor must outlive that work.
    auto& main = main_;
    main_.post([&main, weak = weak_from_this(), task] { pass(main, weak, task); });
}

void SystemActivityReporter::stop() {
    if (loop_) loop_->cancel();
    loop_.reset();
}

void SystemActivityReporter::reportNow() {
    // Restarting skips the rest of the current wait; a stopped reporter stays stopped.
    if (isRunning()) start();
}

void SystemActivityReporter::pass(concurrency::Executor& main, std::weak_ptr<SystemActivityReporter> weak,
                                  concurrency::TaskHandle task) {
    auto self = weak.lock();
    if (task->isCancelled() || !self) {
        task->finish();
        return;
    }
    // The pass holds the reporter until its wait ends.
    self->connect_([&main, self, task](std::optional<Send> send) {
        main.post([self, task, send = std::move(send)]() mutable { self->afterConnect(std::move(send), task); });
    });
}

void SystemActivityReporter::afterConnect(std::optional<Send> send, const concurrency::TaskHandle& task) {
    // Having no connection is not reported as a failure; the loop tries again after the usual
    // wait.
    if (!send) {
        wait(task);
        return;
    }
    // The idle time is read only once a connection is there, so time spent connecting does not
    // make it stale.
    const SystemActivityReport report(idleSeconds_());
    auto self = shared_from_this();
    (*send)(report, task, [self, task](std::optional<std::string> failure) {
        self->main_.post([self, task, failure = std::move(failure)] {
            // A failure that comes from the task's own cancellation is not news.
            if (failure && !task->isCancelled()) self->report_(*failure);
            // Runs after cancellation too, since the handle is finished further on: here when the
            // sleep answers false, or in pass().
            self->wait(task);
        });
    });
}

void SystemActivityReporter::wait(const concurrency::TaskHandle& task) {
    auto self = shared_from_this();
    sleep_(time::Duration::seconds(SystemActivityReport::reportSeconds), task, [self, task](bool slept) {
        auto& main = self->main_;
        // Only a weak reference goes into the next pass. The sleep starts after the send is done,
        // so reports lie 60 seconds plus connecting and sending time apart.
        std::weak_ptr<SystemActivityReporter> weak = self;
        main.post([&main, weak, task, slept] {
            if (!slept) {
                task->finish();
                return;
            }
            pass(main, weak, task);
        });
    });
}

}  // namespace qel
