/*
 * Makes, names and reads back the consent record of one application. The constructor fixes the
 * time as journal text, fileName() derives the file from the bundle id, and decoding() accepts the
 * bytes only if they parse and belong to the id asked for.
 */
#include "Computer/Consent/CaptureConsentRecord.h"

#include "Bridge/BridgeCoding.h"
#include "Computer/ActionJournal.h"
#include "platform/text/Text.h"

namespace qel {

CaptureConsentRecord::CaptureConsentRecord(std::string bundleId_, time::Instant primedAt_)
    : bundleId(std::move(bundleId_)), primedAt(HostJournalEntry::timestamp(primedAt_)) {}

std::string CaptureConsentRecord::fileName(std::string_view bundleId) {
    // Ill-formed bytes count as one replaced scalar each, like any other scalar outside the alphabet.
    const std::string text = qel::text::withReplacements(bundleId);
    std::string out;
    for (const char ch : text) {
        // One byte is written per scalar, so the size is also the number of scalars kept; "é.app"
        // becomes "_.app.json".
        if (out.size() == maxFileStem) break;
        const auto byte = static_cast<unsigned char>(ch);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: same scalar
        const bool kept = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                          ch == '.' || ch == '_' || ch == '-';
        out.push_back(kept ? ch : '_');
    }
    return out + ".json";
}

std::optional<CaptureConsentRecord> CaptureConsentRecord::decoding(std::optional<std::string_view> bytes,
                                                                   std::string_view bundleId) {
    if (!bytes) return std::nullopt;
    CaptureConsentRecord record;
    try {
        record = json::decode<CaptureConsentRecord>(*bytes);
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
    // Ids that agree in their first 200 characters share a file too, so the file name alone does
    // not prove whose record this is.
    if (!json::equalText(record.bundleId, bundleId)) return std::nullopt;
    if (!BridgeCoding::parseDateTime(record.primedAt)) return std::nullopt;
    return record;
}

}  // namespace qel
