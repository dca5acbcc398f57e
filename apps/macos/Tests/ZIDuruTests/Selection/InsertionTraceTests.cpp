/*
 * Checks the arithmetic that follows inserted text on screen. A run maps text to positions, its
 * breaks and the last visible character, called the anchor; runs that arrive during a read are
 * merged by the queue and read together. The resulting rectangles are tested for plausibility and
 * turned into the area to cover. The browser part decides which applications take part and keeps
 * timed leases per process id. Times are passed in, so expiry can be tested without waiting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Selection/BrowserTextGeometry.h"
#include "Selection/InsertionTrace.h"

namespace qel {
namespace {

using TraceRun = InsertionTrace::Run;
using InsertionTrace::Span;
using Step = InsertionTraceQueue::Step;
using geometry::Rect;

TEST(InsertionTrace, Runs) {
    struct Case {
        std::string name;
        std::string text;
        std::int64_t from, to;
        Span span;
        std::set<std::int64_t> breaks;
        std::optional<Span> anchor;
    };
    // Positions are counted back from the end. For an end of 15 the "d" is at 14, "c" at 13 and
    // the CR LF pair together at 12. With the end 8 before the start 10, the length becomes 0 but
    // the anchor is still 8 - 1 = 7. Lengths are in UTF-16 units, so the emoji anchors with 2.
    const Case cases[] = {
        {"CR LF is one position", "ab\r\ncd", 10, 15, {10, 5}, {12}, Span{14, 1}},
        {"an end before the start", "ab", 10, 8, {10, 0}, {}, Span{7, 1}},
        {"trailing line feeds are skipped by the anchor", "ab\n\n", 0, 4, {0, 4}, {2, 3}, Span{1, 1}},
        {"a lone line feed has no anchor", "\n", 5, 6, {5, 1}, {5}, std::nullopt},
        {"a surrogate pair anchors with length 2", "a\U0001F600", 0, 3, {0, 3}, {}, Span{1, 2}},
        {"a paragraph separator breaks", "a\u2029b", 0, 3, {0, 3}, {1}, Span{2, 1}},
    };
    for (const auto& c : cases) {
        const TraceRun run(c.text, c.from, c.to);
        EXPECT_EQ(run.span, c.span) << c.name;
        EXPECT_EQ(run.breaks, c.breaks) << c.name;
        EXPECT_EQ(run.anchor, c.anchor) << c.name;
    }
}

TEST(InsertionTrace, TrimmedAndMerged) {
    EXPECT_EQ(TraceRun("ab\n", 0, 3).trimmed(), (Span{0, 2}));
    EXPECT_EQ(TraceRun("\n\n", 0, 2).trimmed(), std::nullopt);

    TraceRun a("ab", 10, 12);
    const TraceRun b("\nc", 4, 6);
    a.merge(b);
    // The merged span reaches from 4 to 12 and includes the gap between the runs. The anchor comes
    // from the run merged in, even though it lies earlier in the text, so the order of merging
    // matters.
    EXPECT_EQ(a.span, (Span{4, 8}));
    EXPECT_EQ(a.anchor, (Span{5, 1}));
    EXPECT_EQ(a.breaks, (std::set<std::int64_t>{4}));
    a.merge(TraceRun("\n", 20, 21));
    EXPECT_EQ(a.anchor, (Span{5, 1})) << "a run without an anchor keeps the old one";
    EXPECT_EQ(a.span, (Span{4, 17}));
}

TEST(InsertionTrace, Slices) {
    std::vector<Span> lines;
    for (std::int64_t k = 0; k < 8; ++k) lines.push_back({k * 10, 10});
    // The span covers 5 to 75 and overlaps eight lines, but the last six are kept. The final piece
    // is cut to 70 to 75.
    EXPECT_EQ(InsertionTrace::slices({5, 70}, lines),
              (std::vector<Span>{{20, 10}, {30, 10}, {40, 10}, {50, 10}, {60, 10}, {70, 5}}));
    EXPECT_EQ(InsertionTrace::slices({10, 10}, lines), (std::vector<Span>{{10, 10}})) << "touching lines give nothing";
    EXPECT_EQ(InsertionTrace::slices({100, 5}, lines), (std::vector<Span>{}));
}

TEST(InsertionTrace, BelievableRectangles) {
    const Rect field(100, 100, 200, 50);
    struct Case {
        std::string name;
        Rect rect;
        std::optional<Rect> field;
        bool expected;
    };
    // The field spans x 100 to 300, so a rectangle starting at 307 is 7 away and passes, while 309
    // is too far. A field with no area is treated like no field. Heights of 1 and 121 are both
    // refused.
    const Case cases[] = {
        {"inside the field", Rect(110, 110, 50, 20), field, true},
        {"121 points tall", Rect(110, 110, 50, 121), field, false},
        {"1 point tall", Rect(110, 110, 50, 1), field, false},
        {"at the origin", Rect(0, 0, 50, 20), std::nullopt, false},
        {"null", Rect::null(), std::nullopt, false},
        {"infinite", Rect::infinite(), std::nullopt, false},
        {"7 points from the field", Rect(307, 110, 20, 20), field, true},
        {"9 points from the field", Rect(309, 110, 20, 20), field, false},
        {"no field", Rect(900, 900, 20, 20), std::nullopt, true},
        {"an empty field", Rect(900, 900, 20, 20), Rect(1, 1, 0, 10), true},
        {"a negative height counts without sign", Rect(110, 130, 50, -20), field, true},
    };
    for (const auto& c : cases) EXPECT_EQ(InsertionTrace::admits(c.rect, c.field), c.expected) << c.name;
    // The height must exceed one and a half times the line height: for 20 that is 30, and exactly
    // 30 is not enough.
    EXPECT_TRUE(InsertionTrace::spansLines(Rect(0, 0, 10, 31), 20));
    EXPECT_FALSE(InsertionTrace::spansLines(Rect(0, 0, 10, 30), 20));
}

TEST(InsertionTrace, Coverage) {
    const Rect display(0, 0, 1000, 800);
    const Rect first(110, 110, 50, 20);
    // Without a field, or with one far from the first rectangle, the area cannot be narrowed and
    // the whole display is used.
    const auto whole = InsertionTrace::coverage(std::nullopt, first, display, 10);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->equalTo(display));
    const auto far = InsertionTrace::coverage(Rect(600, 600, 100, 50), first, display, 10);
    ASSERT_TRUE(far);
    EXPECT_TRUE(far->equalTo(display));
    const auto near = InsertionTrace::coverage(Rect(0, 100, 200, 50), first, display, 10);
    ASSERT_TRUE(near);
    // The first rectangle lies inside the field, so the union is the field itself. Grown by 10 it
    // runs from -10 to 210 and from 90 to 160, and the display cuts the left side at 0.
    EXPECT_TRUE(near->equalTo(Rect(0, 90, 210, 70))) << "the union grown by the margin, clipped to the display";
    EXPECT_FALSE(InsertionTrace::coverage(std::nullopt, first, Rect::null(), 10));
}

TEST(InsertionTraceQueue, OneReadInFlightAndOneClose) {
    const TraceRun a("a", 0, 1);
    const TraceRun b("b", 1, 2);
    const TraceRun c("c\n", 2, 4);
    // Merging c into b mirrors what the queue does with two waiting runs; the other order would
    // give a different anchor.
    TraceRun bc = b;
    bc.merge(c);

    InsertionTraceQueue queue;
    EXPECT_EQ(queue.add(a), Step::read(a));
    EXPECT_EQ(queue.add(b), Step::wait());
    EXPECT_EQ(queue.add(c), Step::wait());
    EXPECT_EQ(queue.readDone(), Step::read(bc));
    // The merged read is still in flight, so closing has to wait for it and for anything added
    // before it ends.
    EXPECT_EQ(queue.finish(), Step::wait());
    EXPECT_EQ(queue.add(a), Step::wait()) << "accepted after finish until closed";
    EXPECT_EQ(queue.readDone(), Step::read(a));
    EXPECT_EQ(queue.readDone(), Step::close());
    // The close has been handed out, so a further run is dropped and leaves nothing pending.
    EXPECT_EQ(queue.add(a), Step::wait());
    EXPECT_EQ(queue.readDone(), Step::wait());
    EXPECT_FALSE(queue.pending);

    InsertionTraceQueue fresh;
    EXPECT_EQ(fresh.finish(), Step::close());
    // Close is given once; a repeated finish must not trigger it again.
    EXPECT_EQ(fresh.finish(), Step::wait());
}

TEST(BrowserTextGeometry, Arms) {
    EXPECT_FALSE(BrowserTextGeometry::arms(std::nullopt));
    EXPECT_TRUE(BrowserTextGeometry::arms("com.google.Chrome"));
    EXPECT_TRUE(BrowserTextGeometry::arms("at.studio.AsideBrowser"));
    // Identifiers are compared with case, so a lower-case spelling does not match.
    EXPECT_FALSE(BrowserTextGeometry::arms("com.google.chrome"));
    EXPECT_FALSE(BrowserTextGeometry::arms("com.apple.Safari"));
}

TEST(BrowserTextGeometry, Leases) {
    BrowserTextGeometry::Leases<time::Uptime> leases;
    const auto at = [](std::int64_t s) { return time::Uptime{time::Duration::seconds(s)}; };
    EXPECT_FALSE(leases.nextExpiry());
    EXPECT_TRUE(leases.request(1, at(5)));
    EXPECT_FALSE(leases.request(1, at(2)));
    EXPECT_EQ(leases.leases().at(1).until, at(5)) << "a request never shortens";
    EXPECT_TRUE(leases.request(2, at(3)));
    EXPECT_EQ(leases.nextExpiry(), at(3));
    EXPECT_FALSE(leases.confirm(9));
    EXPECT_FALSE(leases.leases().contains(9));
    leases.shorten(1, at(8));
    EXPECT_EQ(leases.leases().at(1).until, at(5));
    leases.shorten(1, at(4));
    EXPECT_EQ(leases.leases().at(1).until, at(4));
    // Confirming marks the lease as owned, and owned leases are the ones that expire reports. An
    // unknown id is refused above without creating a lease.
    EXPECT_TRUE(leases.confirm(1));
    EXPECT_EQ(leases.expire(at(3)), std::vector<std::int32_t>{}) << "an unowned lease ends without a trace";
    EXPECT_EQ(leases.expire(at(4)), std::vector<std::int32_t>{1}) << "ends at its end time";
    EXPECT_TRUE(leases.request(1, at(10))) << "a fresh lease after expiry";

    BrowserTextGeometry::Leases<int> table;
    for (const std::int32_t pid : {30, 7, 12}) table.request(pid, 1);
    table.request(99, 50);
    table.confirm(30);
    table.confirm(12);
    // Three leases end here, but 7 was never confirmed and is left out. The ids come back in
    // ascending order, not in the order of request or confirmation.
    EXPECT_EQ(table.expire(1), (std::vector<std::int32_t>{12, 30}));
    EXPECT_EQ(table.leases().size(), 1u);
    // The remaining lease, 99, was not confirmed either: it is removed but not reported.
    EXPECT_EQ(table.expireAll(), std::vector<std::int32_t>{});
    EXPECT_TRUE(table.leases().empty());
}

}  // namespace
}  // namespace qel
