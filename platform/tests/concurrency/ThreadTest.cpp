/*
 * Checks how thread names are cut, how a thread handle reports the way its body ended, and how a
 * channel delivers values and notices that one side is gone. Where a thread body writes to the
 * test's locals, the test reads them only after join, which makes those writes visible.
 */
#include "platform/concurrency/Channel.h"
#include "platform/concurrency/Thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace qel::concurrency {
namespace {

TEST(ThreadNameTest, NamesAreCutToFifteenBytesAtACharacterBoundary) {
    EXPECT_EQ(linuxThreadName("kestrin-flush"), "kestrin-flush");
    // 17 bytes, cut to the first 15: Linux keeps 16 bytes for a thread name, the terminating NUL
    // included.
    EXPECT_EQ(linuxThreadName("kestrin-compactor"), "kestrin-compact");
    EXPECT_EQ(linuxThreadName("kestrin-recovery"), "kestrin-recover");
    // 14 ASCII bytes and a two-byte character: the character does not fit whole.
    EXPECT_EQ(linuxThreadName("abcdefghijklmn\xC3\xA9z"), "abcdefghijklmn");
}

TEST(ThreadHandleTest, RunsTheBodyUnderItsNameAndReportsTheEnd) {
    std::string seen;
    int nice = 0;
    auto handle = ThreadHandle::spawn("kestrin-compactor", [&] {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        seen = name;
        setCurrentThreadQos(QosClass::Background);
        // Linux keeps a nice value per thread, so the kernel's thread id is passed to ask about
        // this thread alone.
        nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    });
    ASSERT_TRUE(handle);
    EXPECT_TRUE(handle->join());
    EXPECT_TRUE(handle->isFinished());
    EXPECT_EQ(seen, "kestrin-compact");
    // Not an exact match: a thread inherits its creator's nice value, which may already be higher,
    // and lowering it takes privilege.
    EXPECT_GE(nice, niceValue(QosClass::Background));
}

TEST(ThreadHandleTest, AnExceptionEndsTheThreadAbnormally) {
    auto handle = ThreadHandle::spawn("failing", [] { throw std::runtime_error("boom"); });
    ASSERT_TRUE(handle);
    EXPECT_FALSE(handle->join());
    EXPECT_TRUE(handle->isFinished());
}

TEST(ChannelTest, DeliversInOrderWaitsAndReportsDisconnection) {
    auto [sender, receiver] = Channel<int>::make();
    int value = 0;
    EXPECT_EQ(receiver.tryReceive(value), ReceiveStatus::Empty);
    EXPECT_EQ(receiver.receiveFor(value, std::chrono::milliseconds(1)), ReceiveStatus::TimedOut);
    sender.send(1);
    sender.send(2);
    EXPECT_EQ(receiver.tryReceive(value), ReceiveStatus::Received);
    EXPECT_EQ(value, 1);

    // The producer is joined before the next receive, so 3 is surely queued behind 2, and its copy
    // of the sender is gone by then.
    std::thread producer([copy = sender]() mutable { copy.send(3); });
    producer.join();
    EXPECT_EQ(receiver.receiveFor(value, std::chrono::seconds(5)), ReceiveStatus::Received);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(receiver.receive(value), ReceiveStatus::Received);
    EXPECT_EQ(value, 3);

    // Overwriting the last sender disconnects the channel, so the next receive must report that
    // and not a timeout.
    sender = Channel<int>::Sender();
    EXPECT_EQ(receiver.receiveFor(value, std::chrono::seconds(5)), ReceiveStatus::Disconnected);
    EXPECT_EQ(receiver.tryReceive(value), ReceiveStatus::Disconnected);
}

TEST(ChannelTest, SendingToADroppedReceiverFails) {
    auto pair = Channel<int>::make();
    auto sender = pair.first;
    { auto gone = std::move(pair.second); }
    EXPECT_FALSE(sender.send(1));
}

}  // namespace
}  // namespace qel::concurrency
