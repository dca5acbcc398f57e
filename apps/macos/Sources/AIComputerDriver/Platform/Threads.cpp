/*
 * Runs queued tasks one after another on a dedicated thread, and starts detached threads through
 * pthreads, which let the stack size be set where std::thread does not. Submitters, the destructor
 * and the loop share the task deque and the stopping flag under one mutex.
 */
#include "Platform/Threads.h"

#include <pthread.h>

#include <memory>

#include "platform/concurrency/Thread.h"

namespace qel::driver {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
    thread_ = std::thread([this] { loop(); });
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
    }
    ready_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SerialQueue::submit(std::function<void()> task) {
    {
        std::lock_guard lock(lock_);
        tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
}

void SerialQueue::loop() {
    concurrency::setCurrentThreadName(label_);
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(lock_);
            ready_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
            // An empty deque after the wait means stopping_ is set. Testing the deque and not the
            // flag lets tasks already queued run first.
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs outside the lock, so a task may itself submit to this queue without deadlock.
        task();
    }
}

namespace {
void* runBody(void* raw) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    (*body)();
    return nullptr;
}
}  // namespace

bool spawnDetached(std::size_t stackBytes, std::function<void()> body) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, stackBytes);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // The new thread may outlive this call, so the body lives on the heap: runBody frees it once
    // started, the failure branch below otherwise.
    auto* heap = new std::function<void()>(std::move(body));
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, runBody, heap);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete heap;
        return false;
    }
    return true;
}

}  // namespace qel::driver
