// Host replies: the exact canonical text of every value kind and of failures, the clipped message, the
// readable Unavailable record, and a reply that carries the largest screenshot.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Computer/ActionJournal.h"
#include "Computer/Wire/WireTestSupport.h"
#include "Computer/Wire/ComputerFrames.h"
#include "Computer/Wire/HostReply.h"
#include "platform/json/Outcome.h"

namespace qel {
namespace {

using wire_test::statusRequest;

// Wraps reply values and failures in replies to one fixed status request and compares the
// canonical text exactly. `okReply` produces the actual text and `okText` builds the expected one
// around the value, so a table row spells out only its own part. Canonical text orders the keys by
// name, which decides where each fragment goes. The later tests decode: first the lenient and
// strict sides of an Unavailable record, then a complete frame with the largest screenshot.
const std::string kIdentity = R"("hostGeneration":3,"hostId":"host-a")";
// Kept apart from the first fragment because `ok` sorts between `hostId` and `requestId`.
const std::string kTail = R"("requestId":"req-1","serviceEpoch":"epoch-1")";
const std::string kActionId = "0f8fad5b-d9cb-469f-a165-70867728950e";
// Written in a different key order from the expected texts below, where `completedSteps` comes
// before `dispatch`. A row that carries this result therefore also shows that the encoder sorts
// nested members.
const std::string kResult = R"({"actionId":")" + kActionId +
                            R"(","dispatch":"settled","effect":"verified","completedSteps":1,"evidence":[],"retry":"never"})";

std::string okReply(HostReplyValueWire value) {
    return ComputerWireCoding::encode(HostReplyWire::ok(statusRequest(), std::move(value)));
}

// `value` must already be canonical, since it is inserted as it stands.
std::string okText(const std::string& value) {
    return "{" + kIdentity + R"(,"ok":true,)" + kTail + R"(,"value":)" + value + "}";
}

TEST(HostReplyWire, ValuesAsCanonicalText) {
    using V = HostReplyValueWire;
    const auto ref = json::decode<TargetRefWire>(
        R"({"id":"target:1","bindingId":"b-1","bindingRevision":1,"hostGeneration":3,"engine":"qel","engineGeneration":1})");
    const V::Unavailable unavailable{"b-2", ComputerErrorWire(ComputerErrorCode::targetUnavailable, "Gone.")};
    // The journal stores a result as generic JSON, hence the decode to `JSONValue`; the action
    // result row decodes the same text to `ActionResultWire`.
    HostJournalEntry settled(kActionId, "run-1", "op-1", 3, OperationPhase::settled, json::decode<JSONValue>(kResult),
                             time::Instant{1'741'064'767'000});
    // An entry without a result, whose record must leave `result` out rather than write null.
    // Instant 0 shows that the zero time is still written in full, as 1970-01-01T00:00:00.000Z.
    HostJournalEntry intent(kActionId, "run-1", "op-1", 3, OperationPhase::intent, std::nullopt, time::Instant{0});
    // The last braced value is the page rule, written as a nested object with the member
    // `urlPrefix`.
    SaveComputerBindingRequestWire::Content::Browser browser{"Docs", "p-1", {"https://docs.example.com"},
                                                             "https://docs.example.com/start", {"https://docs.example.com/"}};

    // `kind` has no special place in canonical text: `activated` and `content` sort before it,
    // while `refs`, `records` and `value` come after. Empty lists are written as [] and not left
    // out, as the rows for empty targets and for status without records show.
    const struct {
        const char* name;
        HostReplyValueWire value;
        std::string text;
    } cases[] = {
        {"targets, both lists empty", V{V::Targets{}}, R"({"kind":"targets","refs":[],"unavailable":[]})"},
        {"targets", V{V::Targets{{ref}, {unavailable}}},
         R"({"kind":"targets","refs":[{"bindingId":"b-1","bindingRevision":1,"engine":"qel","engineGeneration":1,)"
         R"("hostGeneration":3,"id":"target:1"}],"unavailable":[{"bindingId":"b-2","error":{"code":"targetUnavailable",)"
         R"("message":"Gone."}}]})"},
        {"action result", V{V::ActionResult{json::decode<ActionResultWire>(kResult)}},
         R"({"kind":"actionResult","result":{"actionId":")" + kActionId +
             R"(","completedSteps":1,"dispatch":"settled","effect":"verified","evidence":[],"retry":"never"}})"},
        {"status", V{V::Status{{HostActionRecordWire(settled), HostActionRecordWire(intent)}}},
         R"({"kind":"status","records":[{"actionId":")" + kActionId +
             R"(","at":"2025-03-04T05:06:07.000Z","hostGeneration":3,"operationId":"op-1","phase":"settled",)"
             R"("result":{"actionId":")" +
             kActionId +
             R"(","completedSteps":1,"dispatch":"settled","effect":"verified","evidence":[],"retry":"never"},)"
             R"("runId":"run-1"},{"actionId":")" +
             kActionId +
             R"(","at":"1970-01-01T00:00:00.000Z","hostGeneration":3,"operationId":"op-1","phase":"intent","runId":"run-1"}]})"},
        {"status, no records", V{V::Status{}}, R"({"kind":"status","records":[]})"},
        {"access candidate", V{V::AccessCandidate{SaveComputerBindingRequestWire::Content{browser}}},
         R"({"content":{"allowedOrigins":["https://docs.example.com"],"kind":"browser","label":"Docs",)"
         R"("pageRule":{"urlPrefix":"https://docs.example.com/"},"profileId":"p-1","startUrl":"https://docs.example.com/start"},)"
         R"("kind":"accessCandidate"})"},
        {"access opened", V{V::AccessOpened{false}}, R"({"activated":false,"kind":"accessOpened"})"},
        {"share ended", V{V::ScreenShare{ScreenShareReplyWire{ScreenShareReplyWire::EndedWith{ScreenShareEnded::stopped}}}},
         R"({"kind":"screenShare","reason":"stopped","state":"ended"})"},
        {"sharing", V{V::ScreenShare{ScreenShareReplyWire{ScreenShareReplyWire::Sharing{}}}},
         R"({"kind":"screenShare","sources":[],"state":"sharing"})"},
        {"screen context", V{V::ScreenContext{{}, {ScreenCursorWire{"src-1", 4}}}},
         R"({"kind":"screenContext","sharedSources":[{"sequence":4,"sourceId":"src-1"}],"sources":[]})"},
        {"released", V{V::Released{}}, R"({"kind":"released"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(okReply(c.value), okText(c.text)) << c.name;
}

TEST(HostReplyWire, Failures) {
    // The reason is optional, so the length checks below can pass a message alone.
    const auto failed = [](std::string_view message, std::optional<ComputerRefusalReason> reason = std::nullopt) {
        return HostReplyWire::failed(statusRequest(), ComputerErrorCode::noBackgroundRoute, message, reason);
    };
    // In a failure `error` sorts before `hostGeneration` and so opens the object, and there is no
    // `value` member.
    EXPECT_EQ(ComputerWireCoding::encode(failed("Needs the front.", ComputerRefusalReason::secureInput)),
              R"({"error":{"code":"noBackgroundRoute","message":"Needs the front.","reason":"secureInput"},)" + kIdentity +
                  R"(,"ok":false,)" + kTail + "}");

    // One character over the limit: 2001 letters go in and the first 2000 come out, with no
    // ellipsis or other mark added.
    const std::string longMessage(2001, 'm');
    EXPECT_EQ(std::get<HostReplyWire::Outcome::Failed>(failed(longMessage).outcome.value).error.message,
              std::string(2000, 'm'));
    // Each emoji is one scalar but four bytes in UTF-8 and two units in UTF-16. The 2000 of them
    // take 8000 bytes and still pass whole, so the limit counts neither bytes nor UTF-16 units.
    std::string emoji;
    for (int i = 0; i < 2000; ++i) emoji += "\U0001F600";
    EXPECT_EQ(std::get<HostReplyWire::Outcome::Failed>(failed(emoji).outcome.value).error.message, emoji);

    // The reply echoes the request's generation and epoch, whatever the host's own are.
    const auto reply = failed("x");
    EXPECT_EQ(reply.identity, statusRequest().identity);
    // Both replies answer the same request and share its identity, so the outcome alone has to
    // make them unequal.
    EXPECT_NE(reply, HostReplyWire::ok(statusRequest(), HostReplyValueWire{HostReplyValueWire::Released{}}));
}

TEST(HostReplyValueWire, UnavailableReadsPlainly) {
    using U = HostReplyValueWire::Unavailable;
    // Three lenient readings in one text: the unknown member `later` is skipped, the unknown code
    // `paused` becomes `cancelled`, and an empty `bindingId` is accepted.
    EXPECT_EQ(json::decodeOutcome<U>(R"({"later":true,"error":{"code":"paused","message":""},"bindingId":""})"),
              R"({"ok":true,"value":{"bindingId":"","error":{"code":"cancelled","message":""}}})");
    // For a missing key the path names the object that lacks it, here the root, so it is empty;
    // the key appears only in the message.
    EXPECT_EQ(json::decodeOutcome<U>(R"({"bindingId":"b"})"),
              R"({"ok":false,"kind":"keyNotFound","path":[],"message":"No value associated with key \"error\"."})");
    // The leniency ends at the record itself: inside `error` an unknown member is refused, and the
    // path leads to that member.
    EXPECT_EQ(json::decodeOutcome<U>(R"({"bindingId":"b","error":{"code":"busy","message":"","extra":1}})"),
              R"({"ok":false,"kind":"dataCorrupted","path":["error","extra"],"message":"Unexpected member extra."})");
}

TEST(HostReplyWire, LargestScreenshot) {
    // Q belongs to the base64 alphabet and the length is a multiple of four, so the text is
    // well-formed without padding.
    const std::string base64(static_cast<std::size_t>(ComputerWireLimits::maxScreenshotBase64), 'Q');
    const auto observation = ObservationWire::make(
        *ObservationRefWire::make("obs-1", "target:1", 1, time::Instant{0}), std::string("https://example.com/a"),
        std::nullopt, {}, ObservationWire::Screenshot{ComputerImageMime::png, base64}, {ComputerEffect::read},
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // `make` returns an optional, so both checks must stop the test before the dereferences below.
    ASSERT_TRUE(observation.has_value());
    ASSERT_TRUE(observation->screenshot.has_value());

    const std::string frame = ComputerFrames::reply(
        HostReplyWire::ok(statusRequest(), HostReplyValueWire{HostReplyValueWire::Observation{*observation}}));
    EXPECT_GT(frame.size(), base64.size());
    // `rfind` from position 0 can match only at the start, so this is a prefix test that does not
    // search through millions of characters.
    EXPECT_EQ(frame.rfind(R"({"reply":{"hostGeneration":3,)", 0), 0u);

    // The observation reads back from the frame, screenshot whole.
    json::Document doc = json::Document::parse(frame);
    json::Path root;
    // The path steps mirror the three `find` calls below, so a decoding error would name the place
    // inside the frame.
    json::Path reply(root, "reply");
    json::Path value(reply, "value");
    json::Path at(value, "observation");
    const auto back =
        json::decodeValue<ObservationWire>(doc.root().find("reply").find("value").find("observation"), at);
    EXPECT_EQ(back, *observation);
    // The length is a literal here, while the screenshot was sized from the constant. Changing
    // `maxScreenshotBase64` therefore fails this line even though the round trip still works.
    EXPECT_EQ(back.screenshot->base64.size(), 11'184'812u);
}

}  // namespace
}  // namespace qel
