/*
 * Checks how one text from the control stream is sorted into three outcomes: a decoded frame, an
 * ignored text, or a malformed frame of a known type. The type member decides first. Without a
 * readable type, or with one that is not handled, the text is ignored; a handled type with bad
 * members is usually malformed. Broken or extreme input must also end in one of these outcomes and
 * never in an exception.
 */
#include <gtest/gtest.h>

#include "Stream/ControlFrameDecoder.h"

namespace qel {
namespace {

using D = ControlFrameDecoding;
namespace F = ControlFrames;

// These three helpers wrap an expected outcome, so the table can compare whole results with a
// single equality check.
D frame(ControlFrame f) { return {D::Frame{std::move(f)}}; }
// No type means that none could be read from the text; a given type means that it was read but the
// frame is not used.
D ignored(std::optional<std::string> type = std::nullopt) { return {D::Ignored{std::move(type)}}; }
D malformed(std::string type) { return {D::Malformed{std::move(type)}}; }

TEST(ControlFrameDecoder, Classifies) {
    struct Case {
        const char* text;
        D expected;
    };
    // Each type has its own strictness, so the same flaw can end differently. An extra member is
    // skipped in status but makes computer.cancel malformed, and an unknown scope only makes
    // invalidate ignored. Counts in status must be whole and not negative: 0 passes, while -1, 1.5
    // and the string 1 do not. An ack needs ok, but its error may be missing or null. The last row
    // fails on the capital letter in File.pick.
    const Case cases[] = {
        // Not a frame at all.
        {"{}", ignored()},
        {"[]", ignored()},
        {"3", ignored()},
        {"null", ignored()},
        {"", ignored()},
        {"not json", ignored()},
        {R"({"type":3})", ignored()},
        {R"({"type":null})", ignored()},
        // Types this side does not handle; no case folding.
        {R"({"type":"hello"})", ignored("hello")},
        {R"({"type":"Status","running":1,"attention":1})", ignored("Status")},
        // status
        {R"({"type":"status","running":3,"attention":0,"extra":[1]})", frame({F::Status{3, 0}})},
        {R"({"type":"status","running":0,"attention":0})", frame({F::Status{0, 0}})},
        {R"({"type":"status","running":-1,"attention":0})", malformed("status")},
        {R"({"type":"status","running":1})", malformed("status")},
        {R"({"type":"status","running":"1","attention":0})", malformed("status")},
        {R"({"type":"status","running":1.5,"attention":0})", malformed("status")},
        // pong reads nothing else
        {R"({"type":"pong"})", frame({F::Pong{}})},
        {R"({"type":"pong","at":{"deep":[null]}})", frame({F::Pong{}})},
        // invalidate is never malformed
        {R"({"type":"invalidate","scope":"taskNotices"})", frame({F::Invalidated::taskNotices})},
        {R"({"type":"invalidate","scope":"widgets"})", frame({F::Invalidated::widgets})},
        {R"({"type":"invalidate","scope":"automations"})", frame({F::Invalidated::automations})},
        {R"({"type":"invalidate","scope":"addons"})", frame({F::Invalidated::addons})},
        {R"({"type":"invalidate","scope":"Widgets"})", ignored("invalidate")},
        {R"({"type":"invalidate"})", ignored("invalidate")},
        {R"({"type":"invalidate","scope":1})", ignored("invalidate")},
        // capability.ack
        {R"({"type":"capability.ack","requestId":"r","ok":true})", frame({F::CapabilityAck{"r", true, std::nullopt}})},
        {R"({"type":"capability.ack","requestId":"r","ok":true,"error":null})",
         frame({F::CapabilityAck{"r", true, std::nullopt}})},
        {R"({"type":"capability.ack","requestId":"r","ok":false,"error":"no"})",
         frame({F::CapabilityAck{"r", false, "no"}})},
        {R"({"type":"capability.ack","requestId":"r"})", malformed("capability.ack")},
        // error
        {R"({"type":"error","error":""})", frame({F::Error{""}})},
        {R"({"type":"error"})", malformed("error")},
        // capability.registered skips extra members; computer.cancel does not
        {R"({"type":"capability.registered","clientId":"c","extra":1})", frame({F::CapabilityRegistered{"c"}})},
        {R"({"type":"capability.registered"})", malformed("capability.registered")},
        {R"({"type":"computer.cancel","runId":"run-1","reason":"finished"})",
         frame({F::ComputerCancel{ComputerCancelWire{"run-1", std::nullopt, ComputerCancelReason::finished}}})},
        {R"({"type":"computer.cancel","runId":"run-1","reason":"finished","extra":1})", malformed("computer.cancel")},
        {R"({"type":"computer.request"})", malformed("computer.request")},
        // task.activity is strict inside the snapshot
        {R"({"type":"task.activity","snapshot":{"serviceId":"svc","epoch":0,"revision":0,"hostState":"locked","runs":[]}})",
         frame({F::TaskActivity{TaskActivitySnapshotWire{"svc", 0, 0, TaskActivitySnapshotWire::HostState::locked, {}}}})},
        {R"({"type":"task.activity"})", malformed("task.activity")},
        {R"({"type":"task.activity","snapshot":{"serviceId":"svc","epoch":0,"revision":0,"hostState":"locked","runs":[],"x":1}})",
         malformed("task.activity")},
        // capability.request
        {R"({"type":"capability.request","request":{"id":"i","revision":1,"capability":"File.pick","taskId":"t","runId":"r","executionId":"e","operationId":"o","expiresAt":"x","createdAt":"y"}})",
         malformed("capability.request")},
    };
    // The input text is printed on a mismatch, as it is what identifies the row.
    for (const auto& c : cases) EXPECT_EQ(ControlFrameDecoder::decode(c.text), c.expected) << c.text;
}

TEST(ControlFrameDecoder, CapabilityRequestFrame) {
    // The request is read loosely where its meaning is not this decoder's concern: a negative
    // revision, an empty taskId, times that are not dates and an extra member all pass.
    auto d = ControlFrameDecoder::decode(
        R"({"type":"capability.request","request":{"id":"i","revision":-4,"capability":"clipboard.write","input":{"text":"a/b"},"taskId":"","runId":"r","executionId":"e","operationId":"o","expiresAt":"later","createdAt":"now","extra":true}})");
    auto* f = std::get_if<D::Frame>(&d.value);
    // Stops the test here on a wrong outcome, since the next lines read through the pointer.
    ASSERT_NE(f, nullptr);
    auto* r = std::get_if<F::CapabilityRequested>(&f->frame.value);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->request.revision, -4);
    EXPECT_EQ(r->request.capability, DesktopCapability::clipboardWrite);
    // The input is kept as a generic JSON value, with the slash in the text unchanged.
    EXPECT_EQ(r->request.input, JSONValue(JSONValue::Object{{"text", JSONValue("a/b")}}));
    EXPECT_EQ(r->request.taskId, "");
}

TEST(ControlFrameDecoder, HostileInputIsClassifiedNotThrown) {
    // 100000 nested arrays would exhaust the stack of a reader that recursed without a limit.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_EQ(ControlFrameDecoder::decode(deep), ignored());
    // The brackets sit inside a status frame, yet the result is ignored without a type and not
    // malformed status: reading fails before the type is known.
    const std::string deepStatus = R"({"type":"status","running":)" + std::string(5000, '[') + "1" +
                                   std::string(5000, ']') + R"(,"attention":0})";
    EXPECT_EQ(ControlFrameDecoder::decode(deepStatus), ignored());  // the reader refuses the depth at all
    // Apart from its depth this would be a valid request. The 600 arrays plus the two objects
    // around them make 602 levels, which is beyond what the reader accepts.
    const std::string deepInput =
        R"({"type":"capability.request","request":{"id":"i","revision":1,"capability":"file.pick","input":)" +
        std::string(600, '[') + std::string(600, ']') +
        R"(,"taskId":"t","runId":"r","executionId":"e","operationId":"o","expiresAt":"x","createdAt":"y"}})";
    EXPECT_EQ(ControlFrameDecoder::decode(deepInput), ignored());
    // The byte FF cannot occur in UTF-8, so the whole text is refused and the type is not
    // reported.
    EXPECT_EQ(ControlFrameDecoder::decode(std::string("{\"type\":\"ping\xFF\"}")), ignored());
    // Size alone is no reason to refuse: a message of 8388608 characters comes through complete.
    const std::string big = R"({"type":"error","error":")" + std::string(8 << 20, 'x') + "\"}";
    EXPECT_EQ(ControlFrameDecoder::decode(big), frame({F::Error{std::string(8 << 20, 'x')}}));
}

}  // namespace
}  // namespace qel
