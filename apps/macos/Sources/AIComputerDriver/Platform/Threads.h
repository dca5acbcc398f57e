#pragma once
// The driver's threads without libdispatch: serial queues (one thread each, tasks in submission order)
// and detached threads with a chosen stack size.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace qel::driver {

class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    // Runs the tasks already submitted, then stops its thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void submit(std::function<void()> task);
    const std::string& label() const { return label_; }

private:
    void loop();

    std::string label_;
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

// Starts `body` on a detached thread with a stack of `stackBytes`; false when no thread could start.
bool spawnDetached(std::size_t stackBytes, std::function<void()> body);

}  // namespace qel::driver
