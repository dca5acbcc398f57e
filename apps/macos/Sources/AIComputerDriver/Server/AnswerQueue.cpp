#include "Server/AnswerQueue.h"

#include <new>
#include <utility>

namespace qel::driver {

AnswerQueue::~AnswerQueue() { stop(); }

bool AnswerQueue::start() {
    auto handle = concurrency::ThreadHandle::spawn("qel.driver.answers", [this] { run(); });
    std::lock_guard hold(lock_);
    running_ = handle.has_value();
    if (handle) thread_ = std::move(*handle);
    return running_;
}

void AnswerQueue::stop() {
    {
        std::lock_guard hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.valid()) thread_.join();
    std::lock_guard hold(lock_);
    running_ = false;
}

void AnswerQueue::post(std::function<void()> answer, bool mayWait) {
    {
        std::unique_lock hold(lock_);
        if (mayWait) changed_.wait(hold, [&] { return !running_ || waiting_.size() < maxWaiting_; });
        if (running_) {
            try {
                waiting_.push_back(std::move(answer));
                hold.unlock();
                changed_.notify_all();
                return;
            } catch (const std::bad_alloc&) {
                // Written here rather than not at all.
            }
        }
    }
    answer();
}

void AnswerQueue::drain() {
    std::unique_lock hold(lock_);
    changed_.wait(hold, [&] { return !running_ || (waiting_.empty() && !writing_); });
}

void AnswerQueue::run() {
    std::unique_lock hold(lock_);
    for (;;) {
        changed_.wait(hold, [&] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) break;
        auto answer = std::move(waiting_.front());
        waiting_.pop_front();
        writing_ = true;
        hold.unlock();
        changed_.notify_all();
        answer();
        answer = nullptr;
        hold.lock();
        writing_ = false;
        changed_.notify_all();
    }
    running_ = false;
    hold.unlock();
    changed_.notify_all();
}

}  // namespace qel::driver
