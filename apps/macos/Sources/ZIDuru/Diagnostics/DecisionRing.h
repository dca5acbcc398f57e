#pragma once
// A fixed-capacity ring of fixed-size decision entries behind one lock. Appending copies one entry into
// a preallocated slot and gives it the next sequence number (1, 2, … 4294967295, then 1 again: 0 marks
// a slot never written); a full ring overwrites its oldest entry. (slot, seq) from append addresses an
// entry until it is overwritten, so a caller can complete it later with update. Snapshots copy the
// live entries oldest first. Nothing here fails or reports; the capacity must be a power of two >= 1
// (the ring refuses to be built otherwise: a programming error of its owner).

#include <concepts>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qel {

template <class E>
concept SequencedDecisionEntry = std::equality_comparable<E> && requires(E e, const E ce) {
    { E::empty() } -> std::same_as<E>;
    { ce.seq } -> std::convertible_to<std::uint32_t>;
    { ce.uptimeNs } -> std::convertible_to<std::uint64_t>;
    { ce.isAnomaly() } -> std::same_as<bool>;
};

template <class E>
struct DecisionRingSnapshot {
    std::int64_t capacity = 0;
    std::uint64_t totalRecorded = 0;
    std::uint64_t overwrittenCount = 0;
    std::vector<E> entries;  // oldest first
    friend bool operator==(const DecisionRingSnapshot&, const DecisionRingSnapshot&) = default;
};

struct RingSlot {
    std::int64_t slot = 0;
    std::uint32_t seq = 0;
    friend bool operator==(const RingSlot&, const RingSlot&) = default;
};

template <SequencedDecisionEntry E>
class InlineDecisionRing final {
public:
    explicit InlineDecisionRing(std::int64_t capacity) : capacity_(capacity) {
        if (capacity < 1 || (capacity & (capacity - 1)) != 0) {
            throw std::invalid_argument("decision ring capacity must be a power of two of at least 1");
        }
        buffer_.assign(static_cast<std::size_t>(capacity), E::empty());
    }
    InlineDecisionRing(const InlineDecisionRing&) = delete;
    InlineDecisionRing& operator=(const InlineDecisionRing&) = delete;

    std::int64_t capacity() const { return capacity_; }

    RingSlot append(E entry) {
        std::lock_guard lock(mutex_);
        const std::uint32_t seq = nextSeq_;
        nextSeq_ = seq == UINT32_MAX ? 1 : seq + 1;
        entry.seq = seq;
        const std::int64_t slot = writeIndex_;
        buffer_[static_cast<std::size_t>(slot)] = entry;
        writeIndex_ = (writeIndex_ + 1) & (capacity_ - 1);
        if (count_ < capacity_) ++count_;
        ++totalRecorded_;
        return {slot, seq};
    }
    RingSlot record(const E& entry) { return append(entry); }

    // Runs `mutate` on the entry in `slot` while it still carries `expectedSeq`. The mutation runs under
    // the ring's lock: keep it short and never call back into this ring.
    template <class F>
    bool update(std::int64_t slot, std::uint32_t expectedSeq, F&& mutate) {
        if (slot < 0 || slot >= capacity_) return false;
        std::lock_guard lock(mutex_);
        E& stored = buffer_[static_cast<std::size_t>(slot)];
        if (stored.seq != expectedSeq) return false;
        std::forward<F>(mutate)(stored);
        return true;
    }

    DecisionRingSnapshot<E> snapshot() const {
        DecisionRingSnapshot<E> out;
        out.capacity = capacity_;
        out.entries.reserve(static_cast<std::size_t>(capacity_));
        std::int64_t copied = 0;
        {
            std::lock_guard lock(mutex_);
            const std::int64_t start = count_ == capacity_ ? writeIndex_ : 0;
            for (std::int64_t i = 0; i < count_; ++i) {
                out.entries.push_back(buffer_[static_cast<std::size_t>((start + i) & (capacity_ - 1))]);
            }
            copied = count_;
            out.totalRecorded = totalRecorded_;
        }
        const auto held = static_cast<std::uint64_t>(copied);
        out.overwrittenCount = out.totalRecorded > held ? out.totalRecorded - held : 0;
        return out;
    }

    // For tests of the wrap: the sequence number the next append will give.
    void setNextSeqForTesting(std::uint32_t seq) {
        std::lock_guard lock(mutex_);
        nextSeq_ = seq;
    }

private:
    const std::int64_t capacity_;
    mutable std::mutex mutex_;
    std::vector<E> buffer_;
    std::int64_t writeIndex_ = 0;
    std::int64_t count_ = 0;
    std::uint32_t nextSeq_ = 1;
    std::uint64_t totalRecorded_ = 0;
};

}  // namespace qel
