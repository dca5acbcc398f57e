// What the fixtures of qel-wire cannot show: constructors, equality, write-then-read on both sides, and
// the refusal of a record holding a non-finite double.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Protocol/DriverEnvelopes.h"

namespace qel {
namespace {

// NaN is unequal to itself, which the equality test below relies on and which makes it useless in
// a check that a record reads back equal.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

const DriverTarget kTarget{501, 82};

TEST(DriverProbeResult, TheConstructorKeepsTheFirstSixRoutes) {
    using R = DriverRoute;
    // Seven routes go in and the seventh, keys, is dropped. The order of the remaining six is
    // kept.
    const DriverProbeResult built(DriverToolkit::appKit, {}, false,
                                  {R::axAction, R::axText, R::axMenu, R::axScroll, R::pointer, R::scroll, R::keys});
    EXPECT_EQ(built.routes, (std::vector<R>{R::axAction, R::axText, R::axMenu, R::axScroll, R::pointer, R::scroll}));
    // Written and read back, the six stay six; a decoded longer list is not cut (see the fixtures).
    EXPECT_TRUE(DriverCoding::decode<DriverProbeResult>(DriverCoding::encode(built)) == built);
}

TEST(DriverResponseFrame, EachConstructorHoldsOneOfResultAndFailure) {
    const DriverResponseFrame succeeded(4, DriverResult::release(DriverAck{true}));
    // The exact text shows that the unused side is left out altogether rather than written as
    // null.
    EXPECT_EQ(DriverCoding::encode(succeeded), R"({"id":4,"result":{"type":"release","payload":{"ok":true}}})");
    const DriverResponseFrame failed(5, DriverFailure(DriverRefusalCode::internalError, std::nullopt, false));
    // The failure has no message, and its key is missing from the text too.
    EXPECT_EQ(DriverCoding::encode(failed), R"({"id":5,"failure":{"code":"internalError","mayHaveDispatched":false}})");
}

// Holding the comparison in a function lets one table cover operands of different types, each
// built when its case runs.
struct EqualityCase {
    const char* name;
    std::function<bool()> equal;
    bool expected;
};

// Each call returns a fresh element with its frame set and parentIndex left absent. Cases can
// change one field without touching another case's operand.
DriverElement element() {
    DriverElement e;
    e.role = "AXButton";
    e.actions = {"Press", "ShowMenu"};
    e.frame = DriverRect{1, 2, 3, 4};
    return e;
}

TEST(DriverRecords, Equality) {
    const std::vector<EqualityCase> cases{
        {"scrolls that differ only in pixels",
         [] {
             // The point and both deltas agree, so the last argument alone has to make the two
             // unequal.
             return DriverPrimitive::scroll({0, 0}, 0, -3, false) == DriverPrimitive::scroll({0, 0}, 0, -3, true);
         },
         false},
        {"an axScroll with an element and one without",
         [] {
             // An absent element is a value of its own and does not act as a wildcard that matches
             // any element.
             return DriverPrimitive::axScroll("w1s1.e0", DriverScrollKind::pageDown) ==
                    DriverPrimitive::axScroll(std::nullopt, DriverScrollKind::pageDown);
         },
         false},
        {"the same pointer click",
         [] { return DriverPrimitive::pointer({120, 48}, 1) == DriverPrimitive::pointer({120, 48}, 1); }, true},
        {"a text and a keys primitive with the same text",
         [] { return DriverPrimitive::text("a") == DriverPrimitive::keys("a"); }, false},
        {"menu paths in another order",
         [] { return DriverPrimitive::axMenu({"File", "Save"}) == DriverPrimitive::axMenu({"Save", "File"}); }, false},
        {"placements with spaceKnown absent and false",
         [] { return DriverWindowPlacement{false, true, false, std::nullopt} == DriverWindowPlacement{false, true, false, false}; },
         false},
        {"failures that differ only in mayHaveDispatched",
         [] {
             // The code and message agree. Ignoring the flag would make a failure that may already
             // have acted look the same as one that did not.
             return DriverFailure(DriverRefusalCode::cancelled, "late", true) ==
                    DriverFailure(DriverRefusalCode::cancelled, "late", false);
         },
         false},
        {"receipts 12.5 and 12.50000001 ms",
         [] {
             // Doubles are compared exactly, without a tolerance: the two differ by 0.00000001 and
             // still count as different.
             return DriverReceipt{DriverRoute::keys, true, std::nullopt, std::nullopt, 12.5} ==
                    DriverReceipt{DriverRoute::keys, true, std::nullopt, std::nullopt, 12.50000001};
         },
         false},
        {"elements that differ only in parentIndex absent and 0",
         [] {
             // Index 0 is a real value, while absent means that no parent was given. Reading
             // absent as 0 would merge the two.
             DriverElement b = element();
             b.parentIndex = 0;
             return element() == b;
         },
         false},
        {"elements whose actions are in another order",
         [] {
             // The lists hold the same two names, so this fails if actions are compared as a set
             // instead of in order.
             DriverElement b = element();
             b.actions = {"ShowMenu", "Press"};
             return element() == b;
         },
         false},
        {"elements whose frames both hold NaN",
         [] {
             // The second element is a plain copy of the first, and still they are unequal,
             // because NaN == NaN is false. The comparison has to go field by field; comparing raw
             // bytes would answer true.
             DriverElement a = element();
             a.frame->x = kNaN;
             DriverElement b = a;
             return a == b;
         },
         false},
        {"the same element", [] { return element() == element(); }, true},
        {"release and cancel results with the same ack",
         [] { return DriverResult::release(DriverAck{true}) == DriverResult::cancel(DriverAck{true}); }, false},
        {"responses with a result and with a failure",
         [] {
             // The id is 1 on both sides, so the comparison has to look at which of result and
             // failure is held.
             return DriverResponseFrame(1, DriverResult::cancel(DriverAck{true})) ==
                    DriverResponseFrame(1, DriverFailure(DriverRefusalCode::noRoute, std::nullopt, false));
         },
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.equal(), c.expected) << c.name;
}

// Every request and result case, written by one side and read by the other.
TEST(DriverEnvelopes, EveryCaseReadsBackEqual) {
    // The values are picked to be easy to lose on the way: quotes, a slash and an accented letter
    // in a text, a fractional deadline, a negative coordinate, an empty route list and an absent
    // optional.
    const std::vector<DriverRequest> requests{
        DriverRequest::hello({driverProtocolVersion}),
        DriverRequest::probe({kTarget}),
        DriverRequest::prepare({kTarget, true, false}),
        DriverRequest::release({kTarget}),
        DriverRequest::snapshot({kTarget, 600, std::nullopt}),
        DriverRequest::perform({kTarget,
                                DriverPrimitive::axInsertText("w82s3.e14", "a/b \"é\"", DriverTextRange{0, 3}),
                                {DriverRoute::axText},
                                1500.5,
                                true}),
        DriverRequest::perform({kTarget, DriverPrimitive::drag({1, 2}, {3.25, -4}), {}, 0, false}),
        DriverRequest::capture({kTarget, 1280}),
        DriverRequest::cancel({9}),
    };
    for (std::size_t i = 0; i < requests.size(); ++i) {
        // The index serves as the id, so id 0 is covered too.
        const DriverRequestFrame frame{static_cast<std::int64_t>(i), requests[i]};
        EXPECT_TRUE(DriverCoding::decode<DriverRequestFrame>(DriverCoding::encode(frame)) == frame)
            << DriverCoding::encode(frame);
    }

    // Here parentIndex is 0 and focused is false, both set. A writer that left out zero or false
    // values would read back as absent, and the comparison would fail.
    DriverElement full = element();
    full.parentIndex = 0;
    full.subrole = "AXSecureTextField";
    full.value = "x";
    full.enabled = true;
    full.focused = false;
    full.settableAttributes = {"AXValue"};
    // The snapshot carries one element with its optional fields mostly absent and one with them
    // filled in, so both forms pass through the same list.
    const std::vector<DriverResult> results{
        DriverResult::hello(DriverHello{driverProtocolVersion, 1, std::nullopt, {{"keyScope", false, "unknown capability"}}}),
        DriverResult::probe(DriverProbeResult(DriverToolkit::webKit, {true, false, true, true}, true, {DriverRoute::drag})),
        DriverResult::prepare({DriverWebAccessibilityOutcome::refused, DriverKeepAliveOutcome::unavailable}),
        DriverResult::release({true}),
        DriverResult::snapshot({"w82s3", kTarget, "Title", {element(), full}, true, "truncated"}),
        DriverResult::perform({DriverReceipt{DriverRoute::pointer, true, DriverKeyScopeReport{true, true, true, std::nullopt},
                                             DriverFrontmostCheck{1, 501, true}, 12.5}}),
        DriverResult::capture({"/9j/", 2, 1, 0.5}),
        DriverResult::cancel({false}),
    };
    for (std::size_t i = 0; i < results.size(); ++i) {
        // Results travel inside a response frame inside an outgoing record, so this reads back the
        // outer layers as well as the result.
        const auto out = DriverOutgoing::response(DriverResponseFrame(static_cast<std::int64_t>(i), results[i]));
        EXPECT_TRUE(DriverCoding::decode<DriverOutgoing>(DriverCoding::encode(out)) == out) << DriverCoding::encode(out);
    }
}

// The encoding is kept as a function so that the exception is raised inside the check below and
// not while the table is being built.
struct NonFiniteCase {
    const char* name;
    std::function<std::string()> encode;
};

TEST(DriverRecords, ANonFiniteDoubleRefusesTheWholeRecord) {
    const std::vector<NonFiniteCase> cases{
        {"deadline", [] {
             // The deadline sits two levels below the frame that is encoded, so the refusal has to
             // travel up through the enclosing records.
             return DriverCoding::encode(DriverRequestFrame{
                 1, DriverRequest::perform({kTarget, DriverPrimitive::keys("a"), {}, kNaN, false})});
         }},
        {"scroll delta", [] {
             return DriverCoding::encode(DriverPrimitive::scroll({0, 0}, kInfinity, 0, false));
         }},
        {"point", [] { return DriverCoding::encode(DriverPrimitive::pointer({-kInfinity, 0}, 1)); }},
        {"element frame", [] {
             // element() sets the frame, which makes it valid to reach through the optional here.
             DriverElement e = element();
             e.frame->height = kNaN;
             return DriverCoding::encode(e);
         }},
        {"elapsed time", [] {
             return DriverCoding::encode(DriverReceipt{DriverRoute::keys, true, std::nullopt, std::nullopt, kNaN});
         }},
        {"scale factor", [] { return DriverCoding::encode(DriverCaptureResult{"", 1, 1, kInfinity}); }},
    };
    // JSON has no number for NaN or infinity. The encoder throws instead of writing null or
    // leaving the field out, so no partial text is returned.
    for (const auto& c : cases) EXPECT_THROW(c.encode(), json::EncodingError) << c.name;
}

}  // namespace
}  // namespace qel

namespace qel {
namespace {

TEST(DriverRect, ConvertsToAndFromThePlatformRectangleFieldForField) {
    // Standardizing the second rectangle would turn x -10.5 with width -3 into x -13.5 with width
    // 3. The infinite width shows that the conversion does no checking; a non-finite value is
    // refused later, when a record is encoded.
    const geometry::Rect cases[] = {
        {10, 20, 30.5, 40},
        {-10.5, 20, -3, 0},  // a negative width is not standardized
        {0, 0, kInfinity, 1},
    };
    for (const auto& rect : cases) {
        const DriverRect driver = DriverRect::fromRect(rect);
        EXPECT_EQ(driver.x, rect.origin.x);
        EXPECT_EQ(driver.y, rect.origin.y);
        EXPECT_EQ(driver.width, rect.size.width);
        EXPECT_EQ(driver.height, rect.size.height);
        const geometry::Rect back = driver.rect();
        // Exact equality is right here, since the values are copied and not computed.
        EXPECT_EQ(back.origin, rect.origin);
        EXPECT_EQ(back.size, rect.size);
    }
    EXPECT_EQ(DriverPoint::fromPoint({-1.5, 2}).point(), (geometry::Point{-1.5, 2}));
}

}  // namespace
}  // namespace qel
