#include <gtest/gtest.h>

#include <string>

#include "Diagnostics/DecisionEntries.h"
#include "Diagnostics/DecisionRing.h"
#include "Diagnostics/InlineText64.h"
#include "Diagnostics/MonotonicTimestampAnchor.h"
#include "platform/json/Record.h"

namespace qel {
namespace {

TEST(InlineText64, CutsAtCharacterBoundaryAndMarks) {
    struct Case {
        const char* name;
        std::string input;
        std::int64_t storedLength;
        bool truncated;
    };
    const std::string twoByte = "\xC3\xA9";          // é
    const std::string fourByte = "\xF0\x9F\x98\x80";  // 😀
    const Case cases[] = {
        {"empty", "", 0, false},
        {"63 ASCII bytes whole", std::string(63, 'a'), 63, false},
        {"64 ASCII bytes cut to 63", std::string(64, 'a'), 63, true},
        {"two-byte character across the limit", std::string(62, 'a') + twoByte, 62, true},
        {"four-byte character across the limit", std::string(61, 'a') + fourByte, 61, true},
        {"only continuation bytes", std::string(70, '\x80'), 0, true},
    };
    for (const auto& c : cases) {
        const auto t = InlineText64::truncatingUTF8Bytes(c.input);
        EXPECT_EQ(t.utf8Count(), c.storedLength) << c.name;
        EXPECT_EQ(t.isTruncated(), c.truncated) << c.name;
        EXPECT_EQ(t.stringValue(), c.input.substr(0, static_cast<std::size_t>(c.storedLength))) << c.name;
    }
    EXPECT_TRUE(InlineText64(std::nullopt).isEmpty());
    EXPECT_FALSE(InlineText64(std::nullopt).isTruncated());
}

TEST(InlineText64, EqualityHonoursTheMarkAndReadsInvalidBytesAsReplacement) {
    const auto whole = InlineText64::truncatingUTF8Bytes(std::string(63, 'a'));
    const auto cut = InlineText64::truncatingUTF8Bytes(std::string(64, 'a'));
    EXPECT_EQ(whole.storedBytes(), cut.storedBytes());
    EXPECT_FALSE(whole == cut);
    EXPECT_EQ(InlineText64::truncatingUTF8Bytes("a\xFF"
                                                "b")
                  .stringValue(),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(InlineText64, JsonIsOneStringCutNeverRefused) {
    const std::string longText(100, 'x');
    const auto decoded = json::decode<InlineText64>("\"" + longText + "\"");
    EXPECT_EQ(decoded.utf8Count(), 63);
    EXPECT_TRUE(decoded.isTruncated());
    EXPECT_EQ(json::encode(decoded), "\"" + std::string(63, 'x') + "\"");
    EXPECT_THROW(json::decode<InlineText64>("12"), json::DecodingError);
}

SelectionDecisionEntry selection(std::uint64_t uptime) {
    SelectionDecisionEntry e;
    e.uptimeNs = uptime;
    return e;
}

TEST(InlineDecisionRing, OverwritesOldestAndSnapshotsOldestFirst) {
    InlineDecisionRing<SelectionDecisionEntry> ring(8);
    RingSlot last;
    for (int i = 1; i <= 11; ++i) last = ring.append(selection(static_cast<std::uint64_t>(i)));
    EXPECT_EQ(last, (RingSlot{2, 11}));
    const auto snap = ring.snapshot();
    EXPECT_EQ(snap.capacity, 8);
    EXPECT_EQ(snap.totalRecorded, 11u);
    EXPECT_EQ(snap.overwrittenCount, 3u);
    ASSERT_EQ(snap.entries.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(snap.entries[i].seq, i + 4);

    InlineDecisionRing<SelectionDecisionEntry> fresh(4);
    const auto none = fresh.snapshot();
    EXPECT_EQ(none.capacity, 4);
    EXPECT_TRUE(none.entries.empty());
    EXPECT_EQ(none.totalRecorded, 0u);
    EXPECT_EQ(none.overwrittenCount, 0u);
}

TEST(InlineDecisionRing, SequenceSkipsZeroAfterTheLastValue) {
    InlineDecisionRing<HotKeyDecisionEntry> ring(2);
    ring.setNextSeqForTesting(UINT32_MAX);
    EXPECT_EQ(ring.append({}).seq, UINT32_MAX);
    EXPECT_EQ(ring.append({}).seq, 1u);
}

TEST(InlineDecisionRing, UpdateOnlyWhileTheEntryIsStillThere) {
    InlineDecisionRing<CaptureAndArbiterEntry> ring(2);
    const auto first = ring.append({});
    auto setError = [](CaptureAndArbiterEntry& e) { e.errorCode = 7; };
    EXPECT_FALSE(ring.update(-1, first.seq, setError));
    EXPECT_FALSE(ring.update(2, first.seq, setError));
    EXPECT_TRUE(ring.update(first.slot, first.seq, setError));
    EXPECT_EQ(ring.snapshot().entries[0].errorCode, 7);
    ring.append({});
    ring.append({});  // overwrites the first slot
    EXPECT_FALSE(ring.update(first.slot, first.seq, [](CaptureAndArbiterEntry& e) { e.errorCode = 9; }));
    for (const auto& e : ring.snapshot().entries) EXPECT_EQ(e.errorCode, 0);
}

TEST(InlineDecisionRing, RefusesCapacitiesThatAreNotPowersOfTwo) {
    for (std::int64_t bad : {0, -4, 3, 100}) {
        EXPECT_THROW(InlineDecisionRing<RelayAndSupervisorEntry>{bad}, std::invalid_argument) << bad;
    }
    EXPECT_NO_THROW(InlineDecisionRing<RelayAndSupervisorEntry>{1});
}

TEST(DecisionEntries, AnomalyRules) {
    SelectionDecisionEntry s;
    s.flags = SelectionGateFlags::secureInput;
    EXPECT_TRUE(s.isAnomaly());
    s.flags = SelectionGateFlags::shown;
    EXPECT_FALSE(s.isAnomaly());
    s.attempt1AxError = -25204;
    EXPECT_TRUE(s.isAnomaly());

    CaptureAndArbiterEntry c;
    c.heldDurationMs = 30000;
    EXPECT_FALSE(c.isAnomaly());
    c.heldDurationMs = 30001;
    EXPECT_TRUE(c.isAnomaly());

    RelayAndSupervisorEntry r;
    r.httpOrWsCode = 499;
    EXPECT_FALSE(r.isAnomaly());
    r.httpOrWsCode = 500;
    EXPECT_TRUE(r.isAnomaly());

    HotKeyDecisionEntry h;
    h.outcome = 1;
    EXPECT_FALSE(h.isAnomaly());
    h.outcome = 2;
    EXPECT_TRUE(h.isAnomaly());
}

TEST(MonotonicTimestampAnchor, ConvertsUptimeTruncatingTowardZero) {
    // 2026-03-01T08:05:09.042Z
    const MonotonicTimestampAnchor anchor{1772352309042, 5'000'000'000ULL};
    struct Case {
        std::uint64_t uptime;
        const char* expected;
    };
    const Case cases[] = {
        {5'000'000'000ULL, "2026-03-01T08:05:09.042"},
        {5'000'000'000ULL - 1'500'000ULL, "2026-03-01T08:05:09.041"},
        {5'000'000'000ULL + 1'999'999ULL, "2026-03-01T08:05:09.043"},
        {0, "2026-03-01T08:05:04.042"},
    };
    for (const auto& c : cases) EXPECT_EQ(anchor.iso8601String(c.uptime), c.expected) << c.uptime;
    // A far-off base cannot overflow.
    const MonotonicTimestampAnchor farOff{INT64_MAX, 0};
    EXPECT_FALSE(farOff.iso8601String(UINT64_MAX).empty());
}

}  // namespace
}  // namespace qel
