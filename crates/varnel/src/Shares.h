#pragma once
// Work split into shares that run side by side: the caller takes the first, helper threads the
// others. A share whose thread cannot start (the system refuses threads at a process or memory
// limit) is done by the caller after its own, so the work is done whatever the system allows.

#include <cstddef>
#include <functional>

#include "varnel/Varnel.h"

namespace qel::varnel {

// Runs share(0) to share(count - 1) and returns when all have ended. An exception a share ended
// with is thrown again here, once every share has ended (the lowest share's first).
void runShares(const ThreadStarter& startThread, const char* name, std::size_t count,
               const std::function<void(std::size_t)>& share);

}  // namespace qel::varnel
