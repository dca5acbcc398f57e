/*
 * Checks what happens once something is dropped on the mini panel or a press goes missing. An
 * offer of flags plus the text that was read is turned into one route or none, and text that
 * becomes a file gets a name from a time and a zone. The press watch counts frames in which a
 * press is still believed although the button is up, so its steps must be fed in time order. The
 * promise outcome works from final counts alone and keeps no state.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "MiniPanel/MiniPanelDrop.h"

namespace qel {
namespace {

// Repeats bytes, not characters, so a multi-byte piece stays whole and the result has times *
// piece.size() bytes.
std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t k = 0; k < times; ++k) out += piece;
    return out;
}

// The first kind present wins, in the order files, promises, image, text. Only the text route
// looks at the string, and the offer must announce text as well.
TEST(MiniPanelDropRoute, Routes) {
    using Route = MiniPanelDropRoute;
    // The flags stand for files, promises, image, text and a drag of the panel's own, in that
    // order. The last one rules out every route, whatever else is set.
    const MiniPanelDragOffer textOnly{false, false, false, true, false};
    const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
    struct Case {
        std::string name;
        MiniPanelDragOffer offer;
        std::optional<std::string> text;
        std::optional<Route> expected;
    };
    // Text without a visible character gives no route. Otherwise up to 12000 UTF-16 units make a
    // quote and more make a file. 6000 emoji are 24000 bytes but exactly 12000 units, so they are
    // still a quote, and one more letter tips them over. Counting bytes would also turn 12000
    // two-byte letters into a file.
    const Case cases[] = {
        {"files win over text", {true, false, false, true, false}, std::string("hi"), Route::files()},
        {"promises win over an image", {false, true, true, false, false}, std::nullopt, Route::promises()},
        {"an image", {false, false, true, true, false}, std::string("hi"), Route::image()},
        {"own drags go nowhere", {true, true, true, true, true}, std::string("hi"), std::nullopt},
        {"short text is a quote", textOnly, std::string("hello"), Route::quote("hello")},
        {"an offer without text ignores text read anyway", {}, std::string("hello"), std::nullopt},
        {"text offered but none read", textOnly, std::nullopt, std::nullopt},
        {"empty text", textOnly, std::string(), std::nullopt},
        {"white space and line breaks", textOnly, std::string(" \n\t\r\n "), std::nullopt},
        {"control characters", textOnly, std::string("\x01\x1B\x7F"), std::nullopt},
        {"default-ignorable characters", textOnly, std::string("\xE2\x80\x8B\xE2\x81\xA0"), std::nullopt},
        {"object replacement characters", textOnly, std::string("\xEF\xBF\xBC \xEF\xBF\xBC"), std::nullopt},
        {"12000 units is a quote", textOnly, repeated("a", 12000), Route::quote(repeated("a", 12000))},
        {"12001 units is a file", textOnly, repeated("a", 12001), Route::textFile(repeated("a", 12001))},
        {"two units per astral character", textOnly, repeated(emoji, 6000), Route::quote(repeated(emoji, 6000))},
        {"one unit more", textOnly, repeated(emoji, 6000) + "a", Route::textFile(repeated(emoji, 6000) + "a")},
        {"units, not bytes", textOnly, repeated("\xC3\xA9", 12000), Route::quote(repeated("\xC3\xA9", 12000))},
    };
    for (const auto& c : cases) {
        const auto got = Route::route(c.offer, c.text);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(MiniPanelDropRoute, OffersAndLogNames) {
    // An offer is acceptable when it has some content and is not the panel's own, so both the
    // empty one and the one with every flag set are refused.
    EXPECT_FALSE(MiniPanelDragOffer{}.isAcceptable());
    EXPECT_FALSE((MiniPanelDragOffer{true, true, true, true, true}.isAcceptable()));
    EXPECT_TRUE((MiniPanelDragOffer{false, false, false, true, false}.isAcceptable()));
    EXPECT_TRUE((MiniPanelDragOffer{false, true, false, false, false}.isAcceptable()));

    // The log name tells only the kind of route: the dropped text "x" does not appear in it.
    EXPECT_EQ(MiniPanelDropRoute::quote("x").logName(), "text-quote");
    EXPECT_EQ(MiniPanelDropRoute::textFile("x").logName(), "text-file");
    EXPECT_EQ(MiniPanelDropRoute::files().logName(), "files");
    EXPECT_EQ(MiniPanelDropRoute::promises().logName(), "promise");
    EXPECT_EQ(MiniPanelDropRoute::image().logName(), "image");
    // Equality covers both the kind and the text, which the route table above relies on.
    EXPECT_NE(MiniPanelDropRoute::quote("x"), MiniPanelDropRoute::textFile("x"));
    EXPECT_NE(MiniPanelDropRoute::quote("x"), MiniPanelDropRoute::quote("y"));
}

// The name uses the local time of the given zone, so the date can differ from the one in the
// input: 23:30 UTC is 08:30 the next day in Tokyo, and 00:05 UTC is 19:05 the day before in New
// York. Dots stand in for the colons of the time.
TEST(MiniPanelDroppedText, FileNames) {
    struct Case {
        std::string at;
        std::string zone;
        std::string expected;
    };
    const Case cases[] = {
        {"2026-03-07T09:05:41+01:00", "Europe/Berlin", "Dropped text 2026-03-07 at 09.05.41.txt"},
        {"2026-03-07T09:05:41Z", "UTC", "Dropped text 2026-03-07 at 09.05.41.txt"},
        {"2026-03-07T23:30:00Z", "Asia/Tokyo", "Dropped text 2026-03-08 at 08.30.00.txt"},
        {"2026-03-07T00:05:00Z", "America/New_York", "Dropped text 2026-03-06 at 19.05.00.txt"},
    };
    for (const auto& c : cases) {
        const auto at = time::parseDateTime(c.at);
        // ASSERT rather than EXPECT, because the next line dereferences the result. A failure here
        // ends the test and skips the remaining cases.
        ASSERT_TRUE(at) << c.at;
        EXPECT_EQ(MiniPanelDroppedText::fileName(*at, c.zone), c.expected) << c.at << " in " << c.zone;
    }
}

// A lost press is ended only after at least three frames with the button up and at least 0.1 s
// since the first of them. Two frames 0.5 s apart are too few, and three within 0.09 s are too
// quick. The dragging flag decides between endDrag and endPress.
TEST(MiniPanelPressWatch, LostPresses) {
    using Outcome = MiniPanelPressWatch::Outcome;
    struct Step {
        bool pressing;
        bool dragging;
        bool buttonDown;
        double at;
        Outcome expected;
    };
    struct Case {
        std::string name;
        std::vector<Step> steps;
    };
    // In the reset case the button is down at 0.08, so counting starts again at 0.1. The third
    // frame at 0.19 is only 0.09 s on, and the one at 0.2 reaches the limit. In the first case the
    // frame after endPress gives none, so the end is not reported twice in a row.
    const Case cases[] = {
        {"five quick frames are not enough; the first at 0.1 ends it",
         {{true, false, false, 0, Outcome::none},
          {true, false, false, 0.01, Outcome::none},
          {true, false, false, 0.02, Outcome::none},
          {true, false, false, 0.03, Outcome::none},
          {true, false, false, 0.04, Outcome::none},
          {true, false, false, 0.1, Outcome::endPress},
          {true, false, false, 0.11, Outcome::none}}},
        {"a drag ends as a drag",
         {{true, true, false, 0, Outcome::none}, {true, true, false, 0.05, Outcome::none}, {true, true, false, 0.2, Outcome::endDrag}}},
        {"time alone is not enough",
         {{true, false, false, 0, Outcome::none}, {true, false, false, 0.5, Outcome::none}, {true, false, false, 0.6, Outcome::endPress}}},
        {"the button coming back down resets the count",
         {{true, false, false, 0, Outcome::none},
          {true, false, false, 0.05, Outcome::none},
          {true, false, true, 0.08, Outcome::none},
          {true, false, false, 0.1, Outcome::none},
          {true, false, false, 0.15, Outcome::none},
          {true, false, false, 0.19, Outcome::none},
          {true, false, false, 0.2, Outcome::endPress}}},
        {"no press, nothing to recover",
         {{false, false, false, 0, Outcome::none}, {false, false, false, 1, Outcome::none}, {false, false, false, 2, Outcome::none}}},
    };
    for (const auto& c : cases) {
        // A new watch for each case, since frames counted in one would shorten the wait in the
        // next.
        MiniPanelPressWatch watch;
        for (std::size_t k = 0; k < c.steps.size(); ++k) {
            const auto& s = c.steps[k];
            EXPECT_EQ(watch.update(s.pressing, s.dragging, s.buttonDown, s.at), s.expected) << c.name << ", step " << k;
        }
    }
    MiniPanelPressWatch watch;
    watch.update(true, false, false, 0);
    // The first frame with the button up already counts as one.
    EXPECT_EQ(watch.upFrames, 1);
    // Once no press is believed, the count and the start time are dropped, leaving a default
    // watch.
    watch.update(false, false, false, 1);
    EXPECT_EQ(watch, MiniPanelPressWatch{});
}

// The first part of a settlement is the number of files lost: the larger of expected - received
// and the reported failures. For 3 expected, 2 received and 2 failed that is 2. The second part
// says whether the image is used instead, which happens only if nothing was received and an image
// exists.
TEST(MiniPanelPromiseOutcome, Settles) {
    using S = MiniPanelPromiseOutcome::Settlement;
    // Signed overflow is undefined in C++, and both kMax - (-1) and kMin - 1 would overflow in a
    // plain subtraction.
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::string name;
        std::int64_t expected, received, failed;
        bool image;
        S settlement;
    };
    // When nothing arrives and there is no image, at least one loss is reported even for an
    // expected count of 0, so an empty drop does not look like a success.
    const Case cases[] = {
        {"none of three, no image", 3, 0, 0, false, {3, false}},
        {"nothing expected nor received", 0, 0, 0, false, {1, false}},
        {"one of two", 2, 1, 0, false, {1, false}},
        {"all received", 2, 2, 0, false, {0, false}},
        {"received but some failed", 3, 3, 1, false, {1, false}},
        {"failures beyond the shortfall", 3, 2, 2, true, {2, false}},
        {"none received: the image stands in", 2, 0, 0, true, {0, true}},
        {"absurd counts do not overflow", kMax, -1, 0, false, {kMax, false}},
        {"absurd counts the other way", kMin, 1, 0, false, {0, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MiniPanelPromiseOutcome::settle(c.expected, c.received, c.failed, c.image), c.settlement) << c.name;
    }
}

}  // namespace
}  // namespace qel
