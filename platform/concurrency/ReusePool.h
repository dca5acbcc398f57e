#pragma once
// Objects that cost much to make (a break iterator's rules, a parser's buffers), kept for reuse by
// whichever thread needs one next; one thread at a time holds an object.
//
// A pool registers nothing per thread, unlike a thread_local object with a destructor: registering a
// thread's destructor needs memory, and when it gets none the C library ends the whole process. Taking
// an object allocates only when none is kept (its maker may then fail, as the maker says); giving one
// back never allocates: up to `Kept` objects are kept, any more are destroyed.

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

namespace qel::concurrency {

template <class T, std::size_t Kept>
class ReusePool {
public:
    // An object held until the lease goes, then given back.
    class Lease {
    public:
        Lease(Lease&& other) noexcept : pool_(other.pool_), object_(std::move(other.object_)) {}
        Lease& operator=(Lease&&) = delete;
        ~Lease() { pool_->giveBack(std::move(object_)); }
        T* get() const { return object_.get(); }
        T* operator->() const { return object_.get(); }
        T& operator*() const { return *object_; }

    private:
        friend class ReusePool;
        Lease(ReusePool& pool, std::unique_ptr<T> object) : pool_(&pool), object_(std::move(object)) {}
        ReusePool* pool_;
        std::unique_ptr<T> object_;
    };

    ReusePool() = default;
    ReusePool(const ReusePool&) = delete;
    ReusePool& operator=(const ReusePool&) = delete;

    // A kept object, or else a new one from `make` (a callable answering std::unique_ptr<T>: null when it
    // cannot make one; what it throws goes on).
    template <class Make>
    std::unique_ptr<T> acquire(Make&& make) {
        {
            std::lock_guard guard(lock_);
            if (count_ > 0) return std::move(kept_[--count_]);
        }
        return std::forward<Make>(make)();
    }
    template <class Make>
    Lease take(Make&& make) {
        return Lease(*this, acquire(std::forward<Make>(make)));
    }

    // Keeps `object` for the next taker, or destroys it when `Kept` are kept already.
    void giveBack(std::unique_ptr<T> object) noexcept {
        if (!object) return;
        {
            std::lock_guard guard(lock_);
            if (count_ < Kept) {
                kept_[count_++] = std::move(object);
                return;
            }
        }
        // Destroyed here, outside the lock.
    }

private:
    std::mutex lock_;
    std::array<std::unique_ptr<T>, Kept> kept_{};  // guarded by lock_; the first count_ are kept
    std::size_t count_ = 0;                         // guarded by lock_
};

}  // namespace qel::concurrency
