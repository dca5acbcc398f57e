#pragma once
// Locks that remember a holder that failed: a thread that leaves a critical section by an exception
// marks the lock poisoned, and every later acquisition reports it instead of proceeding.

#include <atomic>
#include <exception>
#include <mutex>
#include <shared_mutex>

namespace qel::kestrin {

template <class Mutex>
class PoisonableLock {
public:
    class Exclusive {
    public:
        explicit Exclusive(PoisonableLock& owner) : owner_(&owner), exceptions_(std::uncaught_exceptions()) {
            owner.mutex_.lock();
            if (owner.poisoned_.load()) {
                owner.mutex_.unlock();
                owner_ = nullptr;
            }
        }
        Exclusive(const Exclusive&) = delete;
        Exclusive& operator=(const Exclusive&) = delete;
        ~Exclusive() { unlock(); }
        // False when the lock was poisoned: nothing is held then.
        explicit operator bool() const { return owner_ != nullptr; }
        void unlock() {
            if (owner_ == nullptr) return;
            if (std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
            owner_->mutex_.unlock();
            owner_ = nullptr;
        }

    private:
        PoisonableLock* owner_;
        int exceptions_;
    };

    class Shared {
    public:
        explicit Shared(PoisonableLock& owner) : owner_(&owner), exceptions_(std::uncaught_exceptions()) {
            owner.mutex_.lock_shared();
            if (owner.poisoned_.load()) {
                owner.mutex_.unlock_shared();
                owner_ = nullptr;
            }
        }
        Shared(const Shared&) = delete;
        Shared& operator=(const Shared&) = delete;
        ~Shared() { unlock(); }
        explicit operator bool() const { return owner_ != nullptr; }
        void unlock() {
            if (owner_ == nullptr) return;
            if (std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
            owner_->mutex_.unlock_shared();
            owner_ = nullptr;
        }

    private:
        PoisonableLock* owner_;
        int exceptions_;
    };

    bool poisoned() const { return poisoned_.load(); }

private:
    Mutex mutex_;
    std::atomic<bool> poisoned_{false};
};

using PoisonableMutex = PoisonableLock<std::mutex>;
using PoisonableRwLock = PoisonableLock<std::shared_mutex>;

}  // namespace qel::kestrin
