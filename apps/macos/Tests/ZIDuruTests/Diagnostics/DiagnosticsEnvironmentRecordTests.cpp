/*
 * Checks how a bundle path is sorted into a location label and how the whole record turns into
 * JSON and back. The label cases are a plain table fed to a static function. The encoding test
 * starts from sample(), whose optional values are empty, and changes copies of it, so each check
 * differs from the base record in one field.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Diagnostics/DiagnosticsEnvironmentRecord.h"
#include "Diagnostics/DiagnosticsManifest.h"

namespace qel {
namespace {

using Placement = DiagnosticsEnvironmentRecord::BundlePlacementRecord;

TEST(DiagnosticsEnvironmentRecord, ClassifiesTheBundleLocation) {
    struct Case {
        const char* bundle;
        const char* home;
        bool translocated;
        const char* expected;
    };
    // The order of the rules matters here. The translocated flag wins even for a path under
    // /Applications, and a home on /Volumes/Home is matched before the general /Volumes rule, so
    // its Applications folder gives user_applications while its Downloads folder gives
    // volumes_dmg. An empty home or "/" must match no user folder.
    const Case cases[] = {
        {"/Applications/Tool", "/Users/ann", true, "app_translocation"},
        {"/private/var/folders/x/AppTranslocation/y/Tool", "/Users/ann", false, "app_translocation"},
        {"/Applications/Tool", "/Users/ann", false, "system_applications"},
        {"/Applications", "/Users/ann", false, "other"},
        {"/applications/Tool", "/Users/ann", false, "other"},
        {"/Users/ann/Applications/Tool", "/Users/ann/", false, "user_applications"},
        {"/Users/ann/Applications/Tool", "/Users/ann", false, "user_applications"},
        {"/Users/ann/Downloads/Tool", "", false, "other"},
        {"/Users/ann/Downloads/Tool", "/", false, "other"},
        {"/Volumes/Home/ann/Applications/Tool", "/Volumes/Home/ann", false, "user_applications"},
        {"/Volumes/Home/ann/Downloads/Tool", "/Volumes/Home/ann", false, "volumes_dmg"},
        {"/Users/ann/Downloads/Sub/Tool", "/Users/ann", false, "downloads"},
        {"/Users/ann/Desktop/Tool", "/Users/ann", false, "other"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Placement::classifyLocation(c.bundle, c.home, c.translocated), c.expected) << c.bundle << " in " << c.home;
    }
}

// Optionals stay nullopt or unset, because the encoding test expects their keys to be absent.
DiagnosticsEnvironmentRecord sample() {
    DiagnosticsEnvironmentRecord r;
    r.schemaVersion = 2;
    r.capturedAt = "2026-03-01T08:05:09.042Z";
    r.app = {"com.tavimor.ai", "1.2", "345", false, true, false};
    r.host = {"arm64", false, false, "14.2", 8, 16, std::nullopt};
    r.placement = {"other", false, false, false, false, std::nullopt};
    r.displays = {{0, 1512, 982, 2.0, true, false}};
    return r;
}

TEST(DiagnosticsEnvironmentRecord, AbsentOptionalsLeaveNoKeysAndReadBack) {
    const auto r = sample();
    const std::string text = json::encode(r, diagnosticsWriterOptions);
    for (const char* key : {"dataVolumeFreeBytes", "runningNodeInsideAppBundle", "requirementMatchesStored",
                            "activationMode", "toggleListeningOn"}) {
        EXPECT_EQ(text.find(key), std::string::npos) << key;
    }
    // rfind with position 0 matches at the start alone, so this is a prefix test.
    EXPECT_EQ(text.rfind("{\"app\":{\"buildVersion\"", 0), 0u) << "keys sorted at every level";
    EXPECT_NE(text.find("2026-03-01T08:05:09.042Z"), std::string::npos);
    EXPECT_EQ(json::decode<DiagnosticsEnvironmentRecord>(text), r);

    auto noDisplays = r;
    noDisplays.displays.clear();
    EXPECT_NE(json::encode(noDisplays, diagnosticsWriterOptions).find("\"displays\":[]"), std::string::npos);

    auto broken = r;
    // JSON has no spelling for NaN, so encoding has to throw instead of writing an unreadable
    // number.
    broken.displays[0].backingScaleFactor = std::nan("");
    EXPECT_THROW(json::encode(broken, diagnosticsWriterOptions), json::EncodingError);
}

}  // namespace
}  // namespace qel
