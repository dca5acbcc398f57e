// Scopes and presses that end by an exception other than the driver's own failures (out of memory,
// thrown from the environment): every press is released, every key scope undone and left, and the
// next scope hands focus back to the person's window.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Events/EventFactory.h"
#include "Events/KeyMapping.h"
#include "Events/PointerRecipes.h"
#include "Events/WindowKeyScope.h"
#include "Support/AllocationFailPoint.h"
#include "Support/SimFixture.h"

namespace qel {
namespace {

// The simulated desktop's accessibility, except that the `throwAt`-th read of a focused window (counted
// from 1 across all applications) throws std::bad_alloc, as an allocation inside the read would.
class FocusReadsRunOutOfMemory final : public driver::Accessibility {
public:
    FocusReadsRunOutOfMemory(driver::Accessibility& inner, int throwAt) : inner_(inner), throwAt_(throwAt) {}
    bool isProcessTrusted() override { return inner_.isProcessTrusted(); }
    driver::AXElement applicationElement(std::int32_t pid) override { return inner_.applicationElement(pid); }
    void setMessagingTimeout(driver::AXElement element, double seconds) override {
        inner_.setMessagingTimeout(element, seconds);
    }
    driver::AXStatus copyAttribute(driver::AXElement element, std::string_view name, driver::AXValue& out) override {
        if (name == "AXFocusedWindow" && ++focusReads_ == throwAt_) throw std::bad_alloc();
        return inner_.copyAttribute(element, name, out);
    }
    driver::AXStatus copyMultipleAttributes(driver::AXElement element, const std::vector<std::string>& names,
                                            std::vector<driver::AXValue>& out) override {
        return inner_.copyMultipleAttributes(element, names, out);
    }
    driver::AXStatus isAttributeSettable(driver::AXElement element, std::string_view name, bool& settable) override {
        return inner_.isAttributeSettable(element, name, settable);
    }
    driver::AXStatus setAttribute(driver::AXElement element, std::string_view name,
                                  const driver::AXValue& value) override {
        return inner_.setAttribute(element, name, value);
    }
    driver::AXStatus copyActionNames(driver::AXElement element, std::vector<std::string>& out) override {
        return inner_.copyActionNames(element, out);
    }
    driver::AXStatus performAction(driver::AXElement element, std::string_view action) override {
        return inner_.performAction(element, action);
    }
    std::optional<driver::AXValue> makeRangeValue(std::int64_t location, std::int64_t length) override {
        return inner_.makeRangeValue(location, length);
    }

private:
    driver::Accessibility& inner_;
    const int throwAt_;
    std::atomic<int> focusReads_{0};
};

// The simulated desktop's events, except that one post of the given type throws std::bad_alloc: the
// `throwAt`-th of that type, either after the desktop received it (an allocation after the post, as a
// log's) or before.
class PostsRunOutOfMemory final : public driver::EventServices {
public:
    enum class When { afterDelivery, beforeDelivery };
    PostsRunOutOfMemory(driver::EventServices& inner, driver::EventType type, int throwAt, When when)
        : inner_(inner), type_(type), throwAt_(throwAt), when_(when) {}
    std::optional<driver::EventSource> createPrivateSource() override { return inner_.createPrivateSource(); }
    std::optional<driver::SyntheticEvent> createMouseEvent(const std::optional<driver::EventSource>& source,
                                                           driver::EventType type, geometry::Point location) override {
        return inner_.createMouseEvent(source, type, location);
    }
    std::optional<driver::SyntheticEvent> createScrollEvent(const std::optional<driver::EventSource>& source,
                                                            driver::ScrollUnits units, std::int32_t wheelCount,
                                                            std::int32_t wheel1, std::int32_t wheel2,
                                                            std::int32_t wheel3) override {
        return inner_.createScrollEvent(source, units, wheelCount, wheel1, wheel2, wheel3);
    }
    std::optional<driver::SyntheticEvent> createKeyEvent(const std::optional<driver::EventSource>& source,
                                                         std::uint16_t keyCode, bool down) override {
        return inner_.createKeyEvent(source, keyCode, down);
    }
    void postToPid(std::int32_t pid, const driver::SyntheticEvent& event) override {
        const bool fails = event.type == type_ && ++posts_ == throwAt_;
        if (fails && when_ == When::beforeDelivery) throw std::bad_alloc();
        inner_.postToPid(pid, event);
        if (fails) throw std::bad_alloc();
    }
    bool isSecureEventInputEnabled() override { return inner_.isSecureEventInputEnabled(); }

private:
    driver::EventServices& inner_;
    const driver::EventType type_;
    const int throwAt_;
    const When when_;
    int posts_ = 0;
};

std::vector<std::pair<std::int64_t, bool>> focusRecordsOf(const sim::SimDesktop& desktop) {
    std::vector<std::pair<std::int64_t, bool>> out;
    for (const auto& e : desktop.log()) {
        if (e.kind == "record" && e.type == std::optional<std::string>("focus")) out.emplace_back(*e.windowId, *e.focused);
    }
    return out;
}

// The types of the events the desktop received, in order.
std::vector<std::string> postedTypes(const sim::SimDesktop& desktop) {
    std::vector<std::string> out;
    for (const auto& e : desktop.log()) {
        if (e.kind == "event" && e.type) out.push_back(*e.type);
    }
    return out;
}

// Every press in `types` is followed by its release before the next press, and the last is released.
bool everyPressReleased(const std::vector<std::string>& types, const std::string& down, const std::string& up) {
    bool held = false;
    for (const auto& type : types) {
        if (type == down) {
            if (held) return false;
            held = true;
        } else if (type == up) {
            held = false;
        }
    }
    return !held;
}

// Whether every record making window `target` key is followed by one giving it up, before the records
// for other windows that come after.
bool everyTargetUndone(const std::vector<std::pair<std::int64_t, bool>>& records, std::int64_t target) {
    bool key = false;
    for (const auto& [window, focused] : records) {
        if (window == target) {
            key = focused;
        } else if (key) {
            return false;
        }
    }
    return !key;
}

// The person works in notes' window 12 while mail's window 21 gets a key scope. A first scope ends by
// std::bad_alloc from the environment, at each read of a focused window in turn (the person's window
// before the first record, the confirmation that the target is key, the check after the hand-back) or
// inside its body. Whatever it reached, the target is undone, the scope is left, focus went back to
// window 12 once any record went out, and a second scope hands focus back to window 12.
TEST(FailingEnvironment, AKeyScopeEndedByOutOfMemoryIsLeftAndTheNextHandsFocusBack) {
    // 0: the body throws instead of a read.
    for (int focusReadThrows = 0; focusReadThrows <= 4; ++focusReadThrows) {
        SCOPED_TRACE(focusReadThrows);
        test::SimFixture sim(test::twoAppsScenario);
        auto& desktop = sim.desktop;
        FocusReadsRunOutOfMemory ax(desktop, focusReadThrows);
        driver::Platform failing{ax, desktop, desktop, desktop, desktop, desktop, {}};
        const driver::DriverEnv failingEnv{failing, sim.engine->symbols, nullptr};
        auto& overlap = sim.engine->keyScopes;
        bool threw = false;
        try {
            driver::WindowKeyScope::run(failingEnv, overlap, 200, 21, [&] {
                if (focusReadThrows == 0) throw std::bad_alloc();
            });
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        // Past the scope's reads, the last placements let it end as usual.
        if (focusReadThrows <= 2) {
            EXPECT_TRUE(threw);
        }
        EXPECT_EQ(overlap.inProgress(), 0);
        const auto first = focusRecordsOf(desktop);
        EXPECT_TRUE(everyTargetUndone(first, 21));
        if (!first.empty()) {
            EXPECT_EQ(first.back(), std::make_pair(std::int64_t{12}, true));
            EXPECT_EQ(desktop.focusedWindowOf(100), std::optional<std::uint32_t>(12));
        }

        const auto report = driver::WindowKeyScope::run(sim.engine->env, overlap, 200, 21, [] {});
        EXPECT_EQ(report, (DriverKeyScopeReport{true, true, true, true}));
        const auto records = focusRecordsOf(desktop);
        ASSERT_FALSE(records.empty());
        EXPECT_TRUE(everyTargetUndone(records, 21));
        EXPECT_EQ(records.back(), std::make_pair(std::int64_t{12}, true));
        EXPECT_EQ(desktop.focusedWindowOf(100), std::optional<std::uint32_t>(12));
        EXPECT_EQ(overlap.inProgress(), 0);
    }
}

// The desktop's post of window-server records, except that the `throwAt`-th record (counted from 1)
// throws std::bad_alloc, before it went out or after. A post is a plain function, so what it consults is
// one test's at a time.
struct RecordPostsFail {
    static inline QelPostEventRecordFn inner = nullptr;
    static inline int throwAt = 0;
    static inline bool afterDelivery = false;
    static inline int posts = 0;
    static std::int32_t post(const std::uint8_t* psn, const std::uint8_t* record) {
        const bool fails = ++posts == throwAt;
        if (fails && !afterDelivery) throw std::bad_alloc();
        const auto status = inner(psn, record);
        if (fails) throw std::bad_alloc();
        return status;
    }
};

// The person works in notes' window 12 while mail's window 21 gets a key scope; each record it posts
// throws in turn (the focus and make-key records that take focus, the target's undo, the hand-back),
// before it went out or after. A record taking focus whose post threw is undone all the same, and a
// record that restores is posted again: the target is undone, window 12 gets focus back, and the next
// scope reads window 12 as the person's and hands focus back to it.
TEST(FailingEnvironment, EveryRecordThatRestoresIsPostedAgainWhenItsPostThrows) {
    for (const bool after : {false, true}) {
        for (int throwAt = 1; throwAt <= 5; ++throwAt) {
            SCOPED_TRACE(testing::Message() << "record " << throwAt << (after ? " after" : " before") << " delivery");
            test::SimFixture sim(test::twoAppsScenario);
            auto& desktop = sim.desktop;
            auto& symbols = sim.engine->symbols;
            RecordPostsFail::inner = symbols.postEventRecord;
            RecordPostsFail::throwAt = throwAt;
            RecordPostsFail::afterDelivery = after;
            RecordPostsFail::posts = 0;
            symbols.postEventRecord = &RecordPostsFail::post;
            auto& overlap = sim.engine->keyScopes;
            try {
                driver::WindowKeyScope::run(sim.engine->env, overlap, 200, 21, [] {});
            } catch (const std::bad_alloc&) {
            }
            symbols.postEventRecord = RecordPostsFail::inner;
            EXPECT_GE(RecordPostsFail::posts, throwAt);
            EXPECT_EQ(overlap.inProgress(), 0);
            const auto first = focusRecordsOf(desktop);
            EXPECT_TRUE(everyTargetUndone(first, 21));
            // Even a first record that failed before it went out is undone: its post could not say.
            ASSERT_FALSE(first.empty());
            EXPECT_EQ(first.back(), std::make_pair(std::int64_t{12}, true));
            EXPECT_EQ(desktop.focusedWindowOf(100), std::optional<std::uint32_t>(12));

            const auto report = driver::WindowKeyScope::run(sim.engine->env, overlap, 200, 21, [] {});
            EXPECT_EQ(report, (DriverKeyScopeReport{true, true, true, true}));
            const auto records = focusRecordsOf(desktop);
            EXPECT_TRUE(everyTargetUndone(records, 21));
            EXPECT_EQ(records.back(), std::make_pair(std::int64_t{12}, true));
            EXPECT_EQ(desktop.focusedWindowOf(100), std::optional<std::uint32_t>(12));
        }
    }
}

const char* padScenario = R"({"processes":[{"pid":10}],"windows":[{"id":1,"owner":10,
  "bounds":{"x":100,"y":50,"width":400,"height":300}}]})";

// A release whose post throws is tried again: once by release() and more as the press goes. Out of
// memory, as often as it takes, pausing between tries; for another error twice more, so up to two failed
// posts in a row still let the press go. Nothing escapes the press's end.
TEST(FailingEnvironment, AReleaseWhosePostThrowsIsTriedAgain) {
    const struct {
        bool memory;  // the post runs out of memory, or throws another error
        int throws;
        bool released;
        int posts;
    } cases[] = {{false, 0, true, 1}, {false, 1, true, 2}, {false, 2, true, 3}, {false, 3, false, 3},
                 {true, 1, true, 2},  {true, 3, true, 4},  {true, 40, true, 41}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.throws << (c.memory ? " out of memory" : " other errors"));
        test::SimFixture sim(padScenario);
        const auto start = sim.desktop.uptimeNanoseconds();
        int posts = 0;
        bool released = false;
        {
            driver::HeldPress press(sim.desktop, [&] {
                if (++posts <= c.throws) {
                    if (c.memory) throw std::bad_alloc();
                    throw std::runtime_error("refused");
                }
                released = true;
                return true;
            });
            press.hold();
            try {
                press.release();
            } catch (const std::exception&) {
            }
        }
        EXPECT_EQ(released, c.released);
        EXPECT_EQ(posts, c.posts);
        // Out of memory, the press's end pauses between its tries, longer each time up to half a second.
        const double paused = static_cast<double>(sim.desktop.uptimeNanoseconds() - start) / 1e9;
        EXPECT_EQ(paused > 0, c.memory && c.throws > 1);
        EXPECT_LE(paused, 0.5 * c.throws);
    }
}

// Out of memory while posting a key of a text or a chord, at each key-down in turn (once it went out) and
// each key-up in turn (before it went out): the key-up goes out all the same, nothing new starts after
// the error, and the error goes on.
TEST(FailingEnvironment, AKeyDownIsReleasedWhateverEndsTheTyping) {
    using When = PostsRunOutOfMemory::When;
    constexpr int chunks = 4;  // 200 characters in chunks of at most 64
    for (const bool chord : {false, true}) {
        for (const auto& [type, when] : {std::pair{driver::EventType::keyDown, When::afterDelivery},
                                        std::pair{driver::EventType::keyUp, When::beforeDelivery}}) {
            for (int throwAt = 1; throwAt <= (chord ? 1 : chunks); ++throwAt) {
                SCOPED_TRACE(std::string(chord ? "chord, " : "text, ") +
                             (type == driver::EventType::keyDown ? "key-down " : "key-up ") + std::to_string(throwAt));
                test::SimFixture sim(padScenario);
                auto& desktop = sim.desktop;
                PostsRunOutOfMemory events(desktop, type, throwAt, when);
                driver::Platform failing{desktop, events, desktop, desktop, desktop, desktop, {}};
                // The public post, so the failing events are the ones posted through.
                sim.engine->symbols.postToPid = nullptr;
                const driver::DriverEnv env{failing, sim.engine->symbols, nullptr};
                if (chord) {
                    EXPECT_THROW(driver::KeyboardRecipes::postChord(env, sim.engine->factory, 10,
                                                                    driver::KeyMapping::parse("cmd+a")),
                                 std::bad_alloc);
                } else {
                    EXPECT_THROW(driver::KeyboardRecipes::typeText(env, sim.engine->factory, 10,
                                                                   std::string(50 * chunks, 'q')),
                                 std::bad_alloc);
                }
                const auto types = postedTypes(desktop);
                EXPECT_TRUE(everyPressReleased(types, "keyDown", "keyUp"));
                ASSERT_FALSE(types.empty());
                EXPECT_EQ(types.back(), "keyUp");
                EXPECT_EQ(std::count(types.begin(), types.end(), "keyDown"), throwAt);
            }
        }
    }
}

// Out of memory while posting a click's press (once it went out), a drag's press or each of its steps in
// turn: the button is released all the same (the drag's at a point it reached), and the error goes on.
TEST(FailingEnvironment, AMouseButtonIsReleasedWhateverEndsTheGesture) {
    using When = PostsRunOutOfMemory::When;
    struct Case {
        std::string name;
        driver::EventType type;
        int throwAt;
        bool drag;
    };
    std::vector<Case> cases = {
        {"a click's press", driver::EventType::leftMouseDown, 1, false},
        {"a double click's second press", driver::EventType::leftMouseDown, 2, false},
        {"a drag's press", driver::EventType::leftMouseDown, 1, true},
    };
    for (int step = 1; step <= driver::DragRecipes::steps; ++step) {
        cases.push_back({"a drag's step " + std::to_string(step), driver::EventType::leftMouseDragged, step, true});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::SimFixture sim(padScenario);
        auto& desktop = sim.desktop;
        PostsRunOutOfMemory events(desktop, c.type, c.throwAt, When::afterDelivery);
        driver::Platform failing{desktop, events, desktop, desktop, desktop, desktop, {}};
        sim.engine->symbols.postToPid = nullptr;
        const driver::DriverEnv env{failing, sim.engine->symbols, nullptr};
        if (c.drag) {
            EXPECT_THROW(driver::DragRecipes::drag(env, sim.engine->factory, 10, 1, geometry::Rect(100, 50, 400, 300),
                                                   {100, 100}, {200, 300}),
                         std::bad_alloc);
        } else {
            EXPECT_THROW(driver::PointerRecipes::click(env, sim.engine->factory,
                                                       {10, 1, geometry::Rect(100, 50, 400, 300), {150, 100}}, 2),
                         std::bad_alloc);
        }
        const auto types = postedTypes(desktop);
        EXPECT_TRUE(everyPressReleased(types, "leftMouseDown", "leftMouseUp"));
        ASSERT_FALSE(types.empty());
        EXPECT_EQ(types.back(), "leftMouseUp");
        if (c.drag && c.type == driver::EventType::leftMouseDragged && c.throwAt < driver::DragRecipes::steps) {
            // Let go at a point the drag reached (its press or a step), not at its end.
            std::vector<double> stepped;
            std::optional<double> upX;
            for (const auto& e : desktop.log()) {
                if (e.kind != "event" || !e.type || !e.x) continue;
                if (*e.type == "leftMouseDown" || *e.type == "leftMouseDragged") stepped.push_back(*e.x);
                if (*e.type == "leftMouseUp") upX = e.x;
            }
            ASSERT_TRUE(upX);
            EXPECT_NE(std::find(stepped.begin(), stepped.end(), *upX), stepped.end()) << *upX;
            EXPECT_NE(*upX, 200);
        }
    }
}

// The desktop's post of records, except that every post of the target's undo (a focus record for window
// 1 that takes focus away, after the first such record, which takes part in taking focus) throws an error
// that is not a shortage of memory, before it goes out, however often it is tried.
struct UndoPostsFail {
    static inline QelPostEventRecordFn inner = nullptr;
    static inline int defocusRecords = 0;
    static std::int32_t post(const std::uint8_t* psn, const std::uint8_t* record) {
        const auto expected = driver::WindowKeyScope::focusRecord(1, false);
        if (std::equal(expected.begin(), expected.end(), record) && ++defocusRecords > 1) {
            throw std::runtime_error("the window server refused the record");
        }
        return inner(psn, record);
    }
};

// The target application (pid 10) is frontmost while a panel of another (pid 30, window 3) holds key
// focus, so the target's undo is two records: focus away from window 1, then back to it after a pause.
// When every post of the first throws, the second still goes, the scope is left, and focus is handed
// back to window 3; the error goes on.
TEST(FailingEnvironment, AnUndoRecordWhosePostsThrowDoesNotStopTheRest) {
    test::SimFixture sim(R"({"frontPid":10,"keyFocusPid":30,
      "processes":[{"pid":10,"focusedWindow":2},{"pid":30,"focusedWindow":3}],
      "windows":[{"id":1,"owner":10,"bounds":{"x":0,"y":0,"width":40,"height":40}},
                 {"id":2,"owner":10,"bounds":{"x":0,"y":0,"width":40,"height":40}},
                 {"id":3,"owner":30,"bounds":{"x":0,"y":0,"width":40,"height":40}}]})");
    auto& symbols = sim.engine->symbols;
    UndoPostsFail::inner = symbols.postEventRecord;
    UndoPostsFail::defocusRecords = 0;
    symbols.postEventRecord = &UndoPostsFail::post;
    EXPECT_THROW(driver::WindowKeyScope::run(sim.engine->env, sim.engine->keyScopes, 10, 1, [] {}),
                 std::runtime_error);
    symbols.postEventRecord = UndoPostsFail::inner;
    EXPECT_EQ(UndoPostsFail::defocusRecords, 3);  // the bracket's, then the undo's, tried twice
    const std::vector<std::pair<std::int64_t, bool>> expected = {{1, false}, {1, true}, {1, true}, {3, true}};
    EXPECT_EQ(focusRecordsOf(sim.desktop), expected);
    EXPECT_EQ(sim.engine->keyScopes.inProgress(), 0);
    EXPECT_EQ(sim.desktop.focusedWindowOf(30), std::optional<std::uint32_t>(3));
}

// The switch of occlusion notifications, except that restoring window `throwsFor`'s throws.
struct OcclusionRestoreThrows {
    static inline QelEnableOcclusionFn inner = nullptr;
    static inline std::uint32_t throwsFor = 0;
    static std::int32_t enable(std::int32_t cid, std::uint32_t windowId, bool enabled, bool* previous) {
        if (enabled && windowId == throwsFor) throw std::runtime_error("the window server refused");
        return inner(cid, windowId, enabled, previous);
    }
};

// Three windows kept rendering; restoring one of them throws as they are all released: the others are
// restored all the same, and the one whose restore threw stays pinned for the next release of all,
// which restores it once its restore goes.
TEST(FailingEnvironment, AWindowWhoseRestoreThrowsDoesNotStopTheRelease) {
    test::SimFixture sim(R"({"processes":[{"pid":10}],"windows":[
      {"id":1,"owner":10,"bounds":{"x":0,"y":0,"width":10,"height":10},"occlusionNotifications":true},
      {"id":2,"owner":10,"bounds":{"x":20,"y":0,"width":10,"height":10},"occlusionNotifications":true},
      {"id":3,"owner":10,"bounds":{"x":40,"y":0,"width":10,"height":10},"occlusionNotifications":true}]})");
    auto& keepAlive = *sim.engine->keepAlive;
    for (std::uint32_t window : {1u, 2u, 3u}) {
        ASSERT_EQ(keepAlive.keepVisible(window, geometry::Rect(20.0 * (window - 1), 0, 10, 10)),
                  DriverKeepAliveOutcome::pinned);
    }
    for (const std::uint32_t throwing : {1u, 2u, 3u}) {
        SCOPED_TRACE(throwing);
        auto& symbols = sim.engine->symbols;
        OcclusionRestoreThrows::inner = symbols.enableOcclusion;
        OcclusionRestoreThrows::throwsFor = throwing;
        symbols.enableOcclusion = &OcclusionRestoreThrows::enable;
        keepAlive.releaseAll();
        symbols.enableOcclusion = OcclusionRestoreThrows::inner;
        for (std::uint32_t window : {1u, 2u, 3u}) {
            EXPECT_EQ(keepAlive.isPinned(window), window == throwing) << window;
            EXPECT_EQ(sim.desktop.occlusionSetting(window), std::optional<bool>(window != throwing)) << window;
        }
        keepAlive.releaseAll();
        for (std::uint32_t window : {1u, 2u, 3u}) {
            EXPECT_FALSE(keepAlive.isPinned(window)) << window;
            EXPECT_EQ(sim.desktop.occlusionSetting(window), std::optional<bool>(true)) << window;
            ASSERT_EQ(keepAlive.keepVisible(window, geometry::Rect(20.0 * (window - 1), 0, 10, 10)),
                      DriverKeepAliveOutcome::pinned);
        }
    }
}

// One application's window (pid 10, window 1) to drag in.
const char* dragScenario = R"({"processes":[{"pid":10}],"windows":[{"id":1,"owner":10,
  "bounds":{"x":0,"y":0,"width":400,"height":300},"tree":{"role":"AXWindow","children":[{"role":"AXButton"}]}}]})";

// The desktop's private posts of events and records, each needing memory before it delivers (as a
// message to the window server does), so that a run of failed allocations can fall on any post. A post
// is a plain function, so the posts it wraps are one test's at a time.
struct PostsNeedMemory {
    static inline QelPostToPidFn events = nullptr;
    static inline QelPostEventRecordFn records = nullptr;
    static void postEvent(std::int32_t pid, void* event) {
        const auto message = std::make_unique<driver::SyntheticEvent>(*static_cast<driver::SyntheticEvent*>(event));
        events(pid, message.get());
    }
    static std::int32_t postRecord(const std::uint8_t* psn, const std::uint8_t* record) {
        const std::vector<std::uint8_t> message(record, record + driver::WindowKeyScope::recordSize);
        return records(psn, message.data());
    }
    static void install(driver::PrivateSymbols& symbols) {
        events = symbols.postToPid;
        records = symbols.postEventRecord;
        symbols.postToPid = &postEvent;
        symbols.postEventRecord = &postRecord;
    }
};

// A drag, and a key chord and a double click in a key scope (the person works in notes' window 12; mail's
// window 21 is the target), while memory runs out for a while: a run of failed allocations (6, 8, 16 and 64 in a row) on
// the perform's thread, starting at each of its allocations in turn. However the perform ends, once
// memory is back no button or key is left down, and the key scope is left with window 12 key again.
TEST(FailingEnvironment, NothingIsLeftDownOnceMemoryIsBack) {
    const struct {
        const char* name;
        const char* scenario;
        DriverTarget target;
        DriverPrimitive primitive;
        DriverRoute route;
        const char* down;
        const char* up;
    } gestures[] = {
        {"drag", dragScenario, {10, 1}, DriverPrimitive::drag({20, 20}, {220, 120}), DriverRoute::drag,
         "leftMouseDown", "leftMouseUp"},
        {"chord", test::twoAppsScenario, {200, 21}, DriverPrimitive::keys("cmd+shift+a"), DriverRoute::keys,
         "keyDown", "keyUp"},
        {"double click", test::twoAppsScenario, {200, 21}, DriverPrimitive::pointer({600, 200}, 2),
         DriverRoute::pointer, "leftMouseDown", "leftMouseUp"},
    };
    for (const auto& gesture : gestures) {
        DriverPerformRequest request;
        request.target = gesture.target;
        request.primitive = gesture.primitive;
        request.routeAllow = {gesture.route};
        request.deadlineMilliseconds = 5000;
        {
            // Once as usual first: what the process makes once for good (tables, pools) is made.
            test::SimFixture sim(gesture.scenario);
            const auto outcome = driver::PerformHandler::perform({request, *sim.engine});
            ASSERT_TRUE(test::receiptOf(outcome)) << gesture.name;
        }
        for (const std::size_t run : {6, 8, 16, 64}) {
            // One desktop for every placement: each perform leaves it as it found it (checked below), and
            // its log is cleared before the next.
            test::SimFixture sim(gesture.scenario);
            PostsNeedMemory::install(sim.engine->symbols);
            bool memoryRanOut = true;
            for (std::size_t first = 1; memoryRanOut; ++first) {
                SCOPED_TRACE(testing::Message() << gesture.name << ": " << run << " allocations fail from the "
                                                << first << "th on");
                sim.desktop.clearLog();
                test::allocation::failOn(std::this_thread::get_id(), first, run);
                try {
                    driver::PerformHandler::perform({request, *sim.engine});
                } catch (const std::bad_alloc&) {
                    // Answered out of memory by the request's router.
                }
                test::allocation::disarm();
                memoryRanOut = test::allocation::failed();

                const auto types = postedTypes(sim.desktop);
                EXPECT_TRUE(everyPressReleased(types, gesture.down, gesture.up));
                if (!memoryRanOut) {
                    // Past the perform's last allocation: it went as usual.
                    EXPECT_EQ(std::count(types.begin(), types.end(), gesture.down),
                              gesture.route == DriverRoute::pointer ? 2 : 1);
                }
                if (gesture.route != DriverRoute::drag) {
                    EXPECT_EQ(sim.engine->keyScopes.inProgress(), 0);
                    const auto records = focusRecordsOf(sim.desktop);
                    EXPECT_TRUE(everyTargetUndone(records, 21));
                    if (!records.empty()) {
                        EXPECT_EQ(records.back(), std::make_pair(std::int64_t{12}, true));
                    }
                    EXPECT_EQ(sim.desktop.focusedWindowOf(100), std::optional<std::uint32_t>(12));
                }
                if (HasFailure()) return;
            }
        }
    }
}

}  // namespace
}  // namespace qel
