#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Island/RecordingAnswers.h"

namespace qel {
namespace {

TEST(RecordingAsk, TrimsCountAsOneRangeByTenths) {
    struct Case {
        RecordingTrim trim;
        std::vector<std::int64_t> key;
    };
    for (const auto& c : {Case{{1.21, 3.34}, {12, 33}}, Case{{1.24, 3.3}, {12, 33}}, Case{{1.25, 3.3}, {13, 33}},
                          Case{{-0.05, 0}, {-1, 0}}}) {
        EXPECT_EQ(c.trim.askKey(), c.key) << c.trim.start << "-" << c.trim.end;
    }
    const RecordingAsk ask{"a1", "Summarise", {1.21, 3.34}, std::nullopt};
    EXPECT_EQ(ask, (RecordingAsk{"a1", "Summarise", {1.21, 3.34}, std::nullopt}));
    EXPECT_NE(ask, (RecordingAsk{"a1", "Summarise", {1.24, 3.3}, std::nullopt})) << "asks compare trims exactly";
    EXPECT_NE(ask, (RecordingAsk{"a1", "Summarise", {1.21, 3.34}, std::string("a0")}));

    EXPECT_EQ(fromRawValue<RecordingQuickAsk>("reproductionSteps"), RecordingQuickAsk::reproductionSteps);
    EXPECT_EQ(fromRawValue<RecordingQuickAsk>("Summary"), std::nullopt);
}

TEST(IslandRecordingEvent, Equality) {
    using E = IslandRecordingEvent;
    const RecordingTrim trim{1, 2};
    EXPECT_EQ(E::save(trim), E::save({1, 2}));
    EXPECT_NE(E::save(trim), E::save({1, 2.0000001}));
    EXPECT_NE(E::save(trim), E::copy(trim));
    EXPECT_NE(E::copy(trim), E::attach(trim));
    EXPECT_EQ(E::stopAnswer("a1"), E::stopAnswer("a1"));
    EXPECT_NE(E::stopAnswer("a1"), E::openAnswer("a1"));
    const RecordingAsk ask{"a2", "Why?", trim, std::string("a1")};
    EXPECT_EQ(E::regenerate(ask), E::regenerate(ask));
    EXPECT_NE(E::regenerate(ask), E::ask(ask));
    EXPECT_EQ(E::pause(), E::pause());
    EXPECT_NE(E::pause(), E::resume());
    EXPECT_NE(E::discard(), E::confirmDiscard());
}

}  // namespace
}  // namespace qel
