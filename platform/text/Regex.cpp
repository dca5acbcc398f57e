#include "platform/text/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <string_view>

#include "platform/text/Text.h"

namespace qel::text {

struct Regex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

std::optional<Regex> Regex::compile(std::string_view pattern, RegexOptions options) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    const std::u16string source = toUtf16(pattern);
    const uint32_t flags = options == RegexOptions::caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString(source.data(), static_cast<int32_t>(source.size())), flags, parseError, status));
    if (U_FAILURE(status) || !compiled) return std::nullopt;
    Regex out;
    auto holder = std::make_shared<Compiled>();
    holder->pattern = std::move(compiled);
    out.compiled_ = std::move(holder);
    return out;
}

std::vector<Utf16Range> Regex::findAll(std::u16string_view text) const {
    std::vector<Utf16Range> out;
    if (!compiled_ || text.size() > static_cast<std::size_t>(INT32_MAX)) return out;
    const icu::UnicodeString subject(false, text.data(), static_cast<int32_t>(text.size()));  // read-only alias
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(subject, status));
    if (U_FAILURE(status) || !matcher) return out;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int32_t start = matcher->start(status);
        const int32_t end = matcher->end(status);
        if (U_FAILURE(status)) break;
        out.push_back({static_cast<std::size_t>(start), static_cast<std::size_t>(end)});
    }
    return out;
}

std::string escapedForRegex(std::string_view text) {
    static constexpr std::string_view kSpecial = "\\^$.|?*+()[]{}-/#&~ ";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (kSpecial.find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

}  // namespace qel::text
