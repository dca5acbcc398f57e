#pragma once
// Finds text that should not be passed on: mail addresses and phone numbers (the contact detector),
// access keys and tokens (five issuer prefixes, compact JSON Web Tokens, random-looking runs) and card
// numbers (Luhn); overlapping findings merge into one. Ranges are UTF-16 code units. `uncovered` tells
// which findings placed on an image the covering rectangles leave at least partly visible.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Capture/AnnotationDocument.h"
#include "Capture/ContactDetector.h"
#include "platform/enums/RawValues.h"

namespace qel {

namespace SensitiveTextDetection {

using Kind = SensitiveText::Kind;
using Box = SensitiveText::Box;

struct Match {
    Kind kind = Kind::email;
    text::Utf16Range range;
    friend bool operator==(const Match&, const Match&) = default;
};

// Lower wins when overlapping findings of equal length merge.
enum class Source { issuerKey = 0, card = 1, email = 2, phone = 3, randomToken = 4 };

// The findings of the text, sorted by start, none overlapping. `detector` may be null (step skipped).
std::vector<Match> matches(std::string_view text, const ContactDetector* detector);
// With the system's detector.
std::vector<Match> matches(std::string_view text);

// The boxes, in order, that the rectangles do not cover completely (exact; a flat box is never covered).
std::vector<Box> uncovered(const std::vector<Box>& boxes, const std::vector<Rect>& covers);

bool passesLuhn(std::string_view text);
bool hasDigit(std::string_view text);
bool looksRandom(std::string_view text);
std::int64_t wordCharacters(std::string_view text);
double bitsPerCharacter(std::string_view text);

// The five issuer prefixes, as pattern fragments, in the order the patterns use them.
struct IssuerPrefix {
    std::string_view fragment;
    std::string_view issuer;
};
const std::vector<IssuerPrefix>& issuerPrefixes();

}  // namespace SensitiveTextDetection

}  // namespace qel

template <>
struct qel::RawValues<qel::SensitiveText::Kind> {
    static constexpr std::string_view name = "SensitiveText.Kind";
    static constexpr auto entries = std::to_array<RawEntry<SensitiveText::Kind>>({{SensitiveText::Kind::email, "email"},
                                                                                   {SensitiveText::Kind::phone, "phone"},
                                                                                   {SensitiveText::Kind::key, "key"},
                                                                                   {SensitiveText::Kind::card, "card"}});
};
