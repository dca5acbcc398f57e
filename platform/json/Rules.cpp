/*
 * Checks member values against their declared bounds and builds the text of a broken rule. Each
 * check returns nothing when the value passes, otherwise the text for the first rule that failed.
 * Text and date-time rules share textRuleFailure, which measures through lengthIn. No state is
 * kept between calls.
 */
#include "platform/json/Rules.h"

#include "platform/json/DecodingError.h"
#include "platform/json/Writer.h"
#include "platform/text/Pattern.h"
#include "platform/text/Text.h"
#include "platform/time/Time.h"

namespace qel::json {

std::size_t lengthIn(std::string_view text, Unit unit) {
    switch (unit) {
    case Unit::utf16: return text::utf16Length(text);
    case Unit::graphemes: return text::graphemeCount(text);
    case Unit::bytes: return text.size();
    // Scalars leave the switch, so the count below also serves a value outside the enumeration.
    case Unit::scalars: break;
    }
    return text::scalarCount(text);
}

std::string lengthRule(std::int64_t min, std::int64_t max) {
    return "must have " + std::to_string(min) + " to " + std::to_string(max) + " characters";
}

std::string patternRule(std::string_view pattern) { return "must match " + std::string(pattern); }

std::string intRangeRule(std::int64_t min, std::int64_t max) {
    return "must be " + std::to_string(min) + " to " + std::to_string(max);
}

// The bounds go through formatRuleNumber, so 2.0 keeps its point and an infinite bound reads as
// inf instead of throwing.
std::string numberRangeRule(double min, double max) {
    return "must be " + formatRuleNumber(min) + " to " + formatRuleNumber(max);
}

std::string itemsRule(std::int64_t min, std::int64_t max) {
    return "must have " + std::to_string(min) + " to " + std::to_string(max) + " items";
}

std::optional<std::string> textRuleFailure(std::string_view text, std::int64_t minLength, std::int64_t maxLength,
                                           std::optional<std::string_view> pattern, Unit unit) {
    // Signed, so that a negative minimum is not converted to a huge unsigned number in the
    // comparison.
    const auto length = static_cast<std::int64_t>(lengthIn(text, unit));
    // Length comes before the pattern, so an overlong text is refused without being matched. Both
    // bounds are inclusive.
    if (length < minLength || length > maxLength) return lengthRule(minLength, maxLength);
    if (pattern && !text::patternMatches(*pattern, text)) return patternRule(*pattern);
    return std::nullopt;
}

std::optional<std::string> brokenRule(std::string_view text, const decl::Text& rule) {
    std::optional<std::string_view> pattern;
    if (!rule.pattern.empty()) pattern = rule.pattern;
    return textRuleFailure(text, rule.min, rule.max, pattern, rule.unit);
}

std::optional<std::string> brokenRule(std::int64_t value, const decl::Int& rule) {
    if (value < rule.min || value > rule.max) return intRangeRule(rule.min, rule.max);
    return std::nullopt;
}

std::optional<std::string> brokenRule(double value, const decl::Number& rule) {
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused.
    if (!(rule.min <= value && value <= rule.max)) return numberRangeRule(rule.min, rule.max);
    return std::nullopt;
}

std::optional<std::string> brokenRule(std::string_view text, const decl::DateTime& rule) {
    // With a minimum of 0 only the maximum can fail here, and an overlong text is refused before
    // it is parsed.
    if (auto broken = textRuleFailure(text, 0, rule.maxLength, std::nullopt)) return broken;
    if (!time::parseDateTime(text)) return std::string(kDateTimeRule);
    return std::nullopt;
}

std::optional<std::string> brokenCount(std::size_t count, const decl::Items& rule) {
    const auto n = static_cast<std::int64_t>(count);
    if (n < rule.min || n > rule.max) return itemsRule(rule.min, rule.max);
    return std::nullopt;
}

std::optional<std::string> brokenKey(std::string_view key, const decl::Keys& rule) {
    if (text::patternMatches(rule.pattern, key)) return std::nullopt;
    return "has the key " + echoed(key) + ", which must match " + std::string(rule.pattern);
}

}  // namespace qel::json
