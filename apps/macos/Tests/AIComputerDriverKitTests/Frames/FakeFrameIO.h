#pragma once
// A FrameIO over memory whose calls a test scripts: each call may be interrupted, shortened or failed.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include "Frames/FrameIO.h"

namespace qel::testing {

// What one call does: interrupt (EINTR), fail with an errno value, or move at most `limit` bytes.
struct Step {
    int error = 0;
    std::size_t limit = static_cast<std::size_t>(-1);
};

// Decides call number `call` (from 0) given the bytes already moved.
using Script = std::function<Step(std::size_t call, std::size_t moved)>;

inline Step anyAmount(std::size_t, std::size_t) { return {}; }

class FakeFrameIO final : public FrameIO {
public:
    explicit FakeFrameIO(std::string input = {}, Script reads = anyAmount, Script writes = anyAmount)
        : input_(std::move(input)), reads_(std::move(reads)), writes_(std::move(writes)) {}

    Result read(char* buffer, std::size_t size) override {
        std::lock_guard<std::mutex> hold(lock_);
        largestReadAsked_ = std::max(largestReadAsked_, size);
        const Step step = reads_(readCalls_++, readAt_);
        if (step.error != 0) return {0, step.error};
        const std::size_t n = std::min({size, step.limit, input_.size() - readAt_});
        std::memcpy(buffer, input_.data() + readAt_, n);
        readAt_ += n;
        return {n, 0};
    }

    Result write(const char* data, std::size_t size) override {
        std::lock_guard<std::mutex> hold(lock_);
        const Step step = writes_(writeCalls_++, output_.size());
        if (step.error != 0) return {0, step.error};
        const std::size_t n = std::min(size, step.limit);
        output_.append(data, n);
        return {n, 0};
    }

    const std::string& output() const { return output_; }
    std::size_t bytesRead() const { return readAt_; }
    std::size_t readCalls() const { return readCalls_; }
    std::size_t largestReadAsked() const { return largestReadAsked_; }

private:
    std::mutex lock_;
    std::string input_;
    std::size_t readAt_ = 0;
    Script reads_;
    Script writes_;
    std::string output_;
    std::size_t readCalls_ = 0;
    std::size_t writeCalls_ = 0;
    std::size_t largestReadAsked_ = 0;
};

}  // namespace qel::testing
