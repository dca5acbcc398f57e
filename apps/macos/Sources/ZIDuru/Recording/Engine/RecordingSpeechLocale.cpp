/*
 * Chooses one entry from a list of locale identifiers by comparing the forms ICU derives from
 * them. The wanted locale and each entry go through the same parsing; entries that agree in
 * language and script are sorted, then searched region by region. The text returned is the entry's
 * original spelling, not the canonical one.
 */
#include "Recording/Engine/RecordingSpeechLocale.h"

#include <algorithm>

#include <unicode/locid.h>

namespace qel::RecordingSpeechLocale {

namespace {

struct Parsed {
    std::string given;
    std::string identifier;  // canonical form, for the tie order
    std::string region;      // as written, not filled in
    std::string maxLanguage;
    std::string maxScript;
    std::string maxRegion;
};

std::optional<Parsed> parse(std::string_view text) {
    icu::Locale locale(std::string(text).c_str());
    if (locale.isBogus()) return std::nullopt;
    Parsed p{std::string(text), locale.getName(), locale.getCountry(), {}, {}, {}};
    icu::Locale maximised(locale);
    UErrorCode status = U_ZERO_ERROR;
    maximised.addLikelySubtags(status);
    // The max fields stay empty here, so match rejects such a target and such an entry can never
    // equal an accepted one.
    if (U_FAILURE(status) || maximised.isBogus()) return p;
    p.maxLanguage = maximised.getLanguage();
    p.maxScript = maximised.getScript();
    p.maxRegion = maximised.getCountry();
    return p;
}

}  // namespace

std::optional<std::string> match(std::string_view locale, const std::vector<std::string>& supported,
                                 const std::optional<std::string>& region) {
    const auto target = parse(locale);
    if (!target) return std::nullopt;
    // No language of its own ("", "und"): likely subtags would invent one.
    const std::string ownLanguage = icu::Locale(std::string(locale).c_str()).getLanguage();
    if (ownLanguage.empty() || ownLanguage == "und" || target->maxLanguage.empty()) return std::nullopt;

    std::vector<Parsed> candidates;
    for (const std::string& entry : supported) {
        auto parsed = parse(entry);
        // For example, zh_TW fills in to script Hant and so accepts zh_Hant_HK, but not zh_CN,
        // which fills in to Hans.
        if (parsed && parsed->maxLanguage == target->maxLanguage && parsed->maxScript == target->maxScript) {
            candidates.push_back(std::move(*parsed));
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Parsed& a, const Parsed& b) { return a.identifier < b.identifier; });
    if (candidates.empty()) return std::nullopt;

    std::vector<std::string> regions;
    if (!target->region.empty()) regions.push_back(target->region);
    if (region && !region->empty()) regions.push_back(*region);
    if (!target->maxRegion.empty()) regions.push_back(target->maxRegion);
    // Regions form the outer loop so that a better region beats identifier order. For "en" with
    // preferred region GB and en_AU, en_GB, en_US on offer, en_GB wins; without a preference the
    // likely region US does.
    for (const std::string& r : regions) {
        for (const Parsed& c : candidates) {
            if (c.region == r) return c.given;
        }
    }
    return candidates.front().given;
}

}  // namespace qel::RecordingSpeechLocale
