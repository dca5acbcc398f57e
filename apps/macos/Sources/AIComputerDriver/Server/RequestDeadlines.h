#pragma once
// The deadlines of requests that run on target lanes, kept by a thread of their own beside the reading
// of the input (started with start(), not from the threads the lanes may start): decoding a large frame
// or a full output never holds an expiry back. A request finishes first (and answers for itself) or
// expires first (and is answered by its expiry); never both. When the keeping thread cannot start, the
// caller keeps them: it waits no longer than untilNext() and then calls expireDue().
//
// The requests of one lane (a target process) run one after another, so a request's deadline does not
// run while it waits behind its own lane's earlier requests: only the first open request of a lane has
// one. It runs from when the request was read, or from when the request ahead of it ended after it ran
// (the application answered that one), and counts the time it then waits for a thread as well as the
// time it runs. A request ahead that ended without running waited for a thread, and so did the one
// behind it: that one's deadline runs from when it was read.
//
// A request not yet started is not held up by its application while the client keeps the room for
// answers taken (AnswerQueue): work then waits for the client, and so does a request waiting for a thread
// that such work holds. The deadline of a request not yet started stops while the client keeps the room
// (`clientHeld` counts that time) and runs on from where it stood once there is room: a client's pause
// never cuts a request, and never starts a deadline again from the beginning.
//
// The time the client keeps the room counts against no request, however the request waits (behind its
// lane, for a thread, for room), starts or is filed: its deadline takes the holding into account as it
// falls due, and as the request starts; a deadline that begins after the request was read counts the
// holding from then.
//
// A request's guard is also the gate its input passes: once it expired, or the input ended, no new input
// passes, and what passes moves the deadline on (the deadline counts the reads between inputs, not the
// input itself).
//
// Every entry a request's deadline needs among the others is made with it (arm()), so nothing afterwards
// needs memory: whichever allocation fails, a request armed keeps its deadline and the ones behind it on
// its lane get theirs, and one that could not be armed is not among them at all. What the deadlines call
// may need memory of its own: a request's slow step that throws is tried again `slowRetryStep` later
// while the request runs, and the keeping thread goes on whatever it meets, until stop().

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "SkyLight/DispatchGate.h"
#include "platform/concurrency/Thread.h"

namespace qel::driver {

class RequestDeadlines {
public:
    using Clock = std::chrono::steady_clock;
    class Guard;

private:
    struct Due {
        std::shared_ptr<Guard> guard;
        bool expires = false;  // the deadline; otherwise the slow point
    };
    using Armed = std::multimap<Clock::time_point, Due>;

public:
    // A deadline that stood still for the client is looked at again no sooner than this: its expiry is
    // this late at most.
    static constexpr std::chrono::milliseconds heldLookStep{50};
    // A slow step that failed (its `slow` threw) is tried again this much later, until it goes or the
    // request ends.
    static constexpr std::chrono::milliseconds slowRetryStep{50};

    // What an expiry knows of its request.
    struct Expired {
        bool started = false;     // it ran on a thread; otherwise it still waited for one
        bool dispatched = false;  // input passed its gate
        bool ended = false;       // answered because the conversation ended, not at its deadline
    };

    class Guard final : public DispatchGate {
    public:
        // True when the request answers for itself (it may not have started: a refusal of a queued
        // request); false when its expiry already answered it.
        bool finish();
        // Still waiting to start (neither started, answered nor being answered).
        bool queued() const { return state == State::queued; }
        bool pass(std::chrono::milliseconds wait) override;
        bool dispatched() const override;
        bool inputEnded() const override;
        bool restoreOverdue() const override;
        void restoreLost() override;

    private:
        friend class RequestDeadlines;
        // expiring: the expiry runs (outside the lock); a request finishing meanwhile waits for it, so
        // it cannot move on while its lane is being abandoned.
        enum class State { queued, running, finished, expiring, expired };
        RequestDeadlines* owner = nullptr;
        std::int64_t lane = 0;
        Clock::time_point readAt;
        std::chrono::milliseconds span{0};  // its deadline, and what each input gives it again
        mutable std::mutex lock;
        std::condition_variable expired;
        std::atomic<State> state{State::queued};  // changed under `lock`
        Clock::time_point filedAt;                        // guarded by `lock`; when its deadline began
        Clock::time_point deadline = Clock::time_point::max();  // guarded by `lock`; moves later once filed
        // guarded by `lock`: clientHeld() when its deadline last took the client's holding into account
        Clock::duration heldAt{0};
        bool passed = false;                       // guarded by `lock`
        Expired what;                              // set as it starts expiring, under `lock`
        // Its entries among the deadlines while they are not filed (guarded by the owner's lock_); each
        // is filed at most once at a time.
        Armed::node_type deadlineEntry;
        Armed::node_type slowEntry;
        std::function<void()> slow;
        std::function<void(Expired)> expiry;
    };

    // `wake`: called (outside every lock) when a deadline sooner than all others is filed while no
    // keeping thread runs, so a caller keeping them waits less.
    // `clientHeld`: how long, in all up to now, the client kept work from starting (AnswerQueue::
    // clientHeld; called under a request's lock, it must not call back in here). Empty: never.
    // `now`: the clock (empty: Clock::now). A test's clock is moved by the test, which then calls
    // expireDue() itself: the keeping thread waits on the steady clock.
    using ClientHeld = std::function<Clock::duration()>;
    using Now = std::function<Clock::time_point()>;
    explicit RequestDeadlines(std::function<void()> wake = {}, ClientHeld clientHeld = {}, Now now = {})
        : wake_(std::move(wake)), clientHeld_(std::move(clientHeld)), now_(std::move(now)) {}
    ~RequestDeadlines();
    RequestDeadlines(const RequestDeadlines&) = delete;
    RequestDeadlines& operator=(const RequestDeadlines&) = delete;

    // Starts the keeping thread (through `startThread`, or ThreadHandle::spawn when it is empty); false
    // when it cannot start, and then the caller keeps the deadlines.
    bool start(const concurrency::ThreadStarter& startThread = {});
    bool keeping() const;
    // Stops and joins it; nothing expires afterwards.
    void stop();

    // Watches a request of `lane` read at `readAt`: once its deadline runs, `expiry` runs on the keeping
    // thread if `deadline` passes before it finishes. Each input that passes the guard gives the request
    // at least `deadline` again (plus the wait it names) from then. Throws std::bad_alloc, and then
    // watches nothing: the only step of a request's deadlines that needs memory.
    std::shared_ptr<Guard> arm(std::int64_t lane, Clock::time_point readAt, std::chrono::milliseconds deadline,
                               std::function<void()> slow, std::function<void(Expired)> expiry);
    // On the lane's thread as the request starts: false when its expiry answered it already (it must not
    // run). `slow` runs on the keeping thread if it still runs `slowAfter` after its deadline began and
    // at least `slowAfterStart` after it started.
    bool start(const std::shared_ptr<Guard>& guard, std::chrono::milliseconds slowAfter,
               std::chrono::milliseconds slowAfterStart);

    // Runs what is due: `slow` of requests past their slow point, the expiry of those past their deadline.
    void expireDue();
    // How long until something is due; nothing when nothing is filed.
    std::optional<Clock::duration> untilNext();

    // The conversation's input ended: every gate is shut to new input from now on, while what restores
    // the person's state still goes out, tried again while memory runs out for `restoreFor` from now (the
    // end's own deadline; none when it is left out).
    void closeInput(Clock::duration restoreFor = Clock::duration::max());
    // How many restoring inputs gave up at the end's deadline, memory never back (restoreLost()).
    std::size_t restoresLost() const { return restoresLost_.load(); }
    // Answers now, by their expiries (`ended`), the open requests still waiting for a thread
    // (`queuedOnly`) or all of them. Needs no memory, so an end that has none still answers them.
    void expireOpen(bool queuedOnly);

private:
    // Files the guard's deadline (`expires`) or slow point at `at`, in the entry made with it.
    void enter(Clock::time_point at, const std::shared_ptr<Guard>& guard, bool expires) noexcept;
    // Its deadline runs from now on, ending at `deadline`; the client's holding counts from now
    // (`fromNow`) or from its reading.
    void file(const std::shared_ptr<Guard>& guard, Clock::time_point deadline, bool fromNow) noexcept;
    // `guard` was answered (`ran`: after it ran): the next request of its lane gets its deadline.
    void leaveLane(const Guard& guard, bool ran);
    // At its deadline entry: true when `guard` expires now (it is then expiring); false when it is
    // answered already or was filed again at the later deadline its input gave it. `ending`: whatever
    // its deadline (the conversation ended).
    bool dueNow(const std::shared_ptr<Guard>& guard, bool ending = false);
    // Runs the expiry of a guard dueNow() set expiring.
    void expire(const std::shared_ptr<Guard>& guard);
    Clock::duration clientHeld() const { return clientHeld_ ? clientHeld_() : Clock::duration::zero(); }
    Clock::time_point now() const { return now_ ? now_() : Clock::now(); }
    void keep();

    const std::function<void()> wake_;
    const ClientHeld clientHeld_;
    const Now now_;
    std::atomic<bool> inputClosed_{false};
    std::atomic<Clock::time_point> restoreBy_{Clock::time_point::max()};  // set before inputClosed_
    std::atomic<std::size_t> restoresLost_{0};
    mutable std::mutex lock_;
    std::condition_variable changed_;
    Armed armed_;                                  // guarded by lock_
    bool stopping_ = false;                        // guarded by lock_
    bool keeping_ = false;                         // guarded by lock_: the keeping thread runs
    std::mutex lanesLock_;
    std::map<std::int64_t, std::deque<std::shared_ptr<Guard>>> lanes_;  // guarded by lanesLock_: open requests
    concurrency::ThreadHandle keeper_;
};

}  // namespace qel::driver
