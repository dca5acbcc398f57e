// The computer frames: the two incoming frames (request and cancel) and the exact canonical texts of the
// three outgoing ones (hello, reply, progress): keys sorted at every depth, bare slashes, timestamps with
// three fraction digits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Computer/Wire/WireTestSupport.h"
#include "Computer/Wire/ComputerFrames.h"
#include "platform/json/Outcome.h"

namespace qel {
namespace {

using wire_test::statusRequest;

// Covers both directions of the frame traffic. Incoming cancel and request frames go through the
// strict decoders, and the small helpers here turn each result into one line of text for table
// comparison. Outgoing hello, reply and progress frames are built from records and compared as
// complete canonical strings. Incoming successes are re-encoded in declaration order, whereas the
// outgoing texts have sorted keys, so the two kinds of expected string are not interchangeable.
std::string cancelOutcome(const std::string& json) { return json::decodeOutcome<ComputerServiceFrames::Cancel>(json); }
std::string requestOutcome(const std::string& json) {
    return json::decodeOutcome<ComputerServiceFrames::Request>(json);
}
// Builds the outcome line by plain joining. The path is a ready JSON array, and the message is not
// escaped, so a message with quotes must arrive already escaped, as the requestId case does.
std::string failure(const std::string& kind, const std::string& path, const std::string& message) {
    return R"({"ok":false,"kind":")" + kind + R"(","path":)" + path + R"(,"message":")" + message + R"("})";
}

// Besides the single rules, the table fixes which error wins. An undeclared member is reported
// although runId and reason are missing, and a wrong type is reported before the bad run id r.1.
// An operationId may be left out, but neither null nor an empty string can stand for its absence.
TEST(ComputerServiceFrames, Cancel) {
    const struct {
        const char* name;
        std::string input;
        std::string expected;
    } cases[] = {
        {"whole run", R"({"type":"computer.cancel","runId":"run-1","reason":"stopped"})",
         R"({"ok":true,"value":{"type":"computer.cancel","runId":"run-1","reason":"stopped"}})"},
        {"one operation", R"({"reason":"timedOut","operationId":"x","runId":"run-1","type":"computer.cancel"})",
         R"({"ok":true,"value":{"type":"computer.cancel","runId":"run-1","operationId":"x","reason":"timedOut"}})"},
        {"empty operation", R"({"type":"computer.cancel","runId":"run-1","operationId":"","reason":"stopped"})",
         failure("dataCorrupted", R"(["operationId"])", "operationId must have 1 to 128 characters.")},
        {"null operation", R"({"type":"computer.cancel","runId":"run-1","operationId":null,"reason":"stopped"})",
         failure("valueNotFound", R"(["operationId"])", "Expected String value but found null instead.")},
        {"dotted run", R"({"type":"computer.cancel","runId":"run.1","reason":"stopped"})",
         failure("dataCorrupted", R"(["runId"])", "runId must match ^[a-zA-Z0-9_-]+$.")},
        {"other reason", R"({"type":"computer.cancel","runId":"r","reason":"paused"})",
         failure("dataCorrupted", R"(["reason"])", "Cannot initialize ComputerCancelReason from invalid String value paused")},
        {"nested cancel", R"({"type":"computer.cancel","cancel":{"runId":"r","reason":"stopped"}})",
         failure("dataCorrupted", R"(["cancel"])", "Unexpected member cancel.")},
        {"other type", R"({"type":"computer.request","runId":"r","reason":"stopped"})",
         failure("dataCorrupted", R"(["type"])", "type must be computer.cancel.")},
        {"type before run", R"({"type":"computer.cancels","runId":"r.1","reason":"stopped"})",
         failure("dataCorrupted", R"(["type"])", "type must be computer.cancel.")},
    };
    for (const auto& c : cases) EXPECT_EQ(cancelOutcome(c.input), c.expected) << c.name;
}

TEST(ComputerServiceFrames, Request) {
    // Wraps the shared status request unchanged, so the values checked below come from that text.
    const std::string frame = R"({"type":"computer.request","request":)" + wire_test::kStatusRequest + "}";
    const auto decoded = json::decode<ComputerServiceFrames::Request>(frame);
    EXPECT_EQ(decoded.request.requestId(), "req-1");
    // The status request carries no deadline, and it reads as absent, not as zero.
    EXPECT_EQ(decoded.request.envelope.deadline(), std::nullopt);

    // Again the order of checks shows. The extra seq is named although the request is empty, and a
    // whole cancel frame fails on its runId, not on its type. Errors from inside the request carry
    // the path of the enclosing member: a missing requestId is reported at ["request"], ahead of
    // the generation of 0.
    const struct {
        const char* name;
        std::string input;
        std::string expected;
    } cases[] = {
        {"one member more", R"({"type":"computer.request","request":{},"seq":1})",
         failure("dataCorrupted", R"(["seq"])", "Unexpected member seq.")},
        {"a cancel's type", R"({"type":"computer.cancel","request":)" + wire_test::kStatusRequest + "}",
         failure("dataCorrupted", R"(["type"])", "type must be computer.request.")},
        {"a whole cancel frame", R"({"type":"computer.cancel","runId":"r","reason":"stopped"})",
         failure("dataCorrupted", R"(["runId"])", "Unexpected member runId.")},
        {"errors inside the request", R"({"type":"computer.request","request":{"hostGeneration":0}})",
         failure("keyNotFound", R"(["request"])", R"(No value associated with key \"requestId\".)")},
    };
    for (const auto& c : cases) EXPECT_EQ(requestOutcome(c.input), c.expected) << c.name;
}

// A valid profile that differs only in its version, so list entries can be told apart. The version
// is pasted in unescaped and must have 1 to 64 characters, or the decoder throws.
CapabilityProfileWire profile(const std::string& version) {
    return json::decode<CapabilityProfileWire>(
        R"({"engine":"qel","engineVersion":")" + version +
        R"(","os":"macOS 15","arch":"arm64","targetKinds":["native"],"actions":["click"],"effects":["click"],)"
        R"("delivery":["background"],"affectsSystemInput":false,"qualification":"qualified","evidence":""})");
}

// The constructor mends instead of refusing: generations rise to at least 1 and both lists are cut
// to a maximum length. The protocol number is not an argument, yet it appears in the text.
TEST(ComputerFrames, Hello) {
    EXPECT_EQ(ComputerFrames::hello(ComputerHelloWire("host-a", 0, true, {}, {})),
              R"({"host":{"hostGeneration":1,"hostId":"host-a","lockHeld":true,"profiles":[],"protocol":10,"unsettled":[]},"type":"computer.hello"})");
    // Everything below 1 becomes 1, down to the smallest integer allowed, while 7 stays as it is.
    const struct {
        std::int64_t given;
        std::int64_t written;
    } generations[] = {{0, 1}, {-3, 1}, {json::kMinInt, 1}, {7, 7}};
    for (const auto& g : generations) {
        EXPECT_EQ(ComputerHelloWire("h", g.given, false, {}, {}).hostGeneration, g.written) << g.given;
    }

    // Six profiles and 101 ids both exceed their limits of 4 and 100. The front of each list is
    // kept, so the last survivors are profile 1.3 and id-99.
    std::vector<CapabilityProfileWire> six;
    for (int i = 0; i < 6; ++i) six.push_back(profile("1." + std::to_string(i)));
    std::vector<std::string> unsettled;
    for (int i = 0; i < 101; ++i) unsettled.push_back("id-" + std::to_string(i));
    const ComputerHelloWire cut("h", 2, false, six, unsettled);
    // An assertion that stops the test, because the next line indexes the fourth entry.
    ASSERT_EQ(cut.profiles.size(), 4u);
    EXPECT_EQ(cut.profiles[3], six[3]);
    ASSERT_EQ(cut.unsettled.size(), 100u);
    EXPECT_EQ(cut.unsettled.back(), "id-99");

    // Sorting reaches the objects inside the profiles array too, and the slashes in the host id
    // and the version stay unescaped.
    EXPECT_EQ(ComputerFrames::hello(ComputerHelloWire("host/a", 2, false, {profile("1.2/3")}, {"a"})),
              R"({"host":{"hostGeneration":2,"hostId":"host/a","lockHeld":false,"profiles":[{"actions":["click"],)"
              R"("affectsSystemInput":false,"arch":"arm64","delivery":["background"],"effects":["click"],"engine":"qel",)"
              R"("engineVersion":"1.2/3","evidence":"","os":"macOS 15","qualification":"qualified","targetKinds":["native"]}],)"
              R"("protocol":10,"unsettled":["a"]},"type":"computer.hello"})");
}

// The caller passes only the request and the outcome; host, generation, request id and epoch are
// carried over from the request. A failure writes error and no value, a success writes value and
// no error.
TEST(ComputerFrames, Reply) {
    EXPECT_EQ(ComputerFrames::reply(HostReplyWire::failed(statusRequest(), ComputerErrorCode::locked, "Held/elsewhere.")),
              R"({"reply":{"error":{"code":"locked","message":"Held/elsewhere."},"hostGeneration":3,"hostId":"host-a",)"
              R"("ok":false,"requestId":"req-1","serviceEpoch":"epoch-1"},"type":"computer.reply"})");
    EXPECT_EQ(ComputerFrames::reply(HostReplyWire::ok(statusRequest(), HostReplyValueWire{HostReplyValueWire::Released{}})),
              R"({"reply":{"hostGeneration":3,"hostId":"host-a","ok":true,"requestId":"req-1","serviceEpoch":"epoch-1",)"
              R"("value":{"kind":"released"}},"type":"computer.reply"})");
}

TEST(ComputerFrames, Progress) {
    // The decoder takes validUntil as free text, so x can hold the place until the real timestamp
    // is set.
    auto progress = json::decode<ComputerProgressWire>(
        R"({"taskId":"task-1","runId":"run-1","operationId":"op/1","actionId":"0f8fad5b-d9cb-469f-a165-70867728950e",)"
        R"("hostGeneration":2,"seq":4,"phase":"dispatching","observationRefId":"obs:1","validUntil":"x","label":"click",)"
        R"("geometry":{"kind":"screen","displayId":1,"rect":{"x":10.5,"y":-20,"width":300,"height":40}}})");
    // The instant counts milliseconds since 1970, so 1741064767000 is written as
    // 2025-03-04T05:06:07.000Z.
    progress.validUntil = ComputerWireCoding::timestamp(time::Instant{1'741'064'767'000});
    // Coordinates without a fraction are written as integers, such as -20 and 300, while 10.5
    // keeps its fraction. The nested geometry and rect objects are sorted as well.
    EXPECT_EQ(ComputerFrames::progress(progress),
              R"({"progress":{"actionId":"0f8fad5b-d9cb-469f-a165-70867728950e","geometry":{"displayId":1,"kind":"screen",)"
              R"("rect":{"height":40,"width":300,"x":10.5,"y":-20}},"hostGeneration":2,"label":"click",)"
              R"("observationRefId":"obs:1","operationId":"op/1","phase":"dispatching","runId":"run-1","seq":4,)"
              R"("taskId":"task-1","validUntil":"2025-03-04T05:06:07.000Z"},"type":"computer.progress"})");
}

}  // namespace
}  // namespace qel
