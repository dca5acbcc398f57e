/*
 * Drives a feed that connects to a service, asks for the pending notices, posts the new ones and
 * then acknowledges the listed ids. The tests supply the callbacks for connecting, posting and
 * reporting, and check what those recorded. All but the last run on a manual executor, where
 * queued work moves when runAll is called, so a pass can be stopped between steps and looked at.
 * An id stays in unacknowledged() from its posting until an acknowledgement succeeds or a later
 * list leaves it out, and while it is there it is not posted again.
 */
#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <thread>

#include "Notifications/NoticeFeed.h"
#include "Notifications/TaskNotice.h"

namespace qel {
namespace {

struct Note {
    std::string id;
};
using Feed = NoticeFeed<Note>;
using Kind = NoticeFeedFailure::Kind;

// The comma is added once there is text before it, so {"a","b"} gives "a,b" and an empty list
// gives "".
std::string joined(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) out += (out.empty() ? "" : ",") + id;
    return out;
}

// The service's answers are held until the test gives them, so a test can act while a pass waits.
struct World {
    concurrency::ManualExecutor main;
    bool reachable = true;
    int connects = 0;
    std::deque<std::function<void(Feed::Pending)>> pendingCalls;
    std::deque<std::pair<std::vector<std::string>, std::function<void(std::optional<std::string>)>>> ackCalls;
    std::vector<std::string> posted;
    std::vector<std::string> acknowledged;  // each acknowledgement asked for, ids joined
    std::vector<NoticeFeedFailure> reports;
    // Declared last so that it is released first on destruction, while the executor and the
    // records its callbacks write to still exist.
    std::shared_ptr<Feed> feed;

    // The callbacks capture this, so a World has to stay where it was built; a copy or move would
    // leave the feed writing to the old object.
    World() {
        feed = Feed::make(
            main,
            [this](auto done) {
                ++connects;
                // An empty optional tells the feed that there is no service; the attempt has
                // already been counted in connects.
                if (!reachable) return done(std::nullopt);
                done(Feed::Service{[this](auto answer) { pendingCalls.push_back(std::move(answer)); },
                                   [this](std::vector<std::string> ids, auto answer) {
                                       acknowledged.push_back(joined(ids));
                                       ackCalls.emplace_back(std::move(ids), std::move(answer));
                                   }});
            },
            [this](const Note& n, std::function<void()> posted_) {
                posted.push_back(n.id);
                // Completing the post at once lets the pass go straight on to the next notice or
                // the acknowledgement.
                posted_();
            },
            [this](const NoticeFeedFailure& f) { reports.push_back(f); });
    }

    void answerPending(std::vector<std::string> ids) {
        // A failed ASSERT returns from this helper alone; the calling test carries on.
        ASSERT_FALSE(pendingCalls.empty());
        std::vector<Note> notes;
        for (auto& id : ids) notes.push_back({std::move(id)});
        // Taken off the queue before it is called, because the answer or runAll may lead to a new
        // request, and the front has to be the oldest one still unanswered.
        auto answer = std::move(pendingCalls.front());
        pendingCalls.pop_front();
        answer(std::move(notes));
        main.runAll();
    }
    void failPending(std::string error) {
        ASSERT_FALSE(pendingCalls.empty());
        auto answer = std::move(pendingCalls.front());
        pendingCalls.pop_front();
        // A string in place of a list marks the read as failed and carries the message.
        answer(std::move(error));
        main.runAll();
    }
    // Without an argument the acknowledgement succeeds; a text makes it fail with that message.
    void answerAck(std::optional<std::string> error = std::nullopt) {
        ASSERT_FALSE(ackCalls.empty());
        auto answer = std::move(ackCalls.front().second);
        ackCalls.pop_front();
        answer(std::move(error));
        main.runAll();
    }
    concurrency::TaskHandle pull() {
        auto task = feed->pull();
        // Takes the pass up to its held list request, or to its end when the service is
        // unreachable.
        main.runAll();
        return task;
    }
};

TEST(NoticeFeed, PostsOnceAcknowledgesAndForgets) {
    World w;
    auto task = w.pull();
    w.answerPending({"a", "b", "c"});
    EXPECT_EQ(joined(w.posted), "a,b,c");
    EXPECT_EQ(joined(w.acknowledged), "a,b,c");
    w.answerAck();
    // Success forgets the ids, which is why the same id counts as new when it is listed again
    // below.
    EXPECT_TRUE(w.feed->unacknowledged().empty());
    EXPECT_TRUE(task->isFinished());
    EXPECT_TRUE(w.reports.empty());

    // Listed again after a successful acknowledgement: posted again.
    w.pull();
    w.answerPending({"a"});
    EXPECT_EQ(joined(w.posted), "a,b,c,a");
}

TEST(NoticeFeed, FailedAcknowledgementKeepsThePostedIdsAndIsReportedOnce) {
    World w;
    w.pull();
    w.answerPending({"a", "b", "c"});
    w.answerAck("offline");
    ASSERT_EQ(w.reports.size(), 1u);
    EXPECT_EQ(w.reports[0], (NoticeFeedFailure{Kind::acknowledge, "offline"}));
    EXPECT_EQ(w.feed->unacknowledged(), (std::set<std::string>{"a", "b", "c"}));

    // The retry needs no special call: the next pass finds the ids still remembered, posts none of
    // them, and acknowledges the whole list again.
    auto task = w.pull();
    w.answerPending({"a", "b", "c"});
    EXPECT_EQ(joined(w.posted), "a,b,c");  // nothing new
    EXPECT_EQ(w.acknowledged.back(), "a,b,c");
    w.answerAck();
    EXPECT_TRUE(w.feed->unacknowledged().empty());
    EXPECT_EQ(w.reports.size(), 1u);
    EXPECT_TRUE(task->isFinished());
}

TEST(NoticeFeed, ListsShapeWhatIsPostedAndAcknowledged) {
    struct Case {
        const char* name;
        std::vector<std::string> remembered;  // posted by an earlier pass whose acknowledgement failed
        std::vector<std::string> pending;
        std::string posted;
        std::vector<std::string> acknowledged;
        std::set<std::string> unacknowledgedBeforeAnswer;
    } cases[] = {
        {"ids no longer listed are forgotten", {"a", "b", "c"}, {"a", "b"}, "", {"a,b"}, {"a", "b"}},
        {"an empty list acknowledges nothing and forgets all", {"a"}, {}, "", {}, {}},
        {"an id twice is posted once and acknowledged twice", {}, {"a", "a"}, "a", {"a,a"}, {"a"}},
        {"only new notices are posted, every listed id is acknowledged", {"b"}, {"a", "b", "c"}, "a,c", {"a,b,c"},
         {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        World w;
        // A first pass with a failed acknowledgement is how the feed is brought to remember these
        // ids.
        if (!c.remembered.empty()) {
            w.pull();
            w.answerPending(c.remembered);
            w.answerAck("failed");
        }
        // Drops what the setup pass recorded, so the comparisons see the second pass alone.
        w.posted.clear();
        w.acknowledged.clear();
        auto task = w.pull();
        w.answerPending(c.pending);
        EXPECT_EQ(joined(w.posted), c.posted) << c.name;
        EXPECT_EQ(w.acknowledged, c.acknowledged) << c.name;
        // Checked while the acknowledgement is still unanswered, since a success would empty the
        // set.
        EXPECT_EQ(w.feed->unacknowledged(), c.unacknowledgedBeforeAnswer) << c.name;
        // An empty list leads to no acknowledgement call, and answerAck would fail on an empty
        // queue.
        if (!w.ackCalls.empty()) w.answerAck();
        EXPECT_TRUE(task->isFinished()) << c.name;
    }
}

TEST(NoticeFeed, UnreachableAndUnreadableServices) {
    World w;
    w.reachable = false;
    auto task = w.pull();
    EXPECT_TRUE(task->isFinished());
    // An unreachable service ends the pass quietly, unlike a list that cannot be read, which is
    // reported below.
    EXPECT_TRUE(w.reports.empty());

    w.reachable = true;
    w.pull();
    w.answerPending({"a"});
    w.answerAck("later");
    // Removes the report of the failed acknowledgement, so the count below covers the read failure
    // alone.
    w.reports.clear();
    task = w.pull();
    w.failPending("broken list");
    ASSERT_EQ(w.reports.size(), 1u);
    EXPECT_EQ(w.reports[0], (NoticeFeedFailure{Kind::read, "broken list"}));
    EXPECT_EQ(w.feed->unacknowledged(), (std::set<std::string>{"a"}));  // a failed read changes nothing
    EXPECT_TRUE(w.acknowledged.size() == 1);
    EXPECT_TRUE(task->isFinished());
}

TEST(NoticeFeed, PullsCoalesce) {
    World w;
    // Two pulls before the task begins: one task, one pass.
    auto first = w.feed->pull();
    // The same handle comes back, so both callers wait for the same task.
    EXPECT_EQ(w.feed->pull(), first);
    w.main.runAll();
    EXPECT_EQ(w.pendingCalls.size(), 1u);
    w.answerPending({});
    EXPECT_TRUE(first->isFinished());
    EXPECT_EQ(w.connects, 1);

    // Five pulls while a pass waits for the list: exactly one more pass.
    auto second = w.pull();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(w.feed->pull(), second);
    w.main.runAll();
    w.answerPending({"a"});
    w.answerAck();
    // The first of the two passes is over, but the pulls made meanwhile keep the task open until a
    // pass that began after them is done.
    EXPECT_FALSE(second->isFinished());
    EXPECT_EQ(w.pendingCalls.size(), 1u);
    w.answerPending({"a"});
    w.answerAck();
    EXPECT_TRUE(second->isFinished());
    // One connection for the first task and two for the second: each pass connects anew.
    EXPECT_EQ(w.connects, 3);
    // The id was acknowledged between the two passes, so the second one posts it again.
    EXPECT_EQ(joined(w.posted), "a,a");
}

TEST(NoticeFeed, PostsAreAwaitedOneAfterAnother) {
    concurrency::ManualExecutor main;
    std::deque<std::function<void()>> postsInFlight;
    std::vector<std::string> posted;
    std::vector<std::string> acknowledged;
    auto feed = NoticeFeed<TaskNotice>::make(
        main,
        [&](auto done) {
            done(NoticeFeed<TaskNotice>::Service{
                [](auto answer) {
                    TaskNotice a, b;
                    a.id = "a";
                    b.id = "b";
                    answer(std::vector<TaskNotice>{a, b});
                },
                [&](std::vector<std::string> ids, auto answer) {
                    acknowledged.push_back(joined(ids));
                    answer(std::nullopt);
                }});
        },
        [&](const TaskNotice& n, std::function<void()> done) {
            posted.push_back(n.id);
            // Holding the completion shows whether the feed waits for it before it posts "b".
            postsInFlight.push_back(std::move(done));
        },
        [](const NoticeFeedFailure&) {});
    auto task = feed->pull();
    main.runAll();
    EXPECT_EQ(joined(posted), "a");
    postsInFlight.front()();
    postsInFlight.pop_front();
    main.runAll();
    EXPECT_EQ(joined(posted), "a,b");
    // Both notices are out, but the second post has not completed, so nothing may be acknowledged
    // yet.
    EXPECT_TRUE(acknowledged.empty());
    postsInFlight.front()();
    main.runAll();
    EXPECT_EQ(joined(acknowledged), "a,b");
    EXPECT_TRUE(task->isFinished());
}

TEST(NoticeFeed, RunsOnTheSerialExecutor) {
    std::vector<std::string> posted;
    std::vector<std::string> acknowledged;
    concurrency::SerialExecutor main("qel.notices");
    auto feed = Feed::make(
        main,
        [&acknowledged](auto done) {
            // The service answers from threads of its own.
            done(Feed::Service{[](auto answer) {
                                   // The thread is detached and may outlive this call, so it takes
                                   // its own copy of answer.
                                   std::thread([answer] { answer(std::vector<Note>{{"a"}, {"b"}}); }).detach();
                               },
                               [&acknowledged](std::vector<std::string> ids, auto answer) {
                                   acknowledged.push_back(joined(ids));
                                   std::thread([answer] { answer(std::nullopt); }).detach();
                               }});
        },
        [&posted](const Note& n, std::function<void()> done) {
            posted.push_back(n.id);
            done();
        },
        [](const NoticeFeedFailure&) {});
    std::promise<concurrency::TaskHandle> started;
    // The pull is made on the executor, as the feed is used there, and the promise brings the
    // handle back to the test thread.
    main.post([&] { started.set_value(feed->pull()); });
    auto task = started.get_future().get();
    task->wait();
    std::promise<void> read;
    // The checks are queued on the same executor, so the plain vectors and the feed's set are not
    // read from the test thread.
    main.post([&] {
        EXPECT_EQ(joined(posted), "a,b");
        EXPECT_EQ(joined(acknowledged), "a,b");
        EXPECT_TRUE(feed->unacknowledged().empty());
        read.set_value();
    });
    // The queued checks refer to locals of this test, so it must not return before they have run.
    read.get_future().wait();
}

}  // namespace
}  // namespace qel
