#pragma once
// The character break iterator (extended grapheme clusters, root locale) that the text functions
// share. Making one loads its rules, so made ones are kept for reuse, in one pool for the process: a
// pool asks no thread for memory at its end, where a thread_local iterator would register a destructor
// per thread, and the C library ends the process when that registration finds no memory.

#include <unicode/brkiter.h>

#include <memory>

#include "platform/concurrency/ReusePool.h"

namespace qel::text::internal {

using CharacterBreaks = concurrency::ReusePool<icu::BreakIterator, 16>::Lease;

// An iterator for the caller alone until the lease goes; it holds no text the caller's outlives (a
// user points it at its own text, and leaves it on none). Empty when ICU cannot make one (its data
// missing); throws std::bad_alloc when memory runs out.
CharacterBreaks characterBreaks();

// A new iterator, as the pool makes one when it keeps none: empty when ICU cannot make one (its data
// missing); throws std::bad_alloc when ICU runs out of memory (which it says as a status, not a throw).
std::unique_ptr<icu::BreakIterator> makeCharacterBreaks();

}  // namespace qel::text::internal
