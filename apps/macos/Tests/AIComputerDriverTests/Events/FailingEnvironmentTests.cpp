// Scopes and presses that end by an exception other than the driver's own failures (out of memory,
// thrown from the environment): every press is released, every key scope undone and left, and the
// next scope hands focus back to the person's window.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "Events/EventFactory.h"
#include "Events/KeyMapping.h"
#include "Events/PointerRecipes.h"
#include "Events/WindowKeyScope.h"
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

// A release whose post throws is tried again: once by release() and twice more as the press goes, so
// up to two failed posts in a row still let the press go; nothing escapes the press's end.
TEST(FailingEnvironment, AReleaseWhosePostThrowsIsTriedAgain) {
    const struct {
        int throws;
        bool released;
    } cases[] = {{0, true}, {1, true}, {2, true}, {3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.throws);
        int posts = 0;
        bool released = false;
        {
            driver::HeldPress press([&] {
                if (++posts <= c.throws) throw std::bad_alloc();
                released = true;
                return true;
            });
            press.hold();
            try {
                press.release();
            } catch (const std::bad_alloc&) {
            }
        }
        EXPECT_EQ(released, c.released);
        EXPECT_EQ(posts, std::min(c.throws + 1, 3));
    }
}

const char* padScenario = R"({"processes":[{"pid":10}],"windows":[{"id":1,"owner":10,
  "bounds":{"x":100,"y":50,"width":400,"height":300}}]})";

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

}  // namespace
}  // namespace qel
