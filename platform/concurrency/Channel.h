/*
 * Hands values from sending threads to a receiver through one shared block, which make() creates
 * and both kinds of handle keep alive. A send appends under the mutex and wakes one waiter; a
 * receive waits on the same condition and takes from the front. The block counts its connected
 * senders, and when the last one goes the waiters wake, but what is already queued is still
 * delivered before disconnection is reported. In the other direction, the receiver's end makes
 * later sends fail.
 */
#pragma once
// An unbounded first-in-first-out channel between threads: any number of senders, one or more
// receivers, a timed wait, a non-blocking take, and disconnection when every sender is gone.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace qel::concurrency {

// The output value is written only with Received. Empty comes from tryReceive alone and TimedOut
// from receiveFor alone.
enum class ReceiveStatus { Received, Empty, TimedOut, Disconnected };

template <class T>
class Channel {
    struct Shared {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<T> items;
        // Counts the handles attached to this block: a copy adds one, a move leaves it unchanged.
        std::size_t senders = 0;
        bool receiverGone = false;
    };

public:
    class Sender {
    public:
        Sender() = default;
        Sender(const Sender& other) : shared_(other.shared_) { attach(); }
        Sender& operator=(const Sender& other) {
            // Without this test, self-assignment would detach and reset the very pointer it is
            // about to copy, leaving the sender unconnected.
            if (this != &other) {
                detach();
                shared_ = other.shared_;
                attach();
            }
            return *this;
        }
        // The count passes along with the pointer; the source is left null, so its destructor's
        // detach() does nothing.
        Sender(Sender&& other) noexcept : shared_(std::move(other.shared_)) {}
        Sender& operator=(Sender&& other) noexcept {
            if (this != &other) {
                detach();
                shared_ = std::move(other.shared_);
            }
            return *this;
        }
        ~Sender() { detach(); }

        // False when the receiver is gone; the value is then dropped.
        bool send(T value) {
            // A default-made or moved-from sender has no channel, and its sends fail in the same
            // way.
            if (!shared_) {
                return false;
            }
            {
                std::lock_guard lock(shared_->mutex);
                if (shared_->receiverGone) {
                    return false;
                }
                shared_->items.push_back(std::move(value));
            }
            // Notified after the lock is released, so the woken thread need not wait for it. One
            // item can serve only one waiter.
            shared_->ready.notify_one();
            return true;
        }

    private:
        friend class Channel;
        explicit Sender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) { attach(); }
        void attach() {
            if (shared_) {
                std::lock_guard lock(shared_->mutex);
                ++shared_->senders;
            }
        }
        void detach() {
            if (!shared_) {
                return;
            }
            bool last;
            {
                std::lock_guard lock(shared_->mutex);
                last = --shared_->senders == 0;
            }
            if (last) {
                // Every waiter has to learn of the disconnection, so waking one would not do.
                shared_->ready.notify_all();
            }
            shared_.reset();
        }
        std::shared_ptr<Shared> shared_;
    };

    class Receiver {
    public:
        Receiver() = default;
        Receiver(Receiver&&) noexcept = default;
        Receiver& operator=(Receiver&&) noexcept = default;
        Receiver(const Receiver&) = delete;
        Receiver& operator=(const Receiver&) = delete;
        ~Receiver() {
            // A moved-from receiver holds null here, so destroying it does not mark the channel as
            // abandoned; make() relies on this when it moves the receiver into its pair.
            if (shared_) {
                std::lock_guard lock(shared_->mutex);
                shared_->receiverGone = true;
                shared_->items.clear();
            }
        }

        // Takes the next item without waiting: Received, Empty, or Disconnected once no sender is left
        // and nothing is queued.
        ReceiveStatus tryReceive(T& out) {
            // Needs a receiver that is connected, as do the two waiting calls below.
            std::lock_guard lock(shared_->mutex);
            return takeLocked(out, ReceiveStatus::Empty);
        }

        // Waits up to `timeout` for an item.
        template <class Rep, class Period>
        ReceiveStatus receiveFor(T& out, std::chrono::duration<Rep, Period> timeout) {
            std::unique_lock lock(shared_->mutex);
            // The predicate absorbs spurious wakeups and ends the wait early when the last sender
            // goes. After a timeout the queue is looked at once more under the same lock.
            shared_->ready.wait_for(lock, timeout, [&] { return !shared_->items.empty() || shared_->senders == 0; });
            return takeLocked(out, ReceiveStatus::TimedOut);
        }

        // Waits for an item or disconnection.
        ReceiveStatus receive(T& out) {
            std::unique_lock lock(shared_->mutex);
            shared_->ready.wait(lock, [&] { return !shared_->items.empty() || shared_->senders == 0; });
            // The wait ends only with an item queued or no sender left, so this fallback status is
            // never the deciding one.
            return takeLocked(out, ReceiveStatus::Disconnected);
        }

    private:
        friend class Channel;
        explicit Receiver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        // Called with the mutex held. The queue is checked before the sender count: with two items
        // queued and no sender left, the calls answer Received, Received, then Disconnected.
        ReceiveStatus takeLocked(T& out, ReceiveStatus nothing) {
            if (!shared_->items.empty()) {
                out = std::move(shared_->items.front());
                shared_->items.pop_front();
                return ReceiveStatus::Received;
            }
            return shared_->senders == 0 ? ReceiveStatus::Disconnected : nothing;
        }
        std::shared_ptr<Shared> shared_;
    };

    // A connected pair.
    static std::pair<Sender, Receiver> make() {
        auto shared = std::make_shared<Shared>();
        // The sender attaches itself as it is built, so the count is already 1 when the pair is
        // returned and a first receive does not see a false disconnection.
        return {Sender(shared), Receiver(shared)};
    }
};

}  // namespace qel::concurrency
