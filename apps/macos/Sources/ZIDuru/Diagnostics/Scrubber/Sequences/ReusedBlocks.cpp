#include "Diagnostics/Scrubber/Sequences/ReusedBlocks.h"

namespace qel::ReusedBlocks {

Kept::~Kept() {
    for (Block& block : blocks_) ::operator delete(block.at);
}

Kept& Kept::forThisThread() {
    thread_local Kept kept;
    return kept;
}

void* Kept::take(std::size_t bytes) {
    Block* best = nullptr;
    for (Block& block : blocks_) {
        if (block.at != nullptr && block.bytes >= bytes && (best == nullptr || block.bytes < best->bytes)) best = &block;
    }
    if (best == nullptr) return nullptr;
    void* const at = best->at;
    *best = {};
    return at;
}

bool Kept::keep(void* block, std::size_t bytes) {
    // Full, the smallest kept block gives way to a larger one: the largest requests are the costly ones.
    Block* slot = &blocks_[0];
    for (Block& kept : blocks_) {
        if (kept.at == nullptr || kept.bytes < slot->bytes) slot = &kept;
        if (kept.at == nullptr) break;
    }
    if (slot->at != nullptr) {
        if (slot->bytes >= bytes) return false;
        ::operator delete(slot->at);
    }
    *slot = {block, bytes};
    return true;
}

void* allocate(std::size_t bytes) {
    if (bytes >= kSmallest && bytes <= kLargest) {
        if (void* const block = Kept::forThisThread().take(bytes)) return block;
    }
    return ::operator new(bytes);
}

void deallocate(void* block, std::size_t bytes) {
    // A block handed out again may be larger than its last request: it is kept (or freed) by that size,
    // which is never more than it holds.
    if (block != nullptr && bytes >= kSmallest && bytes <= kLargest && Kept::forThisThread().keep(block, bytes)) return;
    ::operator delete(block);
}

}  // namespace qel::ReusedBlocks
