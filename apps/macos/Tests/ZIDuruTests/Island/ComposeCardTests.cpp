/*
 * Checks the draft behind a compose card, the row of file chips, and the card's sizes. The draft
 * holds at most ten files and a note whose state depends on the last change to them; the row and
 * the sizes are plain calculations.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Island/ComposeCard.h"

namespace qel {
namespace {

// The prefix keeps ids from separate batches apart.
std::vector<FileRef> files(int count, const std::string& prefix = "f") {
    std::vector<FileRef> out;
    for (int i = 0; i < count; ++i) out.push_back({prefix + std::to_string(i), "n", i, "text/plain"});
    return out;
}

const ComposeDraft::Note kLimit{ComposeDraft::Note::Limit{}};

TEST(ComposeDraft, AttachKeepsTenAndNotesTheRest) {
    EXPECT_EQ(ComposeDraft("", files(12)).files(), files(10));
    EXPECT_EQ(ComposeDraft("", files(12)).note, std::nullopt);

    ComposeDraft d("", files(8));
    // Eight files leave room for two, so g0 and g1 are kept, g2 is dropped and the limit is noted.
    // The constructor cuts its list without a note.
    d.attach(files(3, "g"));
    ASSERT_EQ(d.files().size(), 10u);
    EXPECT_EQ(d.files()[9].id, "g1");
    EXPECT_EQ(d.note, kLimit);
    d.remove(10);
    EXPECT_EQ(d.note, kLimit) << "an out-of-range index changes nothing";
    d.remove(-1);
    EXPECT_EQ(d.files().size(), 10u);
    d.remove(0);
    EXPECT_EQ(d.note, std::nullopt);
    EXPECT_EQ(d.files()[0].id, "f1");
    d.note = ComposeDraft::Note{ComposeDraft::Note::Failed{"too big"}};
    d.attach(files(1, "h"));
    EXPECT_EQ(d.files().size(), 10u);
    EXPECT_EQ(d.note, std::nullopt) << "everything fitted: an earlier note is cleared";
    d.note = kLimit;
    d.attach({});
    EXPECT_EQ(d.note, std::nullopt);
    d.attach(files(1, "k"));
    EXPECT_EQ(d.note, kLimit);
}

TEST(ComposeDraft, CanRunAndInput) {
    // Unicode spaces count as blank too, here a line separator and an ideographic space.
    EXPECT_FALSE(ComposeDraft(" \t\n\r\u2028\u3000", {}).canRun());
    EXPECT_TRUE(ComposeDraft("  a ", {}).canRun());
    EXPECT_TRUE(ComposeDraft(" ", files(1)).canRun());
    const ComposeDraft d("  keep my spaces ", files(2));
    const CommandProgressActionEvent::Compose in = d.input();
    EXPECT_EQ(in.text, "  keep my spaces ");
    EXPECT_EQ(in.files, files(2));
}

TEST(ComposeChipRow, CutsAndReveals) {
    // At offset 100 the view ends at 300: chip 1 starts at 92 and is cut, while chip 2 ends at 256
    // and fits. At offset 0 the view ends at 200, so chip 2 is cut.
    const ComposeChipRow row({80, 80, 80}, 8);
    using Cut = ComposeChipRow::Cut;
    EXPECT_EQ(row.left(1), 92);
    EXPECT_EQ(row.right(2), 256);
    EXPECT_EQ(row.cut(0, 200), (Cut{std::nullopt, 2, 200}));
    EXPECT_EQ(row.cut(0.5, 200), (Cut{std::nullopt, 2, 200})) << "within the tolerance of the start";
    EXPECT_EQ(row.cut(40, 200), (Cut{0, 2, 200}));
    EXPECT_EQ(row.cut(100, 200), (Cut{1, std::nullopt, 200}));
    EXPECT_EQ(row.offsetRevealingTrailing(Cut{std::nullopt, 2, 200}), 64);
    EXPECT_EQ(row.offsetRevealingLeading(Cut{1, std::nullopt, 200}), 0);
    EXPECT_EQ(row.offsetRevealingLeading(Cut{std::nullopt, 2, 200}), std::nullopt);
    EXPECT_EQ(row.offsetRevealingTrailing(Cut{std::nullopt, 7, 200}), std::nullopt) << "no such chip";

    const ComposeChipRow empty({}, 8);
    EXPECT_EQ(empty.cut(10, 200), (Cut{std::nullopt, std::nullopt, 200}));
}

// Widths are rounded up and kept within 400 to 560. A field has one to six lines plus 12: nine
// lines of 17 give 6 * 17 + 12 = 114.
TEST(ComposeCard, Sizes) {
    namespace M = IslandMetrics;
    EXPECT_EQ(M::composeCardWidth(120), 400);
    EXPECT_EQ(M::composeCardWidth(401.2), 402);
    EXPECT_EQ(M::composeCardWidth(700), 560);
    EXPECT_EQ(M::composeFieldHeight(0, 17), 29);
    EXPECT_EQ(M::composeFieldHeight(-4, 17), 29);
    EXPECT_EQ(M::composeFieldHeight(9, 17), 114);
    EXPECT_EQ(M::composeFieldHeight(2, 16.5), 45);
    EXPECT_EQ(M::composeCardHeight(0, 29, true), 143);
    EXPECT_EQ(M::composeCardHeight(0, 29, false), 111);
    EXPECT_EQ(M::composeCardHeight(0, 1000, true), 400);
}

}  // namespace
}  // namespace qel
