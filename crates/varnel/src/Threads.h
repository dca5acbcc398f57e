#pragma once
// The index's own threads (its event stream, scan, sync and flush) start through the env's starter, so
// a test can refuse any of them. A refusal is a value with the system's reason, never an exception:
// each caller decides whether the work goes on without the thread or the index fails.

#include <functional>
#include <optional>
#include <string>

#include "platform/concurrency/Thread.h"

namespace qel::varnel {

// Starts `body` on a thread named `name` through `startThread` (empty: the system's threads).
// Nothing when it is refused; `errorCode`, if given, then receives the errno (EAGAIN when the starter
// gave none).
std::optional<concurrency::ThreadHandle> startIndexThread(const concurrency::ThreadStarter& startThread,
                                                          std::string name, std::function<void()> body,
                                                          int* errorCode);

}  // namespace qel::varnel
