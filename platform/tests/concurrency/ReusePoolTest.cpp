#include "platform/concurrency/ReusePool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace qel::concurrency {
namespace {

// An object that counts how many hold it at once and how many were made.
struct Lent {
    explicit Lent(std::atomic<int>& made) { ++made; }
    std::atomic<int> holders{0};
    int uses = 0;
};

// Taken objects come back for the next taker; no more than `Kept` are kept, the rest are destroyed as
// they are given back; a maker that answers null lends nothing, and what it throws goes on.
TEST(ReusePool, KeepsWhatIsGivenBackUpToItsBound) {
    std::atomic<int> made{0};
    ReusePool<Lent, 2> pool;
    const auto make = [&] { return std::make_unique<Lent>(made); };
    Lent* first = nullptr;
    {
        auto lease = pool.take(make);
        first = lease.get();
    }
    EXPECT_EQ(pool.take(make).get(), first);
    EXPECT_EQ(made, 1);
    {
        auto a = pool.take(make);
        auto b = pool.take(make);
        auto c = pool.take(make);
        EXPECT_EQ(made, 3);
    }
    // Two kept, the third destroyed.
    auto a = pool.take(make);
    auto b = pool.take(make);
    auto c = pool.take(make);
    EXPECT_EQ(made, 4);

    ReusePool<Lent, 2> empty;
    EXPECT_EQ(empty.take([] { return std::unique_ptr<Lent>(); }).get(), nullptr);
    EXPECT_THROW(empty.take([]() -> std::unique_ptr<Lent> { throw std::bad_alloc(); }), std::bad_alloc);
}

// Threads taking and giving back at once: each object has one holder at a time, and no more are made
// than threads hold at once.
TEST(ReusePool, LendsEachObjectToOneHolderAtATime) {
    constexpr int threads = 8;
    constexpr int rounds = 2000;
    std::atomic<int> made{0};
    std::atomic<int> shared{0};
    ReusePool<Lent, threads> pool;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                auto lease = pool.take([&] { return std::make_unique<Lent>(made); });
                if (++lease->holders != 1) ++shared;
                ++lease->uses;
                --lease->holders;
            }
        });
    }
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(shared, 0);
    EXPECT_LE(made, threads);
    int uses = 0;
    std::vector<ReusePool<Lent, threads>::Lease> kept;
    for (int i = 0; i < made; ++i) kept.push_back(pool.take([&] { return std::make_unique<Lent>(made); }));
    for (const auto& lease : kept) uses += lease->uses;
    EXPECT_EQ(uses, threads * rounds);
}

}  // namespace
}  // namespace qel::concurrency
