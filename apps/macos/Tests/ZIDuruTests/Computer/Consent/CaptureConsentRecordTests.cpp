/*
 * Pins down the stored form of a consent record: the file name derived from a bundle id, the JSON
 * written for an instant, and which bytes are accepted on reading. The JSON expected from the
 * encoder is also fed to the decoder, so the two tests together cover a round trip. Decoding takes
 * the wanted bundle id as well as the bytes, and yields no record when the two disagree.
 */
#include "Computer/Consent/CaptureConsentRecord.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/json/Record.h"

namespace qel {
namespace {

TEST(CaptureConsentRecord, FileName) {
    struct Case {
        const char* name;
        std::string bundleId;
        std::string expected;
    };
    // Replacement goes by Unicode scalar: the two bytes C3 A9 give one underscore, while e plus a
    // combining accent keeps the e and gives one for the accent. The limit of 200 counts the
    // result without its extension, so 199 letters and two euro signs stop after the first
    // underscore.
    const Case cases[] = {
        {"plain", "com.example.Editor-2_x", "com.example.Editor-2_x.json"},
        {"space slash colon", "a b/c:d", "a_b_c_d.json"},
        {"non-ASCII letter", "caf\xC3\xA9", "caf_.json"},
        {"two scalars give two underscores", "e\xCC\x81", "e_.json"},
        {"decomposed and precomposed differ", "\xCC\x81", "_.json"},
        {"ill-formed byte", "a\xFF" "b", "a_b.json"},
        {"empty", "", ".json"},
        {"long", std::string(250, 'a'), std::string(200, 'a') + ".json"},
        {"long with wide scalars", std::string(199, 'a') + "\xE2\x82\xAC\xE2\x82\xAC", std::string(199, 'a') + "_.json"},
    };
    for (const Case& c : cases) EXPECT_EQ(CaptureConsentRecord::fileName(c.bundleId), c.expected) << c.name;
}

TEST(CaptureConsentRecord, BuilderStampsJournalTime) {
    // The instant counts milliseconds, and its last three digits, 089, must keep their leading
    // zero in the fraction.
    const CaptureConsentRecord r("com.example.App", time::Instant{1772600767089});
    EXPECT_EQ(r.primedAt, "2026-03-04T05:06:07.089Z");
    EXPECT_EQ(json::encode(r), R"({"bundleId":"com.example.App","primedAt":"2026-03-04T05:06:07.089Z"})");
}

TEST(CaptureConsentRecord, Decoding) {
    struct Case {
        const char* name;
        std::optional<std::string> bytes;
        std::optional<std::string> primedAt;  // none: no record
    };
    // An accepted time comes back exactly as written, so .5Z is not padded to .500Z.
    const Case cases[] = {
        {"no file", std::nullopt, std::nullopt},
        {"written form", R"({"bundleId":"com.example.App","primedAt":"2026-03-04T05:06:07.089Z"})",
         "2026-03-04T05:06:07.089Z"},
        {"no fraction", R"({"bundleId":"com.example.App","primedAt":"2020-01-01T00:00:00Z"})", "2020-01-01T00:00:00Z"},
        {"members in any order, extra ones ignored",
         R"({"x":[1],"primedAt":"2001-01-01T00:00:00.5Z","bundleId":"com.example.App","y":null})",
         "2001-01-01T00:00:00.5Z"},
        {"another application", R"({"bundleId":"com.example.Other","primedAt":"2020-01-01T00:00:00Z"})", std::nullopt},
        {"bundle id differs in case", R"({"bundleId":"com.example.app","primedAt":"2020-01-01T00:00:00Z"})",
         std::nullopt},
        {"empty time", R"({"bundleId":"com.example.App","primedAt":""})", std::nullopt},
        {"not a time", R"({"bundleId":"com.example.App","primedAt":"yesterday"})", std::nullopt},
        {"missing time", R"({"bundleId":"com.example.App"})", std::nullopt},
        {"null time", R"({"bundleId":"com.example.App","primedAt":null})", std::nullopt},
        {"number time", R"({"bundleId":"com.example.App","primedAt":12})", std::nullopt},
        {"not an object", R"(["com.example.App"])", std::nullopt},
        {"not JSON", "{", std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<std::string_view> bytes;
        // The view borrows the case's string, which outlives the call. Left unset it means no
        // file, which differs from an empty file.
        if (c.bytes) bytes = *c.bytes;
        const auto record = CaptureConsentRecord::decoding(bytes, "com.example.App");
        // A mismatch ends the test here, so c.primedAt holds a value whenever it is dereferenced
        // below.
        ASSERT_EQ(record.has_value(), c.primedAt.has_value()) << c.name;
        if (record) {
            EXPECT_EQ(record->primedAt, *c.primedAt) << c.name;
            EXPECT_EQ(record->bundleId, "com.example.App") << c.name;
        }
    }
}

}  // namespace
}  // namespace qel
