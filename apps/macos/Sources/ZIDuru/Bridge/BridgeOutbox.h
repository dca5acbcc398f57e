#pragma once
// The queue of everything the shell delivers to the page. One delivery is in flight at a time; state
// events keep only the latest value of each state key and go out before queued entries, in the order
// their keys were first set; consecutive socket frames travel together in one "socket.frames" event
// within a byte budget; on a page unload, app-scoped messages survive and document-scoped messages and
// frames are dropped. A plain value: the owner calls it from one thread and acts on each Action.
//
// Owner's loop: after `flush`, call next() and deliver what it gives, noting generation(); when the
// page's delivery call ends, call completed(delivered, thatGeneration) and act on its Action.
//
// Beyond the plain queue, two things are never lost silently:
// - A failed delivery (completed with delivered false) is put back: a state becomes dirty again,
//   messages and frames return to the head in their order. After `maxDeliveryAttempts` failed
//   deliveries of one item it is dropped and reported.
// - Queued messages are bounded (`messageLimit`): a message posted when the queue holds that many drops
//   the oldest document-scoped message, or is itself refused when there is none. Frames are not
//   counted: their backlog is the owner's to bound (FrameBacklog, dropPendingFrames).
// Every drop and refusal is reported through takeDropped(); a page unload's drops are not reports.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "Bridge/Wire/SwiftMessage.h"

namespace qel {

// What one socket frame costs against the batch budget: 48 bytes, the socket id's UTF-8 bytes, and the
// bytes of a message's data or a close's reason.
std::int64_t byteCost(const SocketFrame& frame);

class BridgeOutbox {
public:
    enum class Action { none, flush };
    enum class Scope { app, document };

    static constexpr std::int64_t defaultFrameBatchBytes = 4194304;
    static constexpr std::size_t defaultMessageLimit = 10000;
    static constexpr int defaultMaxDeliveryAttempts = 3;

    // What was dropped instead of delivered, and why.
    struct Dropped {
        enum class Reason {
            deliveryFailed,  // failed maxDeliveryAttempts times
            evicted,         // the oldest document-scoped message, to make room
            refused,         // posted while the queue was full of app-scoped messages
        };
        struct State {
            std::string key;
            NativeEvent event;
            friend bool operator==(const State&, const State&) = default;
        };
        struct Message {
            SwiftMessage message;
            Scope scope;
            friend bool operator==(const Message&, const Message&) = default;
        };
        Reason reason;
        std::variant<State, Message, SocketFrame> item;
        friend bool operator==(const Dropped&, const Dropped&) = default;
    };

    explicit BridgeOutbox(std::int64_t frameBatchBytes = defaultFrameBatchBytes,
                          std::size_t messageLimit = defaultMessageLimit,
                          int maxDeliveryAttempts = defaultMaxDeliveryAttempts);

    std::int64_t frameBatchBytes() const { return frameBatchBytes_; }
    std::size_t messageLimit() const { return messageLimit_; }
    int maxDeliveryAttempts() const { return maxDeliveryAttempts_; }
    bool pageReady() const { return pageReady_; }
    std::uint64_t generation() const { return generation_; }
    // The costs of the queued frames, held at the largest int64 when their sum would pass it.
    std::int64_t pendingFrameBytes() const { return pendingFrameBytes_; }
    bool isInFlight() const { return !std::holds_alternative<std::monostate>(inFlight_); }
    // Queued messages and frames (states not counted).
    std::size_t pendingCount() const { return entries_.size(); }

    Action setState(NativeEvent event);
    Action post(SwiftMessage message, Scope scope);
    // `bytes` is the frame's cost (byteCost); below 1 counts as 0.
    Action post(SocketFrame frame, std::int64_t bytes);
    // Removes every queued frame; frames in flight are not touched.
    void dropPendingFrames();

    std::optional<SwiftMessage> next();
    // Ends the delivery in flight. A generation other than the current one (a completion from before an
    // unload) changes nothing.
    Action completed(bool delivered, std::optional<std::uint64_t> generation = std::nullopt);
    void pageDidUnload();
    Action pageDidBecomeReady();

    // The drops and refusals since the last call, oldest first.
    std::vector<Dropped> takeDropped();
    bool hasDropped() const { return !dropped_.empty(); }

private:
    struct Entry {
        std::variant<Dropped::Message, SocketFrame> item;
        std::int64_t cost = 0;  // frames only
        int failures = 0;
        bool isFrame() const { return std::holds_alternative<SocketFrame>(item); }
        bool isDocument() const;
    };
    struct StateSlot {
        std::string key;
        NativeEvent event;
        int failures = 0;
    };
    using InFlight = std::variant<std::monostate, std::size_t /* state slot */, std::vector<Entry>>;

    Action flushCheck();
    void markDirty(std::size_t slot) { dirty_.insert(slot); }
    void pushFront(std::vector<Entry>& entries);
    void noteRemoved(const Entry& e);
    // Takes `bytes` of frames off the total; `leaving` (when still queued) is not counted again.
    void releaseFrameBytes(std::int64_t bytes, const Entry* leaving);
    void noteAdded(const Entry& e);

    std::int64_t frameBatchBytes_;
    std::size_t messageLimit_;
    int maxDeliveryAttempts_;
    std::vector<StateSlot> states_;  // in first-set order; never shrinks
    std::unordered_map<std::string, std::size_t> stateIndex_;
    std::set<std::size_t> dirty_;  // slots whose latest event is not sent yet, in first-set order
    std::deque<Entry> entries_;
    InFlight inFlight_;
    bool flushPending_ = false;
    bool pageReady_ = false;
    std::uint64_t generation_ = 0;
    std::int64_t pendingFrameBytes_ = 0;
    std::size_t queuedMessages_ = 0;
    std::size_t queuedDocumentMessages_ = 0;
    std::vector<Dropped> dropped_;
};

}  // namespace qel
