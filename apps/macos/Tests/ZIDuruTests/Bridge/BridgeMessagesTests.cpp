// The envelopes the shell writes to the page, the events' names and state keys, the catalogue's two
// directions, and the checked building of results and events.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Bridge/Wire/JsMessage.h"
#include "Bridge/Wire/NativeBridgeContract.h"
#include "Bridge/Wire/SwiftMessage.h"

namespace qel {
namespace {

// Compares the encoded text exactly, so the order of members matters: type first, then the id or
// the event's name, then the content. The slash in "a/b" stays unescaped, and an absent version is
// written as null instead of being left out.
TEST(SwiftMessage, EnvelopesAreWrittenInTheirMemberOrder) {
    struct Case {
        std::string name;
        SwiftMessage message;
        std::string expect;
    };
    const std::vector<Case> cases = {
        {"a null result keeps its value member", SwiftMessage::result(7, JSONValue()), R"({"type":"result","id":7,"value":null})"},
        {"a result value as the page reads it", SwiftMessage::result(1, JSONValue(JSONValue::Object{{"url", "a/b"}})),
         R"({"type":"result","id":1,"value":{"url":"a/b"}})"},
        {"an error's text unchanged", SwiftMessage::error(2, "Unknown method x\"y."),
         R"({"type":"error","id":2,"message":"Unknown method x\"y."})"},
        {"an event without a payload writes {}", SwiftMessage::event(NativeEvent::make<NativeEventCase::taskNew>({})),
         R"({"type":"event","event":"task.new","payload":{}})"},
        {"a payload is the record's own object, nullable members as null",
         SwiftMessage::event(NativeEvent::make<NativeEventCase::userAppState>({"app-0123456789", true, std::nullopt})),
         R"({"type":"event","event":"userApp.state","payload":{"appId":"app-0123456789","open":true,"version":null}})"},
        {"a union payload is its variant's object",
         SwiftMessage::event(NativeEvent::make<NativeEventCase::updateState>({UpdateStateEvent::Idle{}})),
         R"({"type":"event","event":"update.state","payload":{"phase":"idle"}})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.message.encoded(), c.expect) << c.name;
}

// First the names of the events, then the keys their states go by. A key may be shared by events
// that are not equal.
TEST(NativeEvent, NamesAndStateKeys) {
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < bridge_catalogue::kEventCount; ++i) {
        // The cast relies on the cases being numbered from 0 without gaps.
        names.insert(bridge_catalogue::methodOf(static_cast<NativeEventCase>(i)));
    }
    // Two events with the same name would count once in the set, so this asks for 34 different
    // names. Adding an event means raising the number.
    EXPECT_EQ(names.size(), 34u);
    EXPECT_EQ(bridge_catalogue::methodOf(NativeEventCase::diagnosticsLiveProbeEvent), "diagnostics.liveProbe.event");
    EXPECT_EQ(bridge_catalogue::methodOf(NativeEventCase::accessibilityReduceTransparency), "accessibility.reduceTransparency");

    const auto app = [](std::string id, bool open) {
        return NativeEvent::make<NativeEventCase::userAppState>({std::move(id), open, std::nullopt});
    };
    // The key is the event's name, a colon and the app's id. Whether the app is open does not
    // enter it, so two states of one app share a key while two apps do not.
    EXPECT_EQ(app("abc", true).stateKey(), "userApp.state:abc");
    EXPECT_NE(app("app-aaaaaaaaaa", true).stateKey(), app("app-bbbbbbbbbb", true).stateKey());
    EXPECT_EQ(app("app-aaaaaaaaaa", true).stateKey(), app("app-aaaaaaaaaa", false).stateKey());
    const auto speech = [](bool speaking) { return NativeEvent::make<NativeEventCase::speechState>({speaking}); };
    // A state with no id of its own uses the bare event name as its key.
    EXPECT_EQ(speech(true).stateKey(), "speech.state");
    EXPECT_EQ(speech(true).stateKey(), speech(false).stateKey());
    // Equality still looks at the payload, even where the keys agree.
    EXPECT_NE(speech(true), speech(false));
    // The two trust events share a shape, never a case.
    EXPECT_NE(NativeEvent::make<NativeEventCase::accessibilityTrust>({true}),
              NativeEvent::make<NativeEventCase::screenRecordingTrust>({true}));
}

// Each case is turned into its name and back. Calls and posts are looked up separately.
TEST(NativeCatalogue, NamesAndLookupAreInverse) {
    std::set<std::string_view> all;
    for (std::size_t i = 0; i < bridge_catalogue::kCallCount; ++i) {
        const auto c = static_cast<NativeCallCase>(i);
        all.insert(bridge_catalogue::methodOf(c));
        EXPECT_EQ(bridge_catalogue::caseOf<NativeCallCase>(bridge_catalogue::methodOf(c)), c);
        // A call's name must not be found among the posts, or a message's kind could not be told
        // from its method.
        EXPECT_FALSE(bridge_catalogue::caseOf<NativePostCase>(bridge_catalogue::methodOf(c)).has_value());
    }
    for (std::size_t i = 0; i < bridge_catalogue::kPostCount; ++i) {
        const auto c = static_cast<NativePostCase>(i);
        all.insert(bridge_catalogue::methodOf(c));
        EXPECT_EQ(bridge_catalogue::caseOf<NativePostCase>(bridge_catalogue::methodOf(c)), c);
    }
    // Calls and posts together, with a name used twice counted once; a new method of either kind
    // changes this number.
    EXPECT_EQ(all.size(), 96u);
    // Lookup minds upper and lower case, and an empty name finds nothing.
    EXPECT_FALSE(bridge_catalogue::caseOf<NativeCallCase>("Window.show").has_value());
    EXPECT_FALSE(bridge_catalogue::caseOf<NativeCallCase>("").has_value());
}

// Show and hide are both made from empty records and still differ, so the case is compared as well
// as the record. Two links of the same case differ by their address.
TEST(NativeCatalogue, EqualityIsByCaseThenRecord) {
    const auto show = NativeCall::make<NativeCallCase::windowShow>({});
    EXPECT_EQ(show, NativeCall::make<NativeCallCase::windowShow>({}));
    EXPECT_NE(show, NativeCall::make<NativeCallCase::windowHide>({}));
    EXPECT_NE(NativeCall::make<NativeCallCase::linkOpen>({"https://a.example"}),
              NativeCall::make<NativeCallCase::linkOpen>({"https://b.example"}));
    const auto call = [](std::int64_t id) {
        return JsMessage{JsMessage::Call{id, NativeCall::make<NativeCallCase::appAbout>({})}};
    };
    EXPECT_NE(call(1), call(2));
    // The members may come in another order than they are written in: "params" is first here and
    // "type" last. std::get throws if read() gave anything but a message, which fails the test.
    EXPECT_EQ(std::get<JsMessage>(JsMessage::read(R"({"params":{},"method":"app.about","id":3,"type":"call"})")), call(3));
}

// answer() checks the record before it is sent. One that breaks its own rule goes out as an error
// under the same id, so call 5 still gets a reply.
TEST(SwiftMessage, ResultsThePageWouldRefuseBecomeErrors) {
    const SwiftMessage good = SwiftMessage::answer(4, MiniPanelSetShownResult{true});
    EXPECT_EQ(good.encoded(), R"({"type":"result","id":4,"value":{"shown":true}})");
    // A 65-character version breaks the record's own rule: the page would drop the result.
    const SwiftMessage bad = SwiftMessage::answer(5, UpdateReleaseNotesEvent{std::string(65, 'v')});
    EXPECT_EQ(bad.encoded(), R"({"type":"error","id":5,"message":"version must have 0 to 64 characters."})");
}

// checkedEvent() gives an event or a refusal. "App-1" fails on its capital letter and on having
// one character after the dash where ten are needed.
TEST(SwiftMessage, EventsThePageWouldRefuseAreNeverMade) {
    const CheckedEvent good = checkedEvent<NativeEventCase::userAppState>({"app-0123456789", true, 3});
    // An assertion and not an expectation: without the event there is nothing to go on with.
    ASSERT_TRUE(good.event.has_value());
    EXPECT_FALSE(good.refusal.has_value());
    const CheckedEvent bad = checkedEvent<NativeEventCase::userAppState>({"App-1", true, 3});
    EXPECT_FALSE(bad.event.has_value());
    // The next line reads the refusal, so the test has to stop here if there is none.
    ASSERT_TRUE(bad.refusal.has_value());
    EXPECT_EQ(bad.refusal->message(), "appId must match ^app-[a-z0-9]{10}$.");
    // A default payload is refused for this event, unlike task.new, which is built from an empty
    // one.
    const CheckedEvent empty = checkedEvent<NativeEventCase::socketFrames>({});
    EXPECT_FALSE(empty.event.has_value());
}

// Fixes the script's length at 32 characters and requires the argument's name in parentheses
// within it, so renaming the argument in just one of the two constants fails here.
TEST(NativeBridgeContract, DeliverScriptNamesItsArgument) {
    EXPECT_EQ(NativeBridgeContract::deliverScript.size(), 32u);
    EXPECT_NE(NativeBridgeContract::deliverScript.find("(" + std::string(NativeBridgeContract::deliverArgument) + ")"),
              std::string_view::npos);
}

}  // namespace
}  // namespace qel
