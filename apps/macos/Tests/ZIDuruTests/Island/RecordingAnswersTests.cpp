/*
 * Checks the trim key, question paging, time marks and event equality behind the recording answers
 * by comparing whole values. Two notions of sameness meet here: asks compare their trims exactly,
 * while RecordingCardAnswers recognises a repeated question by the trim rounded to tenths. The
 * time table feeds answer text to a scanner and expects the offset, length and seconds of each
 * time it finds, or no marks where the neighbouring characters rule a time out.
 */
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
    // Each bound is multiplied by ten and rounded, with halves going away from zero: 1.24 gives
    // 12.4 and so 12, 1.25 gives 12.5 and so 13, and -0.05 gives -0.5 and so -1.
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

TEST(RecordingAsk, RepeatedQuestionsAboutOneTenthRangeTurnPages) {
    RecordingCardAnswers answers;
    const auto first = answers.ask("Summarise", RecordingQuickAsk::summary, {1.21, 3.34}, "a1");
    EXPECT_EQ(first, RecordingCardAnswers::Asked::asked(RecordingAsk{"a1", "Summarise", {1.21, 3.34}, std::nullopt},
                                                        std::nullopt));
    answers.apply("a1", CardAnswerPhase::done, "It opens the settings.");
    // The range 1.24 to 3.3 shares the key {12, 33} with the first ask, so the finished answer is
    // paged to. In the next check 1.25 rounds to 13, which makes it a different range.
    EXPECT_EQ(answers.ask("Summarise", RecordingQuickAsk::summary, {1.24, 3.3}, "a2"), RecordingCardAnswers::Asked::paged());
    EXPECT_NE(answers.ask("Summarise", RecordingQuickAsk::summary, {1.25, 3.3}, "a3"), RecordingCardAnswers::Asked::paged());
}

TEST(RecordingAnswerTimes, Marks) {
    using Mark = RecordingAnswerTimes::Mark;
    struct Case {
        std::string name;
        std::string text;
        std::vector<Mark> marks;
    };
    // A mark holds offset, length and seconds: 1:05:30 at offset 13 is {13, 7, 3930}, from 3600 +
    // 300 + 30. Offsets count characters as a reader sees them, not bytes, so an emoji, a letter
    // with a combining accent and CR LF each take one place and 0:07 after them starts at 2.
    const Case cases[] = {
        {"m:ss and h:mm:ss", "See 0:42 and 1:05:30.", {{4, 4, 42}, {13, 7, 3930}}},
        {"three minute digits in m:ss", "123:45", {}},
        {"a letter after does not block", "10:00am", {{0, 5, 600}}},
        {"an en dash joins two times", "1:30\u20132:45", {}},
        {"so does a hyphen", "1:30-2:45", {}},
        {"spaced dashes do not", "1:30 \u2013 2:45", {{0, 4, 90}, {7, 4, 165}}},
        {"a third group ends at a colon", "12:34:56:78", {}},
        {"one-digit seconds", "at 1:5", {}},
        {"a short second group blocks at the colon", "1:23:4", {}},
        {"an unreadable time is skipped whole", "2:75 then 0:05", {{10, 4, 5}}},
        {"hours may have many digits", "100:00:00", {{0, 9, 360000}}},
        {"other scripts' digits are not digits", "\uFF11:30 \u0661:30", {}},
        {"an emoji counts as one character", "\U0001F600 0:07", {{2, 4, 7}}},
        {"an accented letter too", "e\u0301 0:07", {{2, 4, 7}}},
        {"CR LF is one character", "a\r\n0:07", {{2, 4, 7}}},
        {"a leading minus blocks", "-0:07", {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(RecordingAnswerTimes::marks(c.text), c.marks) << c.name;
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
    // The payload is the same ask, so the kind of event has to take part in the comparison.
    EXPECT_NE(E::regenerate(ask), E::ask(ask));
    EXPECT_EQ(E::pause(), E::pause());
    EXPECT_NE(E::pause(), E::resume());
    EXPECT_NE(E::discard(), E::confirmDiscard());
}

}  // namespace
}  // namespace qel
