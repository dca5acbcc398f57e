// The three classifications of key names, over every key; decoding texts are in the fixtures.

#include <gtest/gtest.h>

#include <set>

#include "Computer/Wire/KeyNames.h"
#include "platform/json/Outcome.h"

namespace qel {
namespace {

TEST(ComputerKeyName, ClassificationsFollowTheKeyGroups) {
    using K = ComputerKeyName;
    const std::set<K> navigation{K::tab, K::up, K::down, K::left, K::right, K::home, K::end, K::pageup, K::pagedown};
    const std::set<K> neither{K::return_, K::escape, K::f1, K::f2, K::f3, K::f4, K::f5, K::f6,
                              K::f7,      K::f8,     K::f9, K::f10, K::f11, K::f12};
    for (const K key : allCases<K>()) {
        const std::string_view raw = rawValue(key);
        const bool letterOrDigit = raw.size() == 1 && ((raw[0] >= 'a' && raw[0] <= 'z') || (raw[0] >= '0' && raw[0] <= '9'));
        EXPECT_EQ(isCharacter(key), letterOrDigit) << raw;
        EXPECT_EQ(isNavigation(key), navigation.contains(key)) << raw;
        EXPECT_EQ(isTyping(key), letterOrDigit || key == K::space || key == K::delete_) << raw;
        if (neither.contains(key)) {
            EXPECT_FALSE(isCharacter(key) || isNavigation(key) || isTyping(key)) << raw;
        }
    }
    // The digits are characters through their raw values, not their case names.
    EXPECT_EQ(rawValue(K::digit5), "5");
    EXPECT_TRUE(isCharacter(K::digit5));
}

}  // namespace
}  // namespace qel
