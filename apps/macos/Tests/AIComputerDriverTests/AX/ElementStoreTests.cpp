/*
 * Checks the store that turns snapshot tokens back into accessibility elements, and the joining of
 * a position and a size into a frame. Registering a snapshot yields an id made of the window and a
 * number counted across all windows, and a token adds an element index to that id. A token
 * resolves only while its snapshot is the newest of its window, so the store's tests register
 * first and look up afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AX/AXBindings.h"
#include "AX/AXElementStore.h"

namespace qel {
namespace {

using driver::AXElement;
using driver::AXElementStore;

TEST(AXElementStore, OnlyTheLatestSnapshotOfAWindowResolves) {
    AXElementStore store;
    EXPECT_EQ(store.registerSnapshot(7, {{0, AXElement{70}}}), "w7s1");
    EXPECT_EQ(store.registerSnapshot(8, {{0, AXElement{80}}}), "w8s2");
    // Window 8 took number 2, so window 7's second snapshot is s3, which retires s1 but leaves
    // w8s2 alone.
    EXPECT_EQ(store.registerSnapshot(7, {{0, AXElement{71}}, {3, AXElement{73}}}), "w7s3");
    EXPECT_FALSE(store.element("w7s1.e0").has_value());
    EXPECT_EQ(store.element("w8s2.e0"), std::optional<AXElement>(AXElement{80}));
    EXPECT_EQ(store.element("w7s3.e0"), std::optional<AXElement>(AXElement{71}));
    // An empty snapshot still counts and still replaces the window's previous one.
    EXPECT_EQ(store.registerSnapshot(8, {}), "w8s4");
    EXPECT_FALSE(store.element("w8s2.e0").has_value());
    store.forget(7);
    EXPECT_FALSE(store.element("w7s3.e0").has_value());
}

TEST(AXElementStore, TokensParseStrictly) {
    AXElementStore store;
    store.registerSnapshot(7, {{3, AXElement{73}}, {0, AXElement{70}}});
    // A single plus sign before the index is accepted, while a minus, a second plus, a trailing
    // blank or an index too large for an integer finds nothing instead of failing.
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"w7s1.e3", 73},  {"w7s1.e+3", 73},  {"w7s1.e0", 70},
        {"w7s1.e", {}},   {"w7s1", {}},      {"w7s1.ex", {}},
        {"w7s1.e-1", {}}, {"w7s1.e3 ", {}},  {"w7s1.e99999999999999999999", {}},
        {"w7s2.e3", {}},  {"w7s1.e++3", {}},
    };
    for (const auto& [token, handle] : cases) {
        auto found = store.element(token);
        EXPECT_EQ(found.has_value(), handle.has_value()) << token;
        if (found && handle) {
            EXPECT_EQ(found->handle, *handle) << token;
        }
    }
}

TEST(AXBindings, FramesNeedAFiniteOriginAndNoNegativeSize) {
    using driver::AXValue;
    using driver::AXBindings::frameOf;
    // Zero is a valid size; the rejected cases each break one thing only.
    EXPECT_TRUE(frameOf(AXValue(geometry::Point{1, 2}), AXValue(geometry::Size{0, 0})).has_value());
    EXPECT_FALSE(frameOf(AXValue(geometry::Point{1, 2}), AXValue(geometry::Size{-1, 5})).has_value());
    EXPECT_FALSE(frameOf(AXValue(geometry::Point{INFINITY, 2}), AXValue(geometry::Size{1, 5})).has_value());
    EXPECT_FALSE(frameOf(AXValue(geometry::Point{1, 2}), AXValue(geometry::Size{NAN, 5})).has_value());
    EXPECT_FALSE(frameOf(AXValue(std::string("1,2")), AXValue(geometry::Size{1, 5})).has_value());
}

}  // namespace
}  // namespace qel
