// The records of the page's calls: the checked encoding of results, bounds too large for a fixture
// line, twin records that stay distinct types, and records built without a decode.

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "Bridge/Wire/AppWindowCalls.h"
#include "Bridge/Wire/CaptureCalls.h"
#include "Bridge/Wire/CaptureTextProgressCalls.h"
#include "Bridge/Wire/CommandProgressShow.h"
#include "Bridge/Wire/ComputerControlCalls.h"
#include "Bridge/Wire/ComputerPrepareCalls.h"
#include "Bridge/Wire/FileCalls.h"
#include "Bridge/Wire/FocusedWriteAboutCalls.h"
#include "Bridge/Wire/NotificationCalls.h"
#include "Bridge/Wire/RecordingAnswerCalls.h"
#include "Bridge/Wire/SaveLocationCalls.h"
#include "Bridge/Wire/ScreenshotCaptureCalls.h"
#include "Bridge/Wire/ShareSpeechCalls.h"
#include "Bridge/Wire/TextWriteCalls.h"
#include "platform/json/CheckedEncoding.h"
#include "platform/json/Outcome.h"

namespace qel {
namespace {

// Twins keep distinct types: one cannot stand where the other is meant.
static_assert(!std::is_same_v<WindowSetPinnedParams, WindowSetPinnedResult>);
static_assert(!std::is_same_v<WindowSetPlacementParams::Placement, AppStateResult::PanelPlacement>);
static_assert(!std::is_same_v<SaveLocationStateResult, SaveLocationPickResult>);
// Nested types are checked like the outer ones. If two records took their nested type from one
// shared struct through an alias, is_same_v would be true and the build would stop here, before a
// test could run.
static_assert(!std::is_same_v<SaveLocationStateResult::Folder, SaveLocationSetResult::Folder>);
static_assert(!std::is_same_v<SaveLocationStateParams::Kind, SaveLocationSetParams::Kind>);
static_assert(!std::is_same_v<ComputerPrepareBrowserResult, ComputerPrepareApplicationResult>);
static_assert(!std::is_same_v<TextWriteResult, TextWriteFocusedResult>);
static_assert(!std::is_same_v<CommandProgressShowParams::State::Answer::Review, CaptureTextProgressParams::Review>);
static_assert(!std::is_same_v<NotificationsStateResult::Preferences, NotificationsSetResult::Preferences>);
static_assert(!std::is_same_v<FilesPickResult::Failure, FilesPickFolderResult::Failure>);

// Reserves the full size first, so a long input is built in one allocation instead of growing step
// by step. An n of zero gives an empty string. For the four-byte kSmile and n = 1000001 the result
// is 4000004 bytes.
std::string repeat(std::string_view unit, std::size_t n) {
    std::string s;
    s.reserve(unit.size() * n);
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return s;
}

std::string pathText(const json::DecodingError& e) { return e.pathText(); }

// Takes three records that break a length rule and compares what comes back with the decoder's
// wording. Plain encode writes a record as it stands, while encodeChecked returns either text or a
// refusal, and ok() tells which.
TEST(CheckedEncoding, RefusesWhatTheDecoderRefusesWithItsText) {
    // Constructors do not check: both records below are built as they stand.
    const CaptureResult emptyCapture{CaptureResult::Ok{"", "2026-01-02T03:04:05Z"}};
    // Plain encode applies no bounds: the empty text is written although the checked form refuses
    // the same record just below.
    EXPECT_EQ(json::encode(emptyCapture), R"({"ok":true,"text":"","capturedAt":"2026-01-02T03:04:05Z"})");
    const auto capture = json::encodeChecked(emptyCapture);
    ASSERT_FALSE(capture.ok());
    EXPECT_EQ(capture.refusal->message(), "text must have 1 to 100000 characters.");
    EXPECT_EQ(pathText(*capture.refusal), "text");
    // A refusal comes with empty text, so a caller that looks only at text finds nothing half
    // written.
    EXPECT_TRUE(capture.text.empty());

    // 65 characters are one past the limit of 64. The empty build is no second error, as an empty
    // build passes in the next test.
    const AppAboutResult about{std::string(65, '9'), "", false};
    const auto checked = json::encodeChecked(about);
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.refusal->kind(), json::ErrorKind::dataCorrupted);
    EXPECT_EQ(checked.refusal->message(), "version must have 0 to 64 characters.");

    // The refused string sits inside the Ok alternative, so the check has to reach through the
    // variant. The file values are acceptable even with an empty name and type and a size of 0:
    // launch_selection_100000 reads the same ones back. That leaves the 65 characters of
    // capturedAt as the reason.
    const auto nested = json::encodeChecked(ScreenshotCaptureResult{ScreenshotCaptureResult::Ok{
        FileRef{"f", "", 0, ""}, std::nullopt, std::string(65, 't'), std::nullopt, std::nullopt}});
    ASSERT_FALSE(nested.ok());
    EXPECT_EQ(nested.refusal->message(), "capturedAt must have 0 to 64 characters.");
}

TEST(CheckedEncoding, PassesWhatTheDecoderTakesBack) {
    // 64 characters are exactly the limit and pass. Together with the 65 above this fixes the
    // bound as inclusive.
    const auto about = json::encodeChecked(AppAboutResult{std::string(64, '9'), "", true});
    ASSERT_TRUE(about.ok());
    EXPECT_EQ(about.text, R"({"version":")" + std::string(64, '9') + R"(","build":"","updates":true})");

    // Fractional seconds count as a valid date-time, and the string is written back as given, not
    // reformatted to whole seconds.
    const ComputerPrimeCaptureConsentResult primed{ComputerPrimeCaptureConsentResult::Prepared{"2026-01-02T03:04:05.5Z"}};
    EXPECT_EQ(json::encodeChecked(primed).text, R"({"state":"prepared","primedAt":"2026-01-02T03:04:05.5Z"})");
    // The value is a well-formed JSON string of modest length, so only the date-time rule can
    // refuse it. Plain encode would write it.
    const ComputerPrimeCaptureConsentResult unparsable{ComputerPrimeCaptureConsentResult::Prepared{"soon"}};
    EXPECT_EQ(json::encodeChecked(unparsable).refusal->message(), "primedAt must be an ISO 8601 date-time.");
}

// Each record is built from C++ values alone, so the expected text shows what the encoder adds by
// itself: the tag comes from the alternative held in the variant, not from a stored member.
TEST(CallRecords, BuiltRecordsWriteTheirTagFirstAndOmitAbsentOptionals) {
    EXPECT_EQ(json::encode(TextWriteFocusedResult{TextWriteFocusedResult::NotOk{
                  TextWriteFocusedResult::NotOk::Reason::unsupportedSelection}}),
              R"({"ok":false,"reason":"unsupportedSelection"})");
    EXPECT_EQ(json::encode(TextWriteResult{TextWriteResult::Ok{}}), R"({"ok":true})");
    // The inner braces build the State around its Working alternative, which is what yields
    // "phase":"working". The optional after the command is absent and leaves no key behind, not
    // even a null.
    EXPECT_EQ(json::encode(CommandProgressShowParams{"t", {CommandProgressShowParams::State::Working{"c", std::nullopt}}}),
              R"({"target":"t","state":{"phase":"working","command":"c"}})");
    EXPECT_EQ(json::encode(ComputerPrimeCaptureConsentResult{ComputerPrimeCaptureConsentResult::Denied{}}),
              R"({"state":"denied"})");
    // Here an absent value is written as null, unlike the optionals above that drop their key. A
    // reader of this record can count on finding "current", and an empty list is likewise written
    // as [].
    EXPECT_EQ(json::encode(SaveLocationPickResult{std::nullopt, {}}), R"({"current":null,"folders":[]})");
    // The values are positional, so their order must follow the declaration of Review. The 2 and 1
    // come out as version and count, the two {} as the empty options and adjustments, and the four
    // nullopt leave no key.
    const CommandProgressShowParams::State::Answer::Review review{
        std::nullopt, std::nullopt, 2, 1, {}, std::nullopt, {}, std::nullopt};
    // Empty and absent are kept apart: the empty answer is written as "answer":"", while the two
    // nullopt members of Answer vanish. The review sits inside the state object, after the answer.
    EXPECT_EQ(json::encode(CommandProgressShowParams{
                  "t", {CommandProgressShowParams::State::Answer{"c", "", std::nullopt, review, std::nullopt}}}),
              R"({"target":"t","state":{"phase":"answer","command":"c","answer":"","review":{"version":2,"count":1,"options":[],"adjustments":[]}}})");
}

// delete is a C++ keyword, so the enumerator needs its trailing underscore. The test goes both
// ways, since an encoder and a decoder that both used "delete_" would still agree with each other.
TEST(CallRecords, ChangeKindDeleteKeepsItsWireText) {
    using Change = CaptureTextProgressParams::Review::Change;
    EXPECT_EQ(json::encode(Change{Change::Kind::delete_, "x"}), R"({"kind":"delete","text":"x"})");
    // changes is optional in the record, hence the arrow to reach the list, and front() relies on
    // the one change given in the input.
    EXPECT_EQ(json::decode<CaptureTextProgressParams::Review>(
                  R"({"changes":[{"kind":"delete","text":"x"}],"version":1,"count":1,"options":[],"adjustments":[]})")
                  .changes->front()
                  .kind,
              Change::Kind::delete_);
}

// Inputs are made when a case runs, not when the cases are registered: every test process would pay
// for them otherwise.
struct BoundCase {
    // Becomes the last part of the test's name through the generator at the end of the table, so
    // it must be unique there and hold only letters, digits and underscores, as GoogleTest
    // demands.
    const char* name;
    // Points to json::decodeOutcome for one record type. Since it takes text and gives text,
    // records of unrelated types fit in one table and share one test body.
    std::string (*decode)(std::string_view);
    // A plain function pointer, which a lambda converts to only when it captures nothing. The
    // lambdas in the table can still use kCaptured and kReview because those live at namespace
    // scope.
    std::string (*input)();
    std::string failure;  // the message; empty: read and written back unchanged
};

class LargeBounds : public ::testing::TestWithParam<BoundCase> {};

// Runs once per table row. The row decides by its failure string whether the input has to survive
// unchanged or be refused with that message.
TEST_P(LargeBounds, AtTheLimitAndOnePast) {
    const auto& c = GetParam();
    // Kept in a local because decode takes only a view of it and the success branch needs the same
    // text again for comparison.
    const std::string input = c.input();
    const std::string got = c.decode(input);
    if (c.failure.empty()) {
        // The comparison is byte for byte, so an accepted input must be spelled as the encoder
        // writes it: no spaces, members in the encoder's order, absent optionals left out. A new
        // row that is merely valid JSON can fail here.
        EXPECT_EQ(got, R"({"ok":true,"value":)" + input + "}");
    } else {
        // Only the message is looked for, so the path and kind of the error are not checked by
        // this test. The output is cut to 300 bytes because a refused bound that was accepted
        // would otherwise print megabytes.
        EXPECT_NE(got.find(R"("message":")" + c.failure + "\""), std::string::npos) << got.substr(0, 300);
    }
}

// The limits are tested with this character because it tells the ways of counting apart. At a
// limit of 100000 the text has 400000 bytes and 200000 UTF-16 units, so a check that counted
// either would refuse input that must pass.
const std::string kSmile = "\xF0\x9F\x98\x80";  // one scalar, four bytes, two UTF-16 units
std::string text(std::size_t n) { return repeat(kSmile, n); }
// Adds the quotes but escapes nothing, which is enough because the repeated character needs no
// escape in JSON.
std::string quoted(std::size_t n) { return "\"" + text(n) + "\""; }
// An object left open on purpose: the closing brace is missing so that a row can append its launch
// member. The "}}" at the end of those rows closes first the launch and then this object.
const std::string kCaptured = R"({"ok":true,"file":{"id":"f","name":"","size":0,"type":""},"context":null,"capturedAt":"")";
// Members without braces, to be placed after the source or changes that a row puts first. That
// order matters for review_changes_4000, which must be written back exactly as read.
const std::string kReview = R"("version":1,"count":1,"options":[],"adjustments":[])";

// Most bounds appear at the limit and one past it; some only past it. Lists need a last item
// without a comma, so 3999 repeats plus one make 4000 changes. The base64 limit of 22369624 is 4
// times 5592406, a whole number of groups, and one more character must give the length message.
// clipboard_read_unbounded passes with 2000000 characters, twice what a clipboard write may hold.
INSTANTIATE_TEST_SUITE_P(
    Calls, LargeBounds,
    ::testing::Values(
        BoundCase{"captured_text_100000", json::decodeOutcome<CaptureResult>,
                  [] { return R"({"ok":true,"text":)" + quoted(100000) + R"(,"capturedAt":""})"; },
                  ""},
        BoundCase{"captured_text_100001", json::decodeOutcome<CaptureResult>,
                  [] { return R"({"ok":true,"text":)" + quoted(100001) + R"(,"capturedAt":""})"; },
                  "text must have 1 to 100000 characters."},
        BoundCase{"clipboard_write_1000000", json::decodeOutcome<ClipboardWriteParams>,
                  [] { return R"({"text":)" + quoted(1000000) + "}"; },
                  ""},
        BoundCase{"clipboard_write_1000001", json::decodeOutcome<ClipboardWriteParams>,
                  [] { return R"({"text":)" + quoted(1000001) + "}"; },
                  "text must have 0 to 1000000 characters."},
        BoundCase{"clipboard_read_unbounded", json::decodeOutcome<ClipboardReadResult>,
                  [] { return R"({"text":)" + quoted(2000000) + "}"; },
                  ""},
        BoundCase{"share_text_1000001", json::decodeOutcome<ShareTextParams>,
                  [] { return R"({"text":)" + quoted(1000001) + R"(,"anchor":{"x":0,"y":0,"width":0,"height":0}})"; },
                  "text must have 1 to 1000000 characters."},
        BoundCase{"speech_text_1000000", json::decodeOutcome<SpeechSpeakParams>,
                  [] { return R"({"text":)" + quoted(1000000) + "}"; },
                  ""},
        BoundCase{"speech_text_1000001", json::decodeOutcome<SpeechSpeakParams>,
                  [] { return R"({"text":)" + quoted(1000001) + "}"; },
                  "text must have 1 to 1000000 characters."},
        BoundCase{"write_text_1000000", json::decodeOutcome<TextWriteParams>,
                  [] { return R"({"target":"t","mode":"cursor","text":)" + quoted(1000000) + R"(,"typing":false,"animation":false})"; },
                  ""},
        BoundCase{"write_text_1000001", json::decodeOutcome<TextWriteParams>,
                  [] { return R"({"target":"t","mode":"cursor","text":)" + quoted(1000001) + R"(,"typing":false,"animation":false})"; },
                  "text must have 1 to 1000000 characters."},
        BoundCase{"focused_write_text_1000001", json::decodeOutcome<TextWriteFocusedParams>,
                  [] { return R"({"mode":"cursor","text":)" + quoted(1000001) + R"(,"typing":false,"animation":false})"; },
                  "text must have 1 to 1000000 characters."},
        BoundCase{"save_base64_22369624", json::decodeOutcome<FilesSaveParams>,
                  [] { return R"({"name":"a.png","content":{"type":"png","base64":")" + std::string(22369624, 'A') + R"("}})"; },
                  ""},
        BoundCase{"save_base64_22369625", json::decodeOutcome<FilesSaveParams>,
                  [] { return R"({"name":"a.png","content":{"type":"png","base64":")" + std::string(22369625, 'A') + R"("}})"; },
                  "base64 must have 1 to 22369624 characters."},
        BoundCase{"save_text_1000001", json::decodeOutcome<FilesSaveParams>,
                  [] { return R"({"name":"a","content":{"type":"text","text":)" + quoted(1000001) + "}}"; },
                  "text must have 0 to 1000000 characters."},
        BoundCase{"launch_question_100001", json::decodeOutcome<ScreenshotCaptureResult>,
                  [] { return kCaptured + R"(,"launch":{"kind":"ask","question":)" + quoted(100001) + "}}"; },
                  "question must have 1 to 100000 characters."},
        BoundCase{"launch_selection_100000", json::decodeOutcome<ScreenshotCaptureResult>,
                  [] { return kCaptured + R"(,"launch":{"kind":"command","id":"c","selection":)" + quoted(100000) + "}}"; },
                  ""},
        BoundCase{"answer_1000000", json::decodeOutcome<CommandProgressShowParams>,
                  [] { return R"({"target":"t","state":{"phase":"answer","command":"c","answer":)" + quoted(1000000) + "}}"; },
                  ""},
        BoundCase{"answer_1000001", json::decodeOutcome<CommandProgressShowParams>,
                  [] { return R"({"target":"t","state":{"phase":"answer","command":"c","answer":)" + quoted(1000001) + "}}"; },
                  "answer must have 0 to 1000000 characters."},
        BoundCase{"review_source_100001", json::decodeOutcome<CommandProgressShowParams::State::Answer::Review>,
                  [] { return R"({"source":)" + quoted(100001) + "," + kReview + "}"; },
                  "source must have 1 to 100000 characters."},
        BoundCase{"review_changes_4000", json::decodeOutcome<CaptureTextProgressParams::Review>,
                  [] { return R"({"changes":[)" + repeat(R"({"kind":"same","text":"s"},)", 3999) + R"({"kind":"same","text":"s"}],)" + kReview + "}"; },
                  ""},
        BoundCase{"review_changes_4001", json::decodeOutcome<CaptureTextProgressParams::Review>,
                  [] { return R"({"changes":[)" + repeat(R"({"kind":"same","text":"s"},)", 4000) + R"({"kind":"same","text":"s"}],)" + kReview + "}"; },
                  "changes must have 1 to 4000 items."},
        BoundCase{"change_text_1000001", json::decodeOutcome<CaptureTextProgressParams::Review::Change>,
                  [] { return R"({"kind":"insert","text":)" + quoted(1000001) + "}"; },
                  "text must have 1 to 1000000 characters."},
        BoundCase{"progress_text_1000001", json::decodeOutcome<CaptureTextProgressParams>,
                  [] { return R"({"runId":"r","state":"done","output":"copy","text":)" + quoted(1000001) + R"(,"awaitsApply":false})"; },
                  "text must have 0 to 1000000 characters."},
        BoundCase{"draft_text_1000000", json::decodeOutcome<CaptureTextProgressParams::Draft>,
                  [] { return R"({"text":)" + quoted(1000000) + "}"; },
                  ""},
        BoundCase{"recording_answer_1000001", json::decodeOutcome<RecordingAnswerParams>,
                  [] { return R"({"askId":"a","source":"recording","state":"done","text":)" + quoted(1000001) + "}"; },
                  "text must have 0 to 1000000 characters."}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qel
