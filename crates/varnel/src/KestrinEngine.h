#pragma once
// The names store on the kestrin engine.

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "Names.h"
#include "kestrin/Env.h"
#include "platform/concurrency/Thread.h"

namespace qel::varnel {

// What the engine reports besides the failed call's own text. Either may be empty.
struct EngineWatch {
    // One of its files is damaged, at open or later: the store can no longer answer for what it holds.
    std::function<void(const std::string& text)> damaged;
    // A write failed. A full disk shows under several names (ENOSPC, or EIO from a flush), so any
    // failed write counts.
    std::function<void()> writeFailed;
    // The open met a fault of the system's on one of the store's files: a read or a lock it failed, or
    // a journal it cannot replay. Unlike damage, it may be gone at the next open; a full disk is not
    // such a fault (the store is whole, it only lacks room).
    std::function<void(const std::string& text)> openFault;
};

// Opens the engine in `dir` with the options the index uses and waits for its recovery. The engine's
// threads start through `startThread` (empty: the system's); `files`, when given, is the engine's Env
// instead (a test's faults), and starts its threads.
std::variant<std::unique_ptr<EntryStore>, std::string> openKestrinEngine(const std::string& dir,
                                                                         EngineWatch watch = {},
                                                                         concurrency::ThreadStarter startThread = {},
                                                                         std::shared_ptr<kestrin::Env> files = {});

// The engine's text for a store directory that another index holds.
std::string lockBusyText();

}  // namespace qel::varnel
