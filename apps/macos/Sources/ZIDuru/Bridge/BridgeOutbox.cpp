/*
 * Runs the delivery cycle: setState and post store work, flushCheck says when a flush is due, next
 * moves one state, message or frame batch into inFlight_, and completed settles it or puts it
 * back. States stay in states_ and are sent by slot number through dirty_, while messages and
 * frames are moved out of entries_. The byte and message totals must always match entries_, so
 * code that adds or removes entries has to go through noteAdded and noteRemoved or correct the
 * totals itself.
 */
#include "Bridge/BridgeOutbox.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace qel {

std::int64_t byteCost(const SocketFrame& frame) {
    return std::visit(
        [](const auto& f) -> std::int64_t {
            using F = std::decay_t<decltype(f)>;
            // A message on socket "s1" with 100 bytes of data costs 48 + 2 + 100 = 150.
            std::int64_t cost = 48 + static_cast<std::int64_t>(f.socketId.size());
            if constexpr (std::is_same_v<F, SocketFrame::Message>) cost += static_cast<std::int64_t>(f.data.size());
            if constexpr (std::is_same_v<F, SocketFrame::Close>) cost += static_cast<std::int64_t>(f.reason.size());
            return cost;
        },
        frame.value);
}

namespace {

constexpr std::int64_t kMaxBytes = std::numeric_limits<std::int64_t>::max();

// Costs are never negative, so only the upper end can be passed.
std::int64_t addSaturating(std::int64_t total, std::int64_t cost) {
    // Compared by subtraction because total + cost could overflow, which is undefined for signed
    // integers.
    return cost > kMaxBytes - total ? kMaxBytes : total + cost;
}

}  // namespace

bool BridgeOutbox::Entry::isDocument() const {
    const auto* m = std::get_if<Dropped::Message>(&item);
    return m != nullptr && m->scope == Scope::document;
}

// Each limit is raised to at least 1; a message limit of 0, for example, would refuse every
// message.
BridgeOutbox::BridgeOutbox(std::int64_t frameBatchBytes, std::size_t messageLimit, int maxDeliveryAttempts)
    : frameBatchBytes_(std::max<std::int64_t>(frameBatchBytes, 1)),
      messageLimit_(std::max<std::size_t>(messageLimit, 1)),
      maxDeliveryAttempts_(std::max(maxDeliveryAttempts, 1)) {}

BridgeOutbox::Action BridgeOutbox::flushCheck() {
    if (pageReady_ && !isInFlight() && !flushPending_ && (!dirty_.empty() || !entries_.empty())) {
        // Stays set until next() or an unload clears it, so three posts in a row on an idle, ready
        // page give flush, none, none. An owner that ignores the flush gets no second one.
        flushPending_ = true;
        return Action::flush;
    }
    return Action::none;
}

void BridgeOutbox::noteAdded(const Entry& e) {
    if (e.isFrame()) {
        pendingFrameBytes_ = addSaturating(pendingFrameBytes_, e.cost);
    } else {
        ++queuedMessages_;
        if (e.isDocument()) ++queuedDocumentMessages_;
    }
}

// `leaving` is for an entry that still sits in entries_ during the recount; next() has already
// popped its batch and passes null.
void BridgeOutbox::releaseFrameBytes(std::int64_t bytes, const Entry* leaving) {
    if (pendingFrameBytes_ < kMaxBytes) {
        pendingFrameBytes_ -= bytes;
        return;
    }
    // A saturated total no longer tells what stays: count the queued frames again.
    std::int64_t total = 0;
    for (const Entry& e : entries_) {
        if (e.isFrame() && &e != leaving) total = addSaturating(total, e.cost);
    }
    pendingFrameBytes_ = total;
}

void BridgeOutbox::noteRemoved(const Entry& e) {
    if (e.isFrame()) {
        releaseFrameBytes(e.cost, &e);
    } else {
        --queuedMessages_;
        if (e.isDocument()) --queuedDocumentMessages_;
    }
}

BridgeOutbox::Action BridgeOutbox::setState(NativeEvent event) {
    std::string key = event.stateKey();
    // The slot number is taken before the push below, so it is the index the new slot will get.
    // The key is moved into the map, which is why the slot copies it from there.
    auto [it, inserted] = stateIndex_.try_emplace(std::move(key), states_.size());
    if (inserted) {
        states_.push_back(StateSlot{it->first, std::move(event), 0});
    } else {
        StateSlot& slot = states_[it->second];
        // An equal value is not marked dirty, so setting the same state again sends nothing.
        if (slot.event == event) return Action::none;
        slot.event = std::move(event);
        slot.failures = 0;  // a new value starts its own count
    }
    markDirty(it->second);
    return flushCheck();
}

BridgeOutbox::Action BridgeOutbox::post(SwiftMessage message, Scope scope) {
    // Messages in flight are not counted, and a failed one returns to the queue without this
    // check, so the count can pass the limit.
    if (queuedMessages_ >= messageLimit_) {
        if (queuedDocumentMessages_ == 0) {
            dropped_.push_back(Dropped{Dropped::Reason::refused, Dropped::Message{std::move(message), scope}});
            return flushCheck();
        }
        // Always finds one, because queuedDocumentMessages_ is above zero here.
        auto oldest = std::find_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.isDocument(); });
        noteRemoved(*oldest);
        dropped_.push_back(Dropped{Dropped::Reason::evicted, std::get<Dropped::Message>(std::move(oldest->item))});
        entries_.erase(oldest);
    }
    entries_.push_back(Entry{Dropped::Message{std::move(message), scope}});
    noteAdded(entries_.back());
    return flushCheck();
}

BridgeOutbox::Action BridgeOutbox::post(SocketFrame frame, std::int64_t bytes) {
    entries_.push_back(Entry{std::move(frame), std::max<std::int64_t>(bytes, 0)});
    noteAdded(entries_.back());
    return flushCheck();
}

void BridgeOutbox::dropPendingFrames() {
    std::erase_if(entries_, [](const Entry& e) { return e.isFrame(); });
    pendingFrameBytes_ = 0;
}

std::optional<SwiftMessage> BridgeOutbox::next() {
    // Cleared even when nothing is handed out, so that a later flushCheck can ask again.
    flushPending_ = false;
    if (!pageReady_ || isInFlight()) return std::nullopt;
    if (!dirty_.empty()) {
        const std::size_t slot = *dirty_.begin();
        dirty_.erase(dirty_.begin());
        // Only the slot number is held, so a setState during the delivery can replace the value
        // and mark the slot dirty; the newer value then goes out in a later delivery.
        inFlight_ = slot;
        return SwiftMessage::event(states_[slot].event);
    }
    if (entries_.empty()) return std::nullopt;
    if (!entries_.front().isFrame()) {
        std::vector<Entry> taken;
        taken.push_back(std::move(entries_.front()));
        entries_.pop_front();
        noteRemoved(taken.front());
        // The page gets a copy; the original stays in flight so that completed can put it back.
        SwiftMessage out = std::get<Dropped::Message>(taken.front().item).message;
        inFlight_ = std::move(taken);
        return out;
    }
    std::vector<Entry> taken;
    SocketFramesEvent batch;
    std::int64_t total = 0;
    while (!entries_.empty() && entries_.front().isFrame()) {
        Entry& e = entries_.front();
        // The first frame is taken whatever its cost, or one above the budget would block the
        // queue. With a budget of 100 and costs 60, 30 and 20, the first two go (90) and the third
        // waits, as 20 > 10. A first frame of 150 leaves -50 and travels alone.
        if (!taken.empty() && e.cost > frameBatchBytes_ - total) break;  // total + cost > budget, without overflow
        total += e.cost;
        // Copied before the entry is moved into `taken` on the next line.
        batch.frames.push_back(std::get<SocketFrame>(e.item));
        taken.push_back(std::move(e));
        entries_.pop_front();
    }
    releaseFrameBytes(total, nullptr);
    inFlight_ = std::move(taken);
    return SwiftMessage::event(NativeEvent::make<NativeEventCase::socketFrames>(std::move(batch)));
}

void BridgeOutbox::pushFront(std::vector<Entry>& entries) {
    // Goes backwards so the order survives: putting back a, b before c pushes b, then a, giving a,
    // b, c.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        entries_.push_front(std::move(*it));
        noteAdded(entries_.front());
    }
}

BridgeOutbox::Action BridgeOutbox::completed(bool delivered, std::optional<std::uint64_t> generation) {
    if (generation && *generation != generation_) return Action::none;
    if (!isInFlight()) return Action::none;
    // Emptied first, because the flushCheck at the end asks for nothing while a delivery is in
    // flight.
    InFlight done = std::exchange(inFlight_, std::monostate{});
    if (const auto* slot = std::get_if<std::size_t>(&done)) {
        StateSlot& state = states_[*slot];
        if (delivered) {
            state.failures = 0;
        } else if (!dirty_.contains(*slot)) {  // a newer value, if any, is already waiting
            // With a limit of 3, the first and second failures mark the slot dirty again and the
            // third drops the value. The slot itself stays, with its count back at 0.
            if (++state.failures >= maxDeliveryAttempts_) {
                state.failures = 0;
                dropped_.push_back(Dropped{Dropped::Reason::deliveryFailed, Dropped::State{state.key, state.event}});
            } else {
                markDirty(*slot);
            }
        }
    } else if (!delivered) {
        auto& entries = std::get<std::vector<Entry>>(done);
        std::vector<Entry> back;
        // Each entry keeps its own count, so a failed batch can split: a frame on its third
        // failure is dropped while one that joined later goes back.
        for (Entry& e : entries) {
            if (++e.failures < maxDeliveryAttempts_) {
                back.push_back(std::move(e));
            } else if (auto* frame = std::get_if<SocketFrame>(&e.item)) {
                dropped_.push_back(Dropped{Dropped::Reason::deliveryFailed, std::move(*frame)});
            } else {
                dropped_.push_back(Dropped{Dropped::Reason::deliveryFailed, std::get<Dropped::Message>(std::move(e.item))});
            }
        }
        pushFront(back);
    }
    return flushCheck();
}

void BridgeOutbox::pageDidUnload() {
    // A completion that carries the old page's generation no longer matches and is ignored by
    // completed.
    ++generation_;
    pageReady_ = false;
    flushPending_ = false;
    InFlight done = std::exchange(inFlight_, std::monostate{});
    if (const auto* slot = std::get_if<std::size_t>(&done)) {
        // The outcome will not be known, so the state counts as unsent, with no failure added.
        markDirty(*slot);
    } else if (auto* entries = std::get_if<std::vector<Entry>>(&done)) {
        std::erase_if(*entries, [](const Entry& e) { return e.isFrame() || e.isDocument(); });
        // App-scoped messages in flight return ahead of the queued ones, also without a failure
        // added.
        pushFront(*entries);
    }
    std::erase_if(entries_, [](const Entry& e) { return e.isFrame() || e.isDocument(); });
    pendingFrameBytes_ = 0;
    // Only app-scoped messages are left, so the totals are set outright, replacing what pushFront
    // added.
    queuedMessages_ = entries_.size();
    queuedDocumentMessages_ = 0;
}

BridgeOutbox::Action BridgeOutbox::pageDidBecomeReady() {
    pageReady_ = true;
    // A newly ready page gets every state again, including those already delivered. The slots
    // rise, so inserting at the end keeps first-set order, and ones already dirty are not doubled.
    for (std::size_t slot = 0; slot < states_.size(); ++slot) dirty_.insert(dirty_.end(), slot);
    return flushCheck();
}

std::vector<BridgeOutbox::Dropped> BridgeOutbox::takeDropped() { return std::exchange(dropped_, {}); }

}  // namespace qel
