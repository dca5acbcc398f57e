/*
 * Checks the Markdown description made from a screen recording: its info lines, key frames and
 * steps, and the cap on its length. Tests start from a small baseline recording and change the
 * parts they are about. Two compare the whole text, so blank lines and headings count too; others
 * look for a single line or describe a single step. The last two overfill the text and check where
 * it is cut.
 */
#include <gtest/gtest.h>

#include "Recording/Engine/RecordingContext.h"
#include "platform/text/Text.h"

namespace qel {
namespace {

using Outcome = RecordingNarration::Outcome;
using Video = RecordingContext::Video;

// Shared by both whole-text comparisons. It ends in a line break, so the "\n" that follows it
// there makes the blank line.
constexpr const char* kSentence =
    "The video itself is not read: the steps and key frames below describe it. Times count from the start of the "
    "recording.\n";

// An untrimmed recording of 65 seconds without app, narration, key frames or steps.
RecordingContext plain() {
    return RecordingContext{std::nullopt,   {0, 65}, 65, 1920, 1080, RecordingNarration::of(Outcome::microphoneOff),
                            {},             {},      Video::of(Video::Kind::notSent)};
}

// The position is a fraction of the picture, not pixels: 0.42 and 0.17 are printed as 42% and 17%.
RecordingClick clickOf(RecordingClick::Button button, std::int64_t count, double x, double y,
                       std::optional<std::string> role, std::optional<std::string> title) {
    return RecordingClick{button, count, {x, y}, std::move(role), std::move(title)};
}

// Empty parts are not treated alike: the app line and the key frame section disappear, while the
// steps section stays and says that none were detected.
TEST(RecordingContext, EmptyRecordingRendersExactly) {
    EXPECT_EQ(plain().markdown(), std::string("# Screen recording context\n"
                                              "\n"
                                              "- Recorded range: 0:00\u20131:05 of 1:05\n"
                                              "- Size: 1920 \u00D7 1080 px\n"
                                              "- Narration: none: the microphone was off\n"
                                              "- Video: not sent\n"
                                              "\n") +
                                      kSentence +
                                      "\n"
                                      "## Steps\n"
                                      "\n"
                                      "- None detected\n");
}

TEST(RecordingContext, FullRecordingRendersExactly) {
    RecordingContext c = plain();
    // Trimmed in the output, so that the line break cannot split the list item.
    c.app = "  Safari\n";
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, so this also covers stamps with an hours
    // part.
    c.range = {0, 3725};
    c.duration = 3725;
    c.narration = RecordingNarration::transcribed({RecordingNarrationLine{1, 2, "hello"}});
    c.video = Video::attached("Screen Recording 2025-03-07 at 09.05.03.mp4");
    // Stamps drop the fraction: 65.3 seconds print as 1:05.
    c.keyframes = {{0, "a 0m00.0s.jpg"}, {65.3, "a 1m05.3s.jpg"}};
    // A step is stamped with its first number: the last one, 3700, prints as 1:01:40, where 3701
    // would give 1:01:41. Modifiers are given as shift, control but print in a fixed order as
    // Control+Shift. Typed and spoken text has its white space collapsed, while the app name "
    // Mail " keeps its blanks.
    c.steps = {
        RecordingStep{1, 1, 1.4, RecordingStep::Click{clickOf(RecordingClick::Button::left, 1, 0.42, 0.17, "button", "Save")}},
        RecordingStep{2, 2, 2.3, RecordingStep::Keys{{RecordingModifiers::shift, RecordingModifiers::control}, RecordingKey::named(RecordingKey::Kind::tab)}},
        RecordingStep{3, 3, 3.3, RecordingStep::Typing{"  hello \t world "}},
        RecordingStep{4, 4, 4.5, RecordingStep::AppSwitch{" Mail "}},
        RecordingStep{5, 5, 5.5, RecordingStep::WindowSwitch{"Inbox"}},
        RecordingStep{6, 7, 6.5, RecordingStep::Narration{"now\nthis"}},
        RecordingStep{3700, 3701, 3701, RecordingStep::ScreenChange{}},
    };
    EXPECT_EQ(c.markdown(), std::string("# Screen recording context\n"
                                        "\n"
                                        "- App: Safari\n"
                                        "- Recorded range: 0:00\u20131:02:05 of 1:02:05\n"
                                        "- Size: 1920 \u00D7 1080 px\n"
                                        "- Narration: transcribed from the microphone on this Mac\n"
                                        "- Video: attached as \"Screen Recording 2025-03-07 at 09.05.03.mp4\"\n"
                                        "\n") +
                                kSentence +
                                "\n"
                                "## Key frames\n"
                                "\n"
                                "- 0:00 \"a 0m00.0s.jpg\"\n"
                                "- 1:05 \"a 1m05.3s.jpg\"\n"
                                "\n"
                                "## Steps\n"
                                "\n"
                                "- 0:01 Click button \"Save\" (at 42% \u00D7 17%)\n"
                                "- 0:02 Press Control+Shift+Tab\n"
                                "- 0:03 Type \"hello world\"\n"
                                "- 0:04 Switch to app \" Mail \"\n"
                                "- 0:05 Switch to window \"Inbox\"\n"
                                "- 0:06 Said: \"now this\"\n"
                                "- 1:01:40 Screen changed\n");
}

TEST(RecordingContext, InfoLines) {
    struct Case {
        const char* name;
        std::optional<std::string> app;
        SecondsRange range;
        RecordingNarration narration;
        Video video;
        const char* expected;  // the part of the text that must appear
        bool present;
    };
    // Small gaps at either end do not count as trimming: a start at 0.04 or an end 0.03 before the
    // duration stays unmarked, while 0.06 and 0.1 are marked. The start of 0.06 still prints as
    // 0:00, so the marker is the only sign of it. A transcription without lines reads as nothing
    // said, not as a failure.
    const Case cases[] = {
        {"blank app left out", "   ", {0, 65}, RecordingNarration::of(Outcome::failed), Video::of(Video::Kind::notSent), "- App:", false},
        {"not trimmed within slack", std::nullopt, {0.04, 64.97}, RecordingNarration::transcribed({}), Video::of(Video::Kind::notSent), "(trimmed)", false},
        {"trimmed start", std::nullopt, {0.06, 65}, RecordingNarration::transcribed({}), Video::of(Video::Kind::notSent), "0:00\u20131:05 of 1:05 (trimmed)\n", true},
        {"trimmed end", std::nullopt, {0, 64.9}, RecordingNarration::transcribed({}), Video::of(Video::Kind::notSent), "0:00\u20131:04 of 1:05 (trimmed)\n", true},
        {"nothing said", std::nullopt, {0, 65}, RecordingNarration::transcribed({}), Video::of(Video::Kind::notSent), "- Narration: none: nothing was said\n", true},
        {"not allowed", std::nullopt, {0, 65}, RecordingNarration::of(Outcome::notAllowed), Video::of(Video::Kind::notSent), "- Narration: none: speech recognition is not allowed\n", true},
        {"unavailable", std::nullopt, {0, 65}, RecordingNarration::of(Outcome::unavailable), Video::of(Video::Kind::notSent), "- Narration: none: no on-device speech recognition for the language\n", true},
        {"failed", std::nullopt, {0, 65}, RecordingNarration::of(Outcome::failed), Video::of(Video::Kind::notSent), "- Narration: none: speech recognition failed\n", true},
        {"too large", std::nullopt, {0, 65}, RecordingNarration::of(Outcome::failed), Video::of(Video::Kind::tooLarge), "- Video: not attached: larger than the 64 MB attachment limit even re-encoded\n", true},
    };
    for (const Case& c : cases) {
        RecordingContext context = plain();
        context.app = c.app;
        context.range = c.range;
        context.narration = c.narration;
        context.video = c.video;
        const std::string text = context.markdown();
        // With present false the test is that the text does not occur, as for the app line of a
        // blank name.
        EXPECT_EQ(text.find(c.expected) != std::string::npos, c.present) << c.name << "\n" << text;
    }
}

TEST(RecordingContext, Describe) {
    using B = RecordingClick::Button;
    // A count of 2 outranks the button, so a double right-click reads "Double-click". Halves round
    // up: 0.005 gives 1% and 0.125 gives 13%. A blank title is treated as missing, and a role
    // without a title is still named. Typed or spoken text made of blanks alone is quoted
    // unchanged instead of being collapsed to nothing.
    const std::pair<RecordingStep::Kind, const char*> cases[] = {
        {RecordingStep::Click{clickOf(B::right, 2, 0.1, 0.2, std::nullopt, std::nullopt)}, "Double-click at 10% \u00D7 20%"},
        {RecordingStep::Click{clickOf(B::right, 1, 0.1, 0.2, std::nullopt, std::nullopt)}, "Right-click at 10% \u00D7 20%"},
        {RecordingStep::Click{clickOf(B::other, 1, 0.12, 0.8, std::nullopt, std::nullopt)}, "Click at 12% \u00D7 80%"},
        {RecordingStep::Click{clickOf(B::left, 1, 0.5, 0.5, "button", "  Save\nfile ")}, "Click button \"Save file\" (at 50% \u00D7 50%)"},
        {RecordingStep::Click{clickOf(B::left, 1, 0.005, 0.125, std::nullopt, " \t")}, "Click at 1% \u00D7 13%"},
        {RecordingStep::Click{clickOf(B::left, 1, 0.3, 0.3, "AXLink", std::nullopt)}, "Click AXLink (at 30% \u00D7 30%)"},
        {RecordingStep::Keys{{}, RecordingKey::named(RecordingKey::Kind::space)}, "Press Space"},
        {RecordingStep::Keys{RecordingModifiers(15), RecordingKey::characters("k")}, "Press Control+Option+Shift+Command+k"},
        {RecordingStep::Typing{"   "}, "Type \"   \""},
        {RecordingStep::Typing{""}, "Type \"\""},
        {RecordingStep::Narration{" \n "}, "Said: \" \n \""},
        {RecordingStep::WindowSwitch{" a  b "}, "Switch to window \" a  b \""},
        {RecordingStep::ScreenChange{}, "Screen changed"},
    };
    for (const auto& [kind, text] : cases) EXPECT_EQ(RecordingContext::describe(kind), text);
    // 3725 = 3600 + 2 * 60 + 5; minutes get two digits once there are hours.
    EXPECT_EQ(RecordingContext::timestamp(3725), "1:02:05");
}

TEST(RecordingContext, AKeyFrameListThatFillsTheCapLeavesNoStepsAndNoMarker) {
    RecordingContext c = plain();
    // Each of these lines has 26 characters and a line break, so a thousand take 27000 and pass
    // the cap of 12000 before the steps begin.
    c.keyframes.assign(1000, RecordingContext::Keyframe{1, "keyframe-name.jpg"});
    c.steps.assign(3, RecordingStep{0, 0, 0, RecordingStep::Typing{"word"}});
    const std::string text = c.markdown();
    // The cap counts graphemes, not bytes; the dash and the multiplication sign in the info lines
    // take several bytes each, so text.size() would be larger.
    EXPECT_EQ(text::graphemeCount(text), 12000u);
    EXPECT_EQ(text.find("[truncated]"), std::string::npos);
    EXPECT_EQ(text.find("## Steps"), std::string::npos);
    const std::string line = "- 0:01 \"keyframe-name.jpg\"";
    const std::string last = text.substr(text.rfind('\n') + 1);
    // The last piece only has to be the beginning of a key frame line. If the cut falls right
    // after a line break the piece is empty, and that passes too.
    EXPECT_TRUE(line.starts_with(last)) << "the head is cut inside the key-frame list: " << last;
}

TEST(RecordingContext, ThousandsOfStepsAreCutWholeLines) {
    RecordingContext c = plain();
    c.keyframes = {{1, "k.jpg"}};
    // A step line takes at least 19 characters with its line break, so 5000 of them need 95000 or
    // more, far beyond the cap.
    c.steps.assign(5000, RecordingStep{0, 0, 0, RecordingStep::Typing{"word"}});
    // Rising times give stamps of different lengths, from 0:00 up to 1:23:19, so the cut cannot
    // rely on lines of equal length.
    for (std::size_t i = 0; i < c.steps.size(); ++i) c.steps[i].time = static_cast<double>(i);
    const std::string text = c.markdown();
    EXPECT_LE(text::graphemeCount(text), 12000u);
    // The subtraction below is unsigned and would wrap on a shorter text, so the test stops here
    // instead.
    ASSERT_GE(text.size(), 13u);
    // The marker is 13 bytes: the 11 of "[truncated]" and a line break on either side.
    EXPECT_EQ(text.substr(text.size() - 13), "\n[truncated]\n");
    // The key frame section comes through uncut; the space is saved on the steps.
    EXPECT_NE(text.find("## Key frames\n\n- 0:01 \"k.jpg\"\n"), std::string::npos);
    // The last kept line is whole.
    const std::string body = text.substr(0, text.size() - 13);
    const std::string lastLine = body.substr(body.rfind('\n') + 1);
    const std::string whole = " Type \"word\"";
    // Guards the subtraction below, and requires something before the step's text, namely the dash
    // and the stamp.
    ASSERT_GT(lastLine.size(), whole.size());
    EXPECT_EQ(lastLine.substr(0, 2), "- ");
    // With the "- " at the start and the closing quote at the end both in place, the line cannot
    // have been cut at either side.
    EXPECT_EQ(lastLine.substr(lastLine.size() - whole.size()), whole);
}

}  // namespace
}  // namespace qel
