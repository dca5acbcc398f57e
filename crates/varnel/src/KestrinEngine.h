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

// A fault of the system's met by the open of a store, or by the replay of the journals it found: the
// engine's text, which names the file where it can, and the error number.
struct OpenFault {
    std::string text;
    int code = 0;
    // The disk lacks room (ENOSPC, EDQUOT): the store is whole.
    bool roomLacking() const;
};

// What the engine reports besides the failed call's own text. Any may be empty.
struct EngineWatch {
    // One of its files is damaged, at open or later: the store can no longer answer for what it holds.
    std::function<void(const std::string& text)> damaged;
    // A write failed, with its error number (ENOSPC: the disk is full).
    std::function<void(int code)> writeFailed;
    // The open met a fault of the system's on one of the store's files: a read, a lock or a write it
    // failed. Unlike damage, it may be gone at the next open, and it may be the process's or the
    // folder's rather than the store's (the lock, descriptors, memory, permissions, a full disk).
    std::function<void(const OpenFault& fault)> openFault;
    // The store answers that the replay of the journals its open found failed (a journal that could not
    // be read or made durable, a Segment that could not be written): at its first listing, a fault met
    // by its open; later, it can no longer answer for what it holds.
    std::function<void(const OpenFault& fault)> recoveryFailed;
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
