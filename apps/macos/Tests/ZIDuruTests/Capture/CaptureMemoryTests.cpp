/*
 * Pins two small stores: one gives back a remembered region for an id and a frame, the other keeps
 * a bounded number of recent values by key. Each test fills a store in a set order and then reads
 * it, so the inserts can't be reordered freely.
 */
#include <gtest/gtest.h>

#include "Capture/CaptureMemory.h"

namespace qel {
namespace {

using geometry::Rect;

TEST(CaptureRegionMemory, AnsweredOnlyForTheRememberedFrame) {
    CaptureRegionMemory memory;
    const Rect frame(0, 0, 1440, 900);
    memory.remember(Rect(10, 10, 100, 100), 7, frame);
    memory.remember(Rect(5, 5, 5, 5), 8, frame);
    EXPECT_TRUE(memory.region(7, frame)->equalTo(Rect(10, 10, 100, 100)));
    EXPECT_FALSE(memory.region(7, Rect(1, 0, 1440, 900)));
    EXPECT_TRUE(memory.region(7, frame)->equalTo(Rect(10, 10, 100, 100)));  // kept across a miss
    EXPECT_FALSE(memory.region(9, frame));

    // Remembering id 7 again under the same frame replaces its region and leaves id 8 as it was.
    memory.remember(Rect(20, 20, 50, 50), 7, frame);
    EXPECT_TRUE(memory.region(7, frame)->equalTo(Rect(20, 20, 50, 50)));
    EXPECT_TRUE(memory.region(8, frame)->equalTo(Rect(5, 5, 5, 5)));
}

TEST(RecentValues, NewestKeptOldestDropped) {
    RecentValues<int> recent(2);
    recent.insert(1, "a");
    recent.insert(2, "b");
    recent.insert(3, "c");
    EXPECT_EQ(recent.count(), 2);
    EXPECT_FALSE(recent.value("a"));

    RecentValues<int> refreshed(2);
    refreshed.insert(1, "a");
    refreshed.insert(2, "b");
    // Inserting an existing key again counts as newest, so the next insert drops b and not a.
    refreshed.insert(10, "a");  // b is now the oldest
    refreshed.insert(3, "c");
    EXPECT_FALSE(refreshed.value("b"));
    EXPECT_EQ(refreshed.value("a"), 10);
    EXPECT_EQ(refreshed.value("c"), 3);

    // A negative capacity becomes 0, and inserts then keep nothing.
    RecentValues<int> none(-5);
    EXPECT_EQ(none.capacity(), 0);
    none.insert(1, "a");
    EXPECT_EQ(none.count(), 0);

    RecentValues<std::string> accents(3);
    accents.insert("first", "caf\u00e9");
    accents.insert("second", "cafe\u0301");  // the same key, decomposed
    EXPECT_EQ(accents.count(), 1);
    EXPECT_EQ(accents.value("caf\u00e9"), "second");
}

}  // namespace
}  // namespace qel
