/*
 * Models a bundle's manifest as plain values and ties them to JSON through compile-time tables.
 * Each members() table pairs a pointer to a field with its JSON name, and json::Codec works from
 * that table, so a new field needs an entry there to be carried. The outer manifest holds the
 * nested structs by value, and their codecs serve its own. Sorted keys in diagnosticsWriterOptions
 * mean the order of a table does not set the order of the output.
 */
#pragma once
// "manifest.json" of a diagnostics bundle and where an export was started.
// Written compact with keys sorted by bytes and "/" as "\/" (manifestWriterOptions); read with plain
// keyed decoding: unknown members ignored, "sha256" and "errorCode" may be missing or null, everything
// else required; integers must be whole numbers within int64.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Diagnostics/Scrubber/Pipelines/ScrubberAbortReason.h"
#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

namespace qel {

// Where the user started the export.
enum class DiagnosticsTriggerSurface { settings, menu, recoveryCard };

template <>
struct RawValues<DiagnosticsTriggerSurface> {
    static constexpr std::string_view name = "DiagnosticsTriggerSurface";
    using E = DiagnosticsTriggerSurface;
    // The texts are the stored form and need not match the enumerator: recoveryCard is written as
    // "recovery_card". Changing one makes manifests written earlier unreadable for that value.
    static constexpr auto entries = std::to_array<RawEntry<E>>(
        {{E::settings, "settings"}, {E::menu, "menu"}, {E::recoveryCard, "recovery_card"}});
};

struct DiagnosticsBundleManifest {
    struct Consent {
        // Starts false, so a manifest that was never filled in records no consent.
        bool includeCrashSummaries = false;
        static constexpr bool lenient = true;
        // The field pointer is checked by the compiler while the JSON name is free text, so
        // renaming a field leaves the stored format unchanged.
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Consent::includeCrashSummaries>("includeCrashSummaries"));
        }
    };

    struct Budgets {
        std::int64_t maxStagingBytes = 0;
        std::int64_t maxLineBytes = 0;
        std::int64_t perFileCpuBudgetMs = 0;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Budgets::maxStagingBytes>("maxStagingBytes"),
                         field<&Budgets::maxLineBytes>("maxLineBytes"),
                         field<&Budgets::perFileCpuBudgetMs>("perFileCpuBudgetMs"));
        }
    };

    // Nothing here derives these numbers from the file entries; whoever fills the manifest must
    // keep the two in agreement.
    struct Totals {
        std::int64_t uncompressedBytes = 0;
        std::int64_t includedFiles = 0;
        std::int64_t omittedFiles = 0;
        std::int64_t redactionReplacements = 0;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Totals::uncompressedBytes>("uncompressedBytes"),
                         field<&Totals::includedFiles>("includedFiles"), field<&Totals::omittedFiles>("omittedFiles"),
                         field<&Totals::redactionReplacements>("redactionReplacements"));
        }
    };

    struct FileEntry {
        std::string path;
        // An entry whose status is never set therefore reads as omitted, not as included.
        BundleFileStatus status = BundleFileStatus::omittedUnavailable;
        std::int64_t byteSize = 0;
        std::optional<std::string> sha256;
        std::int64_t redactionHits = 0;
        std::int64_t scrubDurationMs = 0;
        std::optional<ScrubberAbortReason> errorCode;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            // optionalOrNull marks the two members that may be absent; with field, a missing
            // member fails the decoding.
            return table(field<&FileEntry::path>("path"), field<&FileEntry::status>("status"),
                         field<&FileEntry::byteSize>("byteSize"), optionalOrNull<&FileEntry::sha256>("sha256"),
                         field<&FileEntry::redactionHits>("redactionHits"),
                         field<&FileEntry::scrubDurationMs>("scrubDurationMs"),
                         optionalOrNull<&FileEntry::errorCode>("errorCode"));
        }
    };

    // New manifests start at 1; when reading, the number found replaces it and is not compared
    // with 1 here.
    std::int64_t schemaVersion = 1;
    std::string bundleFormat;
    // Kept as plain text, so decoding does not check that it is a valid time.
    std::string generatedAt;
    DiagnosticsTriggerSurface triggerSurface = DiagnosticsTriggerSurface::settings;
    bool isDevelopment = false;
    Consent consent;
    Budgets budgets;
    Totals totals;
    std::vector<FileEntry> files;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        using M = DiagnosticsBundleManifest;
        return table(field<&M::schemaVersion>("schemaVersion"), field<&M::bundleFormat>("bundleFormat"),
                     field<&M::generatedAt>("generatedAt"), field<&M::triggerSurface>("triggerSurface"),
                     field<&M::isDevelopment>("isDevelopment"), field<&M::consent>("consent"),
                     field<&M::budgets>("budgets"), field<&M::totals>("totals"), field<&M::files>("files"));
    }
};

// The form of every JSON document the diagnostics code writes itself.
inline constexpr json::WriterOptions diagnosticsWriterOptions{json::KeyOrder::sorted, json::Slash::escaped};

// Stops including files from instantiating the codecs themselves. The list must match the one in
// the .cpp file, since a codec declared here but not instantiated there fails at link time.
extern template struct json::Codec<DiagnosticsBundleManifest::Consent>;
extern template struct json::Codec<DiagnosticsBundleManifest::Budgets>;
extern template struct json::Codec<DiagnosticsBundleManifest::Totals>;
extern template struct json::Codec<DiagnosticsBundleManifest::FileEntry>;
extern template struct json::Codec<DiagnosticsBundleManifest>;

}  // namespace qel
