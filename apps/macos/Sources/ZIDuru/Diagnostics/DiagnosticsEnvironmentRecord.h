/*
 * Groups measured facts into one nested record per subject, and an outer record puts each of them
 * under its own key of a single JSON object. The records are aggregates with defaults, and their
 * members() tables tie JSON keys to member pointers for json::Codec to read and write by. Nothing
 * here measures anything; the one piece of logic, classifyLocation, reduces paths to a category.
 * The extern declarations at the end leave the codecs to the .cpp.
 */
#pragma once
// "environment.json": the application's identity, the host, where the bundle lies, signing health,
// permissions, the selection toolbar's state, displays, proxy switches and enterprise trust, as the
// shell measured them. No paths, user names or host names: the bundle location is a category text.
// Plain keyed decoding (unknown members ignored); absent optional members are left out when written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/Record.h"

namespace qel {

struct DiagnosticsEnvironmentRecord {
    struct AppIdentityRecord {
        std::string bundleIdentifier;
        std::string shortVersion;
        std::string buildVersion;
        bool isDevelopment = false;
        bool updaterConfigured = false;
        // Tells that an override is set, not what it is; the record has no member for its value.
        bool customFeedOverrideSet = false;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            using R = AppIdentityRecord;
            // One row for each member. Leaving a row out drops that member from the JSON without a
            // compile error, and changing a key cuts the tie to records already written.
            return table(field<&R::bundleIdentifier>("bundleIdentifier"), field<&R::shortVersion>("shortVersion"),
                         field<&R::buildVersion>("buildVersion"), field<&R::isDevelopment>("isDevelopment"),
                         field<&R::updaterConfigured>("updaterConfigured"),
                         field<&R::customFeedOverrideSet>("customFeedOverrideSet"));
        }
    };

    struct HostHardwareRecord {
        std::string arch;
        // Kept apart from the next flag, because a process can run natively on a host that has the
        // Rosetta runtime.
        bool isRosettaTranslated = false;
        bool rosettaRuntimePresent = false;
        std::string operatingSystemVersionString;
        std::int64_t processorCount = 0;
        // Whole GiB, unlike the free space below, which is in bytes: 8589934592 bytes of memory
        // are 8 here.
        std::int64_t physicalMemoryGiB = 0;
        // No value means that the free space is not known, which must stay distinct from 0, a full
        // volume.
        std::optional<std::int64_t> dataVolumeFreeBytes;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            using R = HostHardwareRecord;
            return table(field<&R::arch>("arch"), field<&R::isRosettaTranslated>("isRosettaTranslated"),
                         field<&R::rosettaRuntimePresent>("rosettaRuntimePresent"),
                         field<&R::operatingSystemVersionString>("operatingSystemVersionString"),
                         field<&R::processorCount>("processorCount"), field<&R::physicalMemoryGiB>("physicalMemoryGiB"),
                         field<&R::dataVolumeFreeBytes>("dataVolumeFreeBytes"));
        }
    };

    struct BundlePlacementRecord {
        // The vocabulary is that of classifyLocation. The member itself is plain text, so the type
        // does not limit it to those words.
        std::string locationCategory;
        // Stored beside the category even though a true value passed to classifyLocation already
        // decides its answer: the category can also come from the path alone.
        bool isTranslocated = false;
        bool isReadOnlyMount = false;
        bool hasQuarantineAttribute = false;
        bool widgetsIndexedLocation = false;
        // Has three states; an unknown answer leaves the key out instead of being reported as
        // false.
        std::optional<bool> runningNodeInsideAppBundle;

        // One of "app_translocation", "system_applications", "user_applications", "volumes_dmg",
        // "downloads", "other"; exact, case-sensitive, first rule wins.
        static std::string classifyLocation(std::string_view bundlePath, std::string_view homePath, bool isTranslocated);

        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            using R = BundlePlacementRecord;
            return table(field<&R::locationCategory>("locationCategory"), field<&R::isTranslocated>("isTranslocated"),
                         field<&R::isReadOnlyMount>("isReadOnlyMount"),
                         field<&R::hasQuarantineAttribute>("hasQuarantineAttribute"),
                         field<&R::widgetsIndexedLocation>("widgetsIndexedLocation"),
                         field<&R::runningNodeInsideAppBundle>("runningNodeInsideAppBundle"));
        }
    };

    struct SigningHealthRecord {
        bool designatedRequirementReadable = false;
        // Has three states: a missing key means that there is no answer, and a reader must not
        // take it for a mismatch.
        std::optional<bool> requirementMatchesStored;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            using R = SigningHealthRecord;
            return table(field<&R::designatedRequirementReadable>("designatedRequirementReadable"),
                         field<&R::requirementMatchesStored>("requirementMatchesStored"));
        }
    };

    struct PermissionSnapshotRecord {
        // The default false of these flags also reads as "not granted", so code that fills the
        // record has to set each flag it measured; an untouched record looks like one with
        // everything refused.
        bool accessibilityTrusted = false;
        // A count among switches; the record does not say where the duplicates lie.
        std::int64_t duplicateAppBundlesCount = 0;
        bool screenRecordingTrusted = false;
        bool listenEventTrusted = false;
        bool postEventTrusted = false;
        bool secureEventInputEnabled = false;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            using R = PermissionSnapshotRecord;
            return table(field<&R::accessibilityTrusted>("accessibilityTrusted"),
                         field<&R::duplicateAppBundlesCount>("duplicateAppBundlesCount"),
                         field<&R::screenRecordingTrusted>("screenRecordingTrusted"),
                         field<&R::listenEventTrusted>("listenEventTrusted"),
                         field<&R::postEventTrusted>("postEventTrusted"),
                         field<&R::secureEventInputEnabled>("secureEventInputEnabled"));
        }
    };

    struct SelectionToolbarSnapshotRecord {
        // Read this before the flag below: without received settings, a false there may be no more
        // than the default.
        bool settingsReceived = false;
        bool enabled = false;
        // This and the next member are left out when they have no value, so "not known" stays
        // distinct from a particular mode or from a toggle that is off.
        std::optional<std::string> activationMode;
        std::optional<bool> toggleListeningOn;
        bool monitorInstalled = false;
        // Only the number is kept; which applications are excluded is not recorded.
        std::int64_t excludedAppCount = 0;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            using R = SelectionToolbarSnapshotRecord;
            return table(field<&R::settingsReceived>("settingsReceived"), field<&R::enabled>("enabled"),
                         field<&R::activationMode>("activationMode"), field<&R::toggleListeningOn>("toggleListeningOn"),
                         field<&R::monitorInstalled>("monitorInstalled"), field<&R::excludedAppCount>("excludedAppCount"));
        }
    };

    struct DisplayGeometryRecord {
        // The display is told apart by number; there is no member for its name or serial number.
        std::int64_t index = 0;
        // Sizes are in points, so they must be multiplied by the scale factor to get pixels.
        std::int64_t widthPoints = 0;
        std::int64_t heightPoints = 0;
        // Pixels per point: a width of 1512 points at a factor of 2 is 3024 pixels. The default 1
        // makes both units equal.
        double backingScaleFactor = 1;
        bool isBuiltin = false;
        bool sdrSnapshotSupported = false;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            using R = DisplayGeometryRecord;
            return table(field<&R::index>("index"), field<&R::widthPoints>("widthPoints"),
                         field<&R::heightPoints>("heightPoints"), field<&R::backingScaleFactor>("backingScaleFactor"),
                         field<&R::isBuiltin>("isBuiltin"), field<&R::sdrSnapshotSupported>("sdrSnapshotSupported"));
        }
    };

    // Holds switches only. There is no member for a proxy's host, port or script address, so none
    // of these can enter the bundle through this record.
    struct SystemProxyFlagsRecord {
        bool pacEnabled = false;
        bool wpadEnabled = false;
        bool httpProxyEnabled = false;
        bool httpsProxyEnabled = false;
        bool socksProxyEnabled = false;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            using R = SystemProxyFlagsRecord;
            return table(field<&R::pacEnabled>("pacEnabled"), field<&R::wpadEnabled>("wpadEnabled"),
                         field<&R::httpProxyEnabled>("httpProxyEnabled"),
                         field<&R::httpsProxyEnabled>("httpsProxyEnabled"),
                         field<&R::socksProxyEnabled>("socksProxyEnabled"));
        }
    };

    struct EnterpriseCaSnapshotRecord {
        // A count, so that neither the names nor the contents of the certificates become part of
        // the record.
        std::int64_t customAdminRootCertCount = 0;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&EnterpriseCaSnapshotRecord::customAdminRootCertCount>("customAdminRootCertCount"));
        }
    };

    // 0 is merely the default; nothing in this type sets the real number, so the code that fills
    // the record must.
    std::int64_t schemaVersion = 0;
    // Held as text, so this type neither checks nor converts the time format.
    std::string capturedAt;
    // The sections are held by value and not as optionals. A record therefore has all of them, and
    // a section that nobody filled is written with its defaults.
    AppIdentityRecord app;
    HostHardwareRecord host;
    BundlePlacementRecord placement;
    SigningHealthRecord signing;
    PermissionSnapshotRecord permissions;
    SelectionToolbarSnapshotRecord selectionToolbar;
    std::vector<DisplayGeometryRecord> displays;
    SystemProxyFlagsRecord systemProxyFlags;
    EnterpriseCaSnapshotRecord enterpriseCa;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        using R = DiagnosticsEnvironmentRecord;
        // Nested sections are coded by their own tables, so a change inside a section needs no
        // change here; a new section needs a row here and its own codec lines.
        return table(field<&R::schemaVersion>("schemaVersion"), field<&R::capturedAt>("capturedAt"),
                     field<&R::app>("app"), field<&R::host>("host"), field<&R::placement>("placement"),
                     field<&R::signing>("signing"), field<&R::permissions>("permissions"),
                     field<&R::selectionToolbar>("selectionToolbar"), field<&R::displays>("displays"),
                     field<&R::systemProxyFlags>("systemProxyFlags"), field<&R::enterpriseCa>("enterpriseCa"));
    }
};

// Extern suppresses implicit instantiation, so the line for the outer record does not cover the
// nested ones: each needs its own pair, here and in the .cpp.
extern template struct json::Codec<DiagnosticsEnvironmentRecord::AppIdentityRecord>;
extern template struct json::Codec<DiagnosticsEnvironmentRecord::HostHardwareRecord>;
extern template struct json::Codec<DiagnosticsEnvironmentRecord::BundlePlacementRecord>;
extern template struct json::Codec<DiagnosticsEnvironmentRecord::SigningHealthRecord>;
extern template struct json::Codec<DiagnosticsEnvironmentRecord::PermissionSnapshotRecord>;
extern template struct json::Codec<DiagnosticsEnvironmentRecord::SelectionToolbarSnapshotRecord>;
extern template struct json::Codec<DiagnosticsEnvironmentRecord::DisplayGeometryRecord>;
extern template struct json::Codec<DiagnosticsEnvironmentRecord::SystemProxyFlagsRecord>;
extern template struct json::Codec<DiagnosticsEnvironmentRecord::EnterpriseCaSnapshotRecord>;
extern template struct json::Codec<DiagnosticsEnvironmentRecord>;

}  // namespace qel
