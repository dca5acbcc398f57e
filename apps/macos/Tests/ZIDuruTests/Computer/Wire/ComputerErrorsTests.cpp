// Error codes with their retired names, the error record's builder, and the shared enumerations.

#include <gtest/gtest.h>

#include "Computer/Wire/ComputerEnums.h"
#include "Computer/Wire/ComputerErrors.h"
#include "platform/json/Outcome.h"

namespace qel {
namespace {

// Fixes how error codes, error records and the shared enumerations read from text. Retired code
// names are accepted by the JSON decoder alone and turn into their replacements, so encoding never
// brings them back. The other tests cover the error texts, the clipping of messages and the exact,
// case-sensitive spelling of raw values.
TEST(ComputerErrorCode, RetiredNamesReadAsTheirReplacements) {
    EXPECT_EQ(json::decode<ComputerErrorCode>(R"("paused")"), ComputerErrorCode::cancelled);
    EXPECT_EQ(json::decode<ComputerErrorCode>(R"("needsForeground")"), ComputerErrorCode::noBackgroundRoute);
    EXPECT_EQ(json::decode<ComputerErrorCode>(R"("userTookOver")"), ComputerErrorCode::targetInUse);
    // Only the decoder knows them: they are no raw values.
    EXPECT_FALSE(fromRawValue<ComputerErrorCode>("paused"));
    // Read inside a record too, and written back under the new name.
    const auto e = json::decode<ComputerErrorWire>(R"({"code":"paused","message":""})");
    EXPECT_EQ(json::encode(e), R"({"code":"cancelled","message":""})");
}

// An unknown string is corrupted data, reported with the text as received, while a value that is
// not a string at all is a type mismatch.
TEST(ComputerErrorCode, UnknownCodeRepeatsTheText) {
    EXPECT_EQ(json::decodeOutcome<ComputerErrorCode>(R"("Locked")"),
              R"({"ok":false,"kind":"dataCorrupted","path":[],"message":"Unknown computer error code Locked."})");
    EXPECT_EQ(json::decodeOutcome<ComputerErrorCode>("3"),
              R"({"ok":false,"kind":"typeMismatch","path":[],"message":"Expected to decode String but found a number instead."})");
}

TEST(ComputerErrorWire, BuilderClipsTheMessage) {
    std::string message;
    for (int i = 0; i < 2500; ++i) message += "\xC3\xA9";  // two bytes, one scalar
    // The message is 2500 characters in 5000 bytes. The 4000 bytes kept are 2000 whole characters,
    // so the cut does not split one and the result is still valid UTF-8.
    const ComputerErrorWire e(ComputerErrorCode::timeout, message, ComputerRefusalReason::noRoute);
    EXPECT_EQ(e.message, message.substr(0, 4000));
    // What the builder makes reads back.
    EXPECT_EQ(json::decode<ComputerErrorWire>(json::encode(e)), e);
    EXPECT_EQ(ComputerErrorWire(ComputerErrorCode::busy, "short").message, "short");
}

// Click, at rank 3, is not a business effect, while submit, at rank 5, is one, and so is invoke.
TEST(ComputerEffect, RankAndBusiness) {
    EXPECT_EQ(rank(ComputerEffect::read), 0);
    EXPECT_EQ(rank(ComputerEffect::click), 3);
    EXPECT_FALSE(isBusiness(ComputerEffect::click));
    EXPECT_EQ(rank(ComputerEffect::submit), 5);
    EXPECT_TRUE(isBusiness(ComputerEffect::submit));
    EXPECT_TRUE(isBusiness(ComputerEffect::invoke));
}

// One letter in the wrong case is enough to get no value: setvalue and Qel are both refused.
TEST(ComputerStepKind, RawValuesAreExact) {
    EXPECT_EQ(fromRawValue<ComputerStepKind>("setValue"), ComputerStepKind::setValue);
    EXPECT_FALSE(fromRawValue<ComputerStepKind>("setvalue"));
    EXPECT_EQ(fromRawValue<ComputerEngineID>("playwright"), ComputerEngineID::playwright);
    EXPECT_EQ(fromRawValue<ComputerEngineID>("qel"), ComputerEngineID::qel);
    EXPECT_FALSE(fromRawValue<ComputerEngineID>("Qel"));
}

// The message says StepKind although the C++ type is ComputerActivityStepKind, so renaming the
// type must not change this text.
TEST(ComputerStepKind, TaskActivityStepKindFailsWithItsOwnName) {
    EXPECT_EQ(json::decodeOutcome<ComputerActivityStepKind>(R"("hover")"),
              R"({"ok":false,"kind":"dataCorrupted","path":[],"message":"Cannot initialize StepKind from invalid String value hover"})");
}

}  // namespace
}  // namespace qel
