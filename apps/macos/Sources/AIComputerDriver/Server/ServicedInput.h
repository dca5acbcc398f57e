#pragma once
// The server's input when the answer thread or the deadline thread could not start: the reading thread
// then does their work. Before each read of the input it writes the queued answers and expires what is
// due, and it waits for input no longer than the next deadline, or until woken (an answer posted, a
// sooner deadline filed). With both threads running it is the input as it stands.

#include <cstddef>

#include "Frames/FrameIO.h"
#include "Server/AnswerQueue.h"
#include "Server/RequestDeadlines.h"

namespace qel::driver {

class ServicedInput final : public FrameIO {
public:
    explicit ServicedInput(FrameIO& input);
    ~ServicedInput() override;
    ServicedInput(const ServicedInput&) = delete;
    ServicedInput& operator=(const ServicedInput&) = delete;

    // From any thread: the reading thread has work.
    void wake();
    // The work the reading thread takes on: the queue whose thread did not start, the deadlines whose
    // thread did not start (nothing for one whose thread runs). Set before the first read.
    void serve(AnswerQueue* answers, RequestDeadlines* deadlines);

    Result read(char* buffer, std::size_t size) override;
    Result write(const char* data, std::size_t size) override { return input_.write(data, size); }
    int descriptor() const override { return input_.descriptor(); }

private:
    FrameIO& input_;
    int wake_[2] = {-1, -1};  // a pipe: read end, write end
    AnswerQueue* answers_ = nullptr;
    RequestDeadlines* deadlines_ = nullptr;
};

}  // namespace qel::driver
